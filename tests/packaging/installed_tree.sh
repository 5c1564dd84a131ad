#!/bin/sh
# Installs into a temporary prefix and runs the installed programs with the build and
# source trees out of reach: hidden by an empty mount in a private mount namespace, or,
# where namespaces are not allowed, renamed for the run.
# Arguments: BUILD_DIR SOURCE_DIR LIBDIR
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
libdir=$3
work=$(mktemp -d /tmp/nalo-installed-XXXXXX)
prefix=$work/prefix
renamed=""
restore() {
    for pair in $renamed; do mv "${pair#*=}" "${pair%%=*}"; done
    rm -rf "$work"
}
trap restore EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/nalo bin/salvonix bin/zib "$libdir/libtessel.so" "$libdir/libfstessel.so" \
    "$libdir/tessel/libjfsnalo.so" "$libdir/tessel/libntfsnalo.so" share/nalo/NALO_EN.LNG share/nalo/NALO_de.LNG \
    share/applications/nalo.desktop share/icons/hicolor/scalable/apps/nalo.svg \
    share/man/man1/nalo.1.gz share/man/man1/salvonix.1.gz share/man/man1/zib.1.gz; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -e "$prefix/bin/NALO_EN.LNG" ] && fail "language file in bin/"
[ -e "$prefix/$libdir/libjfsnalo.so" ] && fail "plug-in beside the library instead of its folder"
desktop-file-validate "$prefix/share/applications/nalo.desktop" || fail "desktop entry"

xz -dc "$source/tests/fixtures/images/jfs-os2.img.xz" >"$work/jfs.img"
"$build/bin/nalo" --list --format=json "$work/jfs.img" >"$work/expected.json"
grep -q '"recoverable":true' "$work/expected.json" || fail "the build tree's nalo listed nothing"

cat >"$work/run.sh" <<'INNER'
set -eu
prefix=$1 work=$2
"$prefix/bin/nalo" --list --format=json "$work/jfs.img" >"$work/installed.json"
"$prefix/bin/nalo" --list --recovery "$work/jfs.img" >"$work/tree.csv"
"$prefix/bin/nalo" --help >"$work/nalo-help.txt"
"$prefix/bin/salvonix" --help >"$work/salvonix-help.txt"
"$prefix/bin/zib" --help >"$work/zib-help.txt"
# The window too starts from the installed tree alone: scan, picture, quit.
XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/nalo" --screenshot "$work/window.png" "$work/jfs.img" 2>/dev/null
INNER

# The build tree first: when it lies inside the source tree it would vanish with it.
hide_and_run="mount -t tmpfs none '$build' &&
    { [ ! -d '$source' ] || mount -t tmpfs none '$source'; } &&
    [ -z \"\$(ls -A '$build' 2>/dev/null)\" ] && sh '$work/run.sh' '$prefix' '$work'"
if unshare -m true 2>/dev/null; then
    unshare -m sh -c "$hide_and_run" || fail "installed programs with hidden trees: exit $?"
elif unshare -rm true 2>/dev/null; then
    unshare -rm sh -c "$hide_and_run" || fail "installed programs with hidden trees: exit $?"
else
    case "$build/" in "$source"/*) ;; *) mv "$build" "$build.out-of-reach"; renamed="$build=$build.out-of-reach" ;; esac
    mv "$source" "$source.out-of-reach"
    renamed="$source=$source.out-of-reach $renamed"
    status=0
    sh "$work/run.sh" "$prefix" "$work" || status=$?
    for pair in $renamed; do mv "${pair#*=}" "${pair%%=*}"; done
    renamed=""
    [ $status = 0 ] || fail "installed programs with renamed trees: exit $status"
fi

cmp -s "$work/expected.json" "$work/installed.json" || fail "installed nalo --list differs from the build tree's"
grep -q '^inode,name,' "$work/tree.csv" && grep -q 'deep/l1/l2/l3/l4/l5/l6/leaf.txt' "$work/tree.csv" ||
    fail "installed nalo --list --recovery"
grep -q 'nalo --list' "$work/nalo-help.txt" || fail "nalo --help"
[ "$(od -An -c -N4 "$work/window.png" | tr -d ' ')" = "211PNG" ] && [ "$(wc -c <"$work/window.png")" -gt 10000 ] ||
    fail "installed nalo's window picture"
grep -q 'Usage: Salvonix' "$work/salvonix-help.txt" || fail "salvonix --help"
grep -q 'Usage .*zib -dn' "$work/zib-help.txt" || fail "zib --help"
echo "installed tree runs without the build tree"
