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
import shutil
import signal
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


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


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

    def __init__(self, run, folder, dial_delay_ms):
        self.p = run.spawn([run.exe("bench/klaxor-bench-modem"), "--dial-delay", str(dial_delay_ms)], folder,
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
                "number=5551234\nmethod=0\npound=1\nphone=0\ntransnum=0\nhangup=5\n\n"
                f"[Ports]\ncom1={device}\n")


class Klaxor:
    """The real program on its own simulated modem and settings folder."""

    def __init__(self, run, name, settings):
        self.settings = settings
        self.folder = run.folder(name)
        self.modem = Modem(run, self.folder, settings["dial_delay_ms"])
        config = os.path.join(self.folder, "config")
        write_settings(config, self.modem.device, settings)
        self.start = mono()
        self.p = run.spawn([run.exe("src/klaxor")], self.folder, env=run.env(config))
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

    def cycle(self, ring=True, t_ring=None):
        """One call to its hang-up; returns the times the schedule is
        judged by. ring=False: a call already started (t_ring, if known)."""
        s = self.settings
        m = self.modem
        at = len(m.events)
        if ring:
            m.send("ring")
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
        if self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(5)
            except subprocess.TimeoutExpired:
                self.p.kill()
        self.modem.quit()
        return peak


class Floor:
    def __init__(self, run):
        folder = run.folder("floor")
        self.p = run.spawn([run.exe("bench/klaxor-bench-floor")], folder, env=run.env(os.path.join(folder, "config")))
        self.pid = self.p.pid

    def stop(self):
        peak = status_kb(self.pid, "VmHWM")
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
    t0 = mono()
    sleep_until(t0 + seconds)
    k1, f1 = cpu_pair(k, floor)
    kpeak, fpeak = k.stop(), floor.stop()
    return dict(startup=startup, kcpu=(k1 - k0) / 1e6, fcpu=(f1 - f0) / 1e6, kpeak=kpeak, fpeak=fpeak)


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


def schedule_run(run, cycles):
    k = Klaxor(run, "schedule", FAST)
    startup = k.wait_open()
    time.sleep(1.5)
    errors = []
    for _ in range(cycles):
        c = k.cycle()
        errors.extend(c["errors"])
        sleep_until(c["grace_end"] + 0.5)
    k.stop()
    return dict(startup=startup, errors=errors)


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


