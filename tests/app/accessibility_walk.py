#!/usr/bin/python3
"""Walks the running monitor's window as a screen reader does: through the accessibility bus.

Starts a private X server, a session bus (which starts the accessibility bus on demand), a
manager with three clients and the monitor, then checks what assistive technology reads: the
diagram as nets holding named boxes, the keyboard selection as the accessible focus, and the
window's glyph buttons, tool bar and tab strip named in the chosen language.

usage: accessibility_walk.py BIN_DIR      (exit 77: the accessibility packages are missing)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"skipped: {error} (python3-pyatspi)")
    sys.exit(SKIP)
for tool in ("Xvfb", "dbus-daemon", "xdotool"):
    if not shutil.which(tool):
        print(f"skipped: {tool} is missing")
        sys.exit(SKIP)

BIN = sys.argv[1]
DEADLINE = 60  # seconds; generous for a loaded machine
processes = []


def start(args, env, log):
    proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    processes.append(proc)
    return proc


def stop_all():
    # Each process leads its own group, so the helpers the session bus started go with it.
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
            proc.wait()


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        result = probe()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def start_x_server(env, log):
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                             "-screen", "0", "1280x1024x24"], pass_fds=[write_end],
                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    processes.append(proc)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 1)
        if not chunk:
            raise AssertionError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    env["DISPLAY"] = ":" + number.decode().strip()


def start_session_bus(env, work):
    address_file = os.path.join(work, "bus-address")
    with open(address_file, "w") as out:
        proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                env=env, stdout=out, start_new_session=True)
    processes.append(proc)
    address = wait_for("the session bus", lambda: open(address_file).read().strip())
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ.update(env)  # pyatspi finds the buses through this process's environment


def tree(node, depth=0):
    """Every accessible below node, with its depth, as (depth, node)."""
    yield depth, node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from tree(child, depth + 1)


def find_application(name):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(f"the application {name!r} on the accessibility bus", probe)


def find(app, role, name):
    for _, node in tree(app):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def diagram_outline(app, diagram_name):
    """The diagram as {net name: [box names]}, with the boxes' descriptions."""
    diagram = find(app, "panel", diagram_name)
    if diagram is None:
        return None
    nets = {}
    for i in range(diagram.childCount):
        net = diagram.getChildAtIndex(i)
        boxes = [net.getChildAtIndex(j) for j in range(net.childCount)]
        nets[(net.getRoleName(), net.name)] = [(b.getRoleName(), b.name, b.description)
                                               for b in boxes]
    return diagram, nets


def check_outline(app, texts):
    def probe():
        found = diagram_outline(app, texts["diagram"])
        if not found:
            return None
        _, nets = found
        channel = nets.get(("panel", texts["net"]))
        if not channel or len(channel) != 3:
            return None
        if not channel[0][1].startswith(texts["hardware"]):
            return None
        return found
    diagram, nets = wait_for("the diagram's nets and boxes", probe)
    assert nets[("panel", texts["unconnected net"])] == [
        ("list item", texts["idle"], "")], nets
    channel = nets[("panel", texts["net"])]
    assert texts["bit rate row"] in channel[0][2], channel[0]
    # The clients registered at the same time, in either order.
    assert sorted(box[1] for box in channel[1:]) == texts["clients"], channel
    # Nothing inside the diagram goes without a name: no loose label or icon shows through.
    nameless = [node.getRoleName() for _, node in tree(diagram) if not node.name]
    assert not nameless, f"nameless objects in the diagram: {nameless}"


def check_window_parts(app, texts):
    for role, name in texts["parts"]:
        wait_for(f"{role} {name!r}", lambda: find(app, role, name))


