#!/bin/bash
# The memory the automation channel's records reply costs the program: the
# program is started headless on a database of N tables (default 100000),
# and its peak resident size (VmHWM) is read before and after one records
# request for the whole 'Drag' container.
#
#   bench/channel/records_memory.sh BUILD_DIR [N]
set -eu
build=$(cd "$1" && pwd)
count=${2:-100000}
here=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d /tmp/records-memory.XXXXXX)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
python3 - "$dir/dbase_1.db" "$count" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(int(sys.argv[2])):
        f.write("TABLEKEY=>Table%d\nrow %d\n" % (i, i))
    f.write("TABLEKEY=>end_of_database\n")
PY
sock=$dir/sock
(cd "$dir" && PM_DISPLAY=headless PM_AUTOMATION=$sock exec "$build/src/vesprina" >/dev/null 2>&1) &
pid=$!
for _ in $(seq 600); do [ -S "$sock" ] && break; sleep 0.1; done
pmctl() { python3 "$here/scripts/pmctl" "$sock" "$1"; }
peak() { awk '/VmHWM/ {print $2}' "/proc/$pid/status"; }
pmctl '{"cmd":"idle","timeout_ms":600000}' >/dev/null
before=$(peak)
bytes=$(pmctl "{\"cmd\":\"records\",\"window\":\"'Drag' Container\"}" | wc -c)
after=$(peak)
echo "$count records: reply $bytes bytes; peak resident $before kB before, $after kB after (+$((after - before)) kB)"
