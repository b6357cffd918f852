#!/usr/bin/python3
"""What a screen reader says while the monitor runs: Orca, with speech off and its debug log on,
next to the monitor on a private X server and accessibility bus. A channel's bus is shorted while
its box has the focus, and a client joins: Orca must say both (its log holds every utterance)
and log no error about the monitor's events.

usage: orca_announcements.py BIN_DIR      (exit 77: Orca or the accessibility packages missing)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_walk as walk  # noqa: E402  (exits 77 without pyatspi, Xvfb, xdotool)

if not shutil.which("orca"):
    print("skipped: orca is missing")
    sys.exit(walk.SKIP)


def spoken(debug_log):
    """What Orca presented: its utterances, and the messages it shows in braille (with speech
    off Orca logs a message it presents only as its braille line)."""
    try:
        lines = open(debug_log, encoding="utf-8", errors="replace").read().splitlines()
    except FileNotFoundError:
        return []
    return [line for line in lines if "SPEECH OUTPUT:" in line or "BRAILLE LINE:" in line]


def main():
    work = tempfile.mkdtemp(prefix="vorn-orca-")
    os.chmod(work, 0o700)
    bin_dir = walk.BIN
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        "XDG_RUNTIME_DIR": work,
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "VORN_MANAGER_SOCKET": os.path.join(work, "manager.sock"),
        "KEST_MACHINE_REGISTRY": os.path.join(work, "machine.reg"),
        "KEST_USER_REGISTRY": os.path.join(work, "user.reg"),
        "LANG": "C.UTF-8",
        "GTK_A11Y": "atspi",
    }
    log = open(os.path.join(work, "processes.log"), "w")
    debug_log = os.path.join(work, "orca-debug.out")
    client = os.path.join(bin_dir, "vorn-client")
    try:
        walk.start_x_server(env, log)
        walk.start_session_bus(env, work)
        walk.start([os.path.join(bin_dir, "vorn-manager")], env, log)
        walk.wait_for("the manager", lambda: subprocess.run(
            [client, "--state"], env=env, capture_output=True).returncode == 0)
        walk.start([client, "--name", "Body Control", "--connect", "1", "--master",
                    "--bitrate", "19200", "--send-rate", "20"], env, log)
        walk.start([client, "--name", "Idle"], env, log)
        subprocess.run([os.path.join(bin_dir, "vorn-register-driver")], env=env, check=True,
                       stdout=log, stderr=subprocess.STDOUT)
        prefs = os.path.join(work, "orca-prefs")
        os.makedirs(prefs)
        orca = walk.start(["orca", "--replace", "--disable", "speech", "--user-prefs", prefs,
                           "--debug-file", debug_log], env, log)
        walk.wait_for("Orca listening", lambda: os.path.exists(debug_log) and
                      os.path.getsize(debug_log) > 0)
        walk.run_monitor(env, work, "en")
        app = walk.find_application("VORN Status Display")
        walk.wait_for("the diagram", lambda: walk.find(app, "list item",
                                                       "Client Idle, on no channel"))
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                        "^VORN Status Display$", "windowfocus", "--sync"], env=env, check=True)
        # Idle first, the channel next.
        for key in ("Tab", "Tab"):
            subprocess.run(["xdotool", "key", key], env=env, check=True)
            time.sleep(1.5)
        subprocess.run([client, "--short", "1"], env=env, check=True, capture_output=True)
        time.sleep(4)
        walk.start([client, "--name", "Joiner", "--connect", "1"], env, log)
        time.sleep(4)
        # Orca writes its log in blocks: it is whole once Orca has ended.
        os.killpg(orca.pid, signal.SIGTERM)
        orca.wait(timeout=30)
        said = spoken(debug_log)
        assert any("Channel 1 of VORN-USB" in line for line in said), said
        assert any("Shorted" in line for line in said), "Orca did not say the short:\n" + \
            "\n".join(said)
        assert any("3 Clients on 1 Hardware channel." in line for line in said), \
            "Orca did not say the join:\n" + "\n".join(said)
        text = open(debug_log, encoding="utf-8", errors="replace").read()
        # What the monitor's events can cause: a handler failing on an event's data (an object
        # where a text belongs) and events of objects that are gone. Orca's own complaints
        # about its start-up and the desktop (no active window yet, no braille display) are not.
        errors = [line for line in text.splitlines()
                  if ("Error:" in line and "brlapi" not in line) or
                  "potentially-defunct" in line]
        assert not errors, "Orca logged errors:\n" + "\n".join(errors[:20])
        print("orca announcements: ok")
        for line in spoken(debug_log)[-6:]:
            print(line)
        return 0
    finally:
        walk.stop_all()
        if os.environ.get("VORN_KEEP_ORCA_LOG"):
            shutil.copy(debug_log, os.environ["VORN_KEEP_ORCA_LOG"])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
