#!/usr/bin/env python3
"""The lines beside the modem: a FRITZ!Box call monitor, an NCID server and
a SIP caller of the benchmark's own on loopback, each stamping a call's
first line or INVITE just before writing it, and what klaxord makes of it;
what each line costs klaxord while on and idle; and a look at whether the
SIP and SMS page lines page, so that their rows say why they are not
measured rather than being left out.

bench.py runs it as part of the suite; on its own:
  python3 bench/lines.py --build-dir build [--idle 60] [--smoke]
"""

import argparse
import datetime
import os
import socket
import subprocess
import sys
import threading
import time

from bench import (FAST, PAGE, Klaxor, Run, Table, cpu_ns, first_after, in_threads, median, mono, runs,
                   sleep_until, sleeps, spread, FileWatch)

SOURCES = ("callmonitor", "ncid")
LABEL = {"callmonitor": "call monitor", "ncid": "NCID client", "sip": "SIP line (direct from a listed peer)"}
FIRST = {"callmonitor": "RING", "ncid": "CID:", "sip": "INVITE"}
CALLS = SOURCES + ("sip",)
# How long a call's line may take to show as a call event before the run
# takes it that the source's calls do not reach the cycle on this tree.
REACH_S = 3.0


class LineServer:
    """A loopback TCP server of a line protocol: the FRITZ!Box call monitor
    (lines from the first byte on) or an NCID server (a greeting and the end
    of its start-up first). Writes go to every client at once, stamped just
    before they are written."""

    def __init__(self, kind):
        self.kind = kind
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.clients = []
        self.cv = threading.Condition()
        self.calls = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self.kind == "ncid":
                conn.sendall(b"200 NCID Server: bench 1.0\r\n300 End of connection startup\r\n")
            with self.cv:
                self.clients.append(conn)
                self.cv.notify_all()
            threading.Thread(target=drain, args=(conn,), daemon=True).start()

    def wait_client(self, timeout):
        deadline = mono() + timeout
        with self.cv:
            while not self.clients:
                left = deadline - mono()
                if left <= 0:
                    return False
                self.cv.wait(left)
        return True

    def _write(self, data):
        with self.cv:
            conns = list(self.clients)
        t = mono()
        for c in conns:
            try:
                c.sendall(data)
            except OSError:
                pass
        return t

    def ring(self, number="5550123", name="BENCH"):
        """A call's first line; returns its stamp."""
        now = datetime.datetime.now()
        if self.kind == "callmonitor":
            line = f"{now:%d.%m.%y %H:%M:%S};RING;0;{number};5551234;SIP0;\r\n"
        else:
            line = (f"CID: *DATE*{now:%m%d%Y}*TIME*{now:%H%M}*LINE*POTS*NMBR*{number}*MESG*NONE*"
                    f"NAME*{name}*\r\n")
        self.calls += 1
        return self._write(line.encode())

    def end(self):
        now = datetime.datetime.now()
        if self.kind == "callmonitor":
            self._write(f"{now:%d.%m.%y %H:%M:%S};DISCONNECT;0;0;\r\n".encode())
        else:
            self._write(b"END: *HTYPE*CANCEL*DATE*01012027*TIME*0000*SCALL*01/01/2027 00:00:00*"
                        b"ECALL*01/01/2027 00:00:00*CTYPE*IN*LINE*POTS*NMBR*5550123*NAME*BENCH*\r\n")

    def close(self):
        self.listener.close()
        with self.cv:
            for c in self.clients:
                c.close()


def source_alone(run, kind, calls, gap_s=0.1):
    """The source by itself (klaxor-bench-netcall: the call monitor's or the
    NCID client's code, the real clock and the network plugin, as klaxord
    makes them), from the line written to the source's call; what exists of
    the path while the sources' calls do not reach the cycle."""
    server = LineServer(kind)
    folder = run.folder(f"netcall-{kind}")
    plugins = os.path.join(run.build, "src")
    p = run.spawn([run.exe("bench/klaxor-bench-netcall"), kind, "127.0.0.1", str(server.port), plugins], folder,
                  stdout=subprocess.PIPE, text=True, bufsize=1)
    seen = []
    cv = threading.Condition()

    def read():
        for line in p.stdout:
            parts = line.split()
            if len(parts) >= 2:
                with cv:
                    seen.append((int(parts[0]) / 1e6, parts[1]))
                    cv.notify_all()

    threading.Thread(target=read, daemon=True).start()
    try:
        if not server.wait_client(20):
            raise RuntimeError(f"klaxor-bench-netcall never connected (see {folder}/stderr.txt)")
        time.sleep(0.3)
        out = []
        for _ in range(calls):
            n = sum(1 for s in seen if s[1] == "call")
            t = server.ring()
            deadline = mono() + 5
            with cv:
                while sum(1 for s in seen if s[1] == "call") <= n:
                    left = deadline - mono()
                    if left <= 0:
                        raise RuntimeError(f"the {kind} source reported no call (see {folder}/stderr.txt)")
                    cv.wait(left)
                got = [s[0] for s in seen if s[1] == "call"][n]
            out.append((got - t) * 1000)
            server.end()
            time.sleep(gap_s)
        return dict(kind=kind, ms=out)
    finally:
        p.terminate()
        server.close()


