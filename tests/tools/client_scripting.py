#!/usr/bin/python3
"""vorn-client for scripts: --state --json against the schema in its manual page, and traffic
recorded, read whole by can-utils (log2asc, log2long, canplayer; back through asc2log), replayed
into other channels and recorded again.

usage: client_scripting.py BIN_DIR MAN_PAGE_SOURCE [CAN_SOCKET_STAND_IN]     (exit 77: python3-jsonschema or can-utils
                                                        is missing)
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import jsonschema
except ImportError as error:
    print(f"skipped: {error} (python3-jsonschema)")
    sys.exit(77)
if not all(shutil.which(tool) for tool in ("log2asc", "log2long", "asc2log")):
    print("skipped: can-utils is not installed")
    sys.exit(77)

BIN, MAN_PAGE = sys.argv[1], sys.argv[2]
# Preloaded into canplayer where the kernel has no CAN sockets (CanSocketStandIn.cpp).
CAN_STAND_IN = sys.argv[3] if len(sys.argv) > 3 else None
CLIENT = os.path.join(BIN, "vorn-client")
DEADLINE = 60  # seconds; generous for a loaded machine
processes = []


def start(args, env, log):
    proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT)
    processes.append(proc)
    return proc


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def state(env):
    run = subprocess.run([CLIENT, "--state", "--json"], env=env, capture_output=True)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def schema_from_manual():
    text = open(MAN_PAGE, encoding="utf-8").read()
    block = text.split("# JSON STATE", 1)[1].split("```", 2)[1]
    return json.loads(block)


def check_json_state(env, log):
    # Names a terminal escape would spoil: quotes, backslashes, control characters, a byte
    # that is not UTF-8, and text that is.
    names = {b'Say "hi" \\ \t\x01': 'Say "hi" \\ \t\x01', b"Gr\xc3\xbc\xc3\x9fe": "Grüße",
             b"Raw \xff": "Raw \\xFF"}
    for raw in names:
        start([os.fsencode(CLIENT), b"--name", raw, b"--connect", b"2"], env, log)
    # A client registers first and connects in a second request, and the state is read list
    # by list: wait until the clients and the channel both show every connection.
    def all_connected():
        doc = state(env)
        clients = doc["clients"]
        channel = [c for d in doc["devices"] for c in d["channels"] if c["handle"] == 2]
        return doc if (len(clients) == 3 and all(c["connections"] == [2] for c in clients)
                       and channel and len(channel[0]["clients"]) == 3) else None
    doc = wait_for("three connected clients", all_connected)
    jsonschema.validate(doc, schema_from_manual())
    assert sorted(c["name"] for c in doc["clients"]) == sorted(names.values()), doc["clients"]
    channel = [c for d in doc["devices"] for c in d["channels"] if c["handle"] == 2][0]
    assert sorted(channel["clients"]) == sorted(c["handle"] for c in doc["clients"]), channel
    assert all(c["connections"] == [2] for c in doc["clients"])
    for proc in processes[1:]:
        proc.terminate()
        proc.wait(timeout=30)
    del processes[1:]


# A line as candump -l writes it: a LIN frame in the form of a standard CAN frame, or a
# SocketCAN error frame (CAN_ERR_FLAG in the ID, eight data bytes) for states and errors.
LINE = re.compile(r"^\((\d{10})\.(\d{6})\) (\w+) ([0-9A-F]{3}#(?:[0-9A-F]{2}){0,8}|"
                  r"2[0-9A-F]{7}#[0-9A-F]{16})(?: [A-Z]+)?$")
FRAME = re.compile(r"^[0-9A-F]{3}#")
# The median inter-frame error a replay may show here: twice the bench's bound, because this
# script runs in the sanitizer build too, where the player and the manager run several
# times slower. The faults it is for (a clock started early, frames bunched at the start,
# frame lengths not allowed for) shift a channel by several milliseconds.
SPACING_TOLERANCE_US = 2000


def lines_of(path):
    lines = open(path).read().splitlines()
    parsed = [LINE.match(line) for line in lines]
    assert all(parsed), [line for line, m in zip(lines, parsed) if not m]
    return [(int(m[1]) * 1000000 + int(m[2]), m[3], m[4]) for m in parsed]


def frames_of(path):
    return [line for line in lines_of(path) if FRAME.match(line[2])]


def start_recorder(path, channels, env, log):
    args = [CLIENT, "--name", f"Recorder {channels}", "--status-frames", "on", "--record", path]
    for hw in channels:
        args += ["--connect", str(hw)]
    recorder = start(args, env, log)
    wait_for("the recorder", lambda: os.path.exists(path) and any(
        c["name"] == f"Recorder {channels}" and c["connections"] == channels
        for c in state(env)["clients"]))
    return recorder


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    assert proc.wait(timeout=DEADLINE) == 0


def run_can_utils(tool, args, stdin=None):
    run = subprocess.run([tool] + args, stdin=stdin, capture_output=True, text=True,
                         timeout=DEADLINE)
    assert run.returncode == 0 and "incomplete" not in run.stderr, (tool, run.stderr)
    return run.stdout


def check_read_whole_by_can_utils(path, interfaces):
    """log2asc and log2long convert every line, error frames included."""
    logged = lines_of(path)
    errors = sum(1 for _, _, f in logged if not FRAME.match(f))
    asc = run_can_utils("log2asc", ["-I", path] + interfaces).splitlines()
    events = [line for line in asc if re.match(r"^\s*\d+\.\d+ ", line)]
    assert len(events) == len(logged), (len(events), len(logged))
    assert sum("ErrorFrame" in line for line in events) == errors
    with open(path) as stdin:
        long_lines = run_can_utils("log2long", [], stdin).splitlines()
    assert len(long_lines) == len(logged), (len(long_lines), len(logged))
    assert sum("ERRORFRAME" in line for line in long_lines) == errors
    return "\n".join(asc) + "\n"


def check_sent_by_canplayer(path, work):
    """canplayer parses every line, error frames included, and sends each frame as written."""
    if not CAN_STAND_IN or not shutil.which("canplayer"):
        return
    out = os.path.join(work, "canplayer.out")
    env = dict(os.environ, LD_PRELOAD=CAN_STAND_IN, CAN_STAND_IN_OUT=out)
    run = subprocess.run(["canplayer", "-t", "-I", path], env=env, capture_output=True,
                         text=True, timeout=DEADLINE)
    assert run.returncode == 0, run.stderr
    expected = []
    for _, iface, frame in lines_of(path):
        can_id, data = frame.split("#")
        octets = [data[i:i + 2] for i in range(0, len(data), 2)]
        expected.append(" ".join([iface[3:], f"{int(can_id, 16):08X}", str(len(octets))] + octets))
    sent = open(out).read().splitlines()
    os.remove(out)
    assert sent == expected, (sent, expected)


def check_spacing(original, again):
    """The same frames in the same order, each as far from the first as it was."""
    assert [f for _, _, f in again] == [f for _, _, f in original], (original, again)
    off = {}
    for a, b in zip(original, again):
        off.setdefault(a[1], []).append(abs((b[0] - again[0][0]) - (a[0] - original[0][0])))
    # How closely is the bench's to measure. A loaded machine delays some frames by a few
    # milliseconds; a clock started too early, frames bunched at the start or a length not
    # allowed for shift a whole channel, which its median shows.
    for iface, errors in off.items():
        median = sorted(errors)[len(errors) // 2]
        assert median <= SPACING_TOLERANCE_US and max(errors) < 30000, (iface, errors)


def check_round_trip(work, env, log):
    first = os.path.join(work, "first.log")
    second = os.path.join(work, "second.log")
    began = time.time()
    recorder = start_recorder(first, [1, 2], env, log)
    # lin1: a master publishing; lin2: headers nobody answers (no-response errors) until a
    # slave starts answering them; then lin1 is shorted and cleared.
    master = start([CLIENT, "--name", "Master", "--connect", "1", "--master", "--send-rate", "40",
                    "--frame-id", "0x21", "--duration", "1.5"], env, log)
    asker = start([CLIENT, "--name", "Asker", "--connect", "2", "--master", "--request",
                   "--send-rate", "20", "--frame-id", "0x24", "--duration", "1.5"], env, log)
    time.sleep(0.5)
    answerer = start([CLIENT, "--name", "Answerer", "--connect", "2", "--respond",
                      "0x24=A1B2"], env, log)
    assert master.wait(timeout=DEADLINE) == 0 and asker.wait(timeout=DEADLINE) == 0
    stop(answerer)
    for request in ("--short", "--clear"):
        subprocess.run([CLIENT, request, "1"], env=env, check=True, capture_output=True)
    time.sleep(0.2)
    stop(recorder)
    recorded = lines_of(first)
    stamps = [t for t, _, _ in recorded]
    assert stamps == sorted(stamps), "lines out of time order"
    # Wall-clock time, as candump writes it.
    assert began - 5 <= stamps[0] / 1e6 and stamps[-1] / 1e6 <= time.time() + 5, stamps
    kinds = {(iface, f.split("#")[0]) for _, iface, f in recorded}
    for expected in [("lin1", "021"), ("lin2", "024"), ("lin1", "20000004"),
                     ("lin2", "20000020"), ("lin1", "20000044")]:
        assert expected in kinds, (expected, kinds)
    asc = os.path.join(work, "first.asc")
    with open(asc, "w") as out:
        out.write(check_read_whole_by_can_utils(first, ["lin1", "lin2"]))
    check_sent_by_canplayer(first, work)

    # Back through the field's own converter: ASC to a log whose interfaces are can0, can1.
    from_asc = os.path.join(work, "from-asc.log")
    subprocess.run(["asc2log", "-I", asc, "-O", from_asc], check=True, capture_output=True,
                   timeout=DEADLINE)
    recorder = start_recorder(second, [3, 4], env, log)
    replay = subprocess.run([CLIENT, "--name", "Player", "--connect", "3", "--connect", "4",
                             "--master", "--replay", from_asc, "--replay-map", "can0=3,can1=4"],
                            env=env, capture_output=True, text=True, timeout=DEADLINE)
    assert replay.returncode == 0, replay.stderr
    frames = frames_of(first)
    assert f"replayed {len(frames)} frames" in replay.stdout, replay.stdout
    wait_for("the replayed frames in the second log",
             lambda: len(frames_of(second)) >= len(frames))
    stop(recorder)
    again = frames_of(second)
    moved = {"lin1": "lin3", "lin2": "lin4"}
    assert [(moved[i], f) for _, i, f in frames] == [(i, f) for _, i, f in again], again
    check_spacing(frames, again)
    check_read_whole_by_can_utils(second, ["lin3", "lin4"])


def check_bad_logs(work, env):
    cases = {
        "(0000000001.000000) lin4 040#01\n": "line 1",       # no LIN ID
        "# fine\n(0000000001.000000) lin4 010#0102\n(1.5) lin4 010#01\n": "line 3",
        "(0000000001.000000) lin4 010#010\n": "line 1",      # half a byte
        "(0000000001.000000) lin4 010#010203040506070809\n": "line 1",  # nine bytes
        # An interface without a channel: refused before anything is sent.
        "(0000000001.000000) lin4 010#01\n(0000000002.000000) can0 010#01\n":
            "interface can0 names no hardware handle",
        "(0000000001.000000) lin4 010#01\n(0000000002.000000) lin2 010#01\n":
            "interface lin2 is replayed on hardware 2, which is not connected",
    }
    path = os.path.join(work, "bad.log")
    for text, where in cases.items():
        with open(path, "w") as out:
            out.write(text)
        run = subprocess.run([CLIENT, "--name", "Bad", "--connect", "4", "--master", "--replay",
                              path], env=env, capture_output=True, text=True, timeout=DEADLINE)
        assert run.returncode == 1 and where in run.stderr, (text, run.stderr)
        assert "registered" not in run.stdout, run.stdout
    # Files that are no recording are refused at once, a FIFO without a writer too.
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)
    for name, why in [(work, "not a regular file"), ("/dev/zero", "not a regular file"),
                      (fifo, "not a regular file")]:
        run = subprocess.run([CLIENT, "--connect", "4", "--master", "--replay", name], env=env,
                             capture_output=True, text=True, timeout=10)
        assert run.returncode == 1 and why in run.stderr, (name, run.stderr)
    run = subprocess.run([CLIENT, "--connect", "1", "--record", "/nonexistent/dir/x.log"],
                         env=env, capture_output=True, text=True, timeout=DEADLINE)
    assert run.returncode == 1 and "cannot write" in run.stderr, run.stderr
    # A recording that cannot be written is an error, not a success.
    if os.path.exists("/dev/full"):
        sender = subprocess.Popen([CLIENT, "--connect", "1", "--master", "--send-rate", "50",
                                   "--duration", "3"], env=env, stdout=subprocess.DEVNULL)
        run = subprocess.run([CLIENT, "--connect", "1", "--record", "/dev/full",
                              "--duration", "2.5"], env=env, capture_output=True, text=True,
                             timeout=DEADLINE)
        sender.wait(timeout=DEADLINE)
        assert run.returncode == 1 and "No space left" in run.stderr, run.stderr


def main():
    work = tempfile.mkdtemp(prefix="vorn-scripting-")
    env = dict(os.environ, VORN_MANAGER_SOCKET=os.path.join(work, "manager.sock"))
    log = open(os.path.join(work, "processes.log"), "w")
    try:
        start([os.path.join(BIN, "vorn-manager")], env, log)
        wait_for("the manager", lambda: subprocess.run([CLIENT, "--state"], env=env,
                                                       capture_output=True).returncode == 0)
        check_json_state(env, log)
        check_round_trip(work, env, log)
        check_bad_logs(work, env)
        print("client scripting: ok")
        return 0
    except BaseException:
        log.flush()
        print(open(os.path.join(work, "processes.log")).read())
        raise
    finally:
        for proc in reversed(processes):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
