#!/usr/bin/env python3
"""Kills and faults against an installation and its registration, run by hand
(not part of make test):

    bench/kill_harness.py [--build build] [--kills 200] [--registration-kills 50]
                          [--sweep-max 40] [--jobs N] [--only kills|registration|sweep|trace]

A product lies on drive D: of a fresh machine: files of many sizes (empty, a
few bytes, small, several 4 MiB chunks), TEMBRISK.DLL, which backs up and
changes the MMIO registry, PROBE.DLL of the installer's tests, which edits
CONFIG.SYS through the installer, and a desktop object. Three passes, and a
trace that checks their lists:

  kills         install killed with SIGKILL at a random moment of its run;
                every other run goes on over what the last one left.
  registration  install killed at a chosen call of its last steps (the fault
                hook's kill: OS2_FAULT=CALL:kill:N), where TEMBRISK backs up
                and writes the registry and CONFIG.SYS is written back.
  sweep         OS2_FAULT=CALL:CODE:N for every call the installer and
                TEMBRISK make, N = 1 .. sweep-max, each on a fresh machine.
  trace         (alone, under gdb) a whole run fresh and one over it, and the
                names the fault hook is asked about in them, against the
                sweep's and the registration pass's lists.

After every run it checks: no file under its final name that differs from
its source (torn); CONFIG.SYS, MMPMMMIO.INI and each desktop record the old
one or the new one; CONFIG.$$$ and MMPMMMIO.$$$ absent or the whole original;
and an installation that claims success (exit 0) has every file, the
registration and the backups (false success). Where the fault is a send of
PROBE.DLL (WinSendMsg at a use that the probe's requests take), CONFIG.SYS
must be exactly what the requests before it make: the window system never
handed on the rest, and its failed send answers 0, which is also the
services' "done", so neither the installer nor the DLL can know; such a
CONFIG.SYS is counted apart (config_lost_sends), any other counts as not
whole. A replacement's whole hidden
temporary that a kill left (left_by_kill) goes with the next copy into its
folder; litter is any file of no source that a whole run after the last kill
of a lane still finds. It prints the counts.
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KEYS_NEW = ("wait Available features:\nTab\nTab\nEnter\nTab\nTab\nEnter\n"
            "wait has been backed up to MMPMMMIO.$$$\nEnter\n")
KEYS_EXISTING = ("wait Available features:\nTab\nTab\nEnter\nTab\nTab\nEnter\n"
                 "wait Files would be installed to existing directory!\nEnter\n"
                 "wait has been backed up to MMPMMMIO.$$$\nEnter\n")
REGISTRY = "[BMP ]\r\nDLL=BMPPROC\r\nEntry=BMP_IOProc_Entry\r\nMediaType=1\r\nIOProcType=2\r\nExt=BMP\r\n"
TARGET = "KILLT"
# What must never be found; the rest is told for information.
FINDINGS = ("torn", "lost", "false_success", "config", "config_backup", "registry", "registry_backup",
            "records")

# The calls of the platform the installer, TEMBRISK and the probe DLL make
# in a whole run (fresh and over an installed product: --only trace lists
# them), and the batch's naming inside DosCopy and Os2EndCopyBatch, with the
# code a failure of each answers in the sweep; a call whose answer cannot
# carry a code answers its own failure value (code 1 here). Calls they
# import that no run of this product reaches (DosDelete, DosSetFileSize,
# DosSearchPath, DosBeep ...) are left out, as their faults would never fire;
# so are the layer's own calls on their behalf (DosGetResource under
# WinLoadDlg, WinDefWindowProc, the semaphores' closes).
SWEEP_CALLS = {
    "DosOpen": 5, "DosRead": 30, "DosWrite": 112, "DosClose": 5, "DosSetFilePtr": 5,
    "DosQueryFileInfo": 5, "DosQueryPathInfo": 5, "DosCopy": 112, "DosCreateDir": 5,
    "DosFindFirst": 5, "DosFindNext": 30, "DosFindClose": 6, "DosResetBuffer": 112,
    "DosAllocMem": 8, "DosFreeMem": 5, "DosQuerySysInfo": 87, "DosScanEnv": 203,
    "DosLoadModule": 2, "DosQueryProcAddr": 127, "DosFreeModule": 5, "DosQueryFSInfo": 21,
    "DosSetDefaultDisk": 15, "DosSetCurrentDir": 3, "DosQueryCurrentDir": 15,
    "DosQueryCurrentDisk": 15, "DosCreateThread": 8, "DosResumeThread": 309, "DosWaitThread": 309,
    "DosCreateEventSem": 8, "DosPostEventSem": 6, "DosResetEventSem": 6, "DosWaitEventSem": 640,
    "DosError": 87, "Os2ReplaceFile": 112, "Os2BeginCopyBatch": 8, "Os2EndCopyBatch": 112,
    "DosCopy.name": 112, "mmioIniFileHandler": 6508,
    **{call: 1 for call in (
        "WinInitialize", "WinTerminate", "WinCreateMsgQueue", "WinDestroyMsgQueue", "WinGetMsg",
        "WinDispatchMsg", "WinPostMsg", "WinSendMsg", "WinSendDlgItemMsg", "WinLoadDlg",
        "WinProcessDlg", "WinDismissDlg", "WinDefDlgProc", "WinLoadSecondaryWindow",
        "WinDefSecondaryWindowProc", "WinDestroySecondaryWindow", "WinDestroyWindow",
        "WinShowWindow", "WinUpdateWindow", "WinEnableWindow", "WinSetWindowPos",
        "WinQueryWindowPos", "WinQueryWindowRect", "WinWindowFromID", "WinQueryDlgItemText",
        "WinQueryAnchorBlock", "WinMessageBox", "WinGetPS", "WinReleasePS", "WinFillRect",
        "WinDrawBorder", "WinLoadPointer", "WinStartTimer", "WinStopTimer", "WinCreateObject",
        "WinSetDlgItemText")},
}
# Kill points of the registration pass: calls the last steps make (the
# registry's backup and its two changes, CONFIG.SYS written back, the last
# files named).
REGISTRATION_CALLS = ["DosOpen", "DosWrite", "DosClose", "DosCopy", "DosResetBuffer", "Os2ReplaceFile",
                      "mmioIniFileHandler", "DosQueryPathInfo", "DosRead", "DosCopy.rename"]
# Points that only an installation over an installed product passes: a file
# written over takes its target's name after its temporary one.
INSTALLED_FIRST = ("DosCopy.rename",)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Product:
    """The kit on drive D:, a template machine, and what a whole run leaves."""

    def __init__(self, build, work, files):
        self.build, self.work = build, work
        self.kit = os.path.join(work, "kit")
        rnd = random.Random(12)
        sizes = [0, 1, 100, 4095, 4096, 13 * 1024, 200 * 1024, 1 << 20, (4 << 20) + 1, 9 << 20]
        self.sources = {}
        for i in range(files):
            folder = "DATA/D%02d" % (i // 20)
            name = "%s/F%04d.DAT" % (folder, i)
            size = sizes[i % len(sizes)] if i < len(sizes) * 2 else rnd.choice(sizes[:8])
            os.makedirs(os.path.join(self.kit, folder), exist_ok=True)
            with open(os.path.join(self.kit, name), "wb") as f:
                f.write(os.urandom(size))
        os.makedirs(os.path.join(self.kit, "SYS"))
        shutil.copy(os.path.join(build, "bin", "TEMBRISK.DLL"), os.path.join(self.kit, "SYS"))
        os.makedirs(os.path.join(self.kit, "PROBE"))
        shutil.copy(os.path.join(build, "tests", "PROBE.DLL"), os.path.join(self.kit, "PROBE"))
        for root, _, names in os.walk(self.kit):
            for n in names:
                p = os.path.join(root, n)
                self.sources[os.path.relpath(p, self.kit)] = (os.path.getsize(p), digest(p))
        kb = sum(s for s, _ in self.sources.values()) // 1024 + 1
        with open(os.path.join(self.kit, "CONTROL.ICF"), "w", newline="") as f:
            f.write("\r\n".join([
                "[System]", "Title=Kill Harness", "Groups=2", 'Group_1="Data"', 'Group_2="Probe"',
                "Disks=1", "DiskName_1=KILL", "BaseDir=C:\\" + TARGET,
                "[Default]", "Size=1", "SourceDir=$(SPATH)\\SYS", "TargetDir=$(TPATH)\\SYS",
                "DLLName=$(TPATH)\\SYS\\TEMBRISK.DLL", "DLLEntryPoint=IOPInstall",
                "ForceWorkplace=TRUE", 'WPObject="KillFolder"',
                "[Data]", "Name=Data", "Size=%d" % kb, "SourceDir=$(SPATH)\\DATA", "TargetDir=$(TPATH)\\DATA",
                "[Probe]", "Name=Probe", "Size=1", "SourceDir=$(SPATH)\\PROBE", "TargetDir=$(TPATH)\\PROBE",
                "DLLName=$(TPATH)\\PROBE\\PROBE.DLL", "DLLEntryPoint=ProbeInstall",
                "[KillFolder]", "WPClassname=WPFolder", "WPTitle=Kill Folder",
                "WPSetupString=OBJECTID=<KILL_FOLDER>", "WPLocation=<WP_DESKTOP>", "WPFlags=2", ""]))
        self.sources["CONTROL.ICF"] = None  # the control file is not installed
        del self.sources["CONTROL.ICF"]
        # The template machine: laid out by the platform at its first use.
        self.template = os.path.join(work, "template")
        subprocess.run([os.path.join(build, "bin", "mmconv"), "-l"], env=self.env(self.template),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        with open(os.path.join(self.template, "C", "MMOS2", "MMPMMMIO.INI"), "w", newline="") as f:
            f.write(REGISTRY)
        self.old_config = read(os.path.join(self.template, "C", "CONFIG.SYS"))
        self.old_registry = REGISTRY.encode()
        # A whole run gives the new system files and records.
        # The best of three, so that a moment of a loaded machine does not
        # stretch the range the kills are drawn from.
        self.seconds = None
        for _ in range(3):
            machine = self.fresh("calibrate")
            t0 = time.time()
            rc, _ = self.run(machine, KEYS_NEW)
            seconds = time.time() - t0
            if rc != 0:
                sys.exit("the calibration run failed with exit code %d (see %s)" % (rc, machine))
            self.seconds = seconds if self.seconds is None else min(self.seconds, seconds)
        self.new_config = read(os.path.join(machine, "C", "CONFIG.SYS"))
        self.new_registry = read(os.path.join(machine, "C", "MMOS2", "MMPMMMIO.INI"))
        self.records = self.desktop(machine)
        assert self.new_config != self.old_config and self.new_registry != self.old_registry
        # Between its two registrations TEMBRISK leaves a third whole registry:
        # the old one with the first procedure added.
        machine = self.fresh("calibrate-first")
        self.run(machine, KEYS_NEW, fault="mmioIniFileHandler:6508:2", timeout=3)
        self.first_registry = read(os.path.join(machine, "C", "MMOS2", "MMPMMMIO.INI"))
        self.locate_probe_sends()

    def probe_sends(self, name, fault=None, limit=None):
        """A whole run fresh with PROBE.DLL writing its sends down: the numbers of
        the requests it sent and of those answered, and the CONFIG.SYS it left."""
        machine = self.fresh(name)
        log = machine + ".sends"
        probe = {"PROBE_SENDS_LOG": log}
        if limit is not None:
            probe["PROBE_SENDS"] = str(limit)
        self.run(machine, KEYS_NEW, fault=fault, timeout=3, probe=probe)
        sent, answered = [], set()
        for line in (read(log) or b"").decode().splitlines():
            word, n = line.split()[:2]
            (sent.append if word == "send" else answered.add)(int(n))
        config = read(os.path.join(machine, "C", "CONFIG.SYS"))
        shutil.rmtree(machine, ignore_errors=True)
        return sent, answered, config

    def locate_probe_sends(self):
        """Which uses of WinSendMsg in a whole run are PROBE.DLL's requests, found
        by killing the run at a use (OS2_FAULT=WinSendMsg:kill:M) and reading which
        request the probe was sending then; and the CONFIG.SYS that each count of
        requests, sent first and the rest never, leaves (PROBE_SENDS)."""
        self.first_send, self.probe_requests, self.config_after = None, 0, []
        sent, answered, _ = self.probe_sends("probe-all")
        self.probe_requests = len(sent)
        if not sent or set(sent) != answered:
            print("PROBE.DLL's sends were not written down: its lost requests are not told apart")
            return

        def killed_in(use):
            """The request being sent at that use, or -1 before the first, +1 after the last."""
            sent, answered, _ = self.probe_sends("probe-kill", fault="WinSendMsg:kill:%d" % use)
            if not sent:
                return -1
            if sent[-1] not in answered:
                return sent[-1]
            return +1

        low, high = 1, None  # the first send lies at a use >= low (and < high)
        use = 16
        while True:
            where = killed_in(use)
            if where == -1:
                low = use + 1
                use = use * 2 if high is None else (low + high) // 2
            elif where == +1:
                high = use
                use = (low + high) // 2
            else:
                first = use - where + 1
                break
            if high is not None and low >= high or use > 1 << 16:
                print("PROBE.DLL's sends were not found among WinSendMsg's uses")
                return
        # The same uses in another run, at its last request, or the runs differ.
        if killed_in(first + self.probe_requests - 1) != self.probe_requests:
            print("PROBE.DLL's sends do not come at the same uses of WinSendMsg in every run: "
                  "its lost requests are not told apart")
            return
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            self.config_after = [config for _, _, config in pool.map(
                lambda k: self.probe_sends("probe-sends%d" % k, limit=k), range(self.probe_requests + 1))]
        if self.config_after[0] != self.old_config or self.config_after[-1] != self.new_config:
            print("PROBE.DLL's requests, sent in part, do not leave the CONFIG.SYS expected at the ends")
            self.config_after = []
            return
        self.first_send = first

    def config_if_sends_lost(self, call, n):
        """The CONFIG.SYS a fault of call from its n-th use on must leave when that use
        is one of PROBE.DLL's sends: what the requests before it make; else None."""
        if call != "WinSendMsg" or self.first_send is None:
            return None
        received = n - self.first_send
        return self.config_after[received] if 0 <= received < self.probe_requests else None

    def env(self, machine, fault=None, timeout=20, probe=None):
        env = dict(os.environ)
        for k in ("OS2_FAULT", "OS2_INPUT", "DISPLAY", "PROBE_SENDS", "PROBE_SENDS_LOG"):
            env.pop(k, None)
        env.update(OS2_ROOT=os.path.join(machine), OS2_DRIVES="D=" + self.kit, OS2_HEADLESS="1",
                   OS2_INPUT_TIMEOUT=str(timeout),
                   PROBE_LOG=os.path.join(os.path.dirname(machine), os.path.basename(machine) + ".probe"))
        if fault:
            env["OS2_FAULT"] = fault
        env.update(probe or {})
        return env

    def fresh(self, name):
        machine = os.path.join(self.work, "runs", name)
        shutil.rmtree(machine, ignore_errors=True)
        shutil.copytree(self.template, machine, symlinks=True)
        return machine

    def reset_system_files(self, machine):
        """The system files as the template has them, so that old and new are known."""
        c = os.path.join(machine, "C")
        shutil.copy(os.path.join(self.template, "C", "CONFIG.SYS"), os.path.join(c, "CONFIG.SYS"))
        shutil.copy(os.path.join(self.template, "C", "MMOS2", "MMPMMMIO.INI"), os.path.join(c, "MMOS2"))
        for p in ("CONFIG.$$$", "MMOS2/MMPMMMIO.$$$"):
            if os.path.exists(os.path.join(c, p)):
                os.remove(os.path.join(c, p))

    def start(self, machine, keys, fault=None, timeout=20, wrapper=(), stdout=subprocess.DEVNULL,
              probe=None):
        """An unattended installation on the machine, started in a process group of its own
        (under wrapper, a debugger, when one is given; probe: PROBE.DLL's settings)."""
        keyfile = machine + ".keys"
        with open(keyfile, "w") as f:
            f.write(keys)
        env = self.env(machine, fault, timeout, probe)
        env["OS2_INPUT"] = keyfile
        return subprocess.Popen(list(wrapper) + [os.path.join(self.build, "bin", "install"), "D:\\CONTROL.ICF"],
                                env=env, cwd=os.path.dirname(machine), stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=subprocess.DEVNULL, start_new_session=True)

    def traced(self, machine, keys):
        """The names the fault hook is asked about in one run, with how often: each
        call of the platform's libraries and each point inside one, counted under gdb
        at the hook's look-up. Answers them and the run's exit code."""
        gdb = ["gdb", "-q", "-batch", "-nx", "-ex", "set breakpoint pending on",
               "-ex", "set print thread-events off", "-ex", "set print inferior-events off",
               "-ex", 'dprintf doscalls::FaultFor,"FAULT-HOOK %s\\n",call',
               "-ex", "run", "-ex", "print $_exitcode", "--args"]
        p = self.start(machine, keys, wrapper=gdb, stdout=subprocess.PIPE)
        out, _ = p.communicate()
        counts, rc = {}, None
        for line in out.decode(errors="replace").splitlines():
            if line.startswith("FAULT-HOOK "):
                call = line.split(" ", 1)[1].strip()
                counts[call] = counts.get(call, 0) + 1
            elif line.startswith("$1 = "):
                rc = line[5:].strip()
        return counts, rc

    def run(self, machine, keys, fault=None, kill_after=None, timeout=20, probe=None):
        p = self.start(machine, keys, fault, timeout, probe=probe)
        killed = False
        if kill_after is not None:
            try:
                p.wait(timeout=kill_after)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                killed = True
        try:
            rc = p.wait(timeout=timeout * 4 + 60)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            rc = p.wait()
        return rc, killed or rc == -signal.SIGKILL

    def desktop(self, machine):
        records = {}
        top = os.path.join(machine, "C", "DESKTOP")
        for root, _, names in os.walk(top):
            for n in names:
                p = os.path.join(root, n)
                records[os.path.relpath(p, top)] = read(p)
        return records

    def check(self, machine, rc, config_expected=None):
        """What this run left that it must not have: a dict of counts. config_expected:
        the one CONFIG.SYS the run may leave, where a send of the probe failed."""
        found = dict(torn=0, lost=0, false_success=0, config=0, config_backup=0, registry=0,
                     registry_backup=0, records=0, litter=0, missing=0, silent_registration=0,
                     silent_objects=0, config_lost_sends=0)
        target = os.path.join(machine, "C", TARGET)
        for rel, (size, sha) in self.sources.items():
            p = os.path.join(target, rel)
            if not os.path.exists(p):
                found["missing"] += 1
                continue
            if os.path.getsize(p) != size or digest(p) != sha:
                found["torn"] += 1
        if os.path.isdir(target):
            for root, _, names in os.walk(target):
                for n in names:
                    rel = os.path.relpath(os.path.join(root, n), target)
                    if rel not in self.sources:
                        found["litter"] += 1
                        if os.environ.get("KILL_HARNESS_VERBOSE"):
                            print("  litter:", os.path.join(target, rel))
        c = os.path.join(machine, "C")
        # A copy's temporaries beside the system files count as well.
        for folder in (c, os.path.join(c, "MMOS2")):
            for n in os.listdir(folder):
                if n.startswith(".~copy-"):
                    found["litter"] += 1
                    if os.environ.get("KILL_HARNESS_VERBOSE"):
                        print("  litter:", os.path.join(folder, n))
        config = read(os.path.join(c, "CONFIG.SYS"))
        if config_expected is not None:
            if config != config_expected:
                found["config"] += 1
            elif config not in (self.old_config, self.new_config):
                found["config_lost_sends"] += 1
        elif config not in (self.old_config, self.new_config):
            found["config"] += 1
        if read(os.path.join(c, "CONFIG.$$$")) not in (None, self.old_config):
            found["config_backup"] += 1
        registry = read(os.path.join(c, "MMOS2", "MMPMMMIO.INI"))
        if registry not in (self.old_registry, self.first_registry, self.new_registry):
            found["registry"] += 1
        if read(os.path.join(c, "MMOS2", "MMPMMMIO.$$$")) not in (None, self.old_registry):
            found["registry_backup"] += 1
        # A record updated by a later run merges its setup (a ';' more).
        merged = lambda text: text.replace(b";\r\n", b"\r\n") if text else text
        for rel, text in self.desktop(machine).items():
            if rel.endswith(".obj") and merged(text) != merged(self.records.get(rel)):
                found["records"] += 1
        if rc == 0:
            # Success claimed: every file is there, whole. A registration or a
            # desktop object left undone is told by a dialog or, where the
            # installer's design says so, not at all: counted apart.
            if found["missing"] or found["torn"]:
                found["false_success"] += 1
                found["lost"] += found["missing"]
            if registry != self.new_registry or read(os.path.join(c, "MMOS2", "MMPMMMIO.$$$")) != self.old_registry:
                found["silent_registration"] += 1
            if set(self.desktop(machine)) != set(self.records):
                found["silent_objects"] += 1
        return found


