#!/usr/bin/python3
"""vorn-client with schedules and description files against a real manager: a four-frame
schedule from a file and from an LDF table (two frames published by the master, two answered
by slaves), slaves answering from the LDF, frames printed as signals, the filter, and a broken
file refused before anything is sent.

usage: client_ldf.py BIN_DIR FIXTURES_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BIN, FIXTURES = sys.argv[1], sys.argv[2]
CLIENT = os.path.join(BIN, "vorn-client")
DEADLINE = 60
LDF = os.path.join(FIXTURES, "cluster.ldf")
processes = []


def run(args, env):
    return subprocess.run([CLIENT] + args, env=env, capture_output=True, text=True,
                          timeout=DEADLINE)


def start(args, env, out):
    proc = subprocess.Popen([CLIENT] + args, env=env, stdout=out, stderr=subprocess.STDOUT)
    processes.append(proc)
    return proc


def wait_connected(env, names, hw):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        clients = json.loads(run(["--state", "--json"], env).stdout)["clients"]
        if all(any(c["name"] == n and hw in c["connections"] for c in clients) for n in names):
            return
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {names}")


def frame_ids(text):
    return set(re.findall(r"frame 0x([0-9A-F]{2})", text))


def check_schedule_file(work, env):
    path = os.path.join(work, "four.sched")
    with open(path, "w") as out:
        out.write("# two published, two requested\n"
                  "0x10 2 FD80 10 enhanced\n0x11 1 F0 10 enhanced\n"
                  "0x20 2 request 10 enhanced\n0x21 2 request 10 enhanced\n")
    slaves = [start(["--name", f"Slave {n}", "--connect", "1", "--ldf", LDF, "--node", n,
                     "--duration", "30"], env, subprocess.DEVNULL) for n in ("LSM", "RSM")]
    wait_connected(env, ["Slave LSM", "Slave RSM"], 1)
    watcher = os.path.join(work, "watch.out")
    with open(watcher, "w") as out:
        watch = start(["--name", "Watch", "--connect", "1", "--ldf", LDF, "--print-frames",
                       "--filter", "0x10-0x20", "--duration", "3"], env, out)
        time.sleep(0.5)
        master = run(["--name", "Master", "--connect", "1", "--master", "--schedule", path,
                      "--print-frames", "--duration", "1"], env)
        assert master.returncode == 0, master.stderr
        assert frame_ids(master.stdout) == {"20", "21"}, master.stdout  # the slaves' answers
        table = run(["--name", "Master", "--connect", "1", "--master", "--ldf", LDF,
                     "--schedule-table", "Normal", "--print-frames", "--duration", "1"], env)
        assert table.returncode == 0, table.stderr
        assert "LSM_Status: LampTemperature = -10 degC, LampState = 0" in table.stdout, table.stdout
        assert "RSM_Serial: SerialNumber = 12 34" in table.stdout, table.stdout
        watch.wait(timeout=DEADLINE)
    seen = open(watcher).read()
    assert frame_ids(seen) == {"10", "11", "20"}, seen  # 0x21 is outside the filter
    assert "CEM_Light: LightRequest = on, Dimming = 64 %" in seen, seen
    for slave in slaves:
        slave.terminate()
        slave.wait(timeout=DEADLINE)


def check_refused(work, env):
    bad = os.path.join(work, "bad.sched")
    with open(bad, "w") as out:
        out.write("0x10 2 FD80 10 enhanced\n0x11 9 F0 10 enhanced\n")
    result = run(["--connect", "1", "--master", "--schedule", bad], env)
    assert result.returncode == 1 and "bad.sched:2:6: length \"9\" is not 0 to 8" in result.stderr, \
        result.stderr
    assert "registered" not in result.stdout, result.stdout  # nothing was sent
    broken = os.path.join(work, "broken.ldf")
    with open(broken, "w") as out:
        out.write(open(LDF).read().replace("Dimming, 8;", "Dimming, 12;"))
    result = run(["--connect", "1", "--master", "--ldf", broken, "--schedule-table", "Normal"], env)
    assert result.returncode == 1, result
    assert "broken.ldf:25:5: signal Dimming at bit 12 does not fit" in result.stderr, result.stderr


def main():
    work = tempfile.mkdtemp(prefix="vorn-ldf-")
    env = dict(os.environ, VORN_MANAGER_SOCKET=os.path.join(work, "manager.sock"))
    try:
        processes.append(subprocess.Popen([os.path.join(BIN, "vorn-manager")], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT))
        end = time.monotonic() + DEADLINE
        while run(["--state"], env).returncode != 0:
            assert time.monotonic() < end, "the manager did not start"
            time.sleep(0.1)
        check_schedule_file(work, env)
        check_refused(work, env)
        print("client ldf: ok")
        return 0
    finally:
        for proc in reversed(processes):
            if proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