# ---- report ------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, shown, target, limit, judged=True):
        ok = value == value and value <= limit  # NaN never meets a target
        self.rows.append((figure, shown, target, ("ok" if ok else "MISSED") if judged else "-", ok or not judged))

    def ok(self):
        return all(r[4] for r in self.rows)

    def text(self):
        head = ("Figure", "Measured", "Target", "Verdict")
        w = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(4)]
        line = lambda r: "| " + " | ".join(str(r[i]).ljust(w[i]) for i in range(4)) + " |"
        return "\n".join([line(head), "|" + "|".join("-" * (x + 2) for x in w) + "|"] + [line(r) for r in self.rows])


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

    smoke = a.smoke
    idle_s = 5 if smoke else 60
    n_idle = 1 if smoke else 5
    n_page = 1 if smoke else 5
    sched = (1, 1) if smoke else (4, 5)  # instances x cycles: 20 cycles
    n_flood, flood_s = (1, 12) if smoke else (3, 60)
    log_lines, n_log, log_budget = (10_000, 1, 20) if smoke else (100_000, 5, 60)

    run = Run(os.path.abspath(a.build_dir), a.keep)
    began = datetime.datetime.now().astimezone()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        t = mono()
        cycle_settings = FAST if smoke else PAGE
        idle_jobs = [lambda: idle_pair(run, idle_s)] * n_idle
        page_jobs = [lambda: page_pair(run, n_page, cycle_settings)] + [lambda: schedule_run(run, sched[1])] * sched[0]
        flood_jobs = [lambda: flood_run(run, flood_s, cycle_settings)] * n_flood
        if smoke:
            # Short enough that side by side changes nothing worth judging.
            print("bench: smoke run, every part once, side by side ...", flush=True)
            got = in_threads(idle_jobs + page_jobs + flood_jobs)
            idle, (page, *scheds), floods = got[:n_idle], got[n_idle:n_idle + len(page_jobs)], got[-n_flood:]
        else:
            print(f"bench: idle, {n_idle} pairs of klaxor and the floor for {idle_s} s ...", flush=True)
            idle = in_threads(idle_jobs)
            print(f"bench: {n_page} page cycles against the floor and {sched[0] * sched[1]} fast cycles ...",
                  flush=True)
            page, *scheds = in_threads(page_jobs)
            print(f"bench: {n_flood} flood runs of {flood_s} s at {FLOOD_RATE} B/s ...", flush=True)
            floods = in_threads(flood_jobs)
        print(f"bench: {n_log} log run(s) of {log_lines} lines ...", flush=True)
        logs = log_runs(run, log_lines, n_log, log_budget)
        took = mono() - t
    except (RuntimeError, TimeoutError, OSError) as e:
        print(f"bench: FAILED: {type(e).__name__}: {e}", file=sys.stderr)
        return 2
    finally:
        run.close()

    tab = Table()
    judged = not smoke
    idle_ratios = [r["kcpu"] / r["fcpu"] for r in idle]
    tab.add(f"CPU idle vs floor ({idle_s} s)", median(idle_ratios), f"{median(idle_ratios):.2f}x", "<= 1.2x", 1.2,
            judged)
    page_ratios = [c["kcpu"] / c["fcpu"] for c in page["cycles"]]
    tab.add("CPU whole page vs floor", median(page_ratios), f"{median(page_ratios):.2f}x", "<= 1.2x", 1.2, judged)
    errs = [abs(e) for s in scheds for e in s["errors"]]
    n_cycles = sched[0] * sched[1]
    tab.add(f"Schedule error, median ({n_cycles} cycle{'s' if n_cycles > 1 else ''})", median(errs), f"{median(errs):.2f} ms", "<= 5 ms", 5,
            judged)
    tab.add(f"Schedule error, worst ({n_cycles} cycle{'s' if n_cycles > 1 else ''})", max(errs), f"{max(errs):.2f} ms", "<= 20 ms", 20, judged)
    pairs = idle + [page]
    peak_ratios = [p["kpeak"] / p["fpeak"] for p in pairs]
    tab.add("Peak RSS vs floor", median(peak_ratios), f"{median(peak_ratios):.2f}x", "<= 1.2x", 1.2, judged)
    startups = [r["startup"] for r in idle + [page] + scheds + floods]
    tab.add("Start-up until port open", median(startups), f"{median(startups):.3f} s", "<= 3.2 s", 3.2, judged)
    log_ns = median([r["ns"] for r in logs]) / 1000
    partial = any(r["done"] < log_lines for r in logs)
    shown = f"{log_ns:.2f} us" + (f" (stopped at {min(r['done'] for r in logs)} lines)" if partial else "")
    tab.add(f"Log growth, time a line ({log_lines} lines)", log_ns if not partial else float("inf"), shown,
            "<= 20 us", 20, judged)
    log_rss = median([r["rss"] for r in logs])
    tab.add("Log growth, RSS a line", log_rss, f"{log_rss:.0f} B", "<= 300 B", 300, judged)
    history_us = median([r["history"] for r in logs]) / 1000
    tab.add("History, time a line on the loop", history_us, f"{history_us:.2f} us", "<= 20 us", 20, judged)
    ferrs = [abs(e) for f in floods for e in f["errors"]]
    tab.add("Flood: schedule error, median", median(ferrs), f"{median(ferrs):.2f} ms", "<= 5 ms", 5, judged)
    tab.add("Flood: schedule error, worst", max(ferrs), f"{max(ferrs):.2f} ms", "<= 20 ms", 20, judged)

    def growth(f):
        later = [kb for t, kb in f["rss"] if t >= 10 and kb is not None]
        return later[-1] - later[0] if len(later) > 1 else float("nan")

    rss_growth = median([growth(f) for f in floods])
    settle = "10 s" if flood_s > 10 else "start"
    tab.add(f"Flood: RSS growth after {settle}", rss_growth, f"{rss_growth:.0f} kB", f"<= {RSS_FLAT_KB} kB (flat)",
            RSS_FLAT_KB, judged)

    table = tab.text()
    print()
    print(table)
    print(f"\n{'smoke run: the suite works; targets are judged by the full run' if smoke else ''}"
          f"\nmeasured in {took:.0f} s", flush=True)

    if smoke:
        return 0

    m = machine()
    detail = []
    detail.append(f"- Idle, per pair (klaxor / floor CPU ms over {idle_s} s): " +
                  ", ".join(f"{r['kcpu']:.1f} / {r['fcpu']:.1f}" for r in idle))
    detail.append("- Whole page, per cycle (klaxor / floor CPU ms over s): " +
                  ", ".join(f"{c['kcpu']:.1f} / {c['fcpu']:.1f} over {c['seconds']:.0f}" for c in page["cycles"]))
    detail.append("- Peak RSS, per pair (klaxor / floor kB): " +
                  ", ".join(f"{p['kpeak']} / {p['fpeak']}" for p in pairs))
    detail.append("- Start-up, each launch (s): " + ", ".join(f"{s:.3f}" for s in sorted(startups)))
    all_sched = [e for s in scheds for e in s["errors"]]
    detail.append(f"- Schedule errors (ms, signed, {len(all_sched)} commands): "
                  f"min {min(all_sched):.2f}, median {median(all_sched):.2f}, max {max(all_sched):.2f}")
    detail.append("- Log, per run (us a line / B a line): " +
                  ", ".join(f"{r['ns'] / 1000:.2f} / {r['rss']:.0f}" + ("" if r["done"] == log_lines else
                                                                     f" ({r['done']} lines)") for r in logs))
    for k, f in enumerate(floods, 1):
        kb = [x for _, x in f["rss"] if x is not None]
        detail.append(f"- Flood run {k}: {f['pages']} pages, {f['rate'] / 1000:.1f} kB/s delivered, "
                      f"errors (ms) {', '.join(f'{e:.2f}' for e in f['errors'])}; "
                      f"RSS kB first/min/max/last {kb[0]}/{min(kb)}/{max(kb)}/{kb[-1]}")

    notes = kept_notes(a.results)
    with open(a.results, "w") as out:
        out.write("# Benchmark results\n\n")
        out.write(f"Run `bench/run.sh` on {began:%Y-%m-%d %H:%M %Z}, {took:.0f} s of measuring.\n\n")
        out.write(f"Machine: `{m['uname']}`, {m['nproc']} CPUs, {m['cpu']}.\n\n")
        out.write(table + "\n\n")
        out.write("Every figure is a median over repeated runs; CPU and memory are ratios against the floor "
                  "(bench/floor.cpp) running side by side. CPU is read from /proc/PID/task/*/schedstat "
                  "(nanoseconds), memory from VmHWM and VmRSS. Schedule errors are the modem's arrival times "
                  "minus call + call-out, \"OK\" + page seconds, \"OK\" + 3 s, as absolute values.\n\n")
        out.write("## Raw figures\n\n" + "\n".join(detail) + "\n")
        if notes:
            out.write("\n" + notes)
    print(f"bench: wrote {os.path.relpath(a.results)}")
    return 0 if tab.ok() else 1


if __name__ == "__main__":
    sys.exit(main())