def add(total, counts):
    for k, v in counts.items():
        total[k] = total.get(k, 0) + v


def left_for_the_next_run(counts, killed):
    """A kill between a replacement's two names leaves its whole temporary;
    the next copy into that folder removes it. Such files of a killed run
    are told apart, and litter is what a whole run after the last kill
    still finds; a run that ended by itself leaves no litter at all."""
    if killed:
        counts["left_by_kill"] = counts.pop("litter")
    return counts


def after_a_whole_run(product, machine):
    product.reset_system_files(machine)
    keys = KEYS_EXISTING if os.path.isdir(os.path.join(machine, "C", TARGET)) else KEYS_NEW
    rc, _ = product.run(machine, keys)
    counts = product.check(machine, rc)
    return {"litter": counts["litter"], "last_run_failed": int(rc != 0)}


def kill_pass(product, kills, jobs):
    """Random kills; each lane runs on over what its last run left."""
    total, runs = {}, {"killed": 0, "finished": 0, "claimed": 0}
    lanes = max(1, min(jobs, kills))

    def lane(n):
        rnd = random.Random(1000 + n)
        machine = product.fresh("kill%d" % n)
        local, stats = {}, {"killed": 0, "finished": 0, "claimed": 0}
        for i in range(n, kills, lanes):
            if i % 5 == 0:  # now and then from nothing at all
                shutil.rmtree(os.path.join(machine, "C", TARGET), ignore_errors=True)
                shutil.rmtree(os.path.join(machine, "C", "DESKTOP"), ignore_errors=True)
                os.makedirs(os.path.join(machine, "C", "DESKTOP"))
            product.reset_system_files(machine)
            keys = KEYS_EXISTING if os.path.isdir(os.path.join(machine, "C", TARGET)) else KEYS_NEW
            rc, killed = product.run(machine, keys, kill_after=rnd.uniform(0.02, product.seconds * 1.1))
            stats["killed" if killed else "finished"] += 1
            stats["claimed"] += rc == 0
            add(local, left_for_the_next_run(product.check(machine, rc), killed))
        add(local, after_a_whole_run(product, machine))
        return local, stats

    with concurrent.futures.ThreadPoolExecutor(lanes) as pool:
        for local, stats in pool.map(lane, range(lanes)):
            add(total, local)
            add(runs, stats)
    return total, runs


