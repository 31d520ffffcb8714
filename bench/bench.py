#!/usr/bin/env python3
"""Klaxor's benchmark driver: runs the built klaxor against the simulated
modem on a pty, side by side with the floor program, and judges every
figure against its target. Called by bench/run.sh."""

import argparse
import datetime
import glob
import math
import os
import platform
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Fast cycles for the schedule; a few seconds each for the CPU of a page.
FAST = dict(callout=1, pagesecs=0.2, grace=0.02, dial_delay_ms=100)
PAGE = dict(callout=3, pagesecs=3, grace=0.05, dial_delay_ms=500)
HANGUP_PAUSE = 3.001  # after ATH, before the grace countdown
FLOOD_RATE = 100_000  # bytes a second
RSS_FLAT_KB = 1024  # growth allowed over the flood, after its first 10 s


def mono():
    return time.monotonic()


def median(values):
    return statistics.median(values) if values else float("nan")


# ---- /proc -------------------------------------------------------------

def cpu_ns(pid):
    """CPU time of all live threads in ns. /proc/PID/stat counts in 10 ms
    ticks, far too coarse for an idle program; schedstat is exact."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # the thread ended meanwhile
    return total


def runs(pid):
    """Times the threads were put on a CPU: each is a wake-up (schedstat's
    third field)."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[2])
        except (OSError, ValueError, IndexError):
            pass
    return total


def sleeps(pid):
    """Times the threads went to sleep of their own (voluntary context
    switches): each is a wake-up later, and a preemption by the machine's
    other work is not counted, as it is in runs()."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except (OSError, ValueError, IndexError):
            pass
    return total


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def private_kb(pid):
    """USS (Private_Clean + Private_Dirty) and PSS in kB, from smaps_rollup."""
    found = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("Pss:", "Private_Clean:", "Private_Dirty:"):
                    found[parts[0]] = int(parts[1])
    except (OSError, ValueError):
        return None
    if "Pss:" not in found:
        return None
    return dict(uss=found.get("Private_Clean:", 0) + found.get("Private_Dirty:", 0), pss=found["Pss:"])


def holds_file(pid, path):
    fd_dir = f"/proc/{pid}/fd"
    try:
        for fd in os.listdir(fd_dir):
            try:
                if os.readlink(os.path.join(fd_dir, fd)) == path:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def cpu_pair(a, b):
    # Read back to back, so both cover the same wall time.
    return cpu_ns(a.pid), cpu_ns(b.pid)


# ---- processes ---------------------------------------------------------

class Run:
    """Temp folders and every process the suite starts, ended at the end."""

    def __init__(self, build, keep):
        self.build = build
        self.keep = keep
        self.dir = tempfile.mkdtemp(prefix="klaxor-bench-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.procs = []
        self.lock = threading.Lock()
        self.count = 0

    def exe(self, rel):
        path = os.path.join(self.build, rel)
        if not os.access(path, os.X_OK):
            sys.exit(f"bench: {path} is missing; build first (bench/run.sh without --no-build)")
        return path

    def folder(self, name):
        with self.lock:
            self.count += 1
            path = os.path.join(self.dir, f"{self.count:02d}-{name}")
        os.mkdir(path)
        return path

    def env(self, config):
        env = dict(os.environ)
        # Own settings folder and history, no display needed.
        env.update(QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config, XDG_STATE_HOME=config,
                   XDG_RUNTIME_DIR=self.runtime)
        # In a sanitizer build the tests look for leaks; a measurement must not fail on them.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        return env

    def spawn(self, argv, folder, **kw):
        err = open(os.path.join(folder, "stderr.txt"), "w")
        p = subprocess.Popen(argv, stderr=err, cwd=folder, **kw)
        with self.lock:
            self.procs.append(p)
        return p

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
        deadline = mono() + 3
        for p in self.procs:
            try:
                p.wait(max(0.1, deadline - mono()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if self.keep:
            print(f"bench: kept {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


class Modem:
    """klaxor-bench-modem: stdin takes commands, stdout gives stamped events."""

    def __init__(self, run, folder, dial_delay_ms, cellular=False):
        extra = ["--cellular"] if cellular else []
        self.p = run.spawn([run.exe("bench/klaxor-bench-modem"), "--dial-delay", str(dial_delay_ms)] + extra, folder,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.events = []  # (monotonic seconds, kind, text)
        self.cv = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        i = self.wait(lambda e: e[1] == "device", 0, 10)
        self.device = self.events[i][2]

    def _read(self):
        for line in self.p.stdout:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) < 2:
                continue
            event = (int(parts[0]) / 1e6, parts[1], parts[2] if len(parts) > 2 else "")
            with self.cv:
                self.events.append(event)
                self.cv.notify_all()
        with self.cv:
            self.events.append((mono(), "eof", ""))
            self.cv.notify_all()

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, pred, start, timeout):
        """Index of the first event from start on that pred accepts."""
        deadline = mono() + timeout
        with self.cv:
            i = start
            while True:
                while i < len(self.events):
                    if pred(self.events[i]):
                        return i
                    if self.events[i][1] == "eof":
                        raise RuntimeError("the modem simulator ended")
                    i += 1
                left = deadline - mono()
                if left <= 0:
                    raise TimeoutError
                self.cv.wait(left)

    def quit(self):
        try:
            self.send("quit")
            self.p.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()


def write_settings(config, device, s):
    os.makedirs(os.path.join(config, "Klaxor"), exist_ok=True)
    with open(os.path.join(config, "Klaxor", "Klaxor.conf"), "w") as f:
        f.write("[Startup]\nswitch=1\ncomm=1\nbaudrate=1200\n"
                f"callout={s['callout']}\npagesecs={s['pagesecs']}\ngrace={s['grace']}\n"
                "number=5551234\nmethod=0\npound=1\nphone=0\ntransnum=0\nhangup=5\n"
                + (f"onevent={s['onevent']}\n" if s.get("onevent") else "") +
                "".join(f"{k}={v}\n" for k, v in startup_keys(s).items()) +
                f"\n[Ports]\ncom1={device}\n")


def startup_keys(s):
    """More keys of the Startup section: the liveness probe off unless a
    part asks for it, so the idle rows measure the program's own idleness."""
    keys = dict(probe=0)
    keys.update(s.get("keys", {}))
    return keys


