#!/usr/bin/env python3
"""A fleet of klaxord on one machine, as a site with a modem bank runs one
klaxord@LINE a modem: every line its own settings folder, history and
instance lock, on a modem of its own in one multi-port simulator
(klaxor-bench-fleet), all of them on two cores. Measured: the fleet idle
(wake-ups, private memory and PSS a line), then every line rung within one
second (each pages exactly once; the schedule's error), and the same with
every line on one MQTT broker (the `call` events at one subscriber).

bench.py runs it as part of the suite; on its own:
  python3 bench/fleet.py --build-dir build [--lines 128] [--runs 1] [--idle 60] [--mqtt]
"""

import argparse
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

from bench import Run, Table, holds_file, in_threads, median, mono, private_kb, runs, sleep_until, spread

FLEET_CORES = "0,1"
# Fast cycles, as the schedule rows: a call-out of 1 s, 0.2 s of page, 1.2 s of grace.
SETTINGS = dict(callout=1, pagesecs=0.2, grace=0.02, dial_delay_ms=100)
HANGUP_PAUSE = 3.0
DIAL = "ATDT5551234;"
INOTIFY = "/proc/sys/fs/inotify/max_user_instances"


def other_cores():
    """Every CPU this process may use but the fleet's: the modems, the
    broker and the subscriber stand for hardware and another machine."""
    fleet = {int(c) for c in FLEET_CORES.split(",")}
    rest = sorted(os.sched_getaffinity(0) - fleet)
    return ",".join(map(str, rest)) if rest else None


def inotify_in_use():
    """inotify instances this user holds now, in every process."""
    me, n = os.getuid(), 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.stat(f"/proc/{pid}").st_uid != me:
                continue
        except OSError:
            continue
        n += inotify_fds(pid)
    return n


class InotifyLimit:
    """Each klaxord watches its settings with an inotify instance of its
    own; past the user's max_user_instances the watcher falls back to
    polling, which wakes the program. Raised for the run when the lines and
    what the user holds already would not fit (all lines run as one user
    here; under DynamicUser each line has a user of its own), and put back
    after."""

    def __init__(self, lines):
        self.lines = lines
        self.raised_from = None
        self.note = ""

    def __enter__(self):
        try:
            with open(INOTIFY) as f:
                before = int(f.read())
        except (OSError, ValueError):
            self.note = "max_user_instances unreadable"
            return self
        used = inotify_in_use()
        need = used + self.lines + 32
        if before >= need:
            self.note = (f"max_user_instances {before}, this user held {used} before the run: enough for "
                         f"{self.lines} more, left as it was")
            return self
        try:
            with open(INOTIFY, "w") as f:
                f.write(str(need))
            self.raised_from = before
            self.note = (f"max_user_instances raised from {before} to {need} for the run (this user held {used}), "
                         "put back after")
        except OSError as e:
            self.note = f"max_user_instances {before}, this user held {used}; not raised ({e.strerror})"
        return self

    def __exit__(self, *_):
        if self.raised_from is not None:
            with open(INOTIFY, "w") as f:
                f.write(str(self.raised_from))


class Bank:
    """klaxor-bench-fleet: LINES modems, stamped events per line."""

    def __init__(self, run, folder, lines, dial_delay_ms, prefix):
        self.p = run.spawn(prefix + [run.exe("bench/klaxor-bench-fleet"), str(lines), "--dial-delay",
                                     str(dial_delay_ms)], folder, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True, bufsize=1)
        self.devices = [None] * lines
        self.events = [[] for _ in range(lines)]  # (monotonic s, kind, text) a line
        self.cv = threading.Condition()
        self.ready = False
        self.ended = False
        threading.Thread(target=self._read, daemon=True).start()
        with self.cv:
            if not self.cv.wait_for(lambda: self.ready or self.ended, 30) or not self.ready:
                raise RuntimeError(f"klaxor-bench-fleet did not start (see {folder}/stderr.txt)")

    def _read(self):
        for text in self.p.stdout:
            parts = text.rstrip("\n").split(" ", 3)
            with self.cv:
                if parts[1] == "ready":
                    self.ready = True
                elif parts[1] == "device":
                    self.devices[int(parts[2])] = parts[3]
                elif len(parts) >= 3:
                    self.events[int(parts[1])].append((int(parts[0]) / 1e6, parts[2],
                                                       parts[3] if len(parts) > 3 else ""))
                self.cv.notify_all()
        with self.cv:
            self.ended = True
            self.cv.notify_all()

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, pred, timeout):
        with self.cv:
            if not self.cv.wait_for(lambda: pred() or self.ended, timeout):
                raise TimeoutError
            if self.ended:
                raise RuntimeError("klaxor-bench-fleet ended")

    def quit(self):
        try:
            self.send("quit")
            self.p.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()


