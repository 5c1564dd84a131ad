#!/bin/sh
# Runs the benchmarks on volumes made by the real writers (made once, kept in build/bench).
# Usage: bench/run.sh             (as root the first time: the volume is written inside qemu)
#        bench/run.sh --million   only nalo --list --recovery on an NTFS folder of 1,000,000
#                                 entries (made once with ntfs-3g, about 2 minutes) and on
#                                 the JFS bench volume
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target jfs_throughput jfs_deep_scan ntfs_throughput app_list_bench save_throughput window_stalls mount_throughput rescue_throughput list_streaming salvonix nalofs nalo -j "$(nproc)"
volumes=$top/build/bench
if [ "${1:-}" = --million ]; then
    [ -f "$volumes/ntfs-million.img" ] || python3 "$top/tests/fixtures/ntfs/generate.py" --million --images "$volumes"
    echo "the million-entry volume took $(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["seconds_to_make"])' "$volumes/ntfs-million.json") s to make"
    [ -f "$volumes/jfs-bench.img" ] || python3 "$top/tests/fixtures/jfs/generate.py" bench --layout indexed --images "$volumes"
    exec "$top/build/bin/list_streaming" "$top/build/bin/nalo" "$volumes/ntfs-million.img" "$volumes/jfs-bench.img"
fi
# A JFS volume made before it had its wide folder is made again, in both layouts.
for layout in indexed legacy; do
    name=jfs-bench; [ $layout = legacy ] && name=jfs-bench-legacy
    grep -q '"wide"' "$volumes/$name.json" 2>/dev/null || rm -f "$volumes/$name.img"
    [ -f "$volumes/$name.img" ] || python3 "$top/tests/fixtures/jfs/generate.py" bench --layout $layout --images "$volumes"
done
# A volume made before it had removed files (for the deleted-file scan) and wide
# directories (for the listing) is made again.
grep -q '"wide"' "$volumes/ntfs-bench.json" 2>/dev/null || rm -f "$volumes/ntfs-bench.img"
[ -f "$volumes/ntfs-bench.img" ] || python3 "$top/tests/fixtures/ntfs/generate.py" --bench --images "$volumes"
command -v fls >/dev/null || { echo "the NTFS benchmark compares with The Sleuth Kit: install sleuthkit" >&2; exit 1; }
"$top/build/bin/jfs_throughput" "$volumes/jfs-bench.img"
echo "the same in the legacy directory layout:"
"$top/build/bin/jfs_throughput" "$volumes/jfs-bench-legacy.img"
"$top/build/bin/jfs_deep_scan" "$volumes/jfs-bench.img"
"$top/build/bin/ntfs_throughput" "$volumes/ntfs-bench.img"
"$top/build/bin/list_streaming" "$top/build/bin/nalo" "$volumes/jfs-bench.img" "$volumes/ntfs-bench.img"
QT_QPA_PLATFORM=offscreen "$top/build/bin/app_list_bench" "$volumes/jfs-bench.img"
"$top/build/bin/save_throughput" "$volumes/jfs-bench.img"
for image in jfs-os2 jfs-legacy; do
    [ -f "$volumes/$image.img" ] || xz -dc "$top/tests/fixtures/images/$image.img.xz" > "$volumes/$image.img"
done
"$top/build/bin/window_stalls" "$volumes/jfs-os2.img" "$volumes/jfs-legacy.img"
"$top/build/bin/save_throughput" "$volumes/ntfs-bench.img"
"$top/build/bin/mount_throughput" "$top/build/bin/nalofs" "$volumes/jfs-bench.img" "$volumes/ntfs-bench.img"
"$top/build/bin/rescue_throughput" "$top/build/bin/salvonix" "$volumes/jfs-bench.img"