class Callgrind:
    """Runs a program under callgrind with its counting switched on and
    off from outside (callgrind_control), so two programs are counted over
    the same wall time."""

    PREFIX = ["valgrind", "--tool=callgrind", "--vgdb=yes", "--dump-line=no"]

    def __init__(self, folder):
        self.out = os.path.join(folder, "callgrind.out")

    def argv(self):
        return self.PREFIX + [f"--callgrind-out-file={self.out}"]

    @staticmethod
    def control(pid, *flags):
        r = subprocess.run(["callgrind_control", *flags, str(pid)], capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise RuntimeError(f"callgrind_control {' '.join(flags)} {pid}: {r.stdout}{r.stderr}")

    def begin(self, pid):
        self.control(pid, "-z")

    def end(self, pid):
        """Instructions since begin()."""
        before = set(glob.glob(self.out + "*"))
        self.control(pid, "-d")
        new = sorted(set(glob.glob(self.out + "*")) - before)
        if not new:
            raise RuntimeError(f"callgrind wrote no dump for {pid}")
        self.last = new[-1]
        found = {}
        with open(new[-1]) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    key, value = line.split()[:2]
                    found[key] = int(value)
        if not found:
            raise RuntimeError(f"no instruction count in {new[-1]}")
        return found.get("summary:", found.get("totals:"))


def inclusive_top(dump, n=12, within="klaxor::"):
    """The functions of a callgrind dump that cost the most instructions,
    inclusive (with what they call), whose names hold within: (name, count)."""
    try:
        r = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", dump], capture_output=True,
                           text=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return []
    out = []
    for line in r.stdout.splitlines():
        m = re.match(r"^\s*([\d,]+)\s+(?:\([\d.]+%\)\s+)?(\S.*?)\s*$", line)
        if not m:
            continue
        where = re.sub(r"\s+\[[^\]]*\]$", "", m.group(2))
        name = where.split(":", 1)[1] if ":" in where and not where.startswith(within) else where
        # Signal and std::function wrappers repeat the function they call.
        if within not in name or name.startswith(("QtPrivate::", "std::_Function_handler")):
            continue
        while (shorter := re.sub(r"\([^()]*\)", "", name)) != name:
            name = shorter
        if any(name == o[0] for o in out):
            continue
        out.append((name, int(m.group(1).replace(",", ""))))
        if len(out) >= n:
            break
    return out


class Klaxor:
    """The real program on its own simulated modem and settings folder;
    program "src/klaxord" is the service. prefix goes before the program's
    path (taskset, valgrind)."""

    def __init__(self, run, name, settings, program="src/klaxor", prefix=(), callgrind=False, env=None):
        self.settings = settings
        self.folder = run.folder(name)
        self.callgrind = Callgrind(self.folder) if callgrind else None
        prefix = list(prefix) + (self.callgrind.argv() if callgrind else [])
        self.modem = Modem(run, self.folder, settings["dial_delay_ms"], settings.get("cellular", False))
        config = os.path.join(self.folder, "config")
        write_settings(config, self.modem.device, settings)
        self.start = mono()
        out = open(os.path.join(self.folder, "stdout.txt"), "w")
        environ = run.env(config)
        environ.update(env or {})
        self.p = run.spawn(prefix + [run.exe(program)], self.folder, env=environ, stdout=out)
        self.pid = self.p.pid
        self.pages = 0
        self.startup = None

    def wait_open(self, timeout=20):
        """Seconds from the process start until it holds the modem's pty."""
        deadline = self.start + timeout
        while mono() < deadline:
            if holds_file(self.pid, self.modem.device):
                self.startup = mono() - self.start
                return self.startup
            if self.p.poll() is not None:
                break
            time.sleep(0.001)
        raise RuntimeError(f"klaxor never opened {self.modem.device} (see {self.folder}/stderr.txt)")

    def cycle(self, ring=True, t_ring=None, ring_line="ring"):
        """One call to its hang-up; returns the times the schedule is
        judged by. ring=False: a call already started (t_ring, if known)."""
        s = self.settings
        m = self.modem
        at = len(m.events)
        if ring:
            m.send(ring_line)
            i = m.wait(lambda e: e[1] == "result" and e[2] == "RING", at, 5)
            t_ring, at = m.events[i][0], i + 1
        dial = "ATDT5551234;"
        i = m.wait(lambda e: e[1] == "cmd", at, s["callout"] + s["grace"] * 60 + 30)
        if m.events[i][2] != dial:
            raise RuntimeError(f"first command {m.events[i][2]!r}, wanted {dial!r}")
        t_dial = m.events[i][0]
        i = m.wait(lambda e: e[1] == "result", i + 1, 10)
        if m.events[i][2] != "OK":
            raise RuntimeError(f"dial answered {m.events[i][2]!r}")
        t_ok1 = m.events[i][0]
        i = m.wait(lambda e: e[1] == "cmd", i + 1, s["pagesecs"] + 10)
        self.pages += 1
        key = f"ATDT{self.pages}#;"
        if m.events[i][2] != key:
            raise RuntimeError(f"message {m.events[i][2]!r}, wanted {key!r}")
        t_key = m.events[i][0]
        i = m.wait(lambda e: e[1] == "result", i + 1, 10)
        t_ok2 = m.events[i][0]
        i = m.wait(lambda e: e[1] == "cmd", i + 1, 10)
        if m.events[i][2] != "ATH;":
            raise RuntimeError(f"hang-up {m.events[i][2]!r}")
        t_hang = m.events[i][0]
        errors = []
        if t_ring is not None:
            errors.append((t_dial - (t_ring + s["callout"])) * 1000)
        errors.append((t_key - (t_ok1 + s["pagesecs"])) * 1000)
        errors.append((t_hang - (t_ok2 + 3)) * 1000)
        grace_end = t_hang + HANGUP_PAUSE + round(s["grace"] * 60)
        return dict(t_ring=t_ring, grace_end=grace_end, errors=errors)

    def stop(self):
        peak = status_kb(self.pid, "VmHWM")
        self.mem = private_kb(self.pid)
        if self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(5)
            except subprocess.TimeoutExpired:
                self.p.kill()
        self.modem.quit()
        return peak


class Floor:
    def __init__(self, run, callgrind=False):
        folder = run.folder("floor")
        self.callgrind = Callgrind(folder) if callgrind else None
        prefix = self.callgrind.argv() if callgrind else []
        self.p = run.spawn(prefix + [run.exe("bench/klaxor-bench-floor")], folder,
                           env=run.env(os.path.join(folder, "config")))
        self.pid = self.p.pid

    def stop(self):
        peak = status_kb(self.pid, "VmHWM")
        self.mem = private_kb(self.pid)
        self.p.terminate()
        self.p.wait()
        return peak


def sleep_until(t):
    left = t - mono()
    if left > 0:
        time.sleep(left)


def in_threads(jobs):
    """Runs the callables side by side; re-raises the first failure."""
    results = [None] * len(jobs)
    failures = []

    def body(k):
        try:
            results[k] = jobs[k]()
        except Exception as e:  # reported, and the whole run fails
            failures.append(e)

    threads = [threading.Thread(target=body, args=(k,)) for k in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]
    return results


# ---- the measurements --------------------------------------------------

def idle_pair(run, seconds):
    """Klaxor ready and the floor, both idle over the same seconds."""
    floor = Floor(run)
    k = Klaxor(run, "idle", PAGE)
    startup = k.wait_open()
    time.sleep(1.5)  # the window shown and start-up done
    k0, f0 = cpu_pair(k, floor)
    w0 = runs(k.pid), runs(floor.pid)
    t0 = mono()
    sleep_until(t0 + seconds)
    k1, f1 = cpu_pair(k, floor)
    w1 = runs(k.pid), runs(floor.pid)
    kpeak, fpeak = k.stop(), floor.stop()
    return dict(startup=startup, kcpu=(k1 - k0) / 1e6, fcpu=(f1 - f0) / 1e6, kpeak=kpeak, fpeak=fpeak,
                kruns=w1[0] - w0[0], fruns=w1[1] - w0[1], kmem=k.mem, fmem=floor.mem)


def service_idle(run, seconds, watchdog_s=0, keys=None):
    """klaxord with its port open and the floor, idle over the same
    seconds; every time one of its threads is put on a CPU is a wake-up.
    watchdog_s: systemd's WatchdogSec, with a notify socket of our own
    that counts the keep-alive pings."""
    floor = Floor(run)
    env, sock = None, None
    name = "service-idle"
    if watchdog_s:
        name = "service-watchdog"
        path = os.path.join(run.folder(name + "-notify"), "notify")
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        sock.bind(path)
        env = dict(NOTIFY_SOCKET=path, WATCHDOG_USEC=str(int(watchdog_s * 1e6)))
    # Read as they come: the kernel queues only ten datagrams, and the
    # program drops a ping the queue has no room for.
    pinged = []

    def receive():
        while True:
            try:
                data = sock.recv(4096)
            except OSError:
                return
            if not data:
                return
            pinged.extend([mono()] * data.split(b"\n").count(b"WATCHDOG=1"))

    if sock:
        threading.Thread(target=receive, daemon=True).start()

    if keys:
        name += "-probe"
    k = Klaxor(run, name, dict(PAGE, keys=keys or {}), program="src/klaxord", env=env)
    startup = k.wait_open()
    time.sleep(1.5)
    t0 = mono()
    k0, f0 = cpu_pair(k, floor)
    w0, v0 = runs(k.pid), sleeps(k.pid)
    at = len(k.modem.events)
    sleep_until(mono() + seconds)
    k1, f1 = cpu_pair(k, floor)
    w1, v1 = runs(k.pid), sleeps(k.pid)
    probes = sum(1 for e in k.modem.events[at:] if e[1] == "cmd" and e[2] == "AT")
    t1 = mono()
    n_pings = sum(1 for t in pinged if t0 <= t <= t1)
    kpeak = k.stop()
    floor.stop()
    if sock:
        sock.shutdown(socket.SHUT_RDWR)
        sock.close()
    return dict(startup=startup, kcpu=(k1 - k0) / 1e6, fcpu=(f1 - f0) / 1e6, wakeups=w1 - w0, kpeak=kpeak,
                kmem=k.mem, fmem=floor.mem, pings=n_pings, probes=probes, sleeps=v1 - v0)


PLUGINS = {"phone-number": ("region=GB", dict(region="GB"), "libklaxorphonenumber.so"),
           "MQTT": ("mqtt=mqtt://127.0.0.1:PORT, a loopback broker", dict(mqtt=None), "libklaxormqtt.so")}


def plugin_memory(run, seconds, program, plugin):
    """Private memory and PSS with an optional plugin's setting on, read
    as the idle rows read theirs, after the same idle stretch; and whether
    the plugin's library is mapped."""
    _, keys, library = PLUGINS[plugin]
    broker = None
    if "mqtt" in keys:
        import fleet
        available, why = fleet.mqtt_available(run)
        if not available:
            return dict(mem=None, loaded=False, program=os.path.basename(program), plugin=plugin, why=why)
        broker = fleet.Broker(run, run.folder("plugin-broker"), [])
        keys = dict(mqtt=broker.url, mqttname=f"plugin-{os.path.basename(program)}")
    k = Klaxor(run, f"plugin-{plugin}-{os.path.basename(program)}", dict(PAGE, keys=keys), program=program)
    k.wait_open()
    time.sleep(1.5)
    sleep_until(mono() + seconds)
    try:
        with open(f"/proc/{k.pid}/maps") as f:
            loaded = library in f.read()
    except OSError:
        loaded = False
    k.stop()
    if broker:
        for p in (broker.sub, broker.p):
            p.terminate()
    return dict(mem=k.mem, loaded=loaded, program=os.path.basename(program), plugin=plugin, why="")


def instructions_run(run, idle_s, settings, warm=True):
    """Instructions of the floor, klaxor and klaxord under callgrind over
    the same wall time: an idle stretch, then one whole page cycle (after a
    warm-up cycle) of both programs at once, the floor's clock running for
    as long. The window is whole seconds, so each side gets the same number
    of one-second ticks."""
    floor = Floor(run, callgrind=True)
    desk = Klaxor(run, "cg-klaxor", settings, callgrind=True)
    serv = Klaxor(run, "cg-klaxord", settings, program="src/klaxord", callgrind=True)
    in_threads([lambda: desk.wait_open(180), lambda: serv.wait_open(180)])
    time.sleep(5)  # the splash's ticks over and the window shown, at valgrind's pace
    progs = [floor, desk, serv]

    def window(body):
        in_threads([lambda p=p: p.callgrind.begin(p.pid) for p in progs])
        t0 = mono()
        end = body(t0)
        sleep_until(end)
        got = in_threads([lambda p=p: p.callgrind.end(p.pid) for p in progs])
        return got, end - t0

    idle, idle_secs = window(lambda t0: t0 + idle_s)
    if warm:
        ends = in_threads([desk.cycle, serv.cycle])
        sleep_until(max(c["grace_end"] for c in ends) + 0.5)

    def page(t0):
        cs = in_threads([desk.cycle, serv.cycle])
        return t0 + math.ceil(max(c["grace_end"] for c in cs) + 0.3 - t0)

    page_counts, page_secs = window(page)
    for p in (desk, serv):
        p.stop()
    floor.stop()
    names = ("floor", "klaxor", "klaxord")
    # Where a page cycle's instructions go, for a note when its target is missed.
    top = {n: inclusive_top(p.callgrind.last) for n, p in (("klaxor", desk), ("klaxord", serv))}
    return dict(idle=dict(zip(names, idle)), idle_secs=idle_secs, page=dict(zip(names, page_counts)),
                page_secs=page_secs, top=top)


def splash_runs(run, tries):
    """Process start to the splash window mapped on an Xvfb display, seen
    from outside with xwininfo (each look takes a few ms: the figure is
    that much coarse). None when Xvfb or xwininfo is missing."""
    if not (shutil.which("Xvfb") and shutil.which("xwininfo")):
        return None
    number = 100 + os.getpid() % 400
    display = f":{number}"
    folder = run.folder("xvfb")
    run.spawn(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"], folder)
    deadline = mono() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
        if mono() > deadline:
            raise RuntimeError(f"Xvfb {display} did not start (see {folder}/stderr.txt)")
        time.sleep(0.01)
    time.sleep(0.3)

    def look(*args):
        return subprocess.run(["xwininfo", "-display", display, *args], capture_output=True, text=True).stdout

    times = []
    for _ in range(tries):
        k = Klaxor(run, "splash", PAGE, env=dict(QT_QPA_PLATFORM="xcb", DISPLAY=display))
        deadline = k.start + 10
        shown = None
        while shown is None and mono() < deadline:
            for line in look("-root", "-tree").splitlines():
                if '"Klaxor!' in line and "IsViewable" in look("-id", line.split()[0]):
                    shown = mono() - k.start
                    break
        if shown is None:
            raise RuntimeError(f"no splash mapped on {display} (see {k.folder}/stderr.txt)")
        times.append(shown)
        k.stop()
    return times


def page_pair(run, cycles, settings):
    """CPU of whole call-to-end-of-grace cycles against the floor's over
    the same wall time; the window is whole seconds, so each side gets the
    same number of its one-second ticks."""
    floor = Floor(run)
    k = Klaxor(run, "page", settings)
    startup = k.wait_open()
    time.sleep(1.5)
    out = []
    for _ in range(cycles):
        k0, f0 = cpu_pair(k, floor)
        t0 = mono()
        c = k.cycle()
        t1 = t0 + math.ceil(c["grace_end"] + 0.2 - t0)
        sleep_until(t1)
        k1, f1 = cpu_pair(k, floor)
        out.append(dict(kcpu=(k1 - k0) / 1e6, fcpu=(f1 - f0) / 1e6, seconds=t1 - t0, errors=c["errors"]))
        time.sleep(0.3)
    kpeak, fpeak = k.stop(), floor.stop()
    return dict(startup=startup, cycles=out, kpeak=kpeak, fpeak=fpeak)


def schedule_run(run, cycles, program="src/klaxor", prefix=()):
    k = Klaxor(run, "schedule", FAST, program=program, prefix=prefix)
    startup = k.wait_open()
    time.sleep(1.5)
    errors = []
    for _ in range(cycles):
        c = k.cycle()
        errors.extend(c["errors"])
        sleep_until(c["grace_end"] + 0.5)
    peak = k.stop()
    return dict(startup=startup, errors=errors, peak=peak)


def hogged_runs(run, instances, cycles):
    """Schedule runs while stress-ng keeps every core busy at the same
    priority, one worker a core; the hog ends with the runs."""
    folder = run.folder("hog")
    hog = run.spawn(["stress-ng", "--cpu", "0", "--timeout", "900s", "--quiet"], folder,
                    stdout=subprocess.DEVNULL)
    try:
        time.sleep(1)
        if hog.poll() is not None:
            raise RuntimeError(f"stress-ng ended at once (see {folder}/stderr.txt)")
        return in_threads([lambda: schedule_run(run, cycles)] * instances)
    finally:
        hog.terminate()
        hog.wait(10)


def realtime_clock(run):
    """The clock as shown through a whole page cycle on the real clock: the
    real-time test watches every text the engine gives the clock box and
    fails on a second shown twice or left out. Returns (passed, detail)."""
    exe = os.path.join(run.build, "tests", "engine", "tst_realtime")
    if not os.access(exe, os.X_OK):
        return None, "tests not built"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([exe, "wholeCycle"], capture_output=True, text=True, timeout=120, env=env)
    lines = [l for l in r.stdout.splitlines() if "wholeCycle" in l or "Totals" in l]
    return r.returncode == 0, "; ".join(lines) or r.stdout[-200:]


def flood_run(run, seconds, settings):
    """A RING and then 100 kB/s of line noise; the noise starts the next
    call the moment each grace ends, so only the first call's dial has a
    known call time. RSS is sampled every second."""
    k = Klaxor(run, "flood", settings)
    startup = k.wait_open()
    time.sleep(1.5)
    rss = []
    errors = []
    stop = threading.Event()

    def sample():
        t0 = mono()
        while not stop.is_set():
            rss.append((mono() - t0, status_kb(k.pid, "VmRSS")))
            stop.wait(1.0)

    sampler = threading.Thread(target=sample, daemon=True)
    m = k.modem
    at = len(m.events)
    m.send("ring")
    m.send(f"flood {FLOOD_RATE}")
    t0 = mono()
    sampler.start()
    t_ring = m.events[m.wait(lambda e: e[1] == "result" and e[2] == "RING", at, 5)][0]
    pages = 0
    while True:
        s = k.settings
        cycle_time = s["callout"] + 2 * s["dial_delay_ms"] / 1000 + s["pagesecs"] + 6 + s["grace"] * 60 + 2
        if mono() + cycle_time > t0 + seconds:
            break
        # Only the first call has a known start: the RING ahead of the noise.
        c = k.cycle(ring=False, t_ring=t_ring if pages == 0 else None)
        errors.extend(c["errors"])
        pages += 1
    sleep_until(t0 + seconds)
    t1 = mono()
    m.send("flood 0")
    stop.set()
    sampler.join()
    flooded = int(m.events[m.wait(lambda e: e[1] == "flooded", at, 5)][2])
    k.stop()
    return dict(startup=startup, errors=errors, rss=rss, pages=pages, rate=flooded / (t1 - t0))


class FileWatch:
    """Monotonic times at which files in a folder were written, by inotify."""

    IN_MODIFY, IN_CLOSE_WRITE, IN_CREATE = 0x2, 0x8, 0x100

    def __init__(self, folder, name):
        import ctypes
        import struct
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), self.IN_MODIFY | self.IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.times = []
        self.name = name.encode()
        self.struct = struct
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            t = mono()
            off = 0
            while off + 16 <= len(data):
                _, mask, _, n = self.struct.unpack_from("iIII", data, off)
                name = data[off + 16:off + 16 + n].rstrip(b"\0")
                off += 16 + n
                if name == self.name and mask & self.IN_MODIFY:
                    self.times.append(t)

    def after(self, t):
        later = [x for x in self.times if x >= t]
        return later[0] if later else None

    def close(self):
        os.close(self.fd)


QUIET_S = 0.2  # the quiet after a caller-ID report that makes it whole
NOTICE_GAP_S = 10.5  # one call notification in 10 s at most


class PushServer:
    """A loopback HTTP server on one thread that stamps each request when
    its first bytes arrive, and answers 200 once it is whole."""

    def __init__(self):
        import selectors
        self.times = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.listener, selectors.EVENT_READ)
        self.done = False
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        import selectors
        pending = {}
        while not self.done:
            for key, _ in self.sel.select(0.2):
                sock = key.fileobj
                if sock is self.listener:
                    conn, _ = sock.accept()
                    pending[conn] = b""
                    self.sel.register(conn, selectors.EVENT_READ)
                    continue
                data = sock.recv(65536)
                if data and not pending[sock]:
                    self.times.append(mono())
                pending[sock] += data
                head, sep, body = pending[sock].partition(b"\r\n\r\n")
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                if data and not (sep and len(body) >= length):
                    continue
                if data:
                    sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
                self.sel.unregister(sock)
                sock.close()
                del pending[sock]

    def close(self):
        self.done = True


