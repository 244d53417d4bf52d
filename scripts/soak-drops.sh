#!/usr/bin/env bash
# Soak test of drag and drop: starts the program (headless) in a fresh
# directory with three tables, then drops 1 to 3 tables at a time, N times
# in a row (default 300, fewer than the 1,000 temporary names). Every other
# drag is made step by step with the pointer, and while it runs (the 'Drag'
# frame busy with it) the window manager's close is asked of the 'Drag'
# frame: the close must be refused and the drag go on to its drop. After
# every drop it checks that both frames are still there, that the new
# records and TEMP files are there with the tables' rows, and that no
# render thread, string handle, DRAGINFO or DRAGTRANSFER is left.
# Prints the program's resident memory after the tenth and the last drop.
#
#   scripts/soak-drops.sh [N] [VESPRINA]      (VESPRINA: build/src/vesprina)
set -euo pipefail
n=${1:-300}
here=$(cd "$(dirname "$0")/.." && pwd)
program=${2:-$here/build/src/vesprina}
dir=$(mktemp -d /tmp/vesprina-soak-XXXXXX)
sock=$dir/.automation
pmctl=$here/scripts/pmctl
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

printf 'TABLEKEY=>T1\nrow a\nTABLEKEY=>T2\nrow b 1\nrow b 2\nTABLEKEY=>end_of_database\n' >"$dir/dbase_1.db"
printf 'TABLEKEY=>T3\nrow c\nTABLEKEY=>end_of_database\n' >"$dir/dbase_2.db"
declare -A rows=([dbase_1:T1]=$'row a\n' [dbase_1:T2]=$'row b 1\nrow b 2\n' [dbase_2:T3]=$'row c\n')
tables=(dbase_1:T1 dbase_1:T2 dbase_2:T3)

(cd "$dir" && PM_DISPLAY=headless PM_AUTOMATION=$sock PM_TRACE=$dir/.trace exec "$program" 2>"$dir/.stderr") &
pid=$!
for _ in $(seq 200); do [ -S "$sock" ] && break; sleep 0.05; done

q() { "$pmctl" "$sock" "$1"; }
field() { python3 -c 'import json,sys; v=json.loads(sys.stdin.read()); print(eval(sys.argv[1]))' "$1"; }
fail() { echo "soak: drop $i: $*" >&2; exit 1; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }

# Drags the first table with the right button, step by step, to the middle
# of the 'Drop' frame; while the drag runs, asks the 'Drag' frame to close
# (refused: it is busy with the drag), then drops.
dragWithCloseRefused() {
  local from to
  from=$(q "{\"cmd\":\"records\",\"window\":\"'Drag' Container\",\"limit\":1}" |
         field '"%d %d" % (v["records"][0]["x"] + v["records"][0]["cx"] // 2, v["records"][0]["y"] + v["records"][0]["cy"] // 2)')
  to=$(q '{"cmd":"windows"}' |
       field '[("%d %d" % (w["x"] + w["cx"] // 2, w["y"] + w["cy"] // 2)) for w in v["windows"] if w["title"] == "'"'Drop' Container"'"][0]')
  pointer() { q "{\"cmd\":\"pointer\",\"action\":\"$1\",\"x\":$2,\"y\":$3,\"button\":2}" >/dev/null
              q '{"cmd":"idle","in_drag":true,"timeout_ms":30000}' >/dev/null; }
  set -- $from
  pointer down "$1" "$2"
  pointer move $(( $1 + 30 )) "$2"
  set -- $to
  pointer move "$1" "$2"
  [ "$(q '{"cmd":"cursor"}' | field 'v["dragging"], v["shape"]')" = "(True, 'drag')" ] ||
    fail "the drag does not run over the 'Drop' frame"
  # The close request reaches the frame (the message trace shows its
  # WM_SYSCOMMAND) and is refused: the frame stays and the drag goes on.
  local seen
  seen=$(stat -c %s "$dir/.trace")
  q "{\"cmd\":\"close\",\"window\":\"'Drag' Container\"}" >/dev/null
  q '{"cmd":"idle","in_drag":true,"timeout_ms":30000}' >/dev/null
  tail -c +$((seen + 1)) "$dir/.trace" | grep -q 'msg=WM_SYSCOMMAND' || fail "the close request did not reach the 'Drag' frame"
  [ "$(q '{"cmd":"cursor"}' | field 'v["dragging"]')" = True ] || fail "the drag ended at the close request"
  pointer up "$1" "$2"
  closesRefused=$((closesRefused + 1))
}

q '{"cmd":"idle","timeout_ms":30000}' >/dev/null
threads=$(q '{"cmd":"stats"}' | field 'v["threads"]')
expected=()  # the 'Drop' records so far, in order
temp=0       # the next TEMP.n
closesRefused=0
for i in $(seq "$n"); do
  count=$(( (i % 3) + 1 ))
  # Select the first count tables (a click, then ctrl+clicks) and drag the
  # first of them.
  q "{\"cmd\":\"click\",\"window\":\"'Drag' Container\",\"record\":\"${tables[0]}\"}" >/dev/null
  for t in "${tables[@]:1:count-1}"; do
    q "{\"cmd\":\"click\",\"window\":\"'Drag' Container\",\"record\":\"$t\",\"mods\":[\"ctrl\"]}" >/dev/null
  done
  q '{"cmd":"idle","timeout_ms":30000}' >/dev/null
  if (( i % 2 )); then
    q "{\"cmd\":\"drag\",\"window\":\"'Drag' Container\",\"record\":\"${tables[0]}\",\"to\":\"'Drop' Container\"}" >/dev/null
  else
    dragWithCloseRefused
  fi
  q '{"cmd":"idle","timeout_ms":30000}' >/dev/null
  frames=$(q '{"cmd":"windows"}' | field 'len([w for w in v["windows"] if w["title"].endswith(" Container")])')
  [ "$frames" = 2 ] || fail "$frames frames left, not 2"
  for t in "${tables[@]:0:count}"; do
    expected+=("$t")
    [ "$(cat "$dir/TEMP.$temp")"$'\n' = "${rows[$t]}" ] || fail "TEMP.$temp does not hold the rows of $t"
    temp=$((temp + 1))
  done
  got=$(q "{\"cmd\":\"records\",\"window\":\"'Drop' Container\",\"offset\":$(( ${#expected[@]} - count ))}" |
        field '" ".join(r["text"] for r in v["records"])')
  [ "$got" = "${expected[*]: -count}" ] || fail "records '$got', not '${expected[*]: -count}'"
  stats=$(q '{"cmd":"stats"}')
  left=$(echo "$stats" | field '(v["threads"], v["strhandles"], v["draginfos"], v["dragtransfers"])')
  [ "$left" = "($threads, 0, 0, 0)" ] || fail "left over (threads, strhandles, draginfos, dragtransfers): $left"
  files=$(ls "$dir" | grep -c '^TEMP\.' || true)
  [ "$files" = "$temp" ] || fail "$files TEMP files, not $temp"
  [ "$i" = 10 ] && rss10=$(rss)
done
rssLast=$(rss)
boxes=$(q '{"cmd":"msgboxes"}' | field 'len(v["shown"])')
[ "$boxes" = 0 ] || { echo "soak: $boxes message boxes shown" >&2; exit 1; }
echo "soak: $n drops, $temp tables rendered into TEMP.0 to TEMP.$((temp - 1)), $closesRefused closes refused, nothing left over"
echo "soak: resident memory after drop 10: ${rss10:-?} kB, after drop $n: $rssLast kB"