def registration_pass(product, count, jobs):
    rnd = random.Random(7)
    points = [(rnd.choice(REGISTRATION_CALLS), rnd.randint(1, 12)) for _ in range(count)]
    total, runs = {}, {"killed": 0, "finished": 0, "claimed": 0}

    def one(k):
        call, n = points[k]
        machine = product.fresh("reg%d" % k)
        keys = KEYS_NEW
        if call in INSTALLED_FIRST:
            product.run(machine, KEYS_NEW)
            product.reset_system_files(machine)
            keys = KEYS_EXISTING
        rc, killed = product.run(machine, keys, fault="%s:kill:%d" % (call, n))
        counts = left_for_the_next_run(product.check(machine, rc), killed)
        keep = any(counts[k] for k in FINDINGS)
        # The next run after a kill makes what is missing afresh.
        again = None
        if killed:
            product.reset_system_files(machine)
            keys = KEYS_EXISTING if os.path.isdir(os.path.join(machine, "C", TARGET)) else KEYS_NEW
            rc2, _ = product.run(machine, keys)
            again = product.check(machine, rc2)
            if rc2 != 0:
                again["rerun_failed"] = 1
            keep = keep or any(again[k] for k in FINDINGS) or rc2 != 0
        if keep:
            print("  kept %s: killed at %s:%d" % (machine, call, n))
        else:
            shutil.rmtree(machine, ignore_errors=True)
        return killed, rc, counts, again

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for killed, rc, counts, again in pool.map(one, range(count)):
            runs["killed" if killed else "finished"] += 1
            runs["claimed"] += rc == 0
            add(total, counts)
            if again:
                add(total, {"after_" + k: v for k, v in again.items() if k != "missing"})
    return total, runs


