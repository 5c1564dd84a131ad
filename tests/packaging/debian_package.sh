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
# Qt's own texts in the user's language, and fusermount3 for nalofs, come with it.
recommends=$(dpkg-deb -f "$package" Recommends)
for wanted in qt6-translations-l10n fuse3; do
    echo "$recommends" | grep -q "$wanted" || fail "package does not recommend $wanted"
done
dpkg-deb -c "$package" | awk '{print $6}' | sed 's,^\./,/,' >"$work/contents"
version=$(sed -n 's/^project(nalo_suite VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
major=${version%%.*}
for file in /usr/bin/nalo /usr/bin/salvonix /usr/bin/zib \
    "/usr/$libdir/libtessel.so" "/usr/$libdir/libtessel.so.$major" "/usr/$libdir/libtessel.so.$version" \
    "/usr/$libdir/libfstessel.so" "/usr/$libdir/libfstessel.so.$major" "/usr/$libdir/libfstessel.so.$version" \
    "/usr/$libdir/tessel/libjfsnalo.so" "/usr/$libdir/tessel/libntfsnalo.so" "/usr/$libdir/pkgconfig/tessel.pc" \
    /usr/include/tessel/tessel.h /usr/include/tessel/result_codes.h /usr/include/tessel/volume_records.h \
    /usr/share/doc/nalo/README.md /usr/share/doc/nalo/copyright /usr/share/doc/nalo/changelog.gz \
    /usr/share/nalo/NALO_EN.LNG /usr/share/nalo/NALO_de.LNG /usr/share/applications/nalo.desktop \
    /usr/share/icons/hicolor/scalable/apps/nalo.svg; do
    grep -qx "$file" "$work/contents" || fail "package lacks $file"
done
# Every hand-written man page, and nothing but them.
for source_page in "$source"/packaging/man/*.1; do
    page=/usr/share/man/man1/$(basename "$source_page").gz
    grep -qx "$page" "$work/contents" || fail "package lacks $page"
done
[ "$(grep -c '^/usr/share/man/man1/.*\.gz$' "$work/contents")" -eq "$(ls "$source"/packaging/man/*.1 | wc -l)" ] ||
    fail "man pages beside the hand-written ones"
# No error of Debian's package checker; its warnings are printed.
lintian --fail-on error --tag-display-limit 0 "$package" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
grep '^W: ' "$work/lintian.log" >&2 || true
grep -v '/$' "$work/contents" | grep -qv '^/usr/' && fail "package holds files outside /usr"
dpkg-deb -f "$package" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt Widgets"

dpkg-deb -x "$package" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/nalo.desktop" || fail "desktop entry"
for source_page in "$source"/packaging/man/*.1; do
    page=$(basename "$source_page" .1)
    gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" >"$work/$page.1"
    grep -q "^\.TH $(echo $page | tr a-z A-Z) 1" "$work/$page.1" || fail "man page of $page"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
        grep -q "^\.SH \"*$section\"*\$" "$work/$page.1" || fail "man page of $page lacks $section"
    done
done
# The programs that number the machine's disks say how NALO_DISKS replaces them.
for page in nalo salvonix zib; do
    sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$work/$page.1" | grep -q NALO_DISKS ||
        fail "man page of $page does not name NALO_DISKS under ENVIRONMENT"
done
[ "$(readelf -d "$work/root/usr/$libdir/libtessel.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = \
    "libtessel.so.$major" ] || fail "libtessel's soname"
xz -dc "$source/tests/fixtures/images/jfs-legacy.img.xz" >"$work/jfs.img"
# A C program builds against the unpacked package by its pkg-config file alone.
pc_path=$work/root/usr/$libdir/pkgconfig
flags=$(PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs tessel) || fail "pkg-config tessel"
# A sanitizer build's library needs its run time in the program too.
sanitize=""
readelf -d "$work/root/usr/$libdir/libtessel.so.$version" | grep -q 'libasan' && sanitize="-fsanitize=address,undefined"
cc -std=c11 -Wall -Wpedantic -Werror $sanitize -o "$work/c_client" "$source/tests/library/c_client.c" $flags ||
    fail "the C client does not build with: $flags"
LD_LIBRARY_PATH=$work/root/usr/$libdir "$work/c_client" "$work/jfs.img" >"$work/c_client.out" ||
    fail "the C client built against the package"
grep -q "^/big/few-mib.bin" "$work/c_client.out" || fail "the C client listed nothing"
"$work/root/usr/bin/nalo" --list "$work/jfs.img" >"$work/list.csv" || fail "unpacked nalo --list"
[ "$(wc -l <"$work/list.csv")" -gt 1 ] || fail "unpacked nalo listed nothing"
"$work/root/usr/bin/salvonix" --help | grep -q 'Usage: Salvonix' || fail "unpacked salvonix --help"
echo "package $(basename "$package") holds $(grep -vc '/$' "$work/contents") files"
