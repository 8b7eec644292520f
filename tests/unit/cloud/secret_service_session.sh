#!/usr/bin/env bash
# Runs the Secret Service keyring tests on a private session bus: first with no
# Secret Service on it, then with gnome-keyring. Exit 77 (skipped) when the tools
# are missing. Usage: secret_service_session.sh KELVO_TESTS_BINARY
set -u
tests=$1

if [ -z "${KELVO_TEST_BUS_DIR:-}" ]; then
  for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  # A bus without service directories: nothing is started on demand, so the first
  # run really has no Secret Service.
  cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  mkdir -p "$work/home" "$work/run"
  chmod 700 "$work/run"
  KELVO_TEST_BUS_DIR=$work HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/home/data \
    XDG_CONFIG_HOME=$work/home/config dbus-run-session --config-file="$work/bus.conf" -- bash "$0" "$tests"
  rc=$?
  rm -rf "$work"
  exit $rc
fi

# Under ThreadSanitizer, GLib's own uninstrumented threads need suppressing.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} suppressions=$(dirname "$0")/secret_service.tsan-suppressions"

KELVO_SECRET_SERVICE=absent "$tests" --gtest_filter='SecretKeyring.*' || exit 1

eval "$(printf 'kelvo-test' | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(gnome-keyring-daemon --start --components=secrets)"
KELVO_SECRET_SERVICE=present "$tests" --gtest_filter='SecretKeyring.*'
# gnome-keyring-daemon leaves with the bus when dbus-run-session ends.