def sweep_pass(product, max_n, jobs, calls=None):
    cases = [(call, code, n) for call, code in SWEEP_CALLS.items() for n in range(1, max_n + 1)
             if not calls or call in calls]
    total, runs = {}, {"runs": 0, "claimed": 0, "not_claimed": 0}

    def one(k):
        call, code, n = cases[k]
        machine = product.fresh("sweep%d" % k)
        rc, _ = product.run(machine, KEYS_NEW, fault="%s:%d:%d" % (call, code, n), timeout=3)
        counts = product.check(machine, rc, product.config_if_sends_lost(call, n))
        if counts["litter"] and os.environ.get("KILL_HARNESS_VERBOSE"):
            print("  litter after %s:%d:%d" % (call, code, n))
        if not any(counts[k] for k in FINDINGS):
            shutil.rmtree(machine, ignore_errors=True)
        return rc, counts, (call, n)

    bad = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for rc, counts, where in pool.map(one, range(len(cases))):
            runs["runs"] += 1
            runs["claimed" if rc == 0 else "not_claimed"] += 1
            add(total, counts)
            if any(counts[k] for k in FINDINGS):
                bad.append((where, {k: v for k, v in counts.items() if v}))
    return total, runs, bad


def trace_pass(product):
    """A whole run fresh, then one over the installed product, traced; each name
    reached, beside the lists of this harness, and what the lists hold that no
    run reached (a fault there never fires)."""
    machine = product.fresh("trace")
    reached = {}
    for keys in (KEYS_NEW, KEYS_EXISTING):
        product.reset_system_files(machine)
        counts, rc = product.traced(machine, keys)
        print("traced run: exit code %s, %d names" % (rc, len(counts)))
        if rc != "0":
            sys.exit("the traced run failed (see %s)" % machine)
        for call, n in counts.items():
            reached[call] = reached.get(call, 0) + n
    # What the programs call themselves, as against the layer on their behalf.
    made = set()
    for module in ("bin/install", "bin/TEMBRISK.DLL", "tests/PROBE.DLL"):
        nm = subprocess.run(["nm", "-D", "--undefined-only", os.path.join(product.build, module)],
                            stdout=subprocess.PIPE, text=True, check=True)
        made.update(line.split()[-1] for line in nm.stdout.splitlines() if line.strip())
    print("  %-28s %7s  %-5s %s" % ("name", "uses", "made", "lists"))
    for call in sorted(reached):
        lists = [name for name, calls in (("sweep", SWEEP_CALLS), ("registration", REGISTRATION_CALLS))
                 if call in calls]
        print("  %-28s %7d  %-5s %s" % (call, reached[call], "yes" if call in made else "-",
                                        " ".join(lists) or "-"))
    for name, calls in (("sweep", SWEEP_CALLS), ("registration", REGISTRATION_CALLS)):
        missing = sorted(c for c in calls if c not in reached)
        print("%s points no run reached: %s" % (name, ", ".join(missing) or "none"))
    unswept = sorted(c for c in reached if c in made and c not in SWEEP_CALLS)
    print("calls made and reached that the sweep leaves out: %s" % (", ".join(unswept) or "none"))