class Broker:
    """mosquitto on a free loopback port and one mosquitto_sub on every
    line's events and availability, its lines stamped as they arrive."""

    def __init__(self, run, folder, prefix):
        # A port free when asked can be taken by another program before
        # mosquitto binds it (the tests start brokers of their own): then
        # mosquitto ends at once, and another port is tried.
        for _ in range(5):
            if self._start(run, folder, prefix):
                break
        else:
            raise RuntimeError(f"mosquitto did not start (see {folder}/stderr.txt)")
        self.url = f"mqtt://127.0.0.1:{self.port}"
        self.messages = []  # (monotonic s, topic, payload)
        self.cv = threading.Condition()
        sub_folder = os.path.join(folder, "sub")
        os.mkdir(sub_folder)
        self.sub = run.spawn(prefix + ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-q", "1", "-v",
                                       "-t", "klaxor/+/event", "-t", "klaxor/+/availability"], sub_folder,
                             stdout=subprocess.PIPE, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _start(self, run, folder, prefix):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.port = s.getsockname()[1]
        s.close()
        conf = os.path.join(folder, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write(f"per_listener_settings false\nallow_anonymous true\npersistence false\n"
                    f"listener {self.port} 127.0.0.1\nmax_queued_messages 10000\n")
            if os.getuid() == 0:
                f.write("user root\n")  # else it drops to a user who cannot read this folder
        self.p = run.spawn(prefix + ["mosquitto", "-c", conf], folder, stdout=subprocess.DEVNULL)
        # A loaded machine starts it slowly; it is waited for, not hurried.
        deadline = mono() + 30
        while True:
            if self.p.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.5).close()
                return True
            except OSError:
                if mono() > deadline:
                    raise RuntimeError(f"mosquitto did not start (see {folder}/stderr.txt)")
                time.sleep(0.05)

    def _read(self):
        for text in self.sub.stdout:
            t = mono()
            topic, _, payload = text.rstrip("\n").partition(" ")
            with self.cv:
                self.messages.append((t, topic, payload))
                self.cv.notify_all()

    def online(self, names):
        with self.cv:
            last = {}
            for _, topic, payload in self.messages:
                parts = topic.split("/")
                if len(parts) == 3 and parts[2] == "availability":
                    last[parts[1]] = payload
        return sum(1 for n in names if last.get(n) == "online")

    def calls(self, names):
        """Arrival times of each line's `call` events."""
        got = {n: [] for n in names}
        with self.cv:
            for t, topic, payload in self.messages:
                parts = topic.split("/")
                if len(parts) != 3 or parts[2] != "event" or parts[1] not in got:
                    continue
                try:
                    kind = json.loads(payload).get("event_type")
                except ValueError:
                    continue
                if kind == "call":
                    got[parts[1]].append(t)
        return got


def write_store(folder, device, s, mqtt_url=None, name=None):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Klaxor.conf"), "w") as f:
        f.write("[Startup]\nswitch=1\ncomm=1\nbaudrate=1200\n"
                f"callout={s['callout']}\npagesecs={s['pagesecs']}\ngrace={s['grace']}\n"
                "number=5551234\nmethod=0\npound=1\nphone=0\ntransnum=0\nhangup=5\nprobe=0\n"
                + (f"mqtt={mqtt_url}\nmqttname={name}\n" if mqtt_url else "") +
                f"\n[Ports]\ncom1={device}\n")


