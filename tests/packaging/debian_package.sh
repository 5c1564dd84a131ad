#!/bin/sh
# Builds the Debian package from the build tree, checks what it holds, and runs the
# programs as unpacked from it.
# Arguments: BUILD_DIR SOURCE_DIR LIBDIR
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
libdir=$3
work=$(mktemp -d /tmp/nalo-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
package=$(ls "$work"/out/nalo_*.deb)
dpkg-deb -c "$package" | awk '{print $6}' | sed 's,^\./,/,' >"$work/contents"
for file in /usr/bin/nalo /usr/bin/salvonix /usr/bin/zib "/usr/$libdir/libtessel.so" "/usr/$libdir/libfstessel.so" \
    "/usr/$libdir/tessel/libjfsnalo.so" "/usr/$libdir/tessel/libntfsnalo.so" \
    /usr/share/nalo/NALO_EN.LNG /usr/share/nalo/NALO_de.LNG /usr/share/applications/nalo.desktop \
    /usr/share/icons/hicolor/scalable/apps/nalo.svg \
    /usr/share/man/man1/nalo.1.gz /usr/share/man/man1/salvonix.1.gz /usr/share/man/man1/zib.1.gz; do
    grep -qx "$file" "$work/contents" || fail "package lacks $file"
done
grep -v '/$' "$work/contents" | grep -qv '^/usr/' && fail "package holds files outside /usr"
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt Widgets"

dpkg-deb -x "$package" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/nalo.desktop" || fail "desktop entry"
for page in nalo salvonix zib; do
    gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" >"$work/$page.1"
    grep -q "^\.TH $(echo $page | tr a-z A-Z) 1" "$work/$page.1" || fail "man page of $page"
    # The synopsis names the command as typed; the description does not repeat it.
    sed -n '/^\.SH SYNOPSIS/,/^\.fi/p' "$work/$page.1" | grep -q "^$page " || fail "synopsis of $page"
    grep -q '^Usage' "$work/$page.1" && fail "the description of $page repeats the usage"
done
xz -dc "$source/tests/fixtures/images/jfs-legacy.img.xz" >"$work/jfs.img"
"$work/root/usr/bin/nalo" --list "$work/jfs.img" >"$work/list.csv" || fail "unpacked nalo --list"
[ "$(wc -l <"$work/list.csv")" -gt 1 ] || fail "unpacked nalo listed nothing"
"$work/root/usr/bin/salvonix" --help | grep -q 'Usage: Salvonix' || fail "unpacked salvonix --help"
echo "package $(basename "$package") holds $(grep -vc '/$' "$work/contents") files"