def descendant(pid, exe):
    """The process running exe that pid started, directly or not."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != exe:
                continue
            p = int(entry)
            while p > 1:
                with open(f"/proc/{p}/stat") as f:
                    p = int(f.read().rsplit(")", 1)[1].split()[1])
                if p == pid:
                    return int(entry)
        except (OSError, ValueError, IndexError):
            pass
    return None


def first_after(times, t):
    later = [x for x in times if x >= t]
    return (later[0] - t) * 1000 if later else float("inf")


def ring_run(run, calls, program="src/klaxor", notify=False):
    """From the simulated modem's RING to the event command's process
    running (a script that writes its own start), to the history line on
    disk (the file grown, seen by inotify), and from the caller-ID report's
    end plus the quiet that makes it whole to the request at a loopback
    push server. notify: the desktop program on a private session bus with
    dunst, to its Notify call there (seen by dbus-monitor) instead. The
    modem stamps the RING and the report just before writing them."""
    folder = run.folder("ring-notify" if notify else "ring")
    stamps = os.path.join(folder, "stamps")
    script = os.path.join(folder, "stamp.sh")
    with open(script, "w") as f:
        # Status 0 for the other events too: no "exited with status 1" line in the history.
        f.write('#!/bin/bash\n[ "$KLAXOR_EVENT" = call ] && echo "$EPOCHREALTIME" >> "$1"\nexit 0\n')
    os.chmod(script, 0o755)
    keys = dict(callerid=1)
    push = broker = None
    name = f"bench-{os.path.basename(program)}"
    if notify:
        keys.update(notify=1)
    else:
        push = PushServer()
        keys.update(push=f"json://127.0.0.1:{push.port}/ring", pushevents="incoming")
        import fleet
        if fleet.mqtt_available(run)[0]:
            # mosquitto on a free loopback port; mosquitto_sub stamps each line as it comes.
            broker = fleet.Broker(run, run.folder("ring-broker"), [])
            keys.update(mqtt=broker.url, mqttname=name)
    settings = dict(FAST, onevent=f"{script} {stamps}", keys=keys)
    state = os.path.join(folder, "state")
    os.makedirs(state)
    history_dir = os.path.join(state, "Klaxor") if program == "src/klaxor" else state
    os.makedirs(history_dir, exist_ok=True)
    watch = FileWatch(history_dir, "history.log")
    env = dict(XDG_STATE_HOME=state, STATE_DIRECTORY=state)
    prefix = ()
    monitor = os.path.join(folder, "notify-calls.txt")
    if notify:
        # Debian's dunst on the Xvfb screen, started by the bus before the
        # program, as a desktop session has its notification server running.
        env.update(DBUS_SESSION_BUS_ADDRESS="")
        prefix = ("xvfb-run", "-a", "-s", "-screen 0 640x480x24 -nolisten tcp", "dbus-run-session", "--", "bash",
                  "-c", "dunstctl is-paused >/dev/null; dbus-monitor --session \"type='method_call',"
                  f"interface='org.freedesktop.Notifications',member='Notify'\" > {monitor} & sleep 0.3; "
                  "exec \"$@\"", "klaxor-bus")
    k = Klaxor(run, f"ring{'-notify' if notify else ''}-{os.path.basename(program)}", settings, program=program,
               env=env, prefix=prefix)
    if notify:
        deadline = mono() + 20
        while (pid := descendant(k.p.pid, run.exe(program))) is None and mono() < deadline:
            time.sleep(0.01)
        if pid is None:
            raise RuntimeError(f"no {program} started under the session bus (see {k.folder}/stderr.txt)")
        k.pid = pid
    # The script's and the monitor's stamps are on the real-time clock; the modem's are monotonic.
    offset = time.time() - mono()
    out = dict(command=[], history=[], push=[], notify=[], mqtt=[])
    try:
        k.wait_open(40 if notify else 20)
        time.sleep(1.5)
        if broker:
            deadline = mono() + 10
            while not broker.online([name]) and mono() < deadline:
                time.sleep(0.05)
        last = 0
        for _ in range(calls):
            if notify:
                sleep_until(last + NOTICE_GAP_S)
            at = len(k.modem.events)
            c = k.cycle(ring_line="ringid 5550123 BENCH")
            m = k.modem
            t_ring = m.events[m.wait(lambda e: e[1] == "rang", at, 5)][0]
            t_whole = m.events[m.wait(lambda e: e[1] == "reported", at, 5)][0] + QUIET_S
            last = t_ring
            sleep_until(c["grace_end"] + 0.5)
            if notify:
                calls_seen = []
                try:
                    with open(monitor) as f:
                        for line in f:
                            if line.startswith("method call time=") and "member=Notify" in line:
                                calls_seen.append(float(line.split("time=")[1].split()[0]) - offset)
                except OSError:
                    pass
                out["notify"].append(first_after(calls_seen, t_whole))
                continue
            try:
                with open(stamps) as f:
                    starts = [float(v) - offset for v in f.read().split()]
            except OSError:
                starts = []
            out["command"].append(first_after(starts, t_ring))
            out["history"].append(first_after(watch.times, t_ring))
            out["push"].append(first_after(push.times, t_whole))
            if broker:
                out["mqtt"].append(first_after(broker.calls([name])[name], t_ring))
    finally:
        if notify and k.pid != k.p.pid and k.pid:
            try:
                os.kill(k.pid, signal.SIGTERM)
                k.p.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                pass
        k.stop()
        watch.close()
        if push:
            push.close()
        if broker:
            for p in (broker.sub, broker.p):
                p.terminate()
    return out


def timer_run(run, tries):
    """The real clock's timers: wake-ups and lateness of a long wait, and a
    first time-out then an interval (klaxor-bench-timer)."""
    exe = run.exe("bench/klaxor-bench-timer")
    folder = run.folder("timer")
    p = run.spawn([exe, str(tries)], folder, stdout=subprocess.PIPE, text=True)
    out, _ = p.communicate()
    if p.returncode != 0:
        raise RuntimeError(f"klaxor-bench-timer failed (see {folder}/stderr.txt)")
    f = out.split()
    try:
        return {f[i]: int(f[i + 1]) for i in range(0, len(f) - 1, 2)}
    except ValueError:
        raise RuntimeError(f"klaxor-bench-timer said {out!r}")


def log_runs(run, lines, runs, budget):
    """Separate processes, since the log's memory only grows in one."""
    exe = run.exe("bench/klaxor-bench-log")

    def one():
        folder = run.folder("log")
        p = run.spawn([exe, str(lines), str(budget)], folder, stdout=subprocess.PIPE, text=True,
                      env=run.env(os.path.join(folder, "config")))
        out, _ = p.communicate()
        if p.returncode != 0:
            raise RuntimeError(f"klaxor-bench-log failed (see {folder}/stderr.txt)")
        f = out.split()
        try:
            return dict(done=int(f[1]), ns=float(f[f.index("ns_per_line") + 1]),
                        rss=float(f[f.index("rss_bytes_per_line") + 1]),
                        history=float(f[f.index("history_ns_per_line") + 1]))
        except (ValueError, IndexError):
            raise RuntimeError(f"klaxor-bench-log said {out!r}")

    return in_threads([one] * runs)


