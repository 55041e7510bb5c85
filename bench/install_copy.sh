#!/bin/sh
# The installer's copy against cp -r, side by side in one run:
#   bench/install_copy.sh [BUILD] [FILES] [MIB] [ROUNDS]
# A product of MIB MiB in FILES files (default 5000 files, 1024 MiB) lies on
# the fixed disk of a fresh machine; each round copies the tree once with
# cp -r (timed alone and with the sync that makes it durable) and once with
# install (headless, unattended; it flushes the installed files before it
# says it succeeded), each starting with nothing left to write back, and
# the best times are compared. The goals: install takes at most 1.2 times
# as long as cp -r followed by sync, and at most 1.3 times as long as cp -r.
# The sync alone (its best) is what the disk needs for the bytes once they
# are in memory: no copy that makes them durable can take less, so where it
# is more than 1.3 times cp -r the second goal is out of reach on this disk.
set -eu
build=$(cd "${1:-build}" && pwd)
files=${2:-5000}
mib=${3:-1024}
rounds=${4:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/kel-bench-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
machine=$work/machine
kit=$machine/C/KIT
mkdir -p "$kit/DATA"

# The product's files, in folders of 100, of one size each.
/usr/bin/python3 - "$kit/DATA" "$files" "$mib" <<'PY'
import os, sys
root, files, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = mib * 1024 * 1024 // files
block = os.urandom(size)
for i in range(files):
    folder = os.path.join(root, "D%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "F%05d.DAT" % i), "wb") as f:
        f.write(block[i % 256:] + block[:i % 256])
PY
kb=$((mib * 1024))
printf '[System]\r\nTitle=Benchmark Product\r\nGroups=1\r\nGroup_1="Data"\r\nDisks=1\r\nDiskName_1=BENCH\r\nBaseDir=C:\\BENCH\r\n[Default]\r\nSize=0\r\n[Data]\r\nName=Data\r\nSize=%s\r\nSourceDir=$(SPATH)\\DATA\r\nTargetDir=$(TPATH)\\DATA\r\n' "$kb" > "$kit/CONTROL.ICF"
printf 'wait Available features:\nTab\nTab\nEnter\nTab\nTab\nEnter\n' > "$work/keys"

now() { date +%s.%N; }
best_cp=""
best_cpsync=""
best_install=""
best_sync=""
for round in $(seq "$rounds"); do
  rm -rf "$work/cp" "$machine/C/BENCH"
  sync
  t0=$(now); cp -r "$kit/DATA" "$work/cp"; t1=$(now)
  # Each copy starts from a clean page cache: the one that ran second would
  # otherwise share the disk with the write-back of the first one's gigabyte.
  sync
  t1s=$(now)
  # ... and with the first one's copy gone: on this machine a second copy
  # of a gigabyte while the first one's stays cached takes two to six times
  # as long (a second cp -r in this place did), whatever makes the copy.
  rm -rf "$work/cp"
  sync
  t2=$(now)
  OS2_ROOT=$machine OS2_HEADLESS=1 OS2_INPUT=$work/keys OS2_INPUT_TIMEOUT=600 \
    "$build/bin/install" 'C:\KIT\CONTROL.ICF' </dev/null >/dev/null
  t3=$(now)
  copied=$(find "$machine/C/BENCH/DATA" -type f | wc -l)
  [ "$copied" -eq "$files" ] || { echo "install copied $copied of $files files" >&2; exit 1; }
  cp_s=$(echo "$t1 - $t0" | bc)
  cpsync_s=$(echo "$t1s - $t0" | bc)
  install_s=$(echo "$t3 - $t2" | bc)
  sync_s=$(echo "$t1s - $t1" | bc)
  echo "round $round: cp -r ${cp_s}s, cp -r + sync ${cpsync_s}s, install ${install_s}s"
  if [ -z "$best_cp" ] || [ "$(echo "$cp_s < $best_cp" | bc)" = 1 ]; then best_cp=$cp_s; fi
  if [ -z "$best_cpsync" ] || [ "$(echo "$cpsync_s < $best_cpsync" | bc)" = 1 ]; then best_cpsync=$cpsync_s; fi
  if [ -z "$best_install" ] || [ "$(echo "$install_s < $best_install" | bc)" = 1 ]; then best_install=$install_s; fi
  if [ -z "$best_sync" ] || [ "$(echo "$sync_s < $best_sync" | bc)" = 1 ]; then best_sync=$sync_s; fi
done
ratio=$(echo "scale=3; $best_install / $best_cp" | bc)
ratio_sync=$(echo "scale=3; $best_install / $best_cpsync" | bc)
ratio_disk=$(echo "scale=3; $best_sync / $best_cp" | bc)
echo "$files files, $mib MiB, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg): best cp -r ${best_cp}s," \
  "cp -r + sync ${best_cpsync}s, sync alone ${best_sync}s (/ cp -r $ratio_disk), install ${best_install}s;" \
  "install / (cp -r + sync) $ratio_sync (goal <= 1.2), install / cp -r $ratio (goal <= 1.3)"
