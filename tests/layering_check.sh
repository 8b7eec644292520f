#!/bin/bash
# The backends stay behind the application handle:
# - no feature folder includes a platform/linux/ or platform/sim/ header or names one of their classes;
# - the platform layer includes nothing of the application or the features;
# - platform sources are listed only in platform/CMakeLists.txt.
# Usage: layering_check.sh SOURCE_DIR
set -u
root=${1:?source folder}
cd "$root" || exit 2
features="dictation speech_bridge insertion system cloud notes updater gestures voice_bar rescue"
failed=0
report() {
    echo "$1:"
    echo "$2"
    failed=1
}

classes=$(grep -ohE '^(class|struct) [A-Z][A-Za-z0-9]+' platform/linux/*.h platform/sim/*.h | awk '{print $2}' | sort -u | paste -sd'|')
for d in $features; do
    [ -d "$d" ] || continue
    hits=$(grep -rn 'include "platform/\(linux\|sim\)/' --include='*.cpp' --include='*.h' "$d")
    [ -n "$hits" ] && report "$d includes a backend's header" "$hits"
    hits=$(grep -rnwE "$classes" --include='*.cpp' --include='*.h' "$d")
    [ -n "$hits" ] && report "$d names a backend's class" "$hits"
done

hits=$(grep -rnE '#include "(app|'"${features// /|}"')/' --include='*.cpp' --include='*.h' platform)
[ -n "$hits" ] && report "platform/ reaches up into the application" "$hits"

for f in CMakeLists.txt */CMakeLists.txt; do
    [ "$f" = platform/CMakeLists.txt ] && continue
    hits=$(grep -nE 'platform/[A-Za-z0-9_/]*\.(cpp|c|cc)\b' "$f")
    [ -n "$hits" ] && report "$f lists platform sources" "$hits"
done

[ "$failed" = 0 ] && echo "layering: ok"
exit "$failed"
