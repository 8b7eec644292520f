#!/usr/bin/env bash
# A process that serves the page maps no window or desktop library: `kelvo-flow --serve` and
# `--sim --serve`, without a display and with one, print their address line while none of GTK,
# WebKitGTK, X11 or the tray libraries (AppIndicator, dbusmenu) is in /proc/PID/maps. The first
# desktop command then loads the desktop facilities. A windowed start whose windows module is
# missing, broken or from another build says so in the log and serves the page instead.
#   bash tests/desktop/light_process.sh build/kelvo-flow build/module_build_id.txt
# Needs: xvfb (exit 77, skipped, without it), curl.
set -u
bin=${1:?usage: light_process.sh PROGRAM BUILD_ID_FILE}
build_id_file=${2:?usage: light_process.sh PROGRAM BUILD_ID_FILE}

skip() { echo "SKIP: $*"; exit 77; }
for tool in Xvfb curl setsid perl; do command -v "$tool" >/dev/null || skip "$tool is missing"; done
[ -x "$bin" ] || { echo "FAIL: no program at $bin"; exit 1; }

heavy='libgtk-3|libgdk-3|libwebkit2gtk|libjavascriptcoregtk|libX11\.|libXtst|libayatana|libdbusmenu'
. "$(dirname "${BASH_SOURCE[0]}")/session.sh"
session_begin light-process

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_xvfb 1024x768 || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
throwaway_home
unset DBUS_SESSION_BUS_ADDRESS

address_pattern='^Kelvo Flow page: (http://127\.0\.0\.1:[0-9]+)/#token=([A-Za-z0-9_-]+)$'

# run NAME DISPLAY PROGRAM ARGS...: starts the program (DISPLAY "" for none), waits for its
# address line; sets pid, base, token, log. False when no address line comes.
run() {
    local name=$1 shown=$2 program=$3
    shift 3
    log=$tmp/$name.log
    out=$tmp/$name.out
    if [ -n "$shown" ]; then
        DISPLAY=$shown start "$program" "$@" --port 0 --log "$log" >"$out" 2>&1
    else
        env -u DISPLAY setsid "$program" "$@" --port 0 --log "$log" >"$out" 2>&1 &
        started=$!
        groups+=("$started")
    fi
    pid=$started
    if ! wait_for 20 grep -Eq "$address_pattern" "$out"; then
        fail "$name: no address line; log: $(tail -n 5 "$log" 2>/dev/null)"
        return 1
    fi
    [[ $(grep -E "$address_pattern" "$out") =~ $address_pattern ]]
    base=${BASH_REMATCH[1]}
    token=${BASH_REMATCH[2]}
}

stop() {
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# The heavy libraries the process maps now, one per line.
heavy_maps() { grep -Eo "/[^ ]*($heavy)[^ ]*" "/proc/$pid/maps" | sort -u; }

# --- Serving the page maps no window or desktop library ------------------------------
for shown in "" "$display"; do
    for mode in "--serve" "--sim --serve"; do
        name="serve$( [ -n "$shown" ] && echo -display)${mode// /}"
        # shellcheck disable=SC2086
        run "$name" "$shown" "$bin" $mode || continue
        mapped=$(heavy_maps)
        [ -z "$mapped" ] || fail "$mode (DISPLAY=${shown:-none}) maps at start: $(echo $mapped)"
        grep -q 'kelvo-flow-desktop\.so' "/proc/$pid/maps" && fail "$mode (DISPLAY=${shown:-none}) loaded the desktop facilities at start"
        grep -q 'kelvo-flow-windows\.so' "/proc/$pid/maps" && fail "$mode (DISPLAY=${shown:-none}) loaded the windows at start"

        if [ "$mode" = --serve ] && [ -n "$shown" ]; then
            # The first desktop command loads the desktop facilities, and the permission report follows.
            printf 'Authorization: Bearer %s\n' "$token" >"$tmp/auth"
            answer=$(curl -s -H @"$tmp/auth" -H 'Content-Type: application/json' \
                -d '{"cmd":"get_active_app_context","args":{}}' "$base/invoke")
            [[ $answer == *'"ok"'* || $answer == *'"err"'* ]] || fail "get_active_app_context was not answered: $answer"
            grep -q 'kelvo-flow-desktop\.so' "/proc/$pid/maps" || fail "a desktop command did not load the desktop facilities"
            heavy_maps | grep -q 'libX11\.' || fail "the desktop facilities do not reach X11"
            wait_for 20 grep -q 'Kelvo Flow: accessibility allowed = true' "$log" ||
                fail "no permission report after the first desktop command: $(tail -n 5 "$log")"
        fi
        stop
    done
done

# --- A windowed start without a usable windows module serves the page instead -----------
alone=$tmp/alone
mkdir -p "$alone"
ln "$bin" "$alone/kelvo-flow" 2>/dev/null || cp "$bin" "$alone/kelvo-flow"
module=$(dirname "$bin")/kelvo-flow-windows.so
build_id=$(cat "$build_id_file")
nonce=${build_id##*-}
other_nonce=$(printf '%s' "$nonce" | tr 'A-Za-z0-9' 'B-ZAb-za1-90')

windowless() {  # windowless NAME EXPECTED_LOG_TEXT
    run "$1" "$display" "$alone/kelvo-flow" || return
    grep -Fq "[ui] cannot open windows ($2" "$log" ||
        fail "$1: no log line \"[ui] cannot open windows ($2\"; log: $(tail -n 3 "$log")"
    if [ "$1" = missing ]; then
        mapped=$(heavy_maps)
        [ -z "$mapped" ] || fail "$1: serving the page instead maps $(echo $mapped)"
    fi
    stop
}

windowless missing "kelvo-flow-windows.so: not found next to the program)"
printf 'not a shared object\n' >"$alone/kelvo-flow-windows.so"
windowless broken "kelvo-flow-windows.so: "
if [ -f "$module" ]; then
    # The same module with another build's id.
    perl -0777 -pe "s/\Q$nonce\E/$other_nonce/g" "$module" >"$alone/kelvo-flow-windows.so"
    cmp -s "$module" "$alone/kelvo-flow-windows.so" && fail "the build id was not found in $module"
    windowless other-build "kelvo-flow-windows.so is from another build)"
else
    fail "no windows module at $module"
fi

if [ "$failures" -gt 0 ]; then
    echo "light process: $failures failed"
    exit 1
fi
echo "light process: passed"