def net_call_run(run, kind, calls, program="src/klaxord"):
    """From the call's line written by the bench's server to the `call`
    event at the event command (a script stamping its own start), the
    history line on disk and an MQTT subscriber, as ring_run measures the
    modem's RING; the page then goes out on the modem as usual. When no
    event comes, the run stops at the first call and says so."""
    import fleet
    server = LineServer(kind)
    folder = run.folder(f"net-{kind}")
    stamps = os.path.join(folder, "stamps")
    script = os.path.join(folder, "stamp.sh")
    with open(script, "w") as f:
        f.write('#!/bin/bash\n[ "$KLAXOR_EVENT" = call ] && echo "$EPOCHREALTIME" >> "$1"\nexit 0\n')
    os.chmod(script, 0o755)
    name = f"bench-{kind}"
    keys = {kind: f"127.0.0.1:{server.port}"}
    broker = None
    if fleet.mqtt_available(run)[0]:
        broker = fleet.Broker(run, run.folder(f"net-{kind}-broker"), [])
        keys.update(mqtt=broker.url, mqttname=name)
    state = os.path.join(folder, "state")
    os.makedirs(state)
    watch = FileWatch(state, "history.log")
    k = Klaxor(run, f"net-{kind}-{os.path.basename(program)}", dict(FAST, onevent=f"{script} {stamps}", keys=keys),
               program=program, env=dict(XDG_STATE_HOME=state, STATE_DIRECTORY=state))
    offset = time.time() - mono()
    out = dict(kind=kind, command=[], history=[], mqtt=[], errors=[], reached=True, paged=0, why="")

    def starts():
        try:
            with open(stamps) as f:
                return [float(v) - offset for v in f.read().split()]
        except OSError:
            return []

    try:
        k.wait_open()
        if not server.wait_client(20):
            raise RuntimeError(f"{program} never connected to the {kind} server (see {k.folder}/stderr.txt)")
        time.sleep(1.5)
        if broker:
            deadline = mono() + 10
            while not broker.online([name]) and mono() < deadline:
                time.sleep(0.05)
        follow = True
        for _ in range(calls):
            t_line = server.ring()
            deadline = t_line + REACH_S
            while not [s for s in starts() if s >= t_line] and mono() < deadline:
                time.sleep(0.005)
            if not [s for s in starts() if s >= t_line]:
                out.update(reached=False, why=f"no `call` event {REACH_S:.0f} s after the {FIRST[kind]} line: "
                           "the source's calls do not reach the cycle on this tree")
                break
            c = None
            if follow:
                try:
                    c = k.cycle(ring=False, t_ring=t_line)
                    out["errors"].extend(c["errors"])
                    out["paged"] += 1
                except (TimeoutError, RuntimeError):
                    follow = False
            if c:
                sleep_until(c["grace_end"] + 0.5)
            else:
                time.sleep(FAST["callout"] + 6)
            out["command"].append(first_after(starts(), t_line))
            out["history"].append(first_after(watch.times, t_line))
            if broker:
                out["mqtt"].append(first_after(broker.calls([name])[name], t_line))
            server.end()
            time.sleep(0.3)
    finally:
        k.stop()
        watch.close()
        server.close()
        if broker:
            for p in (broker.sub, broker.p):
                p.terminate()
    return out