def inotify_fds(pid):
    n = 0
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == "anon_inode:inotify":
                    n += 1
            except OSError:
                pass
    except OSError:
        pass
    return n


def lock_holder(store_dir, runtime=None):
    """The process number in a line's instance lock file, or None. The lock
    is in the runtime folder, named from a hash of the store's path, where
    XDG_RUNTIME_DIR names one; beside the store otherwise."""
    store = os.path.join(os.path.realpath(store_dir), "Klaxor.conf")
    key = "klaxor-" + hashlib.sha256(store.encode()).hexdigest()[:32]
    for path in ([os.path.join(runtime, key + ".instance")] if runtime else []) + [store + ".instance"]:
        try:
            with open(path) as f:
                return int(f.readline())
        except (OSError, ValueError):
            continue
    return None


def history_pages(store_dir):
    """The "paged" events in a line's history."""
    try:
        with open(os.path.join(store_dir, "history.log")) as f:
            return sum(1 for text in f if text.split(" ", 2)[1:2] == ["paged"])
    except OSError:
        return 0


def line_cycle(events, s):
    """A line's page from its RING: the schedule errors, and the count of
    number dials and keyed messages after the RING."""
    rings = [k for k, e in enumerate(events) if e[1] == "rang"]
    if not rings:
        return None
    at = rings[-1]
    t_ring = events[at][0]
    after = events[at + 1:]
    cmds = [e for e in after if e[1] == "cmd"]
    dials = [e for e in cmds if e[2] == DIAL]
    keyed = [e for e in cmds if e[2].startswith("ATDT") and e[2] != DIAL]
    hangs = [e for e in cmds if e[2].startswith("ATH")]
    out = dict(t_ring=t_ring, dials=len(dials), keyed=len(keyed), hangs=len(hangs), errors=[])
    if not (dials and keyed and hangs):
        return out

    def result_after(t):
        r = [e for e in after if e[1] == "result" and e[0] >= t]
        return r[0][0] if r else None

    ok1, ok2 = result_after(dials[0][0]), result_after(keyed[0][0])
    out["errors"].append((dials[0][0] - (t_ring + s["callout"])) * 1000)
    if ok1 is not None:
        out["errors"].append((keyed[0][0] - (ok1 + s["pagesecs"])) * 1000)
    if ok2 is not None:
        out["errors"].append((hangs[0][0] - (ok2 + HANGUP_PAUSE)) * 1000)
    out["t_hang"] = hangs[0][0]
    return out


