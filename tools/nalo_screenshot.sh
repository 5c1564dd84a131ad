#!/bin/sh
# A picture of nalo's main window: starts nalo on a virtual X display (Xvfb) on a JFS
# volume, lets the scan for deleted files run to its end and saves the window as PNG.
# Then pictures of the viewers: the removed picture of the OS/2 sample volume in the file
# viewer and its attributes in the extended-attribute viewer, beside PICTURE as
# NAME-viewers.png (the window), NAME-viewers-file.png and NAME-viewers-ea.png.
# Usage: tools/nalo_screenshot.sh [NALO [VOLUME [PICTURE]]]
#   NALO     the program (build/bin/nalo), VOLUME a JFS image or device (the sample volume
#            tests/fixtures/images/jfs-legacy.img.xz, unpacked into build/sample),
#   PICTURE  where the PNG goes (build/sample/nalo.png)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
nalo=${1:-$top/build/bin/nalo}
volume=${2:-}
picture=${3:-$top/build/sample/nalo.png}
# A committed sample volume unpacked once into build/sample; whole or not at all, as
# several runs may start together.
unpack() {
    mkdir -p "$top/build/sample"
    if [ ! -f "$top/build/sample/$1" ]; then
        xz -dc "$top/tests/fixtures/images/$1.xz" > "$top/build/sample/$1.$$"
        mv "$top/build/sample/$1.$$" "$top/build/sample/$1"
    fi
    echo "$top/build/sample/$1"
}
[ -n "$volume" ] || volume=$(unpack jfs-legacy.img)
viewers_volume=$(unpack jfs-os2.img)
viewers=$(dirname "$picture")/$(basename "$picture" .png)-viewers.png
command -v xvfb-run >/dev/null || { echo "nalo_screenshot: xvfb-run is needed (Debian package xvfb)" >&2; exit 1; }
mkdir -p "$(dirname "$picture")"
# A profile of its own, so the picture shows the window as a new user sees it.
profile=$(mktemp -d)
# A sanitizer build of nalo: the desktop libraries' own leaks are not nalo's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$top/tools/nalo_screenshot.lsan"
trap 'rm -rf "$profile"' EXIT
# One picture: PICTURE, then nalo's arguments. Another virtual display starting at the
# same moment can take the number xvfb-run chose: one more try then.
take() {
    target=$1
    shift
    rm -f "$target"
    for attempt in 1 2; do
        XDG_CONFIG_HOME=$profile XDG_RUNTIME_DIR=$profile QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
            timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" "$nalo" --screenshot "$target" "$@" && break
        echo "nalo_screenshot: attempt $attempt failed" >&2
    done
    [ -s "$target" ] || { echo "nalo_screenshot: no picture was made" >&2; exit 1; }
}
take "$picture" "$volume"
take "$viewers" --view "Holiday picture.png" "$viewers_volume"
echo "nalo_screenshot: $picture $viewers"
