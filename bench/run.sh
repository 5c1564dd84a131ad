#!/bin/sh
# Runs the benchmarks on volumes made by the real writers (made once, kept in build/bench).
# Usage: bench/run.sh   (as root the first time: the volume is written inside qemu)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target jfs_throughput -j "$(nproc)"
image=$top/build/bench/jfs-bench.img
[ -f "$image" ] || python3 "$top/tests/fixtures/jfs/generate.py" bench --images "$top/build/bench"
"$top/build/bin/jfs_throughput" "$image"
