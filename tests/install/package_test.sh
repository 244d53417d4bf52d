#!/usr/bin/env bash
# cpack -G DEB: the package's name, fields and dependencies; its contents
# are what cmake --install installs under /usr; lintian finds no error; and
# the program it holds runs from any folder.
#
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
build=$1 source=$2 version=$3
source "$(dirname "$0")/common.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; finish; }
deb="$work/pkg/vesprina_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/pkg"; fail "no package $deb"; finish; }

# The fields: the version of CMakeLists.txt, a maintainer, both
# descriptions, and the libraries the binary links to found by shlibdeps.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vesprina ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
field Maintainer | grep -qE '^[^<]+ <[^@>]+@[^>]+>$' || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] && [ -n "$(head -1 <<<"$description")" ] ||
  fail "no short and long description: $description"
depends=$(field Depends)
names=$(sed 's/, /\n/g' <<<"$depends" | sed 's/ .*//')
for package in libc6 libstdc++6 libcairo2 libx11-6 libpng16-16 fonts-dejavu-core; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

# The contents: the files cmake --install installs under /usr, no more and no
# fewer, owned by root.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log"
dpkg-deb --contents "$deb" >"$work/contents.txt"
if ! diff <(files_of "$work/root/usr") <(awk '$1 !~ /^d/ {print $6}' "$work/contents.txt" | sed 's|^\./usr/||' | LC_ALL=C sort); then
  fail "the package's files (> ) differ from what cmake --install installs (< )"
fi
awk '$2 != "root/root"' "$work/contents.txt" | grep . && fail "files of the package not owned by root"
diff <(files_of "$work/root/usr") <(expected_files) >/dev/null || fail "cmake --install under /usr did not install the expected files"

# lintian: no error (its warnings are shown in the test's output).
if ! lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || grep -q '^E: ' "$work/lintian.txt"; then
  fail "lintian reports errors"
fi
grep -v 'running with root privileges' "$work/lintian.txt" || true

# The packaged program, started in a folder of its own with the packaged
# examples: it lists their tables, and ends on SIGTERM with status 0,
# leaving neither its socket nor a temporary file.
dpkg-deb -x "$deb" "$work/unpacked"
mkdir "$work/run"
cp "$work/unpacked/usr/share/doc/vesprina/examples/"dbase_*.db "$work/run/"
socket="$work/vesprina.sock"
(cd "$work/run" && PM_DISPLAY=headless PM_AUTOMATION="$socket" exec "$work/unpacked/usr/bin/vesprina") \
  2>"$work/program.err" &
program=$!
if timeout 30 bash -c 'until [ -S "$0" ]; do sleep 0.05; done' "$socket"; then
  "$source/scripts/pmctl" "$socket" - >"$work/replies.txt" <<'REQUESTS' || fail "the channel refused: $(cat "$work/replies.txt")"
{"cmd":"idle","timeout_ms":30000}
{"cmd":"records","window":"'Drag' Container"}
REQUESTS
  for table in dbase_1:Customers dbase_2:Employees; do
    grep -qF "\"text\":\"$table\"" "$work/replies.txt" || fail "the 'Drag' window does not list $table"
  done
else
  fail "the packaged program opened no automation socket: $(cat "$work/program.err")"
fi
kill -TERM "$program" 2>/dev/null || true
timeout 30 tail --pid="$program" -f /dev/null || kill -KILL "$program" 2>/dev/null || true
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the packaged program ended with status $status: $(cat "$work/program.err")"
[ -e "$socket" ] && fail "the automation socket is left behind"
[ "$(ls "$work/run")" = "$(printf 'dbase_1.db\ndbase_2.db')" ] || fail "the start-up folder holds $(ls "$work/run")"

finish
