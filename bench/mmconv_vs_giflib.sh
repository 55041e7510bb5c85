#!/bin/sh
# mmconv as a whole process against a small C program on giflib doing the
# same conversions, side by side in one run:
#   bench/mmconv_vs_giflib.sh [BUILD] [ROUNDS] [SIZES]
# For each size (default "256 1024 4096 8192") a picture of that many rows
# and columns, its top half smooth and its bottom half noise, is made as an
# 8-bit BMP and, through mmconv, as a GIF. Each round runs the two programs
# one after the other (decode: GIF to a 24-bit bottom-up BMP; encode: the
# 8-bit BMP to GIF), alternating which goes first; the medians of wall time,
# CPU time, peak memory and page faults are printed with mmconv's ratio to
# giflib's. MMCONV=path runs another mmconv (with its QUARDEN.DLL beside it).
# Goals: decode at most 0.5 the time and 1.0 the memory, encode at most 0.45
# the time and 1.2 the memory, the cost a pixel flat over the sizes, and the
# smallest no slower than giflib's program.
set -eu
build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
sizes=${3:-256 1024 4096 8192}
mmconv=${MMCONV:-$build/bin/mmconv}
quarden=$(dirname "$mmconv")/QUARDEN.DLL
work=$(mktemp -d "${TMPDIR:-/tmp}/kel-bench-mmconv.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
peer=$work/giflib_peer
cc -O2 -o "$peer" "$here/giflib_peer.c" -lgif
# A small parent that runs a program and reports what it used: a child forked
# from the interpreter below would count the interpreter's size as its peak
# memory, and /usr/bin/time gives CPU time in hundredths only.
cat > "$work/usage.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status;
  struct rusage u;
  if (wait4(pid, &status, 0, &u) < 0) return 1;
  FILE* f = fopen(argv[1], "w");
  fprintf(f, "%f %ld %ld\n", (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3,
          u.ru_maxrss, u.ru_minflt + u.ru_majflt);
  fclose(f);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
C
cc -O2 -o "$work/usage" "$work/usage.c"

/usr/bin/python3 - "$work" "$mmconv" "$quarden" "$peer" "$rounds" $sizes <<'PY'
import os, statistics, subprocess, sys, time
from PIL import Image

work, mmconv, quarden, peer, rounds = sys.argv[1:6]
rounds, sizes = int(rounds), [int(s) for s in sys.argv[6:]]
env = dict(os.environ, OS2_ROOT=os.path.join(work, "machine"))

def picture(n):
    # Top half: a smooth ramp; bottom half: noise over all 256 entries.
    smooth = Image.linear_gradient("L").resize((n, n // 2))
    noise = Image.frombytes("L", (n, n - n // 2), os.urandom(n * (n - n // 2)))
    im = Image.new("L", (n, n))
    im.paste(smooth, (0, 0))
    im.paste(noise, (0, n // 2))
    im = im.convert("P")
    im.putpalette([c for i in range(256) for c in (i, (i * 7) & 255, 255 - i)])
    bmp = os.path.join(work, "p%d.bmp" % n)
    im.save(bmp)
    gif = os.path.join(work, "p%d.gif" % n)
    subprocess.run([mmconv, "-p", quarden, bmp, gif], env=env, check=True)
    return bmp, gif

usage = os.path.join(work, "usage")
def measure(argv):
    start = time.perf_counter()
    done = subprocess.run([usage, usage + ".out"] + argv, env=env)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed: " + " ".join(argv))
    cpu, peak, faults = open(usage + ".out").read().split()
    return {"wall": wall * 1e3, "cpu": float(cpu), "peak": int(peak) / 1024, "faults": int(faults)}

print("%-5s %-6s | %-27s | %-27s | %-27s | %-24s" %
      ("size", "", "wall ms: mmconv giflib ratio", "cpu ms: mmconv giflib ratio",
       "peak MiB: mmconv giflib ratio", "faults: mmconv giflib ratio"))
for n in sizes:
    bmp, gif = picture(n)
    out_bmp, out_gif = os.path.join(work, "out.bmp"), os.path.join(work, "out.gif")
    jobs = {
        "decode": ([mmconv, "-p", quarden, gif, out_bmp], [peer, "decode", gif, out_bmp]),
        "encode": ([mmconv, "-p", quarden, bmp, out_gif], [peer, "encode", bmp, out_gif]),
    }
    for name, (ours, theirs) in jobs.items():
        runs = {"ours": [], "theirs": []}
        measure(ours), measure(theirs)  # files in the page cache, libraries loaded
        for r in range(rounds):
            order = [("ours", ours), ("theirs", theirs)]
            for who, argv in (order if r % 2 == 0 else order[::-1]):
                runs[who].append(measure(argv))
        cells = []
        for key, fmt in (("wall", "%7.1f %7.1f"), ("cpu", "%7.1f %7.1f"), ("peak", "%7.1f %7.1f"),
                         ("faults", "%7d %7d")):
            a = statistics.median(m[key] for m in runs["ours"])
            b = statistics.median(m[key] for m in runs["theirs"])
            cells.append((fmt % (a, b)) + " %5.2f" % (a / b if b else 0))
        print("%-5d %-6s | %-27s | %-27s | %-27s | %-24s" % (n, name, *cells), flush=True)
PY