# ---- rows of the ring, the probe and the plugins --------------------------

RING_OUTLETS = (("command", "RING to event command running", "klaxor, klaxord"),
                ("history", "RING to history line on disk", "klaxor, klaxord"),
                ("mqtt", "RING to call at an MQTT subscriber (loopback mosquitto)", "klaxor, klaxord"),
                ("push", "caller ID whole to request at a loopback push server", "klaxor, klaxord"),
                ("notify", "caller ID whole to Notify on a private session bus", "klaxor"))


def ring_rows(tab, rings, judged):
    """rings: klaxor's, klaxord's and the desktop program's on a bus."""
    ms = lambda v: f"{v:.2f} ms"
    for key, what, programs in RING_OUTLETS:
        for who, r in zip(("klaxor", "klaxord", "klaxor"), rings):
            v = r[key]
            if not v or who not in programs:
                continue
            n = f"{len(v)} call{'s' if len(v) > 1 else ''}"
            over = f"{ms(min(v))} .. {ms(max(v))} (each call)"
            tab.add(f"{who}: {what}, median ({n})", median(v), ms(median(v)), "<= 5 ms", 5, judged, over)
            tab.add(f"{who}: {what}, worst ({n})", max(v), ms(max(v)), "<= 20 ms", 20, judged, over)
    if not any(r["mqtt"] for r in rings):
        tab.missing("RING to call at an MQTT subscriber (klaxor, klaxord)", "<= 5 ms median, <= 20 ms worst",
                    "no MQTT client, mosquitto or mosquitto_sub")


