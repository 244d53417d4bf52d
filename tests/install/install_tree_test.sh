#!/usr/bin/env bash
# cmake --install with DESTDIR and another prefix: every file in its place
# and nothing else; the menu entry, the manual page and the icons as the
# desktop's tools read them.
#
#   install_tree_test.sh BUILD_DIR SOURCE_DIR VERSION
build=$1 source=$2 version=$3
source "$(dirname "$0")/common.sh"

prefix=/opt/vesprina-test
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; finish; }
root="$work/root$prefix"

# Every file under the prefix given, inside DESTDIR, and nothing else.
if ! diff <(expected_files) <(files_of "$work/root" | sed "s|^${prefix#/}/||"); then
  fail "the installed files (> ) differ from the expected ones (< )"
fi
[ -x "$root/bin/vesprina" ] || fail "bin/vesprina is not executable"

# The menu entry: valid, and naming the program and its icon.
desktop="$root/share/applications/vesprina.desktop"
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then :; else
  fail "desktop-file-validate: $out"
fi
for line in 'Type=Application' 'Exec=vesprina %f' 'Icon=vesprina' 'Terminal=false' 'Categories=Office;Database;' \
  'MimeType=application/x-vesprina-database;inode/directory;'; do
  grep -qxF "$line" "$desktop" || fail "the menu entry has no line '$line'"
done

# The manual page: rendered without a warning, every section there, the
# version of the build, the documents under this prefix, and every variable
# the window layer reads.
page="$root/share/man/man1/vesprina.1.gz"
export LC_ALL=C.UTF-8
MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err" || fail "man -l failed"
[ -s "$work/page.err" ] && fail "man --warnings: $(cat "$work/page.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS USAGE FILES ENVIRONMENT 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
  grep -qx "$section" "$work/page.txt" || fail "the manual page has no section $section"
done
for sub in 'Selecting and dragging' 'Closing' 'The viewer'; do
  grep -qx "   $sub" "$work/page.txt" || fail "the manual page's USAGE has no '$sub'"
done
grep -q "vesprina $version" "$work/page.txt" || fail "the manual page does not give version $version"
grep -qF "$prefix/share/doc/vesprina/automation.md" "$work/page.txt" ||
  fail "the manual page does not name the automation document under $prefix"
while IFS= read -r line; do
  [ "${#line}" -le 80 ] || fail "the manual page has a line over 80 columns: $line"
done <"$work/page.txt"
variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' "$source/pm/src" | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u)
[ -n "$variables" ] || fail "found no variable that the layer reads"
environment=$(sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' "$work/page.txt")
for v in $variables; do
  grep -qxE "       $v" <<<"$environment" || fail "the manual page's ENVIRONMENT does not describe $v"
done

# The database files' type, as a file manager on this root finds it
# (xdg-mime asks gio, as under Xfce): by the name dbase_?.db, and by a
# first line TABLEKEY=> under another name; a plain text file stays text.
# The root holds only what was installed, so the type comes from there.
mime="$work/mime"
mkdir -p "$mime/home" "$mime/files"
cp -r "$root/share" "$mime/share"
update-mime-database "$mime/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed on the installed type"
printf 'TABLEKEY=>Customers\nSmith 1200\nTABLEKEY=>end_of_database\n' >"$mime/files/dbase_1.db"
printf 'TABLEKEY=>Customers\nSmith 1200\n' >"$mime/files/customers.txt"
printf 'a note\n' >"$mime/files/notes.txt"
printf 'not yet written\n' >"$mime/files/dbase_A.db"
while read -r file type; do
  got=$(XDG_CURRENT_DESKTOP=XFCE XDG_DATA_DIRS="$mime/share" XDG_DATA_HOME="$mime/home" \
    xdg-mime query filetype "$mime/files/$file" 2>&1) || true
  [ "$got" = "$type" ] || fail "xdg-mime query filetype $file: '$got', not $type"
done <<'TYPES'
dbase_1.db application/x-vesprina-database
dbase_A.db application/x-vesprina-database
customers.txt application/x-vesprina-database
notes.txt text/plain
TYPES
for size in 16 32 48 64; do
  cmp -s "$root/share/icons/hicolor/${size}x${size}/mimetypes/application-x-vesprina-database.png" \
    "$root/share/icons/hicolor/${size}x${size}/apps/vesprina.png" ||
    fail "the type's $size pixel icon is not the program's"
done

# --help names every variable the manual page's ENVIRONMENT describes,
# and the examples of this install.
"$root/bin/vesprina" --help >"$work/help.txt" 2>"$work/help.err" || fail "vesprina --help failed: $(cat "$work/help.err")"
for v in $variables; do
  grep -qE "^  $v " "$work/help.txt" || fail "vesprina --help does not list $v"
done
grep -qxF "Example databases: $root/share/doc/vesprina/examples" "$work/help.txt" ||
  fail "vesprina --help does not name the installed examples: $(grep -i example "$work/help.txt")"

# The icons: PNGs of the sizes their folders name and a scalable drawing,
# the 16 pixel one the very image the program shows of its icon 1.
for size in 16 32 48 64; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/vesprina.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a $size x $size PNG: $(file -b "$png")"
done
svg="$root/share/icons/hicolor/scalable/apps/vesprina.svg"
python3 - "$svg" <<'PY' || fail "the scalable icon is not a square SVG drawing"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == '{http://www.w3.org/2000/svg}svg', root.tag
x, y, w, h = map(float, root.get('viewBox').split())
assert w == h > 0 and root.find('.//{http://www.w3.org/2000/svg}path') is not None
PY
python3 - "$root/share/icons/hicolor/16x16/apps/vesprina.png" "$build/src/vesprina_resources.cpp" <<'PY' ||
import re, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat, width, height, kind = 8, b'', 0, 0, 0
while pos < len(data):
    n, tag = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if tag == b'IHDR':
        width, height, depth, kind = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and kind in (2, 6), (depth, kind)
    elif tag == b'IDAT':
        idat += body
    pos += 12 + n
bpp = 3 if kind == 2 else 4
raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= min(abs(p - b), abs(p - c)) else b if abs(p - b) <= abs(p - c) else c][f]
        line[i] = (line[i] + pred) & 0xFF
    rows.append(line)
    prev = line
pixels = [0xFF000000 | r[i] << 16 | r[i + 1] << 8 | r[i + 2] for r in rows for i in range(0, stride, bpp)]
source = open(sys.argv[2]).read()
built = re.search(r'icon1_16_256\[\] = \{([^}]*)\}', source).group(1)
assert pixels == [int(v, 16) for v in re.findall(r'0x[0-9A-F]+', built)], 'the pixels differ'
PY
  fail "the 16 pixel icon is not the program's own icon 1 at 16 pixels"

finish
