#!/bin/sh
# Builds the fuzz targets with clang, replays the committed regression inputs (any
# failure fails the run), then runs each target for a bounded time (FUZZ_SECONDS,
# default 60) from the committed corpus (fuzz/corpus/TARGET, grown with
# `fuzz/run.sh --merge`). A new finding of that exploratory pass is reported with
# its input kept; it fails the run only with FUZZ_STRICT=1.
# Usage: fuzz/run.sh [--replay-only]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
seconds=${FUZZ_SECONDS:-60}
targets="jfs_reader_fuzz ntfs_reader_fuzz lznt1_fuzz partition_walk_fuzz rescue_fuzz"

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNALO_FUZZ=ON -DNALO_TESTS=OFF >/dev/null
cmake --build "$build" --target $targets -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p "$build/images"
for image in jfs-legacy jfs-os2 ntfs-4096 disk-mbr; do
    [ -f "$build/images/$image.img" ] || xz -dc "$top/tests/fixtures/images/$image.img.xz" > "$build/images/$image.img"
done
mkdir -p /tmp/nalo-fuzz

for target in $targets; do
    regressions=$top/fuzz/regressions/$target
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        echo "== replaying $target regressions"
        "$build/bin/$target" -runs=0 "$regressions"/*
    fi
done
[ "${1:-}" = "--replay-only" ] && exit 0
if [ "${1:-}" = "--merge" ]; then  # fold the build's corpora into the committed ones, minimised
    for target in $targets; do
        mkdir -p "$top/fuzz/corpus/$target" "$build/corpus/$target"
        "$build/bin/$target" -merge=1 "$top/fuzz/corpus/$target" "$build/corpus/$target" > /dev/null 2>&1
    done
    exit 0
fi

status=0
for target in $targets; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus" "$build/findings/$target"
    echo "== fuzzing $target for ${seconds}s"
    seeds=$top/fuzz/corpus/$target
    mkdir -p "$seeds"
    if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target/" "$corpus" "$seeds" > "$build/$target.log" 2>&1; then
        status=1
        echo "finding of $target (input kept in $build/findings/$target):"
    fi
    tail -n 12 "$build/$target.log"
done
if [ "$status" -ne 0 ] && [ "${FUZZ_STRICT:-0}" = 1 ]; then exit 1; fi
exit 0
