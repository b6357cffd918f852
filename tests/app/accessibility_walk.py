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


class EventLog:
    """The accessibility events of the monitor's objects, while it is open."""

    KINDS = ("object:property-change:accessible-name",
             "object:property-change:accessible-description",
             "object:children-changed", "object:state-changed:showing",
             "object:state-changed:focused")

    def __init__(self):
        self.events = []
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self.on_event, kind)

    def on_event(self, event):
        try:
            source = (event.source.getRoleName(), event.source.name) if event.source else None
        except Exception:  # an object that is gone by now
            source = None
        data = event.any_data
        if not isinstance(data, (str, int, type(None))):
            try:
                data = ("object", data.getRoleName(), data.name)
            except Exception:
                data = ("object",)
        self.events.append((event.type, source, event.detail1, data))

    def close(self):
        for kind in self.KINDS:
            pyatspi.Registry.deregisterEventListener(self.on_event, kind)

    def run_until(self, what, probe, seconds=DEADLINE):
        """Dispatches events until probe() holds."""
        loop = GLib.MainLoop()
        found = []

        def check():
            if probe():
                found.append(True)
                loop.quit()
                return False
            return True

        GLib.timeout_add(100, check)
        GLib.timeout_add_seconds(seconds, loop.quit)
        loop.run()
        assert found, f"timed out waiting for {what}; events: {self.events[-20:]}"

    def idle(self, seconds):
        loop = GLib.MainLoop()
        GLib.timeout_add(int(seconds * 1000), loop.quit)
        loop.run()

    def of(self, kind):
        return [e for e in self.events if e[0].startswith(kind)]


def client_command(env, *args):
    subprocess.run([os.path.join(BIN, "vorn-client"), *args], env=env, check=True,
                   capture_output=True)


def check_events(env, app, texts, log):
    """Events only on change, of the right kinds, with the new text where a text changed."""
    events = EventLog()
    try:
        # The hardware box is the accessible focus (after the focus walk the idle client is:
        # one more Tab).
        subprocess.run(["xdotool", "key", "Tab"], env=env, check=True)
        events.run_until("the hardware box focused", lambda: any(
            e[1] and e[1][1].startswith(texts["hardware"]) and e[2] == 1
            for e in events.of("object:state-changed:focused")))
        # Nothing changes: nothing is said, however many polls run.
        events.events.clear()
        events.idle(3.5)
        quiet = [e for e in events.events if "property-change" in e[0] or "children" in e[0]]
        assert not quiet, f"events while nothing changed: {quiet}"

        # A short renames the channel's box: one name change, carrying the new name.
        client_command(env, "--short", "1")
        events.run_until("the name change of the shorted channel", lambda: any(
            isinstance(e[3], str) and e[3].endswith(texts["shorted"])
            for e in events.of("object:property-change:accessible-name")))
        names = events.of("object:property-change:accessible-name")
        assert all(isinstance(e[3], str) for e in names), names
        client_command(env, "--clear", "1")

        # A client joins and leaves: children-changed of its net, and the status line says the
        # new count as a notification.
        events.events.clear()
        joiner = start([os.path.join(BIN, "vorn-client"), "--name", "Joiner", "--connect", "1"],
                       env, log)
        events.run_until("the join", lambda: any(
            e[0] == "object:children-changed:add" and e[1] == ("panel", texts["net"])
            and e[3][2] == texts["joiner"] for e in events.events if isinstance(e[3], tuple)
            and len(e[3]) == 3))
        events.run_until("the new count said", lambda: any(
            e[1] == ("notification", texts["four clients"]) and e[2] == 1
            for e in events.of("object:state-changed:showing")))
        joiner.terminate()
        joiner.wait(timeout=30)
        events.run_until("the leave", lambda: any(
            e[0] == "object:children-changed:remove" and e[1] == ("panel", texts["net"])
            for e in events.events))
        descriptions = events.of("object:property-change:accessible-description")
        assert all(isinstance(e[3], str) for e in descriptions), descriptions
    finally:
        events.close()


def check_actions(env, app, texts):
    """The view check boxes act when asked to; after a box menu closes, the box has the focus."""
    queues = find(app, "check box", texts["queues"])
    assert queues is not None, "no Queues check box"
    action = queues.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    assert "Toggle" in names, names
    assert action.doAction(names.index("Toggle"))
    wait_for("Queues checked", lambda: queues.getState().contains(pyatspi.STATE_CHECKED))
    status = find(app, "check box", texts["status"])
    status.queryAction().doAction(0)
    wait_for("Status checked", lambda: status.getState().contains(pyatspi.STATE_CHECKED))

    events = EventLog()
    try:
        # The joins and leaves rebuilt the diagram, which clears the selection: the idle client
        # first, the channel next.
        subprocess.run(["xdotool", "key", "Tab", "Tab"], env=env, check=True)
        events.run_until("the channel selected", lambda: any(
            e[2] == 1 and e[1] and e[1][1].startswith(texts["hardware"])
            for e in events.of("object:state-changed:focused")))
        events.events.clear()
        subprocess.run(["xdotool", "key", "Menu"], env=env, check=True)
        events.run_until("the box menu", lambda: any(
            e[2] == 1 and e[1] and e[1][0] == "popup menu"
            for e in events.of("object:state-changed:showing")))
        events.events.clear()
        subprocess.run(["xdotool", "key", "Escape"], env=env, check=True)
        events.run_until("the focus back on the box", lambda: any(
            e[2] == 1 and e[1] and e[1][1].startswith(texts["hardware"])
            for e in events.of("object:state-changed:focused")))
        events.idle(1)
        focused = [e[1] for e in events.of("object:state-changed:focused") if e[2] == 1]
        assert focused[-1][1].startswith(texts["hardware"]), focused
    finally:
        events.close()


def check_service_message(env, app, manager):
    """Without the manager the message stands in the tree as a text, and the status line says
    it."""
    message = "VORN Device Manager service not started!"
    os.killpg(manager.pid, signal.SIGTERM)
    manager.wait(timeout=30)
    wait_for("the message as a text", lambda: find(app, "label", message))
    wait_for("the status line", lambda: any(
        node.name == message for _, node in tree(app)
        if node.getRoleName() == "label" and node.parent and
        node.parent.getRoleName() == "status bar"))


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
    "shorted": "Shorted",
    "joiner": "Client Joiner, connected to VORN-USB channel 1",
    "four clients": "4 Clients on 1 Hardware channel.",
    "queues": "Queues", "status": "Status",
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
        manager = start([os.path.join(BIN, "vorn-manager")], env, log)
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
                check_events(env, app, texts, log)
                check_actions(env, app, texts)
            monitor.terminate()
            monitor.wait(timeout=30)
            wait_for("the monitor to leave the bus", lambda: not any(
                pyatspi.Registry.getDesktop(0).getChildAtIndex(i) is not None and
                pyatspi.Registry.getDesktop(0).getChildAtIndex(i).name == "VORN Status Display"
                for i in range(pyatspi.Registry.getDesktop(0).childCount)))
        monitor = run_monitor(env, work, "en")
        app = find_application("VORN Status Display")
        check_outline(app, ENGLISH)
        check_service_message(env, app, manager)
        monitor.terminate()
        monitor.wait(timeout=30)
        print("accessibility walk: ok")
        return 0
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
