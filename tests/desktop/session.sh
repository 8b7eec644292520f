# Shared by the desktop test scripts (sourced, not run): a scratch folder, processes started
# in process groups of their own and ended on the way out, polling, a private X server and a
# throwaway home.
#   . "$(dirname "${BASH_SOURCE[0]}")/session.sh"; session_begin NAME

groups=()  # process groups we started, ended newest first on the way out

# Makes the scratch folder $tmp and arranges for everything started to end with the script.
session_begin() {
    tmp=$(mktemp -d "/tmp/kelvo-$1.XXXXXX")
    trap session_end EXIT
}

session_end() {
    local g i
    # Newest first: a program goes before the X server it draws on.
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do kill -TERM -- "-${groups[i]}" 2>/dev/null; done
    for g in "${groups[@]}"; do
        for _ in $(seq 50); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$g" 2>/dev/null
    done
    rm -rf "$tmp"
}

# Starts a command in its own process group (so its children go with it); sets $started.
start() {
    setsid "$@" &
    started=$!
    groups+=("$started")
}

# wait_for SECONDS COMMAND...: polls the command every 0.1 s until it succeeds; false on time-out.
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

# start_xvfb WIDTHxHEIGHT: a private X server on a free display; sets $display. False when it
# does not come up (its log is in $tmp/xvfb.log).
start_xvfb() {
    # -displayfd picks a free display number and reports it once the server is ready.
    start Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log"
    wait_for 10 test -s "$tmp/display" || return 1
    display=":$(head -n 1 "$tmp/display")"
    share_with_bus DISPLAY="$display"
}

# share_with_bus NAME=VALUE...: services the session bus starts on demand (dunst, the
# accessibility bus) inherit the bus's environment, not the script's: hand them these values
# too, so that one started by a stray call draws on our X server rather than failing without it.
share_with_bus() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 0
    env "$@" dbus-update-activation-environment "${@%%=*}" 2>/dev/null || true
}

# bus_name_owned NAME: true when a process holds NAME on the session bus (asking does not
# start the service that would own it).
bus_name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# A throwaway home under $tmp, so nothing of the user's data, desktop entries or autostart
# is read or written.
throwaway_home() {
    mkdir -p "$tmp/home"
    export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share \
        XDG_CACHE_HOME=$tmp/home/.cache
}