# The hour of pings and probes, run this many times faster. Thirty: the
# program sends a keep-alive no more often than every half second, so
# WatchdogSec=1 (a keep-alive each 0.5 s) is the shortest that still keeps
# the hour's shape.
HOUR_FASTER = 30


def probe_rows(tab, probed, idle_s, watchdog_s, judged):
    """The hour's pings and probes HOUR_FASTER times faster: WatchdogSec and
    the probe's period both divided by it; the pings must be the hour's."""
    if not probed:
        return
    pings = 3600 / (watchdog_s / 2)
    probes = 3600 / 600
    want = pings + probes * 2
    scale = 3600 / (idle_s * HOUR_FASTER)
    w = [r["sleeps"] * scale for r in probed]
    hour_pings = [r["pings"] * scale for r in probed]
    # Fewer pings than the hour's are no fewer wake-ups to praise: systemd would end the program.
    value = median(w) if all(abs(p - pings) <= pings * 0.05 for p in hour_pings) else float("inf")
    seen = [f"{r['probes']} probes, {r['pings']} pings" for r in probed]
    tab.add(f"klaxord: wake-ups in an hour, probe and watchdog on (sleeps; {idle_s} s at {HOUR_FASTER}x: "
            f"WatchdogSec={watchdog_s / HOUR_FASTER:g}, probe={600 // HOUR_FASTER})", value,
            f"{median(w):.0f} ({median(hour_pings):.0f} pings)",
            f"{want:.0f} ({pings:.0f} pings + {probes:.0f} probes, a probe its timer and the reply)", want, judged,
            spread(w, lambda v: f"{v:.0f}") + "; " + ", ".join(seen))


def plugin_rows(tab, plugins, idle, service):
    """What an optional plugin costs when its setting is on, beside the
    same program's figures with it off."""
    kib = lambda v: f"{v / 1024:.2f} MiB"
    off = {"klaxor": [r["kmem"] for r in idle if r["kmem"]], "klaxord": [r["kmem"] for r in service if r["kmem"]]}
    for plugin, (setting, _, _) in PLUGINS.items():
        for program in ("klaxor", "klaxord"):
            rs = [r for r in plugins if r["program"] == program and r["plugin"] == plugin and r["mem"]]
            if not rs:
                why = [r["why"] for r in plugins if r["plugin"] == plugin and r["why"]]
                tab.missing(f"{program}: private memory (USS), {plugin} plugin on", "beside",
                            why[0] if why else "not run")
                continue
            loaded = all(r["loaded"] for r in rs)
            for kind, name in (("uss", "private memory (USS)"), ("pss", "PSS")):
                v = [r["mem"][kind] for r in rs]
                base = median([m[kind] for m in off[program]])
                cost = median(v) - base
                tab.add(f"{program}: {name}, {plugin} plugin on ({setting})", median(v),
                        f"{kib(median(v))} (+{kib(cost)})" if loaded else f"{kib(median(v))} (not loaded)",
                        "beside (+ its cost over off)", None, spread=spread(v, kib))


def ring_details(rings, probed, plugins, watchdog_s):
    out = []
    for who, r in zip(("klaxor", "klaxord"), rings[:2]):
        mq = r["mqtt"] or [float("nan")] * len(r["command"])
        out.append(f"- {who}, RING to the event command's start / to the history file grown / to the call at the MQTT "
                   "subscriber; caller ID whole to the push request (ms, each call): " +
                   ", ".join(f"{a:.2f} / {b:.2f} / {m:.2f}; {c:.2f}"
                             for a, b, m, c in zip(r["command"], r["history"], mq, r["push"])))
    if len(rings) > 2:
        out.append("- klaxor on a private session bus with dunst, caller ID whole to the Notify call (ms, each call): "
                   + ", ".join(f"{v:.2f}" for v in rings[2]["notify"]))
    if probed:
        out.append(f"- klaxord with WatchdogSec={watchdog_s / HOUR_FASTER:g} and probe={600 // HOUR_FASTER} over a "
                   "minute (probes; pings; "
                   "sleeps, which the row counts; times put on a CPU, preemptions counted in): " +
                   ", ".join(f"{r['probes']}; {r['pings']}; {r['sleeps']}; {r['wakeups']}" for r in probed))
    if plugins:
        out.append("- Plugins on (program, plugin: USS / PSS kB, library mapped): " +
                   ", ".join(f"{r['program']} {r['plugin']}: {r['mem']['uss']} / {r['mem']['pss']}, "
                             f"{'yes' if r['loaded'] else 'no'}" for r in plugins if r["mem"]))
    return out


# ---- report ------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, shown, target, limit, judged=True, spread=""):
        """limit None: printed beside the verdicts, not judged."""
        if limit is None:
            self.rows.append((figure, shown, spread, target, "-", True))
            return
        ok = value == value and value <= limit  # NaN never meets a target
        self.rows.append((figure, shown, spread, target, ("ok" if ok else "MISSED") if judged else "-",
                          ok or not judged))

    def missing(self, figure, target, why):
        self.rows.append((figure, "not measured", why, target, "-", True))

    def ok(self):
        return all(r[5] for r in self.rows)

    def text(self):
        head = ("Figure", "Measured (median)", "Spread (min .. max over runs)", "Target", "Verdict")
        w = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(5)]
        line = lambda r: "| " + " | ".join(str(r[i]).ljust(w[i]) for i in range(5)) + " |"
        return "\n".join([line(head), "|" + "|".join("-" * (x + 2) for x in w) + "|"] + [line(r) for r in self.rows])


