#!/bin/sh
# The installer's copy against cp -r in the three shapes of a product, one
# after another: 1 GiB in 5000 files, 50 files of 20 MiB, 20 000 files of
# 13 KiB (260 MiB).
#   bench/install_copy_shapes.sh [BUILD] [ROUNDS]
set -eu
here=$(dirname "$0")
build=${1:-build}
rounds=${2:-3}
"$here/install_copy.sh" "$build" 5000 1024 "$rounds" | tail -1
"$here/install_copy.sh" "$build" 50 1000 "$rounds" | tail -1
"$here/install_copy.sh" "$build" 20000 260 "$rounds" | tail -1