def report(title, total, runs):
    keys = list(FINDINGS) + ["litter", "silent_registration", "silent_objects", "config_lost_sends"]
    keys += [k for k in ("left_by_kill", "last_run_failed") if k in total]
    print("%s: %s" % (title, ", ".join("%s %d" % (k, v) for k, v in runs.items())))
    print("  " + ", ".join("%s %d" % (k, total.get(k, 0)) for k in keys))
    if total.get("config_lost_sends"):
        print("  config_lost_sends: CONFIG.SYS whole with the edits the installer received, the probe's "
              "later requests lost with the WinSendMsg that failed (answered 0, the services' \"done\")")
    extra = {k: v for k, v in total.items() if k.startswith("after_") or k == "rerun_failed"}
    if extra:
        print("  next run: " + ", ".join("%s %d" % (k, v) for k, v in sorted(extra.items())))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--registration-kills", type=int, default=50)
    ap.add_argument("--sweep-max", type=int, default=40)
    ap.add_argument("--files", type=int, default=60)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--only", choices=["kills", "registration", "sweep", "trace"])
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    ap.add_argument("--calls", help="the sweep's calls, separated by commas (default: all)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="kel-kill-")
    try:
        product = Product(build, work, args.files)
        print("product: %d files, %d bytes; a whole run takes %.2f s" %
              (len(product.sources), sum(s for s, _ in product.sources.values()), product.seconds))
        if product.first_send is not None:
            print("PROBE.DLL: %d requests, WinSendMsg's uses %d..%d of a whole run" %
                  (product.probe_requests, product.first_send, product.first_send + product.probe_requests - 1))
        if args.only == "trace":
            trace_pass(product)
        if args.only in (None, "kills"):
            report("kills at random moments", *kill_pass(product, args.kills, args.jobs))
        if args.only in (None, "registration"):
            report("kills at chosen calls of the last steps",
                   *registration_pass(product, args.registration_kills, args.jobs))
        if args.only in (None, "sweep"):
            calls = args.calls.split(",") if args.calls else None
            total, runs, bad = sweep_pass(product, args.sweep_max, args.jobs, calls)
            report("fault sweep (%d calls, N = 1..%d)" % (len(calls or SWEEP_CALLS), args.sweep_max), total, runs)
            for where, counts in bad[:20]:
                print("  at %s:%d: %s" % (where[0], where[1], counts))
    finally:
        if args.keep:
            print("work folder:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