def fleet_run(run, lines, idle_s, mqtt=False, spread_ms=1000, settle_s=3):
    """One fleet: start, idle, ring every line once. Returns its figures."""
    s = SETTINGS
    tag = "mqtt" if mqtt else "plain"
    folder = run.folder(f"fleet-{tag}")
    rest = other_cores()
    side = ["taskset", "-c", rest] if rest else []
    bank = Bank(run, folder, lines, s["dial_delay_ms"], side)
    broker = Broker(run, folder, side) if mqtt else None
    names = [f"line{i:03d}" for i in range(lines)]
    procs, stores = [], []
    env = run.env(folder)
    for k in range(lines):
        store = os.path.join(folder, names[k])
        write_store(store, bank.devices[k], s, broker.url if broker else None, names[k])
        os.makedirs(os.path.join(store, "out"))
        out = open(os.path.join(store, "out", "stdout.txt"), "w")
        procs.append(run.spawn(["taskset", "-c", FLEET_CORES, run.exe("src/klaxord"), "--settings", store],
                               os.path.join(store, "out"), env=env, stdout=out))
        out.close()
        stores.append(store)
    t0 = mono()
    try:
        # Every port open, then the modems' set-up done.
        waiting = set(range(lines))
        while waiting and mono() < t0 + 120:
            for k in list(waiting):
                if procs[k].poll() is not None:
                    raise RuntimeError(f"klaxord of {names[k]} ended with {procs[k].returncode} at start "
                                       f"(see {stores[k]}/out)")
                if holds_file(procs[k].pid, bank.devices[k]):
                    waiting.discard(k)
            time.sleep(0.05)
        if waiting:
            raise RuntimeError(f"{len(waiting)} klaxord never opened their ports (e.g. {names[min(waiting)]})")
        startup = mono() - t0
        if broker:
            try:
                with broker.cv:
                    broker.cv.wait_for(lambda: broker.online(names) == lines, 60)
            finally:
                online = broker.online(names)
            if online < lines:
                raise RuntimeError(f"only {online} of {lines} lines online at the broker")
        time.sleep(settle_s)
        holders = [lock_holder(st, env.get("XDG_RUNTIME_DIR")) for st in stores]
        locks_ok = sum(1 for k in range(lines) if holders[k] == procs[k].pid)
        watched = sum(1 for p in procs if inotify_fds(p.pid) > 0)

        # Idle.
        w0 = [runs(p.pid) for p in procs]
        ti = mono()
        sleep_until(ti + idle_s)
        w1 = [runs(p.pid) for p in procs]
        mems = [private_kb(p.pid) for p in procs]
        wakeups = [b - a for a, b in zip(w0, w1)]
        side_mem = private_kb(bank.p.pid)

        # Every line rung once within spread_ms.
        base = [len(e) for e in bank.events]
        bank.send(f"ringall {spread_ms}")
        all_rung = lambda: all(any(e[1] == "rang" for e in bank.events[k][base[k]:])
                               for k in range(lines))
        bank.wait(all_rung, spread_ms / 1000 + 10)
        hung = lambda: all(sum(1 for e in bank.events[k][base[k]:] if e[1] == "cmd" and e[2].startswith("ATH")) >= 1
                           for k in range(lines))
        try:
            bank.wait(hung, s["callout"] + s["pagesecs"] + HANGUP_PAUSE + 2 * s["dial_delay_ms"] / 1000 + 60)
        except TimeoutError:
            pass  # judged below: a line that did not page
        # Through the grace and a little past it: a second page would show here.
        sleep_until(mono() + s["grace"] * 60 + HANGUP_PAUSE + 2)
        with bank.cv:
            cycles = [line_cycle(bank.events[k][base[k]:], s) for k in range(lines)]
        alive = sum(1 for p in procs if p.poll() is None)
        calls = broker.calls(names) if broker else None
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        bank.quit()
    paged = [history_pages(st) for st in stores]
    missing = [names[k] for k in range(lines)
               if cycles[k] is None or (cycles[k]["dials"], cycles[k]["keyed"], paged[k]) != (1, 1, 1)]
    once = lines - len(missing)
    errors = [abs(e) for c in cycles if c for e in c["errors"]]
    ring_to_sub, lost, extra = [], 0, 0
    if calls is not None:
        for k, n in enumerate(names):
            got = calls[n]
            if not got or cycles[k] is None:
                lost += 1
                continue
            extra += len(got) - 1
            ring_to_sub.append((got[0] - cycles[k]["t_ring"]) * 1000)
    uss = [m["uss"] for m in mems if m]
    pss = [m["pss"] for m in mems if m]
    return dict(mqtt=mqtt, lines=lines, startup=startup, idle_s=idle_s, wakeups=sum(wakeups),
                woken=sum(1 for w in wakeups if w), uss=uss, pss=pss, once=once, missing=missing, errors=errors,
                alive=alive, locks_ok=locks_ok, watched=watched, ring_to_sub=ring_to_sub, lost=lost, extra=extra,
                side_uss=side_mem["uss"] if side_mem else None,
                rung=[c["t_ring"] for c in cycles if c])


