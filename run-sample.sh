#!/bin/sh
# The main job on the sample volume the project ships: builds the suite, then lets
# salvonix restore the deleted files of a JFS volume the Linux kernel wrote into a folder.
set -eu
top=$(cd "$(dirname "$0")" && pwd)
"$top/tests/run.sh" --install-only
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target salvonix -j "$(nproc 2>/dev/null || echo 2)"
sample=$top/build/sample
mkdir -p "$sample/restored"
xz -dc "$top/tests/fixtures/images/jfs-legacy.img.xz" > "$sample/jfs-legacy.img"
LC_ALL=C.UTF-8 "$top/build/bin/salvonix" "$sample/jfs-legacy.img" /U=* "/O=$sample/restored"
echo
echo "Restored files are in $sample/restored:"
ls -l "$sample/restored"
