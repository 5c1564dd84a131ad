#!/bin/sh
# The test command: installs what the build and the tests need (Debian 12, as root),
# builds, runs every test, then builds and runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the test of readers on several threads under
# ThreadSanitizer, then replays the fuzz regressions and fuzzes the fast targets for
# FUZZ_SECONDS (120) each, four at once. With --install-only it stops after the packages.
set -eu
cd "$(dirname "$0")/.."

packages="build-essential cmake pkg-config googletest libgtest-dev libblkid-dev nlohmann-json3-dev libssl-dev xz-utils
  e2fsprogs dosfstools jfsutils ntfs-3g clang libclang-rt-14-dev locales
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n tzdata xvfb xauth openbox xdotool imagemagick x11-utils fonts-dejavu-core sleuthkit desktop-file-utils
  libfuse3-dev fuse3 lintian"

install_packages() {
    missing=""
    for package in $packages; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages:$missing (run as root to install them)" >&2
        exit 1
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

jobs=$(nproc 2>/dev/null || echo 2)
install_packages
[ "${1:-}" = "--install-only" ] && exit 0

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNALO_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNALO_SANITIZE=ON -DNALO_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The readers, the mount's reads and the save's file ends on several threads at once
# under ThreadSanitizer: only those tests are built.
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=Debug -DNALO_SANITIZE_THREAD=ON
cmake --build build-thread -j "$jobs" --target concurrent_readers_test mount_reads_test file_finisher_test copy_job_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-thread --output-on-failure -R "ConcurrentReaders|MountConcurrentReads|FileFinisher|TreeSave|Abort"

# The fast targets, four at once: three rounds of FUZZ_SECONDS.
FUZZ_SECONDS=${FUZZ_SECONDS:-120} ./fuzz/run.sh --jobs 4