def mqtt_available(run):
    """klaxord knows the MQTT settings, and a broker and a subscriber are installed."""
    if not (shutil.which("mosquitto") and shutil.which("mosquitto_sub")):
        return False, "no mosquitto or mosquitto_sub"
    folder = run.folder("fleet-probe")
    r = subprocess.run([run.exe("src/klaxord"), "--settings", folder, "--show-settings"], capture_output=True,
                       text=True, env=run.env(folder), timeout=30)
    if "\nmqtt=" not in r.stdout:
        return False, "no MQTT client in klaxord on this tree"
    return True, ""


def fleet_runs(run, lines, runs_, idle_s, smoke=False):
    """runs_ fleets without MQTT, then runs_ with it (when it is there);
    the smoke run has one of each, side by side."""
    out = dict(lines=lines, plain=[], mqtt=[], mqtt_missing=None)
    settle = 1 if smoke else 3
    with InotifyLimit(lines * (2 if smoke else 1)) as limit:
        out["inotify"] = limit.note
        ok, why = mqtt_available(run)
        if not ok:
            out["mqtt_missing"] = why
        if smoke:
            jobs = [lambda: fleet_run(run, lines, idle_s, settle_s=settle)]
            if ok:
                jobs.append(lambda: fleet_run(run, lines, idle_s, mqtt=True, settle_s=settle))
            got = in_threads(jobs)
            out["plain"], out["mqtt"] = got[:1], got[1:]
            return out
        for _ in range(runs_):
            out["plain"].append(fleet_run(run, lines, idle_s, settle_s=settle))
        if ok:
            for _ in range(runs_):
                out["mqtt"].append(fleet_run(run, lines, idle_s, mqtt=True, settle_s=settle))
    return out


def fleet_rows(tab, f, judged):
    """The fleet's rows. Counts that must hold in every run (pages, lost
    events, wake-ups with MQTT off) and the worst errors are the worst of
    all runs; memory is the median of the runs' medians; the median errors
    are over every command of every run."""
    n = f["lines"]
    kib = lambda v: f"{v / 1024:.2f} MiB"
    ms = lambda v: f"{v:.2f} ms"
    cnt = lambda v: f"{v:.0f}"
    of = lambda v: f"{n - v:.0f} of {n}"

    def row(figure, value, per_run, shown, target, limit, spread_shown=None):
        tab.add(figure, value, shown(value), target, limit, judged, spread(per_run, spread_shown or shown))

    for key, label, mem_limit in (("plain", "MQTT off", 1.0), ("mqtt", "MQTT on", 3.0)):
        rs = f[key]
        head = f"Fleet of {n} klaxord ({label}, cores {FLEET_CORES})"
        if not rs:
            why = f["mqtt_missing"] or "not run"
            for figure, target in (("private memory (USS) a line", f"<= {mem_limit:g} MiB"),
                                   ("lines paging exactly once", f"{n} of {n}"),
                                   ("schedule error, worst, all ringing in 1 s", "<= 15 ms"),
                                   ("call events lost at one subscriber", "0"),
                                   ("ring to subscriber, worst", "<= 50 ms")):
                tab.missing(f"{head}: {figure}", target, why)
            continue
        idle_s = rs[0]["idle_s"]
        wake = [r["wakeups"] for r in rs]
        if key == "plain":
            row(f"{head}: wake-ups idle {idle_s:.0f} s, whole fleet", max(wake), wake, cnt, "0", 0)
        else:
            row(f"{head}: wake-ups idle {idle_s:.0f} s, whole fleet", median(wake), wake, cnt, "beside", None)
        uss = [median(r["uss"]) for r in rs]
        row(f"{head}: private memory (USS) a line", median(uss) / 1024, [u / 1024 for u in uss],
            lambda v: f"{v:.2f} MiB", f"<= {mem_limit:g} MiB", mem_limit)
        pss = [median(r["pss"]) for r in rs]
        row(f"{head}: PSS a line", median(pss), pss, kib, "beside", None)
        sound = [n - min(r["alive"], r["locks_ok"], r["watched"]) for r in rs]
        row(f"{head}: lines running to the end, each on its own lock and inotify watch", max(sound), sound, of,
            f"{n} of {n}", 0)
        short = [n - r["once"] for r in rs]
        row(f"{head}: lines paging exactly once", max(short), short, of, f"{n} of {n}", 0)
        errs = [e for r in rs for e in r["errors"]]
        row(f"{head}: schedule error, median, all ringing in 1 s", median(errs), [median(r["errors"]) for r in rs],
            ms, "<= 3 ms", 3)
        worst = [max(r["errors"] or [float("inf")]) for r in rs]
        row(f"{head}: schedule error, worst, all ringing in 1 s", max(worst), worst, ms, "<= 15 ms", 15)
        if key == "mqtt":
            lost = [r["lost"] + r["extra"] for r in rs]
            row(f"{head}: call events lost (or twice) at one subscriber", max(lost), lost,
                lambda v: f"{v:.0f} of {n}", "0", 0)
            subs = [v for r in rs for v in r["ring_to_sub"]]
            row(f"{head}: ring to subscriber, median", median(subs), [median(r["ring_to_sub"]) for r in rs], ms,
                "beside", None)
            sworst = [max(r["ring_to_sub"] or [float("inf")]) for r in rs]
            row(f"{head}: ring to subscriber, worst", max(sworst), sworst, ms, "<= 50 ms", 50)


