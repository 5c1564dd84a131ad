#!/bin/sh
# A picture of nalo's main window: starts nalo on a virtual X display (Xvfb) on a JFS
# volume, lets the scan for deleted files run to its end and saves the window as PNG.
# Usage: tools/nalo_screenshot.sh [NALO [VOLUME [PICTURE]]]
#   NALO     the program (build/bin/nalo), VOLUME a JFS image or device (the sample volume
#            tests/fixtures/images/jfs-legacy.img.xz, unpacked into build/sample),
#   PICTURE  where the PNG goes (build/sample/nalo.png)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
nalo=${1:-$top/build/bin/nalo}
volume=${2:-}
picture=${3:-$top/build/sample/nalo.png}
if [ -z "$volume" ]; then
    volume=$top/build/sample/jfs-legacy.img
    mkdir -p "$(dirname "$volume")"
    [ -f "$volume" ] || xz -dc "$top/tests/fixtures/images/jfs-legacy.img.xz" > "$volume"
fi
command -v xvfb-run >/dev/null || { echo "nalo_screenshot: xvfb-run is needed (Debian package xvfb)" >&2; exit 1; }
mkdir -p "$(dirname "$picture")"
# A profile of its own, so the picture shows the window as a new user sees it.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
rm -f "$picture"
# Another virtual display starting at the same moment can take the number xvfb-run
# chose: one more try then.
for attempt in 1 2; do
    XDG_CONFIG_HOME=$profile XDG_RUNTIME_DIR=$profile QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" "$nalo" --screenshot "$picture" "$volume" && break
    echo "nalo_screenshot: attempt $attempt failed" >&2
done
[ -s "$picture" ] || { echo "nalo_screenshot: no picture was made" >&2; exit 1; }
echo "nalo_screenshot: $picture"
