#!/bin/sh
# The main job on the sample volume the project ships, a JFS volume the Linux kernel
# wrote and then removed files from. Builds the suite; with a display, nalo opens the
# volume and scans it for deleted files; without one, salvonix restores the deleted
# files into a folder.
set -eu
top=$(cd "$(dirname "$0")" && pwd)
"$top/tests/run.sh" --install-only
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target salvonix nalo -j "$(nproc 2>/dev/null || echo 2)"
sample=$top/build/sample
mkdir -p "$sample/restored"
xz -dc "$top/tests/fixtures/images/jfs-legacy.img.xz" > "$sample/jfs-legacy.img"
chmod a+r "$sample/jfs-legacy.img"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "nalo scans $sample/jfs-legacy.img for deleted files."
    if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ]; then
        # The window belongs to the user of the desktop, not to root.
        exec sudo -u "$SUDO_USER" env DISPLAY="${DISPLAY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
            XAUTHORITY="${XAUTHORITY:-}" XDG_RUNTIME_DIR="/run/user/$(id -u "$SUDO_USER")" \
            "$top/build/bin/nalo" "$sample/jfs-legacy.img"
    fi
    exec "$top/build/bin/nalo" "$sample/jfs-legacy.img"
fi

LC_ALL=C.UTF-8 "$top/build/bin/salvonix" "$sample/jfs-legacy.img" /U=* "/O=$sample/restored"
echo
echo "Restored files are in $sample/restored:"
ls -l "$sample/restored"
echo
echo "No display here, so the console rescue ran. To see the deleted files in nalo's window,"
echo "run on a desktop:  $top/build/bin/nalo $sample/jfs-legacy.img"
echo "(or sudo -E ./run-sample.sh there), or take a picture of the window with tools/nalo_screenshot.sh."