def check_focus_walk(env, texts):
    """Tab, Tab, Shift+Tab: each moves the accessible focus, announced with the box's name."""
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source is not None:
            focused.append(event.source.name)

    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                    "^VORN Status Display$", "windowfocus", "--sync"], env=env, check=True)
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    loop = GLib.MainLoop()
    keys = ["Tab", "Tab", "shift+Tab"]
    pressed = []

    def step():
        # The next key once the previous one was announced.
        if len(focused) == len(pressed):
            if len(pressed) == len(keys):
                loop.quit()
                return False
            pressed.append(keys[len(pressed)])
            subprocess.run(["xdotool", "key", pressed[-1]], env=env, check=True)
        return True

    GLib.timeout_add(200, step)
    GLib.timeout_add_seconds(DEADLINE, loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    assert len(focused) == 3, f"focus announcements: {focused}"
    assert focused[0] == texts["idle"] and focused[2] == texts["idle"], focused
    assert focused[1].startswith(texts["hardware"]), focused


ENGLISH = {
    "diagram": "Diagram of LIN channels and clients",
    "net": "LIN net of VORN-USB channel 1",
    "unconnected net": "Clients on no channel",
    "hardware": "Channel 1 of VORN-USB, Master, 19200 bit/s",
    "bit rate row": "Bit rate: 19200",
    "idle": "Client Idle, on no channel",
    "clients": ["Client Body Control, connected to VORN-USB channel 1",
                "Client Door <Module> & Co, connected to VORN-USB channel 1"],
    "parts": [("push button", "Minimize"), ("push button", "Maximize"),
              ("push button", "Close"), ("tool bar", "Tool bar"),
              ("page tab list", "Device tabs"), ("page tab", "USB")],
}

GERMAN = {
    "diagram": "Diagramm der LIN-Kanäle und Clients",
    "net": "LIN-Netz von VORN-USB Kanal 1",
    "unconnected net": "Clients ohne Kanal",
    "hardware": "Kanal 1 von VORN-USB, Master, 19200 Bit/s",
    "bit rate row": "Bitrate: 19200",
    "idle": "Client Idle, mit keinem Kanal verbunden",
    "clients": ["Client Body Control, verbunden mit VORN-USB Kanal 1",
                "Client Door <Module> & Co, verbunden mit VORN-USB Kanal 1"],
    "parts": [("push button", "Minimieren"), ("push button", "Maximieren"),
              ("push button", "Schließen"), ("tool bar", "Symbolleiste"),
              ("page tab list", "Geräte-Registerkarten"), ("page tab", "USB")],
}


def run_monitor(env, work, language):
    log = open(os.path.join(work, f"monitor-{language}.log"), "w")
    env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    return start([os.path.join(BIN, "vorn-status-display"), "-l", language], env, log)


def main():
    work = tempfile.mkdtemp(prefix="vorn-a11y-")
    os.chmod(work, 0o700)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        "XDG_RUNTIME_DIR": work,
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "VORN_MANAGER_SOCKET": os.path.join(work, "manager.sock"),
        "KEST_MACHINE_REGISTRY": os.path.join(work, "machine.reg"),
        "KEST_USER_REGISTRY": os.path.join(work, "user.reg"),
        "LANG": "C.UTF-8",
    }
    log = open(os.path.join(work, "processes.log"), "w")
    try:
        start_x_server(env, log)
        start_session_bus(env, work)
        client = os.path.join(BIN, "vorn-client")
        start([os.path.join(BIN, "vorn-manager")], env, log)
        wait_for("the manager", lambda: subprocess.run([client, "--state"], env=env,
                                                       capture_output=True).returncode == 0)
        start([client, "--name", "Body Control", "--connect", "1", "--master", "--bitrate",
               "19200", "--send-rate", "20"], env, log)
        start([client, "--name", "Door <Module> & Co", "--connect", "1", "--slave",
               "--bitrate", "0"], env, log)
        start([client, "--name", "Idle"], env, log)
        subprocess.run([os.path.join(BIN, "vorn-register-driver")], env=env, check=True,
                       stdout=log, stderr=subprocess.STDOUT)

        for language, texts in (("en", ENGLISH), ("de", GERMAN)):
            monitor = run_monitor(env, work, language)
            app = find_application("VORN Status Display")
            check_outline(app, texts)
            check_window_parts(app, texts)
            if language == "en":
                check_focus_walk(env, texts)
            monitor.terminate()
            monitor.wait(timeout=30)
            wait_for("the monitor to leave the bus", lambda: not any(
                pyatspi.Registry.getDesktop(0).getChildAtIndex(i) is not None and
                pyatspi.Registry.getDesktop(0).getChildAtIndex(i).name == "VORN Status Display"
                for i in range(pyatspi.Registry.getDesktop(0).childCount)))
        print("accessibility walk: ok")
        return 0
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
