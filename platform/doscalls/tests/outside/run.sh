#!/bin/sh
# Builds a DLL and a program from the platform's headers alone, with a plain
# compiler line as an outside author would, and runs the program against
# the layer in build/bin.
#   run.sh COMMON-DIR BIN-DIR WORK-DIR [EXTRA-FLAGS]
set -e
here=$(dirname "$0")
common=$1 bin=$2 work=$3 extra=$4
rm -rf "$work"
mkdir -p "$work"
${CXX:-g++} $extra -shared -fPIC -I "$common" "$here/outside_dll.cpp" -L "$bin" -ldoscalls \
  -Wl,-rpath,"$bin" -o "$work/OUTSIDE.DLL"
${CXX:-g++} $extra -I "$common" "$here/outside_main.cpp" -L "$bin" -ldoscalls \
  -Wl,-rpath,"$bin" -rdynamic -o "$work/outside"
cd "$work"
OS2_ROOT="$work/machine" OUTSIDE_LOG="$work/outside.log" ./outside "$work/OUTSIDE.DLL" "$work/outside.log"
