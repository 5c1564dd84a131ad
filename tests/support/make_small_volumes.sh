#!/bin/sh
# Small volumes of several file systems, made by their own mkfs, for the tests of the
# library front end (file-system detection and reader binding). Usage: DIR
set -eu
out=$1
mkdir -p "$out"
cd "$out"
make_image() { rm -f "$1"; truncate -s "$2" "$1"; }

make_image ext4.img 8M;  mkfs.ext4 -q -F ext4.img
make_image fat.img 8M;   mkfs.vfat fat.img >/dev/null
make_image jfs.img 32M;  mkfs.jfs -q jfs.img >/dev/null
make_image ntfs.img 8M;  mkntfs -F -Q -q ntfs.img >/dev/null 2>&1