class SipCaller:
    """A SIP caller of the bench's own on a UDP socket: an INVITE for each
    call, stamped just before it is sent, and a CANCEL to end its ringing;
    every final answer to an INVITE is acknowledged."""

    def __init__(self, port, user="klaxor"):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.me = self.sock.getsockname()[1]
        self.port = port
        self.user = user
        self.replies = []
        threading.Thread(target=self._read, daemon=True).start()

    def _head(self, method, n, cseq_method=None):
        return (f"{method} sip:{self.user}@127.0.0.1:{self.port} SIP/2.0\r\n"
                f"Via: SIP/2.0/UDP 127.0.0.1:{self.me};branch=z9hG4bK-bench{n};rport\r\n"
                f"Max-Forwards: 70\r\nFrom: \"BENCH\" <sip:5550123@127.0.0.1>;tag=b{n}\r\n"
                f"To: <sip:{self.user}@127.0.0.1>\r\nCall-ID: bench-{n}@127.0.0.1\r\n"
                f"CSeq: 1 {cseq_method or method}\r\nContact: <sip:5550123@127.0.0.1:{self.me}>\r\n")

    def _read(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            self.replies.append((mono(), data))
            first = data.split(b"\r\n", 1)[0].split()
            if len(first) >= 2 and first[0] == b"SIP/2.0" and int(first[1]) >= 300 and b" INVITE\r\n" in data:
                # The ACK of a final answer goes to the INVITE's branch, with the answer's To tag.
                n = data.split(b"Call-ID: bench-", 1)[1].split(b"@", 1)[0].decode() if b"Call-ID: bench-" in data \
                    else None
                to = next((l for l in data.split(b"\r\n") if l.lower().startswith(b"to:")), b"").decode()
                if n is not None:
                    ack = self._head("ACK", n).replace(f"To: <sip:{self.user}@127.0.0.1>", to[:200].strip())
                    self._send(ack + "Content-Length: 0\r\n\r\n")

    def _send(self, text):
        t = mono()
        self.sock.sendto(text.encode(), ("127.0.0.1", self.port))
        return t

    def ring(self, n):
        return self._send(self._head("INVITE", n) + "Content-Length: 0\r\n\r\n")

    def end(self, n):
        self._send(self._head("CANCEL", n) + "Content-Length: 0\r\n\r\n")

    def close(self):
        self.sock.close()


def sip_direct_keys():
    """A SIP line with no registrar, taking calls directly from a peer on loopback."""
    return dict(sip="sip:klaxor@127.0.0.1", sipport=str(free_port_udp()), sippeers="127.0.0.1")


def sip_call_run(run, calls, program="src/klaxord"):
    """From an INVITE the bench sends (stamped just before it is sent) to
    the `call` event at the event command, the history and an MQTT
    subscriber, as net_call_run measures the call monitor's RING; the SIP
    line takes calls directly from a listed peer (no registrar). The page
    goes out on the modem."""
    import fleet
    keys = sip_direct_keys()
    caller = SipCaller(int(keys["sipport"]))
    folder = run.folder("net-sip")
    stamps = os.path.join(folder, "stamps")
    script = os.path.join(folder, "stamp.sh")
    with open(script, "w") as f:
        f.write('#!/bin/bash\n[ "$KLAXOR_EVENT" = call ] && echo "$EPOCHREALTIME" >> "$1"\nexit 0\n')
    os.chmod(script, 0o755)
    name = "bench-sip"
    broker = None
    if fleet.mqtt_available(run)[0]:
        broker = fleet.Broker(run, run.folder("net-sip-broker"), [])
        keys.update(mqtt=broker.url, mqttname=name)
    state = os.path.join(folder, "state")
    os.makedirs(state)
    watch = FileWatch(state, "history.log")
    k = Klaxor(run, f"net-sip-{os.path.basename(program)}", dict(FAST, onevent=f"{script} {stamps}", keys=keys),
               program=program, env=dict(XDG_STATE_HOME=state, STATE_DIRECTORY=state))
    offset = time.time() - mono()
    out = dict(kind="sip", command=[], history=[], mqtt=[], errors=[], reached=True, paged=0, why="")

    def starts():
        try:
            with open(stamps) as f:
                return [float(v) - offset for v in f.read().split()]
        except OSError:
            return []

    try:
        k.wait_open()
        time.sleep(2.5)  # the plugin loaded and the line listening
        if broker:
            deadline = mono() + 10
            while not broker.online([name]) and mono() < deadline:
                time.sleep(0.05)
        follow = True
        for n in range(1, calls + 1):
            t_call = caller.ring(n)
            deadline = t_call + REACH_S
            while not [s for s in starts() if s >= t_call] and mono() < deadline:
                time.sleep(0.005)
            if not [s for s in starts() if s >= t_call]:
                out.update(reached=False, why=f"no `call` event {REACH_S:.0f} s after an INVITE from a listed peer "
                           f"(see {k.folder}/stderr.txt)")
                break
            c = None
            if follow:
                try:
                    c = k.cycle(ring=False, t_ring=t_call)
                    out["errors"].extend(c["errors"])
                    out["paged"] += 1
                except (TimeoutError, RuntimeError):
                    follow = False
            if c:
                sleep_until(c["grace_end"] + 0.5)
            else:
                time.sleep(FAST["callout"] + 6)
            out["command"].append(first_after(starts(), t_call))
            out["history"].append(first_after(watch.times, t_call))
            if broker:
                out["mqtt"].append(first_after(broker.calls([name])[name], t_call))
            caller.end(n)
            time.sleep(0.3)
    finally:
        k.stop()
        watch.close()
        caller.close()
        if broker:
            for p in (broker.sub, broker.p):
                p.terminate()
    return out


def free_port_udp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


IDLE_KINDS = (("callmonitor", "call monitor connected (a loopback server of the bench's)"),
              ("ncid", "NCID client connected (a loopback server of the bench's)"),
              ("feed", "NCID server feed with two clients connected"),
              ("sip", "SIP line listening for direct calls (no registrar)"),
              ("cellular", "on a modem of the cellular personality"))


def drain(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def idle_cost(run, kind, seconds):
    """klaxord idle with one line on, as service_idle measures the plain
    modem line: CPU, times put on a CPU, own sleeps over the seconds, and
    USS and PSS at their end."""
    server = None
    clients = []
    keys = {}
    settings = dict(PAGE)
    if kind in SOURCES:
        server = LineServer(kind)
        keys[kind] = f"127.0.0.1:{server.port}"
    elif kind == "feed":
        port = free_port()
        keys["ncidserver"] = f"127.0.0.1:{port}"
    elif kind == "cellular":
        settings["cellular"] = True
    elif kind == "sip":
        keys.update(sip_direct_keys())
    settings["keys"] = keys
    k = Klaxor(run, f"cost-{kind}", settings, program="src/klaxord")
    try:
        k.wait_open()
        if server and not server.wait_client(20):
            raise RuntimeError(f"klaxord never connected to the {kind} server (see {k.folder}/stderr.txt)")
        if kind == "feed":
            deadline = mono() + 20
            while len(clients) < 2:
                try:
                    c = socket.create_connection(("127.0.0.1", port), 1)
                    clients.append(c)
                except OSError:
                    if mono() > deadline:
                        raise RuntimeError(f"klaxord's NCID feed never took a client (see {k.folder}/stderr.txt)")
                    time.sleep(0.05)
            for c in clients:
                c.settimeout(None)
                threading.Thread(target=drain, args=(c,), daemon=True).start()
        time.sleep(1.5)
        k0 = cpu_ns(k.pid)
        w0, v0 = runs(k.pid), sleeps(k.pid)
        sleep_until(mono() + seconds)
        k1 = cpu_ns(k.pid)
        w1, v1 = runs(k.pid), sleeps(k.pid)
        alive = k.p.poll() is None
    finally:
        k.stop()
        for c in clients:
            c.close()
        if server:
            server.close()
    return dict(kind=kind, kcpu=(k1 - k0) / 1e6, wakeups=w1 - w0, sleeps=v1 - v0, mem=k.mem, alive=alive,
                seconds=seconds)


def page_probe(run, line):
    """Whether klaxord with `pageline=LINE` pages on that line: one call on
    the modem (for SMS one of the cellular personality), the modem's
    commands after its call-out looked at. An AT+CMGS is the SMS line's
    page; a dial on the modem is a page on the modem, the line not there."""
    keys = dict(pageline=line)
    if line == "sip":
        keys.update(sip_direct_keys())
    k = Klaxor(run, f"probe-{line}", dict(FAST, cellular=line == "sms", keys=keys), program="src/klaxord")
    try:
        k.wait_open()
        time.sleep(1.5)
        m = k.modem
        at = len(m.events)
        m.send("ring")
        deadline = mono() + FAST["callout"] + 4
        while mono() < deadline:
            cmds = [e[2] for e in m.events[at:] if e[1] == "cmd"]
            if any(c.upper().startswith("AT+CMGS") for c in cmds):
                return True, ""
            if any(c.upper().startswith("ATD") for c in cmds):
                break
            time.sleep(0.05)
        cmds = [e[2] for e in m.events[at:] if e[1] == "cmd"]
    finally:
        k.stop()
    if line == "sip" and not any(c.upper().startswith("ATD") for c in cmds):
        return True, ""
    first = f" (it sent {cmds[0]!r})" if cmds else ""
    return False, f"klaxord with `pageline={line}` paged on the modem{first}: no {line.upper()} page line in this tree"


# ---- jobs and rows -------------------------------------------------------

def jobs(run, smoke, idle_s):
    """(idle jobs, call jobs) for bench.py's idle and ring phases."""
    n_runs = 1 if smoke else 3
    n_calls = 1 if smoke else 20
    idle = [lambda kind=kind: idle_cost(run, kind, idle_s) for kind, _ in IDLE_KINDS] * n_runs
    calls = [lambda kind=kind: net_call_run(run, kind, n_calls) for kind in SOURCES]
    calls += [lambda: sip_call_run(run, n_calls)]
    calls += [lambda kind=kind: source_alone(run, kind, n_calls) for kind in SOURCES] * n_runs
    calls += [lambda: page_probe(run, "sip"), lambda: page_probe(run, "sms")]
    return idle, calls


def split(idle_results, call_results):
    nets = call_results[:len(CALLS)]
    rest = call_results[len(CALLS):]
    alone, (sip, sms) = rest[:-2], rest[-2:]
    return dict(idle=idle_results, nets=nets, alone=alone, sip=sip, sms=sms)


def rows(tab, got, service, judged):
    """got: from split(); service: bench.py's plain klaxord idle runs,
    which the lines' costs stand beside."""
    ms = lambda v: f"{v:.2f} ms"
    kib = lambda v: f"{v / 1024:.2f} MiB"
    for kind in CALLS:
        label = LABEL[kind]
        net = next(r for r in got["nets"] if r["kind"] == kind)
        if not net["reached"]:
            tab.missing(f"klaxord, {label}: {FIRST[kind]} to `call` event at the event command, median and worst",
                        "<= 5 ms median, <= 20 ms worst", net["why"])
        for key, what in (("command", "event command running"), ("history", "history line on disk"),
                          ("mqtt", "call at an MQTT subscriber")):
            v = net[key]
            if not v:
                continue
            n = f"{len(v)} call{'s' if len(v) > 1 else ''}"
            over = f"{ms(min(v))} .. {ms(max(v))} (each call)"
            tab.add(f"klaxord, {label}: {FIRST[kind]}{'' if kind == 'sip' else ' line'} to {what}, median ({n})", median(v), ms(median(v)),
                    "<= 5 ms", 5, judged, over)
            tab.add(f"klaxord, {label}: {FIRST[kind]}{'' if kind == 'sip' else ' line'} to {what}, worst ({n})", max(v), ms(max(v)), "<= 20 ms",
                    20, judged, over)
        if net["errors"]:
            e = [abs(x) for x in net["errors"]]
            tab.add(f"klaxord, {label}: schedule error of its page on the modem (dial from the line + call-out), "
                    "worst", max(e), ms(max(e)), "beside", None, spread=f"median {ms(median(e))}, {net['paged']} pages")
        alone = [r["ms"] for r in got["alone"] if r["kind"] == kind]
        if kind == "sip":
            continue
        if alone:
            meds = [median(v) for v in alone]
            worsts = [max(v) for v in alone]
            what = f"{label} alone (klaxor-bench-netcall): {FIRST[kind]} line to the source's call"
            tab.add(f"{what}, median ({len(alone[0])} calls)", median(meds), ms(median(meds)),
                    "beside (a part of the path)", None, spread=spread(meds, ms))
            tab.add(f"{what}, worst ({len(alone[0])} calls)", median(worsts), ms(median(worsts)),
                    "beside (a part of the path)", None, spread=spread(worsts, ms))
    plain_uss = median([r["kmem"]["uss"] for r in service if r["kmem"]])
    plain_wake = median([r["wakeups"] for r in service])
    for kind, what in IDLE_KINDS:
        rs = [r for r in got["idle"] if r["kind"] == kind and r["mem"]]
        if not rs:
            tab.missing(f"klaxord, {what}: private memory (USS)", "beside the plain modem line", "not run")
            continue
        uss = [r["mem"]["uss"] for r in rs]
        tab.add(f"klaxord, {what}: private memory (USS)", median(uss),
                f"{kib(median(uss))} ({median(uss) - plain_uss:+.0f} kB)", "beside the plain modem line", None,
                spread=spread(uss, kib))
        wake = [r["wakeups"] for r in rs]
        tab.add(f"klaxord, {what}: wake-ups idle {rs[0]['seconds']} s", median(wake),
                f"{median(wake):.0f} (plain line {plain_wake:.0f})", "beside the plain modem line", None,
                spread=spread(wake, lambda v: f"{v:.0f}"))
    sip_ok, sip_why = got["sip"]
    sms_ok, sms_why = got["sms"]
    later = ("the line is in this tree, its rows not written yet (the bench would run a pager peer of its own, "
             "and a loopback kamailio for a registered line)")
    for figure, target, why in (
            ("SIP page: countdown end to INVITE at the pager; answer + page seconds to the first telephone event",
             "schedule error <= 5 ms median, <= 20 ms worst", sip_why or later),
            ("SIP scanner flood, 10,000 INVITEs while a call is paged over SIP: schedule error; INVITEs received; "
             "CPU a 1,000 received", "<= 5 ms median, <= 20 ms worst", sip_why or later),
            ("SIP scanner flood: memory after a second flood against after the first", "+-64 kB", sip_why or later),
            ("klaxord, SIP line registered (loopback kamailio): private memory (USS), wake-ups an hour",
             "the registration refresh and keep-alives only", later),
            ("Fleet of 64 klaxord on SIP lines (cores 0,1): registered, rung, paged; USS a line; schedule error",
             "<= 2 MiB a line; <= 5 ms median, <= 20 ms worst", sip_why or later)):
        tab.missing(figure, target, why)
    sms_why = sms_why or "the SMS line pages on this tree, but its rows are not written yet"
    for figure, target in (("SMS page: countdown end to AT+CMGS at the simulator", "<= 5 ms median, <= 20 ms worst"),
                           ("SMS page: AT+CMGS to the last Ctrl-Z of a three-part message, prompt at once",
                            "<= 50 ms")):
        tab.missing(figure, target, sms_why)


def details(got):
    out = []
    for net in got["nets"]:
        mq = net["mqtt"] or [float("nan")] * len(net["command"])
        if net["command"]:
            out.append(f"- klaxord, {LABEL[net['kind']]}, {FIRST[net['kind']]}{'' if net['kind'] == 'sip' else ' line'} "
                       "to the event command's start / "
                       "the history file grown / the call at the MQTT subscriber (ms, each call): " +
                       ", ".join(f"{a:.2f} / {b:.2f} / {m:.2f}" for a, b, m in zip(net["command"], net["history"], mq)))
        else:
            out.append(f"- klaxord, {LABEL[net['kind']]}: {net['why']}")
    for r in got["alone"]:
        out.append(f"- {LABEL[r['kind']]} alone, line to the source's call (ms, each call): " +
                   ", ".join(f"{v:.2f}" for v in r["ms"]))
    out.append("- klaxord with one line on, idle (line: CPU ms; times put on a CPU; own sleeps; USS / PSS kB): " +
               ", ".join(f"{r['kind']}: {r['kcpu']:.2f}; {r['wakeups']}; {r['sleeps']}; "
                         f"{r['mem']['uss'] if r['mem'] else '-'} / {r['mem']['pss'] if r['mem'] else '-'}"
                         for r in got["idle"]))
    out.append(f"- SIP page line: {'no dial on the modem' if got['sip'][0] else got['sip'][1]}; SMS page line: "
               f"{'AT+CMGS came' if got['sms'][0] else got['sms'][1]}")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--idle", type=int, default=60)
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    import bench
    run = Run(os.path.abspath(a.build_dir), a.keep)
    try:
        idle_jobs, call_jobs = jobs(run, a.smoke, a.idle)
        service = [lambda: bench.service_idle(run, a.idle)] * (1 if a.smoke else 3)
        got = in_threads([lambda: in_threads(idle_jobs + service), lambda: in_threads(call_jobs)])
        idle_r, service_r = got[0][:len(idle_jobs)], got[0][len(idle_jobs):]
        parts = split(idle_r, got[1])
    finally:
        run.close()
    tab = Table()
    rows(tab, parts, service_r, not a.smoke)
    print(tab.text())
    print("\n".join(details(parts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
