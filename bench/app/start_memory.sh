#!/bin/bash
# Start-up memory: the program's peak resident size (VmHWM) once it is idle
# with both frames painted, beside the bare Xlib+cairo floor (xlib_anchor:
# two 512x384 windows painted with cairo, one line of text), both on the
# x11 display under Xvfb and openbox, alternated for ROUNDS rounds; then
# where the program's memory goes (its mappings at idle, summed by kind).
#
#   bench/app/start_memory.sh BUILD_DIR [ROUNDS] [OTHER_VESPRINA]
#
# With OTHER_VESPRINA, that build's program is measured in each round too.
set -eu
build=$(cd "$1" && pwd)
rounds=${2:-7}
other=${3:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target vesprina xlib_anchor >/dev/null
work=$(mktemp -d /tmp/start-memory.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT
cp "$here"/examples/dbase_*.db "$work/"
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -u "$fd" number
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1  # openbox takes the screen; nothing measured depends on it being done

peak() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

program() {  # prints the program's VmHWM in kB once it is idle
    local sock="$work/sock" pid
    rm -f "$sock"
    (cd "$work" && PM_DISPLAY=x11 PM_AUTOMATION="$sock" exec "$1" >/dev/null 2>&1) &
    pid=$!
    for _ in $(seq 300); do [ -S "$sock" ] && break; sleep 0.1; done
    python3 "$here/scripts/pmctl" "$sock" '{"cmd":"idle","timeout_ms":30000}' >/dev/null
    peak "$pid"
    [ -n "${2:-}" ] && cp "/proc/$pid/smaps" "$2"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

anchor() {  # the same for xlib_anchor once both windows are painted
    local pid line
    coproc ANCHOR { exec "$build/bench/app/xlib_anchor"; }
    pid=$ANCHOR_PID
    read -r line <&"${ANCHOR[0]}"
    [ "$line" = painted ] || { echo "xlib_anchor: $line" >&2; exit 1; }
    peak "$pid"
    [ -n "${1:-}" ] && cp "/proc/$pid/smaps" "$1"
    exec {ANCHOR[1]}>&-
    wait "$pid" 2>/dev/null || true
}

a=() p=() o=()
for r in $(seq "$rounds"); do
    a+=("$(anchor "$work/anchor.smaps")")
    p+=("$(program "$build/src/vesprina" "$work/program.smaps")")
    [ -n "$other" ] && o+=("$(program "$other")")
done
stats() {  # median (min-max) in MiB
    printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {printf "%.2f MiB (%.2f-%.2f)", v[int((NR+1)/2)]/1024, v[1]/1024, v[NR]/1024}'
}
med() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "anchor:  $(stats "${a[@]}")"
echo "program: $(stats "${p[@]}")  $(awk -v p="$(med "${p[@]}")" -v a="$(med "${a[@]}")" 'BEGIN {printf "%.2fx", p/a}')"
[ -n "$other" ] && echo "other:   $(stats "${o[@]}")  $(awk -v p="$(med "${o[@]}")" -v a="$(med "${a[@]}")" 'BEGIN {printf "%.2fx", p/a}')"
# Resident memory of the last round by mapping, the program beside the
# anchor, largest difference first (anonymous mappings: the frame surfaces,
# thread stacks and malloc's arenas of other threads; [heap]: the main one's).
awk '/^[0-9a-f]+-[0-9a-f]+ / {name = NF >= 6 ? $6 : "[anon]"; sub(".*/", "", name)}
     /^Rss:/ {rss[FILENAME == ARGV[1] ? "p" : "a", name] += $2; names[name] = 1}
     END {for (n in names) if (rss["p", n] + rss["a", n] >= 32)
              printf "%+7d kB  %7d kB program  %7d kB anchor  %s\n", rss["p", n] - rss["a", n], rss["p", n], rss["a", n], n}' \
    "$work/program.smaps" "$work/anchor.smaps" | sort -rn
