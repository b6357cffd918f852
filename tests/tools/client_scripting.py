#!/usr/bin/python3
"""vorn-client for scripts: --state --json against the schema in its manual page, and traffic
recorded, replayed into another channel and recorded again.

usage: client_scripting.py BIN_DIR MAN_PAGE_SOURCE     (exit 77: python3-jsonschema is missing)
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

BIN, MAN_PAGE = sys.argv[1], sys.argv[2]
CLIENT = os.path.join(BIN, "vorn-client")
DEADLINE = 60  # seconds; generous for a loaded machine
FRAME = re.compile(r"^\((\d{10})\.(\d{6})\) (lin\d+) ([0-9A-F]{3}#[0-9A-F]*)$")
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


def frames_of(path):
    lines = open(path).read().splitlines()
    return [FRAME.match(line).groups() for line in lines if FRAME.match(line)], lines


def start_recorder(path, hw, env, log):
    recorder = start([CLIENT, "--name", f"Recorder {hw}", "--connect", str(hw),
                      "--status-frames", "on", "--record", path], env, log)
    wait_for("the recorder", lambda: os.path.exists(path) and any(
        c["name"] == f"Recorder {hw}" and hw in c["connections"] for c in state(env)["clients"]))
    return recorder


def check_round_trip(work, env, log):
    first = os.path.join(work, "first.log")
    second = os.path.join(work, "second.log")

    recorder = start_recorder(first, 1, env, log)
    master = start([CLIENT, "--name", "Master", "--connect", "1", "--master", "--send-rate", "40",
                    "--frame-id", "0x21", "--duration", "1.5"], env, log)
    assert master.wait(timeout=DEADLINE) == 0
    recorder.send_signal(signal.SIGTERM)
    assert recorder.wait(timeout=DEADLINE) == 0
    recorded, lines = frames_of(first)
    assert len(recorded) >= 10, lines
    assert all(iface == "lin1" for _, _, iface, _ in recorded)
    assert any(" status active" in line for line in lines), lines
    stamps = [int(s) * 1000000 + int(u) for s, u, _, _ in recorded]
    assert stamps == sorted(stamps), stamps

    recorder = start_recorder(second, 3, env, log)
    replay = subprocess.run([CLIENT, "--name", "Player", "--connect", "3", "--master",
                             "--replay", first], env=env, capture_output=True, text=True,
                            timeout=DEADLINE)
    assert replay.returncode == 0, replay.stderr
    assert f"replayed {len(recorded)} frames" in replay.stdout, replay.stdout
    wait_for("the replayed frames in the second log",
             lambda: len(frames_of(second)[0]) >= len(recorded))
    recorder.send_signal(signal.SIGTERM)
    assert recorder.wait(timeout=DEADLINE) == 0
    again, lines = frames_of(second)
    assert [f for _, _, _, f in again] == [f for _, _, _, f in recorded], lines
    assert all(iface == "lin3" for _, _, iface, _ in again)


def check_bad_logs(work, env):
    cases = {
        "(0000000001.000000) lin1 040#01\n": "line 1",       # no LIN ID
        "# fine\n(1.000000) lin1 010#0102\n(1.5) lin1 010#01\n": "line 3",  # short micros
        "(0000000001.000000) lin1 010#010\n": "line 1",      # half a byte
        "(0000000001.000000) lin1 010#010203040506070809\n": "line 1",  # nine bytes
    }
    for text, where in cases.items():
        path = os.path.join(work, "bad.log")
        with open(path, "w") as out:
            out.write(text)
        run = subprocess.run([CLIENT, "--name", "Bad", "--connect", "4", "--master", "--replay",
                              path], env=env, capture_output=True, text=True, timeout=DEADLINE)
        assert run.returncode == 1 and where in run.stderr, (text, run.stderr)
    run = subprocess.run([CLIENT, "--connect", "1", "--record", "/nonexistent/dir/x.log"],
                         env=env, capture_output=True, text=True, timeout=DEADLINE)
    assert run.returncode == 1 and "cannot write" in run.stderr, run.stderr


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
