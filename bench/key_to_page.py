#!/usr/bin/env python3
"""Key change to `voice-gesture` in the page: times taps of the dictation key from the moment its
release is made to the arrival of the "tap" event on the page's event stream (what the page's
bridge reads in a browser). Prints the median, p95 and maximum in milliseconds.
    python3 key_to_page.py --base URL --token TOKEN --keys sim|xtest [--presses N] [--hold-ms MS]
sim: the /sim op "keys" plays the release at once; xtest: XTest releases Right Ctrl on $DISPLAY.
Run it through bench/key_to_page.sh, which starts the program.
"""
import argparse
import http.client
import json
import pathlib
import queue
import statistics
import sys
import threading
import time
import urllib.parse

args = argparse.ArgumentParser()
args.add_argument("--base", required=True)
args.add_argument("--token", required=True)
args.add_argument("--keys", choices=["sim", "xtest"], required=True)
args.add_argument("--presses", type=int, default=40)
args.add_argument("--hold-ms", type=float, default=80)  # a tap: well under the 0.38 s hold threshold
args.add_argument("--gap-ms", type=float, default=150)
opts = args.parse_args()
address = urllib.parse.urlsplit(opts.base)
headers = {"Authorization": f"Bearer {opts.token}", "Content-Type": "application/json"}
gestures = queue.Queue()


def read_events():
    stream = http.client.HTTPConnection(address.hostname, address.port)
    stream.request("GET", "/events?label=main", headers=headers)
    reply = stream.getresponse()
    name = None
    while True:
        line = reply.fp.readline()
        if not line:
            return
        arrived = time.monotonic()
        text = line.decode().rstrip("\n")
        if text == ": connected":
            gestures.put((arrived, "connected"))
        elif text.startswith("event: "):
            name = text[7:]
        elif text.startswith("data: ") and name == "voice-gesture":
            gestures.put((arrived, json.loads(text[6:])["name"]))


control = http.client.HTTPConnection(address.hostname, address.port)


def post(path, body):
    control.request("POST", path, body=json.dumps(body), headers=headers)
    reply = control.getresponse()
    text = reply.read()
    if reply.status != 200 or b'"err"' in text:
        sys.exit(f"{path} {body}: {reply.status} {text[:200]!r}")


if opts.keys == "sim":
    # No microphone: every tap stays a tap (a live recording would turn the next press into "finish").
    post("/sim", {"op": "microphone", "device": False})

    def key(down):
        post("/sim", {"op": "keys", "timeline": [{"key": "dictation", "down": down, "after_ms": 0}]})
else:
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "desktop"))
    from xtest_keys import XTestKeys

    xtest = XTestKeys()
    code = xtest.code("Control_R")

    def key(down):
        xtest.press(code, down)

threading.Thread(target=read_events, daemon=True).start()
if gestures.get(timeout=10)[1] != "connected":
    sys.exit("no event stream")

latencies = []
for _ in range(opts.presses):
    key(True)
    time.sleep(opts.hold_ms / 1000)
    released = time.monotonic()
    key(False)
    arrived, name = gestures.get(timeout=10)
    if name != "tap":
        sys.exit(f"expected a tap, got {name}")
    latencies.append((arrived - released) * 1000)
    time.sleep(opts.gap_ms / 1000)

latencies.sort()
p95 = latencies[min(len(latencies) - 1, round(0.95 * (len(latencies) - 1)))]
print(f"key_to_page keys={opts.keys} presses={len(latencies)} median_ms={statistics.median(latencies):.2f} "
      f"p95_ms={p95:.2f} max_ms={latencies[-1]:.2f}")
