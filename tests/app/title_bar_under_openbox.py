#!/usr/bin/python3
"""The window's own title bar under a window manager (openbox), as the X server shows it.

A tap on the title bar moves nothing, not even when the pointer moves on afterwards; two quick
clicks maximize the window and two more restore it, every time; a drag still moves it, and the
move ends with the release. The window's place and size are the X server's (xdotool), and the
screen is captured at each step (kept in $VORN_KEEP_CAPTURES when that names a folder).

usage: title_bar_under_openbox.py BIN_DIR      (exit 77: openbox, Xvfb or xdotool missing)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
for tool in ("Xvfb", "xdotool", "openbox", "import"):
    if not shutil.which(tool):
        print(f"skipped: {tool} is missing")
        sys.exit(SKIP)

BIN = sys.argv[1]
processes = []


def start(args, env, log):
    proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    processes.append(proc)
    return proc


def wait_for(what, probe, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True).stdout


def geometry(env, window):
    values = dict(line.split("=", 1) for line in
                  xdotool(env, "getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def main():
    work = tempfile.mkdtemp(prefix="vorn-openbox-")
    os.chmod(work, 0o700)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
           "XDG_RUNTIME_DIR": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
           "VORN_MANAGER_SOCKET": os.path.join(work, "manager.sock"),
           "KEST_MACHINE_REGISTRY": os.path.join(work, "machine.reg"),
           "KEST_USER_REGISTRY": os.path.join(work, "user.reg"), "LANG": "C.UTF-8"}
    captures = os.environ.get("VORN_KEEP_CAPTURES")
    log = open(os.path.join(work, "processes.log"), "w")
    shots = 0

    def capture(what):
        nonlocal shots
        if captures:
            os.makedirs(captures, exist_ok=True)
            shots += 1
            subprocess.run(["import", "-window", "root",
                            os.path.join(captures, f"openbox-{shots:02d}-{what}.png")],
                           env=env, check=True)

    try:
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten",
                                 "tcp", "-screen", "0", "1280x1024x24"], pass_fds=[write_end],
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        processes.append(xvfb)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 1)
            assert chunk, "Xvfb did not start"
            number += chunk
        env["DISPLAY"] = ":" + number.decode().strip()
        client = os.path.join(BIN, "vorn-client")
        start([os.path.join(BIN, "vorn-manager")], env, log)
        wait_for("the manager", lambda: subprocess.run([client, "--state"], env=env,
                                                       capture_output=True).returncode == 0)
        subprocess.run([os.path.join(BIN, "vorn-register-driver")], env=env, check=True,
                       stdout=log, stderr=subprocess.STDOUT)
        start([client, "--name", "Body Control", "--connect", "1"], env, log)
        start(["openbox"], env, log)
        wait_for("openbox", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
            text=True).stdout)
        start([os.path.join(BIN, "vorn-status-display"), "-platform", "xcb"], env, log)
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name",
                         "^VORN Status Display$").split()[0]
        time.sleep(1)
        normal = geometry(env, window)
        screen = (0, 0, 1280, 1024)
        assert normal != screen, normal
        capture("start")
        for round in range(10):
            x, y, _, _ = geometry(env, window)
            bar = (x + 60 + 5 * round, y + 15)
            xdotool(env, "mousemove", str(bar[0]), str(bar[1]), "click", "1", "sleep", "0.3",
                    "mousemove", str(bar[0] + 150), str(bar[1] + 120), "sleep", "0.5")
            assert geometry(env, window) == normal, f"round {round}: a tap moved the window " \
                f"from {normal} to {geometry(env, window)}"
            for expected in (screen, normal):
                xdotool(env, "mousemove", str(bar[0]), str(bar[1]), "click", "--repeat", "2",
                        "--delay", "80", "1")
                wait_for(f"round {round}: {'maximized' if expected == screen else 'restored'}",
                         lambda: geometry(env, window) == expected, 10)
                if round == 0:
                    capture("maximized" if expected == screen else "restored")
                x, y, _, _ = geometry(env, window)
                bar = (x + 60, y + 15)
                time.sleep(0.3)
        # A drag moves the window; the move ends with the release.
        x, y, _, _ = geometry(env, window)
        steps = []
        for step in range(1, 17):  # a hand's pace: the window manager takes over on the way
            steps += ["mousemove", str(x + 60 + 5 * step), str(y + 15 + 3 * step), "sleep", "0.1"]
        xdotool(env, "mousemove", str(x + 60), str(y + 15), "mousedown", "1", *steps,
                "sleep", "0.3", "mouseup", "1", "sleep", "0.3")
        dropped = geometry(env, window)
        assert dropped[:2] != (x, y), "a drag did not move the window"
        xdotool(env, "mousemove", str(x + 400), str(y + 300), "sleep", "0.5")
        assert geometry(env, window) == dropped, "the move went on after the release"
        capture("dragged")
        print("title bar under openbox: ok")
        return 0
    finally:
        for proc in reversed(processes):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for proc in reversed(processes):
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
