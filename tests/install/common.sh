# Sourced by the install tests: a folder of the test's own, removed at the
# end, and failures that are counted so that one run reports them all.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# Every file (and symbolic link) an install tree holds, relative to it.
files_of() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}

# What cmake --install puts under the prefix.
expected_files() {
  LC_ALL=C sort <<LIST
bin/vesprina
share/applications/vesprina.desktop
share/doc/vesprina/automation.md
share/doc/vesprina/changelog.gz
share/doc/vesprina/copyright
share/doc/vesprina/examples/dbase_1.db
share/doc/vesprina/examples/dbase_2.db
share/doc/vesprina/web-display.md
share/icons/hicolor/16x16/apps/vesprina.png
share/icons/hicolor/16x16/mimetypes/application-x-vesprina-database.png
share/icons/hicolor/32x32/apps/vesprina.png
share/icons/hicolor/32x32/mimetypes/application-x-vesprina-database.png
share/icons/hicolor/48x48/apps/vesprina.png
share/icons/hicolor/48x48/mimetypes/application-x-vesprina-database.png
share/icons/hicolor/64x64/apps/vesprina.png
share/icons/hicolor/64x64/mimetypes/application-x-vesprina-database.png
share/icons/hicolor/scalable/apps/vesprina.svg
share/icons/hicolor/scalable/mimetypes/application-x-vesprina-database.svg
share/man/man1/vesprina.1.gz
share/mime/packages/vesprina.xml
LIST
}
