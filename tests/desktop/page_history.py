#!/usr/bin/env python3
"""Prints the newest dictation history record the page stored, as JSON, read from WebKitGTK's
local storage under DIR (the application's data directory); exits 1 when there is none yet.
    python3 page_history.py DIR
WebKit keeps each origin's local storage in an SQLite file ("{origin}.localstorage", or
"localstorage.sqlite3" in the newer layout) whose values are UTF-16.
"""
import json
import os
import sqlite3
import sys


def values(path):
    # Read-only, so a test never takes a lock the web process waits on.
    db = sqlite3.connect("file:" + path + "?mode=ro", uri=True, timeout=1)
    try:
        for key, value in db.execute("SELECT key, value FROM ItemTable"):
            if isinstance(value, bytes):
                value = value.decode("utf-16-le")
            yield key, value
    finally:
        db.close()


def newest_record(root):
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".localstorage") or name == "localstorage.sqlite3":
                record = newest_in(os.path.join(folder, name))
                if record:
                    return record
    return None


def newest_in(path):
    try:
        for key, value in values(path):
            if key == "wf_history" or key.startswith("wf_history@"):
                records = json.loads(value)
                if records:
                    return records[0]
    except (sqlite3.Error, ValueError):
        pass  # being written: the caller asks again
    return None


record = newest_record(sys.argv[1])
if record is None:
    sys.exit(1)
print(json.dumps(record))
