#!/usr/bin/env python3
"""Power cuts during an installation, run by hand as root (not part of make test):

    sudo bench/powercut_harness.py [--build build] [--cuts 100] [--jobs 4] [--files 60]

The machine (boot drive C: with CONFIG.SYS and the MMIO registry, and the
target C:\\KILLT) lies on an ext4 file system in a loop-mounted image of its
own for each lane; the product is the kill harness's, on drive D: outside the
image. Each cut: the machine as the last run left it (now and then the
target removed) with the system files put back, all of it flushed; then an
unattended installation, and at a random moment the power goes: the ext4
shutdown ioctl without flushing the log, so what the journal had not
committed is lost as it would be in a power cut. The installer is killed, the
file system unmounted and mounted again (the journal replayed), and the
kill harness's checks run: no file under its final name that differs from
its source, CONFIG.SYS and the registry whole (old or new), backups whole,
and when the installer had said it succeeded before the power went, every
file there and whole. A file found torn is removed, so that it is counted
once. The images live in a temporary folder; every mount is undone on every
way out.
"""
import argparse
import concurrent.futures
import fcntl
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_harness  # noqa: E402

EXT4_IOC_SHUTDOWN = 0x8004587D
EXT4_GOING_FLAGS_NOLOGFLUSH = 2
IMAGE_MIB = 1536

_mounts = []
_mounts_lock = threading.Lock()


def sh(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def mount(image, folder):
    sh("mount", "-t", "ext4", "-o", "loop", image, folder)
    with _mounts_lock:
        _mounts.append(folder)


def umount(folder):
    for attempt in range(50):
        if subprocess.run(["umount", folder], stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    else:
        subprocess.run(["umount", "-l", folder], stderr=subprocess.DEVNULL)
    with _mounts_lock:
        if folder in _mounts:
            _mounts.remove(folder)


def umount_all():
    with _mounts_lock:
        left = list(_mounts)
    for folder in left:
        umount(folder)


def flush(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
        # syncfs: the whole file system the folder lies on.
        subprocess.run(["sync", "-f", folder], check=True)
    finally:
        os.close(fd)


def cut_power(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.ioctl(fd, EXT4_IOC_SHUTDOWN, struct.pack("I", EXT4_GOING_FLAGS_NOLOGFLUSH))
    finally:
        os.close(fd)


def end(p):
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    p.wait()


class Lane:
    """One image, mounted, holding one machine."""

    def __init__(self, product, work, n):
        self.product = product
        self.image = os.path.join(work, "lane%d.img" % n)
        self.folder = os.path.join(work, "lane%d" % n)
        os.makedirs(self.folder)
        with open(self.image, "wb") as f:
            f.truncate(IMAGE_MIB << 20)
        sh("mkfs.ext4", "-q", "-F", self.image)
        mount(self.image, self.folder)
        self.machine = os.path.join(self.folder, "machine")
        shutil.copytree(product.template, self.machine, symlinks=True)
        flush(self.folder)

    def target(self):
        return os.path.join(self.machine, "C", kill_harness.TARGET)

    def prepare(self, from_nothing):
        if from_nothing:
            shutil.rmtree(self.target(), ignore_errors=True)
            shutil.rmtree(os.path.join(self.machine, "C", "DESKTOP"), ignore_errors=True)
            os.makedirs(os.path.join(self.machine, "C", "DESKTOP"))
        self.product.reset_system_files(self.machine)
        flush(self.folder)
        return kill_harness.KEYS_EXISTING if os.path.isdir(self.target()) else kill_harness.KEYS_NEW

    def cut(self, keys, after):
        """Runs an installation and cuts the power after that many seconds (or
        at once when it ends sooner). Answers its exit code when it ended
        before the cut, else None."""
        p = self.product.start(self.machine, keys)
        rc = None
        try:
            rc = p.wait(timeout=after)
        except subprocess.TimeoutExpired:
            pass
        cut_power(self.folder)
        end(p)
        umount(self.folder)
        mount(self.image, self.folder)
        return rc

    def remove_torn(self):
        for rel, (size, sha) in self.product.sources.items():
            p = os.path.join(self.target(), rel)
            if os.path.exists(p) and (os.path.getsize(p) != size or kill_harness.digest(p) != sha):
                if os.environ.get("KILL_HARNESS_VERBOSE"):
                    print("  torn: %s, %d of %d bytes" % (p, os.path.getsize(p), size))
                os.remove(p)


def calibrate(lane):
    """How long a whole run takes on an image, the final flush included (the
    best of three, from nothing)."""
    best = None
    for _ in range(3):
        keys = lane.prepare(from_nothing=True)
        t0 = time.time()
        rc = lane.product.start(lane.machine, keys).wait()
        seconds = time.time() - t0
        if rc != 0:
            sys.exit("the calibration run on the image failed with exit code %d" % rc)
        best = seconds if best is None else min(best, seconds)
    return best


def cut_pass(product, work, cuts, jobs):
    lanes_n = max(1, min(jobs, cuts))
    lanes = [Lane(product, work, n) for n in range(lanes_n)]
    seconds = calibrate(lanes[0])
    print("a whole run on an image takes %.2f s" % seconds)
    total, runs = {}, {"cut": 0, "cut_after_success": 0, "cut_after_failure": 0, "runs_with_torn": 0}

    def lane_run(n):
        lane = lanes[n]
        rnd = random.Random(500 + n)
        local, stats = {}, {k: 0 for k in runs}
        for i in range(n, cuts, lanes_n):
            keys = lane.prepare(from_nothing=i % 5 == 0)
            rc = lane.cut(keys, rnd.uniform(0.0, seconds * 1.5))
            if rc is None:
                stats["cut"] += 1
            elif rc == 0:
                stats["cut_after_success"] += 1
            else:
                stats["cut_after_failure"] += 1
            counts = product.check(lane.machine, rc if rc is not None else -signal.SIGKILL)
            stats["runs_with_torn"] += counts["torn"] > 0
            kill_harness.add(local, kill_harness.left_for_the_next_run(counts, killed=rc is None))
            lane.remove_torn()
        kill_harness.add(local, kill_harness.after_a_whole_run(product, lane.machine))
        return local, stats

    with concurrent.futures.ThreadPoolExecutor(lanes_n) as pool:
        for local, stats in pool.map(lane_run, range(lanes_n)):
            kill_harness.add(total, local)
            kill_harness.add(runs, stats)
    return total, runs


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--cuts", type=int, default=100)
    ap.add_argument("--files", type=int, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", action="store_true", help="keep the work folder (the images unmounted)")
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("powercut_harness.py mounts images and cuts their power: run it as root")
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="kel-powercut-")
    # A signal ends the run through the cleanup below, as an exception would.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit("interrupted"))
    started = time.time()
    try:
        product = kill_harness.Product(build, os.path.join(work, "product"), args.files)
        print("product: %d files, %d bytes" %
              (len(product.sources), sum(s for s, _ in product.sources.values())))
        total, runs = cut_pass(product, work, args.cuts, args.jobs)
        kill_harness.report("power cuts at random moments", total, runs)
        print("took %.0f s" % (time.time() - started))
    finally:
        umount_all()
        if args.keep:
            print("work folder:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