def spread(values, fmt):
    values = [v for v in values if v == v]
    if not values:
        return ""
    return f"{fmt(min(values))} .. {fmt(max(values))} ({len(values)} runs)"


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    uname = " ".join(platform.uname()[i] for i in (0, 1, 2, 3, 4))
    return dict(uname=uname, nproc=os.cpu_count(), cpu=cpu)


def kept_notes(path):
    """The hand-written findings below '## Findings' survive a new run."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None
    at = text.find("\n## Findings")
    return text[at + 1:] if at >= 0 else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--smoke", action="store_true", help="one short cycle of each part; targets not judged")
    ap.add_argument("--keep", action="store_true", help="keep the temp folder with every process's output")
    ap.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"))
    a = ap.parse_args()
    import fleet  # files of their own; they take the helpers above from this one
    import lines

    smoke = a.smoke
    idle_s = 5 if smoke else 60
    n_idle = 1 if smoke else 5
    n_service = 1 if smoke else 3
    n_watch = 1 if smoke else 3
    n_ring = 1 if smoke else 20
    n_plugin = 1 if smoke else 3
    watchdog_s = 30
    n_page = 1 if smoke else 10
    sched = (1, 1) if smoke else (4, 5)  # instances x cycles: 20 cycles
    n_flood, flood_s = (1, 12) if smoke else (3, 60)
    log_lines, n_log, log_budget = (10_000, 1, 20) if smoke else (100_000, 5, 60)
    # Valgrind runs a Qt program some 50 times slower: the smoke run leaves it out.
    n_cg = 0 if smoke else 3
    cg_missing = None if shutil.which("valgrind") and shutil.which("callgrind_control") else "no valgrind"
    if cg_missing:
        n_cg = 0
    cores = "0,1"
    # The fleet: lines x runs of each kind (MQTT off, on); the smoke run one small fleet of each.
    n_lines, n_fleet = (4, 1) if smoke else (128, 3)

    run = Run(os.path.abspath(a.build_dir), a.keep)
    began = datetime.datetime.now().astimezone()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        t = mono()
        cycle_settings = FAST if smoke else PAGE
        idle_jobs = [lambda: idle_pair(run, idle_s)] * n_idle + [lambda: service_idle(run, idle_s)] * n_service
        idle_jobs += [lambda: service_idle(run, idle_s, watchdog_s)] * n_watch
        # The hour's 240 pings and 6 probes, HOUR_FASTER times faster.
        idle_jobs += [lambda: service_idle(run, idle_s, watchdog_s / HOUR_FASTER,
                                           keys=dict(probe=600 // HOUR_FASTER))] * n_watch
        plugin_jobs = [lambda p=p, g=g: plugin_memory(run, idle_s, p, g) for g in PLUGINS
                       for p in ("src/klaxor", "src/klaxord")] * n_plugin
        idle_jobs += plugin_jobs
        # The lines beside the modem: their costs idle, their calls with the ring runs.
        line_idle_jobs, line_call_jobs = lines.jobs(run, smoke, idle_s)
        idle_jobs += line_idle_jobs
        page_jobs = ([lambda: page_pair(run, n_page, cycle_settings)] +
                     [lambda: schedule_run(run, sched[1])] * sched[0] +
                     [lambda: schedule_run(run, sched[1], program="src/klaxord")] * sched[0] +
                     [lambda: schedule_run(run, sched[1], prefix=("taskset", "-c", cores))] * sched[0])
        flood_jobs = [lambda: flood_run(run, flood_s, cycle_settings)] * n_flood
        flood_jobs += [lambda: ring_run(run, n_ring), lambda: ring_run(run, n_ring, program="src/klaxord"),
                       lambda: ring_run(run, n_ring, notify=True)]
        flood_jobs += line_call_jobs
        cg_jobs = [lambda: instructions_run(run, idle_s, PAGE)] * n_cg
        if smoke:
            # Short enough that side by side changes nothing worth judging.
            print("bench: smoke run, every part once, side by side ...", flush=True)
            got, fleets = in_threads([lambda: in_threads(idle_jobs + page_jobs + flood_jobs),
                                      lambda: fleet.fleet_runs(run, n_lines, n_fleet, 2, smoke=True)])
        else:
            print(f"bench: idle, {n_idle} pairs of klaxor and the floor and {n_service} of klaxord and the floor "
                  f"for {idle_s} s ...", flush=True)
            got = in_threads(idle_jobs)
            print(f"bench: {n_page} page cycles against the floor and {sched[0] * sched[1]} fast cycles each of "
                  f"klaxor, klaxord and klaxor on cores {cores} ...", flush=True)
            got += in_threads(page_jobs)
            if n_cg:
                print(f"bench: {n_cg} callgrind runs of the floor, klaxor and klaxord: {idle_s} s idle, "
                      "a warm-up cycle and a measured cycle ...", flush=True)
            cg = in_threads(cg_jobs)
            print(f"bench: {n_flood} flood runs of {flood_s} s at {FLOOD_RATE} B/s ...", flush=True)
            got += in_threads(flood_jobs)
        idle, got = got[:n_idle], got[n_idle:]
        service, got = got[:n_service], got[n_service:]
        watched, got = got[:n_watch], got[n_watch:]
        probed, got = got[:n_watch], got[n_watch:]
        plugins, got = got[:len(plugin_jobs)], got[len(plugin_jobs):]
        line_idle, got = got[:len(line_idle_jobs)], got[len(line_idle_jobs):]
        page, got = got[0], got[1:]
        scheds, got = got[:sched[0]], got[sched[0]:]
        service_scheds, got = got[:sched[0]], got[sched[0]:]
        pinned_scheds, floods = got[:sched[0]], got[sched[0]:]
        floods, line_calls = floods[:len(floods) - len(line_call_jobs)], floods[len(floods) - len(line_call_jobs):]
        floods, rings = floods[:-3], floods[-3:]
        lines_got = lines.split(line_idle, line_calls)
        if smoke:
            cg = []
        print(f"bench: {n_log} log run(s) of {log_lines} lines ...", flush=True)
        logs = log_runs(run, log_lines, n_log, log_budget)
        splash = None
        hogged = None
        hog_load = None
        if not smoke and not shutil.which("stress-ng"):
            hogged = "no stress-ng"
        elif not smoke:
            print(f"bench: {sched[0] * sched[1]} fast cycles of klaxor with stress-ng on every core ...", flush=True)
            hog_load = os.getloadavg()
            hogged = hogged_runs(run, *sched)
        clock_shown = realtime_clock(run) if not smoke else (None, "smoke run")
        timers = timer_run(run, 1 if smoke else 5)
        if not smoke:
            print("bench: 5 starts on an Xvfb display until the splash is mapped ...", flush=True)
            splash = splash_runs(run, 5)
            print(f"bench: {n_fleet} fleets of {n_lines} klaxord on cores {fleet.FLEET_CORES} of each kind, MQTT off "
                  f"and on: {idle_s} s idle, then every line rung within a second ...", flush=True)
            fleets = fleet.fleet_runs(run, n_lines, n_fleet, idle_s)
        took = mono() - t
    except (RuntimeError, TimeoutError, OSError) as e:
        print(f"bench: FAILED: {type(e).__name__}: {e}", file=sys.stderr)
        return 2
    finally:
        run.close()

    tab = Table()
    judged = not smoke
    x = lambda v: f"{v:.2f}x"
    ms = lambda v: f"{v:.2f} ms"

    def ratio_row(figure, ratios, target, limit):
        tab.add(figure, median(ratios), x(median(ratios)), target, limit, judged, spread(ratios, x))

    def schedule_rows(label, runs_, worst_limit=10, median_limit=2):
        per_run = [[abs(e) for e in r["errors"]] for r in runs_]
        errs = [e for r in per_run for e in r]
        n = len(runs_) * sched[1]
        cyc = f"{n} cycle{'s' if n > 1 else ''}"
        name = f"{label}schedule error" if label else "Schedule error"
        tab.add(f"{name}, median ({cyc})", median(errs), ms(median(errs)),
                f"<= {median_limit} ms" if median_limit is not None else "beside", median_limit, judged,
                spread([median(r) for r in per_run], ms))
        tab.add(f"{name}, worst ({cyc})", max(errs), ms(max(errs)), f"<= {worst_limit} ms", worst_limit, judged,
                spread([max(r) for r in per_run], ms))

    # Desktop program: instructions are the verdict, CPU time is printed beside.
    if cg:
        ratio_row(f"Idle {idle_s} s, instructions vs floor", [c["idle"]["klaxor"] / c["idle"]["floor"] for c in cg],
                  "<= 0.8x", 0.8)
        ratio_row("Whole page cycle, instructions vs floor",
                  [c["page"]["klaxor"] / c["page"]["floor"] for c in cg], "<= 0.9x", 0.9)
    else:
        tab.missing(f"Idle {idle_s} s, instructions vs floor", "<= 0.8x", cg_missing or "smoke run")
        tab.missing("Whole page cycle, instructions vs floor", "<= 0.9x", cg_missing or "smoke run")
    idle_ratios = [r["kcpu"] / r["fcpu"] for r in idle]
    tab.add(f"CPU time idle vs floor ({idle_s} s)", median(idle_ratios), x(median(idle_ratios)), "beside", None,
            spread=spread(idle_ratios, x))
    page_ratios = [c["kcpu"] / c["fcpu"] for c in page["cycles"]]
    tab.add(f"CPU time whole page vs floor ({len(page_ratios)} cycles)", median(page_ratios), x(median(page_ratios)),
            "beside", None, spread=spread(page_ratios, x))
    pairs = idle + [page]
    peak_ratios = [p["kpeak"] / p["fpeak"] for p in pairs]
    # Private memory is the verdict; peak RSS counts shared library pages.
    tab.add("Peak RSS vs floor", median(peak_ratios), x(median(peak_ratios)), "<= 1.1x (beside)", None,
            spread=spread(peak_ratios, x))
    mem_pairs = [p for p in idle if p["kmem"] and p["fmem"]]
    kib = lambda v: f"{v / 1024:.2f} MiB"
    if mem_pairs:
        uss_ratios = [p["kmem"]["uss"] / p["fmem"]["uss"] for p in mem_pairs]
        ratio_row("Private memory (USS) vs floor", uss_ratios, "<= 1.3x", 1.3)
        for label, key in (("klaxor", "kmem"), ("floor", "fmem")):
            for kind, name in (("uss", "private memory (USS)"), ("pss", "PSS")):
                v = [p[key][kind] for p in mem_pairs]
                tab.add(f"{label}: {name}", median(v), kib(median(v)), "beside", None, spread=spread(v, kib))
    else:
        tab.missing("Private memory (USS) vs floor", "<= 1.3x", "no smaps_rollup")
    if clock_shown[0] is None:
        tab.missing("Clock during a page cycle, real clock", "every second shown once", clock_shown[1])
    else:
        tab.add("Clock during a page cycle, real clock", 0 if clock_shown[0] else 1,
                "every second once" if clock_shown[0] else "a second skipped or twice", "every second shown once",
                0, judged, "1 run (tests/engine/tst_realtime wholeCycle)")
    tries = "1 try" if smoke else "5 tries"
    # Exact counts, so the distance from them is judged.
    tab.add("Real clock, a 1.3 s precise wait: event loop wake-ups (fewest)", abs(timers["precise_wakeups"] - 2),
            str(timers["precise_wakeups"]), "2 (a second before its end, and at it)", 0, judged, tries)
    tab.add("Real clock, a 1.3 s coarse wait: event loop wake-ups (fewest)", abs(timers["coarse_wakeups"] - 1),
            str(timers["coarse_wakeups"]), "1", 0, judged, tries)
    tab.add("Real clock, a 1.3 s precise wait: late, worst", timers["precise_late_ms"],
            f"{timers['precise_late_ms']} ms", "<= 20 ms", 20, judged, tries)
    tab.add("Real clock, a 1.3 s coarse wait: off its time, worst", timers["coarse_off_ms"],
            f"{timers['coarse_off_ms']} ms", "<= 80 ms (5 %)", 80, judged, tries)
    tab.add("Real clock, first time-out then interval: off its schedule, worst", timers["first_then_interval_ms"],
            f"{timers['first_then_interval_ms']} ms", "<= 15 ms", 15, judged, tries)
    schedule_rows("", scheds)
    if isinstance(hogged, list):
        schedule_rows("Busy machine (stress-ng, a hog a core): ", hogged, worst_limit=20, median_limit=None)
    else:
        tab.missing("Busy machine (stress-ng, a hog a core): schedule error, worst", "<= 20 ms",
                    hogged or "smoke run")
    schedule_rows(f"On cores {cores} (taskset): ", pinned_scheds)
    startups = [r["startup"] for r in idle + [page] + scheds + floods]
    tab.add("Start-up until port open", median(startups), f"{median(startups):.3f} s", "<= 3.2 s", 3.2, judged,
            spread(startups, lambda v: f"{v:.3f} s"))
    if splash:
        sms = [v * 1000 for v in splash]
        tab.add("Start: process start to splash mapped on Xvfb", median(sms), f"{median(sms):.0f} ms", "<= 250 ms",
                250, judged, spread(sms, lambda v: f"{v:.0f} ms"))
    else:
        tab.missing("Start: process start to splash mapped on Xvfb", "<= 250 ms",
                    "smoke run" if smoke else "no Xvfb or xwininfo")
    log_ns = median([r["ns"] for r in logs]) / 1000
    partial = any(r["done"] < log_lines for r in logs)
    shown = f"{log_ns:.2f} us" + (f" (stopped at {min(r['done'] for r in logs)} lines)" if partial else "")
    us = lambda v: f"{v:.2f} us"
    tab.add(f"Log growth, time a line ({log_lines} lines)", log_ns if not partial else float("inf"), shown,
            "<= 20 us", 20, judged, spread([r["ns"] / 1000 for r in logs], us))
    log_rss = median([r["rss"] for r in logs])
    tab.add("Log growth, RSS a line", log_rss, f"{log_rss:.0f} B", "<= 300 B", 300, judged,
            spread([r["rss"] for r in logs], lambda v: f"{v:.0f} B"))
    history_us = median([r["history"] for r in logs]) / 1000
    tab.add("History, time a line on the loop", history_us, us(history_us), "<= 20 us", 20, judged,
            spread([r["history"] / 1000 for r in logs], us))
    fper = [[abs(e) for e in f["errors"]] for f in floods]
    ferrs = [e for r in fper for e in r]
    tab.add("Flood: schedule error, median", median(ferrs), ms(median(ferrs)), "<= 5 ms", 5, judged,
            spread([median(r) for r in fper], ms))
    tab.add("Flood: schedule error, worst", max(ferrs), ms(max(ferrs)), "<= 20 ms", 20, judged,
            spread([max(r) for r in fper], ms))

    def growth(f):
        later = [kb for t, kb in f["rss"] if t >= 10 and kb is not None]
        return later[-1] - later[0] if len(later) > 1 else float("nan")

    growths = [growth(f) for f in floods]
    rss_growth = median(growths)
    settle = "10 s" if flood_s > 10 else "start"
    tab.add(f"Flood: RSS growth after {settle}", rss_growth, f"{rss_growth:.0f} kB", f"<= {RSS_FLAT_KB} kB (flat)",
            RSS_FLAT_KB, judged, spread(growths, lambda v: f"{v:.0f} kB"))

    # From a ring to the user.
    ring_rows(tab, rings, judged)

    # The service program.
    wakeups = [r["wakeups"] for r in service]
    tab.add(f"klaxord: wake-ups idle {idle_s} s, port open", median(wakeups), f"{median(wakeups):.0f}", "0", 0, judged,
            spread(wakeups, lambda v: f"{v:.0f}"))
    sidle = [r["kcpu"] / r["fcpu"] for r in service]
    tab.add("klaxord: idle CPU time vs floor", median(sidle), f"{median(sidle):.3f}x", "<= 0.05x", 0.05, judged,
            spread(sidle, lambda v: f"{v:.3f}x"))
    speaks = [r["kpeak"] / 1024 for r in service if r["kpeak"]] + [r["peak"] / 1024 for r in service_scheds if r["peak"]]
    mib = lambda v: f"{v:.1f} MiB"
    tab.add("klaxord: peak RSS", median(speaks), mib(median(speaks)), "<= 12 MiB (beside)", None,
            spread=spread(speaks, mib))
    suss = [r["kmem"]["uss"] for r in service if r["kmem"]]
    spss = [r["kmem"]["pss"] for r in service if r["kmem"]]
    if suss:
        tab.add("klaxord: private memory (USS), optional parts off", median(suss) / 1024, kib(median(suss)),
                "<= 1.2 MiB", 1.2, judged, spread(suss, kib))
        tab.add("klaxord: PSS", median(spss), kib(median(spss)), "beside", None, spread=spread(spss, kib))
    plugin_rows(tab, plugins, idle, service)
    hour = 3600 / idle_s
    wpings = [r["pings"] * hour for r in watched]
    wwake = [r["wakeups"] * hour for r in watched]
    want = 3600 / (watchdog_s / 2)
    tab.add(f"klaxord: watchdog pings in an hour (WatchdogSec={watchdog_s}, {idle_s} s x {hour:.0f})",
            abs(median(wpings) - want), f"{median(wpings):.0f}", f"{want:.0f}", hour, judged,
            spread(wpings, lambda v: f"{v:.0f}"))
    tab.add(f"klaxord: wake-ups in an hour, watchdog on ({idle_s} s x {hour:.0f})", median(wwake),
            f"{median(wwake):.0f}", f"{want:.0f} (the pings, nothing else)", want, judged,
            spread(wwake, lambda v: f"{v:.0f}"))
    probe_rows(tab, probed, idle_s, watchdog_s, judged)
    if cg:
        ratio_row("klaxord: whole page cycle, instructions vs klaxor",
                  [c["page"]["klaxord"] / c["page"]["klaxor"] for c in cg], "<= 0.5x", 0.5)
    else:
        tab.missing("klaxord: whole page cycle, instructions vs klaxor", "<= 0.5x", cg_missing or "smoke run")
    schedule_rows("klaxord: ", service_scheds)
    lines.rows(tab, lines_got, service, judged)
    fleet.fleet_rows(tab, fleets, judged)

    table = tab.text()
    print()
    print(table)
    print(f"\n{'smoke run: the suite works; targets are judged by the full run' if smoke else ''}"
          f"\nmeasured in {took:.0f} s", flush=True)

    if smoke:
        return 0

    m = machine()
    detail = []
    mi = lambda n: f"{n / 1e6:.2f} M"
    for k, c in enumerate(cg, 1):
        detail.append(f"- Instructions, callgrind run {k} (floor / klaxor / klaxord): idle {c['idle_secs']:.0f} s "
                      + " / ".join(mi(c["idle"][n]) for n in ("floor", "klaxor", "klaxord")) +
                      f"; page cycle over {c['page_secs']:.0f} s " +
                      " / ".join(mi(c["page"][n]) for n in ("floor", "klaxor", "klaxord")))
        for who, top in c.get("top", {}).items():
            if top:
                detail.append(f"  - {who}'s page cycle, run {k}, its own functions by inclusive instructions "
                              "(callgrind_annotate --inclusive=yes): " +
                              "; ".join(f"`{name}` {mi(n)} ({n / c['page'][who]:.0%})" for name, n in top))
    detail.append(f"- Idle, per pair (klaxor / floor CPU ms over {idle_s} s; wake-ups): " +
                  ", ".join(f"{r['kcpu']:.1f} / {r['fcpu']:.1f}; {r['kruns']} / {r['fruns']}" for r in idle))
    detail.append(f"- klaxord idle, per pair (klaxord / floor CPU ms over {idle_s} s; klaxord wake-ups; peak kB): " +
                  ", ".join(f"{r['kcpu']:.2f} / {r['fcpu']:.1f}; {r['wakeups']}; {r['kpeak']}" for r in service))
    fmt_mem = lambda m: f"{m['uss']} / {m['pss']}" if m else "-"
    detail.append("- Private memory, per pair (klaxor USS / PSS kB; floor USS / PSS kB, smaps_rollup at the end of "
                  "the idle stretch): " + ", ".join(f"{fmt_mem(r['kmem'])}; {fmt_mem(r['fmem'])}" for r in idle))
    detail.append("- klaxord private memory (USS / PSS kB): " + ", ".join(fmt_mem(r["kmem"]) for r in service))
    detail.append(f"- klaxord with WatchdogSec={watchdog_s} and a notify socket of the benchmark's, over {idle_s} s "
                  "(pings; wake-ups; USS kB): " +
                  ", ".join(f"{r['pings']}; {r['wakeups']}; {r['kmem']['uss'] if r['kmem'] else '-'}" for r in watched))
    detail += ring_details(rings, probed, plugins, watchdog_s)
    detail.append("- Whole page, per cycle (klaxor / floor CPU ms over s): " +
                  ", ".join(f"{c['kcpu']:.1f} / {c['fcpu']:.1f} over {c['seconds']:.0f}" for c in page["cycles"]))
    detail.append("- Peak RSS, per pair (klaxor / floor kB): " +
                  ", ".join(f"{p['kpeak']} / {p['fpeak']}" for p in pairs))
    detail.append("- Start-up, each launch (s): " + ", ".join(f"{s:.3f}" for s in sorted(startups)))
    if splash:
        detail.append("- Splash mapped on Xvfb, each launch (ms, seen by polling xwininfo): " +
                      ", ".join(f"{v * 1000:.0f}" for v in splash))
    labelled = [("klaxor", scheds), ("klaxord", service_scheds), (f"klaxor on cores {cores}", pinned_scheds)]
    if isinstance(hogged, list):
        labelled.append(("klaxor with stress-ng on every core", hogged))
    if hog_load:
        detail.append("- Busy machine: the load average (1, 5 and 15 min) before stress-ng started, the machine's "
                      f"other work: {hog_load[0]:.1f}, {hog_load[1]:.1f}, {hog_load[2]:.1f}")
    if clock_shown[0] is not None:
        detail.append(f"- Clock on the real clock: {clock_shown[1]}")
    for label, rs in labelled:
        e = [v for r in rs for v in r["errors"]]
        detail.append(f"- Schedule errors, {label} (ms, signed, {len(e)} commands): "
                      f"min {min(e):.2f}, median {median(e):.2f}, max {max(e):.2f}")
    detail.append("- Log, per run (us a line / B a line / history us a line): " +
                  ", ".join(f"{r['ns'] / 1000:.2f} / {r['rss']:.0f} / {r['history'] / 1000:.2f}" +
                            ("" if r["done"] == log_lines else f" ({r['done']} lines)") for r in logs))
    for k, f in enumerate(floods, 1):
        kb = [v for _, v in f["rss"] if v is not None]
        detail.append(f"- Flood run {k}: {f['pages']} pages, {f['rate'] / 1000:.1f} kB/s delivered, "
                      f"errors (ms) {', '.join(f'{e:.2f}' for e in f['errors'])}; "
                      f"RSS kB first/min/max/last {kb[0]}/{min(kb)}/{max(kb)}/{kb[-1]}")

    detail += lines.details(lines_got)
    detail += fleet.fleet_detail(fleets)

    notes = kept_notes(a.results)
    with open(a.results, "w") as out:
        out.write("# Benchmark results\n\n")
        out.write(f"Run `bench/run.sh` on {began:%Y-%m-%d %H:%M %Z}, {took:.0f} s of measuring.\n\n")
        out.write(f"Machine: `{m['uname']}`, {m['nproc']} CPUs, {m['cpu']}. The machine is shared with other "
                  "work and noisy: CPU times and schedule errors move with its load; instruction counts do not.\n\n")
        out.write(table + "\n\n")
        out.write("The verdict is the median of the runs; the spread is the least and the most of the runs. "
                  "Instructions are counted by callgrind (valgrind) with the floor (bench/floor.cpp), klaxor and "
                  "klaxord side by side over the same wall time, switched on and off from outside with "
                  "callgrind_control: an idle stretch, then one whole page cycle after a warm-up cycle. CPU time "
                  "is read from /proc/PID/task/*/schedstat (nanoseconds) and printed beside; wake-ups are "
                  "schedstat's count of times a thread was put on a CPU; memory is VmHWM and VmRSS. Schedule "
                  "errors are the modem's arrival times minus call + call-out, \"OK\" + page seconds, \"OK\" + "
                  "3 s, as absolute values. The call monitor's and NCID's lines come from loopback servers of the "
                  "benchmark's own (bench/lines.py), stamped just before each line is written. Rows marked \"not "
                  "measured\" say why: a line not yet in this tree (looked for in the run: a REGISTER at a "
                  "loopback registrar, an AT+CMGS at the simulator), or a source whose calls do not reach the "
                  "cycle.\n\n")
        out.write("## Raw figures\n\n" + "\n".join(detail) + "\n")
        if notes:
            out.write("\n" + notes)
    print(f"bench: wrote {os.path.relpath(a.results)}")
    return 0 if tab.ok() else 1


if __name__ == "__main__":
    sys.exit(main())
