#!/usr/bin/env bash
# The web display's benchmark beside the x11 one: a click on a record and
# its highlight coming back, median and p99 over CLICKS clicks, and the
# bytes the page is sent; then the web display's frame rate during a drag.
#
#   bench/web/run.sh BUILD_DIR [CLICKS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: bench/web/run.sh BUILD_DIR [CLICKS]}
clicks=${2:-200}
cmake --build "$build" --target vesprina web_probe x11_latency >/dev/null

VESPRINA="$build/src/vesprina" node bench/web/latency.mjs "$clicks"
VESPRINA="$build/src/vesprina" WEB_PROBE="$build/tests/disp/web/web_probe" node bench/web/framerate.mjs 3

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cp examples/dbase_*.db "$work/"
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
read -r -u "$fd" number
export DISPLAY=":$number"
(cd "$work" && PM_DISPLAY=x11 PM_AUTOMATION="$work/sock" exec "$OLDPWD/$build/src/vesprina" 2>/dev/null) &
for _ in $(seq 300); do [ -S "$work/sock" ] && break; sleep 0.1; done
scripts/pmctl "$work/sock" '{"cmd":"idle","timeout_ms":30000}' >/dev/null
records=$(scripts/pmctl "$work/sock" '{"cmd":"records","window":"'"'"'Drag'"'"' Container"}')
args=$(python3 -c '
import json, sys
r = json.loads(sys.argv[1])["records"][:2]
print(" ".join("%d %d %d %d" % (x["x"] + x["cx"] // 2, x["y"] + 10, x["x"] + x["cx"] // 2, x["y"] + x["cy"] - 10) for x in r))
' "$records")
"$build/bench/web/x11_latency" "$clicks" $args