def fleet_detail(f):
    out = [f"- Fleet: {f['lines']} klaxord on cores {FLEET_CORES}, each with its own --settings folder (store, "
           "history; its instance lock in the runtime folder, named from a hash of the store's path); the modems "
           f"in one klaxor-bench-fleet process, the broker and the subscriber on the other cores; inotify: "
           f"{f['inotify']}"]
    for key in ("plain", "mqtt"):
        for k, r in enumerate(f[key], 1):
            e = r["errors"]
            line = (f"- Fleet run {k}, MQTT {'on' if r['mqtt'] else 'off'}: all ports open {r['startup']:.1f} s "
                    f"after the starts; locks held by their own process {r['locks_ok']}/{r['lines']}, settings "
                    f"watched by inotify {r['watched']}/{r['lines']}; idle {r['idle_s']:.0f} s: {r['wakeups']} "
                    f"wake-ups ({r['woken']} lines woke); USS kB a line min/median/max "
                    f"{min(r['uss'])}/{median(r['uss']):.0f}/{max(r['uss'])} (fleet {sum(r['uss']) / 1024:.1f} MiB), "
                    f"PSS {min(r['pss'])}/{median(r['pss']):.0f}/{max(r['pss'])}; modem bank USS "
                    f"{r['side_uss']} kB; rung over {(max(r['rung']) - min(r['rung'])) * 1000:.0f} ms; paged once "
                    f"{r['once']}/{r['lines']}" + (f" (not: {', '.join(r['missing'][:8])})" if r["missing"] else "") +
                    f"; still running {r['alive']}/{r['lines']}; schedule errors (ms, {len(e)} commands) "
                    f"median {median(e):.2f}, max {max(e or [float('nan')]):.2f}")
            if r["mqtt"]:
                s = sorted(r["ring_to_sub"])
                line += (f"; call events at the subscriber {len(s)}/{r['lines']} (lost {r['lost']}, twice "
                         f"{r['extra']}), ring to subscriber (ms) min {min(s or [float('nan')]):.2f}, median "
                         f"{median(s):.2f}, max {max(s or [float('nan')]):.2f}")
            out.append(line)
    if f["mqtt_missing"]:
        out.append(f"- Fleet with MQTT: not measured ({f['mqtt_missing']})")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--lines", type=int, default=128)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--idle", type=float, default=60)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--smoke", action="store_true", help="one fleet of each kind, side by side")
    a = ap.parse_args()
    run = Run(os.path.abspath(a.build_dir), a.keep)
    try:
        f = fleet_runs(run, a.lines, a.runs, a.idle, a.smoke)
    finally:
        run.close()
    tab = Table()
    fleet_rows(tab, f, True)
    print(tab.text())
    print("\n".join(fleet_detail(f)))
    return 0 if tab.ok() else 1


if __name__ == "__main__":
    sys.exit(main())
