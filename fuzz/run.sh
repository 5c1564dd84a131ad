#!/bin/sh
# Builds the fuzz targets with clang, replays the committed regression inputs of every
# target (any failure fails the run), then fuzzes the fast targets for a bounded time
# each (FUZZ_SECONDS, default 60), --jobs of them at once in processes of their own,
# from the committed corpus (fuzz/corpus/TARGET, grown with `fuzz/run.sh --merge`). A
# new finding of that exploratory pass is reported with its input kept; it fails the
# run only with FUZZ_STRICT=1. --nightly fuzzes the whole-tree targets too.
# Usage: fuzz/run.sh [--jobs N] [--nightly] [--replay-only | --merge] [TARGET...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
seconds=${FUZZ_SECONDS:-60}
# One small operation per input: thousands of runs a second.
fast="jfs_operation_fuzz ntfs_operation_fuzz rescue_operation_fuzz jfs_names_fuzz jfs_deep_scan_fuzz lznt1_fuzz partition_walk_fuzz
  ea_list_fuzz os2_image_fuzz language_fuzz profile_values_fuzz zib_report_fuzz"
# Each input walks a whole volume: a few hundred runs a second at best.
whole_tree="jfs_reader_fuzz ntfs_reader_fuzz rescue_fuzz"

# One target's exploratory pass (run by xargs, one process per target).
if [ "${1:-}" = "--fuzz-one" ]; then
    target=$2
    corpus=$build/corpus/$target
    mkdir -p "$corpus" "$build/findings/$target" "$top/fuzz/corpus/$target"
    seeds="$top/fuzz/corpus/$target"
    [ "$target" = language_fuzz ] && seeds="$seeds $top/app/resources"
    # shellcheck disable=SC2086 # the seed folders are separate words
    if "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target/" "$corpus" $seeds \
        > "$build/$target.log" 2>&1; then
        result=ok
    else
        result="FINDING (input kept in $build/findings/$target)"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$target.log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$build/$target.log" | tail -n 1)
    printf '%-24s runs %-10s exec/s %-7s %-22s %s\n' "$target" "${runs:-?}" "${rate:-?}" "$coverage" "$result"
    [ "$result" = ok ]
    exit
fi

jobs=1
mode=fuzz
targets=$fast
chosen=""
while [ $# -gt 0 ]; do
    case $1 in
    --jobs) jobs=$2; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --nightly) targets="$fast $whole_tree" ;;
    --replay-only) mode=replay ;;
    --merge) mode=merge ;;
    *) chosen="$chosen $1" ;;
    esac
    shift
done
[ -n "$chosen" ] && targets=$chosen

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNALO_FUZZ=ON -DNALO_TESTS=OFF >/dev/null
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" --target $fast $whole_tree -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p "$build/images"
for image in jfs-legacy jfs-os2 jfs-small jfs-folders ntfs-4096 disk-mbr; do
    [ -f "$build/images/$image.img" ] || xz -dc "$top/tests/fixtures/images/$image.img.xz" > "$build/images/$image.img"
done
mkdir -p /tmp/nalo-fuzz

for target in $fast $whole_tree; do
    regressions=$top/fuzz/regressions/$target
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        echo "== replaying $target regressions"
        "$build/bin/$target" -runs=0 "$regressions"/* > "$build/$target.replay.log" 2>&1 ||
            { tail -n 40 "$build/$target.replay.log"; exit 1; }
        # Its first inputs were found on the larger volume it fuzzed before the small one.
        if [ "$target" = rescue_operation_fuzz ]; then
            NALO_FUZZ_IMAGE=$build/images/jfs-legacy.img "$build/bin/$target" -runs=0 "$regressions"/* \
                > "$build/$target.replay-legacy.log" 2>&1 || { tail -n 40 "$build/$target.replay-legacy.log"; exit 1; }
        fi
    fi
done
[ "$mode" = replay ] && exit 0
if [ "$mode" = merge ]; then  # fold the build's corpora into the committed ones, minimised
    for target in $targets; do
        mkdir -p "$top/fuzz/corpus/$target" "$build/corpus/$target"
        "$build/bin/$target" -merge=1 "$top/fuzz/corpus/$target" "$build/corpus/$target" > /dev/null 2>&1
    done
    exit 0
fi

echo "== fuzzing for ${seconds}s each, $jobs at once:$(echo $targets | tr -s ' \n' '  ')"
status=0
# shellcheck disable=SC2086 # one word per target
printf '%s\n' $targets | FUZZ_SECONDS=$seconds xargs -P "$jobs" -I '{}' "$0" --fuzz-one '{}' || status=1
if [ "$status" -ne 0 ] && [ "${FUZZ_STRICT:-0}" = 1 ]; then exit 1; fi
exit 0
