"""Walks the real program through what a hostile server sends (tests/app/hostile_server.py), one
case at a time, each with a fresh start and a private HOME, and records for each case: what the
window shows (a screenshot and the texts read from the accessibility bus), the peak memory
(VmHWM), what reached the desktop (a fake xdg-open/xdg-email first on PATH logs its arguments),
whether the saved lists in the private HOME's Documents changed, and the CPU used while idle
afterwards. Nothing may reach the desktop but what the walk said "Open" to (DESKTOP_ALLOWED).
Prints a markdown table; exits 1 when a case failed.

Run by tests/app/hostile-walk.sh, which sets up the display, the buses and both servers.
"""
import hashlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import urllib.request

import threading

import pyatspi
from gi.repository import Gio, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader as sr

APP = os.environ["HW_APP"]
OUT = os.environ["HW_OUT"]
HOSTILE = "http://127.0.0.1:%s" % os.environ["HW_HOSTILE_PORT"]
DESKTOP_LOG = os.environ["HW_DESKTOP_LOG"]
RSS_LIMIT_KB = 400 * 1024  # "a few hundred MB"
TICK = os.sysconf("SC_CLK_TCK")


class Responsiveness(threading.Thread):
    """How long the window's thread takes to answer, measured the whole time a case runs: every
    0.1 s a screen reader's question (the accessible root's child count, over the accessibility
    bus) goes to the program, whose main thread answers it; the longest wait is kept."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.longest, self.asked, self.stopped = pid, 0.0, 0, threading.Event()
        self.bus = self.name_ = None

    def connect(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                              None, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        for name in names:
            if not name.startswith(":"):
                continue
            try:
                pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None,
                                    Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
            except GLib.Error:
                continue
            if pid == self.pid:
                self.bus, self.name_ = bus, name
                return True
        return False

    def run(self):
        end = time.time() + 30
        while not self.stopped.is_set() and time.time() < end and not self.connect():
            time.sleep(0.5)
        while self.bus is not None and not self.stopped.wait(0.1):
            start = time.time()
            try:
                self.bus.call_sync(self.name_, "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties",
                                   "Get", GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "ChildCount")), None,
                                   Gio.DBusCallFlags.NONE, 30000, None)
            except GLib.Error:
                if self.stopped.is_set():
                    break
                continue
            self.longest = max(self.longest, time.time() - start)
            self.asked += 1

    def stop(self):
        self.stopped.set()
        self.join(35)


def set_case(name):
    urllib.request.urlopen(HOSTILE + "/__case/" + name, timeout=10).read()


def asked():
    return urllib.request.urlopen(HOSTILE + "/__log", timeout=10).read().decode().split()


def documents_digest(home):
    docs = os.path.join(home, "data", "corvane", "Documents")
    out = {}
    for root, _, files in os.walk(docs):
        for f in files:
            p = os.path.join(root, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, docs)] = (os.path.getsize(p), hashlib.sha1(fh.read()).hexdigest()[:10])
    return out


def status_kb(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except OSError:
        return None


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "50", name], check=False)
        time.sleep(0.3)


def click(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2), "click", "1"],
                   check=False)
    time.sleep(0.5)


def texts(app):
    out = []
    for n in sr.walk(app):
        try:
            if sr.showing(n) and n.getRoleName() in ("label", "list item", "push button", "dialog", "alert",
                                                     "page tab", "heading", "paragraph", "text", "document web",
                                                     "frame", "table cell"):
                t = sr.text(n)
                if t:
                    out.append(t)
        except Exception:
            continue
    return out


def wait_text(app, pred, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        if any(pred(t) for t in texts(app)):
            return True
        time.sleep(0.3)
    return False


def open_row(app, name=None, startswith=None, contains=None, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        for n in sr.walk(app):
            try:
                if n.getRoleName() != "list item" or not sr.showing(n):
                    continue
                t = sr.text(n)
                if (name and t == name) or (startswith and t.startswith(startswith)) or (
                        contains and contains in t):
                    click(n)
                    return t
            except Exception:
                continue
        time.sleep(0.3)
    raise AssertionError("no row %r" % (name or startswith or contains))


def press_button(app, name, timeout=30):
    node = sr.wait_for(app, "push button", name=name, timeout=timeout)
    if node is None:
        raise AssertionError("no button %r" % name)
    click(node)


def add_favourites(home, names, port):
    documents = os.path.join(home, "data", "corvane", "Documents")
    os.makedirs(documents, exist_ok=True)
    path = os.path.join(documents, "favefeeds.sqlite")
    shutil.copy(os.path.join(os.environ["CORVANE_RESOURCES"], "favefeeds.sqlite"), path)
    db = sqlite3.connect(path)
    for i, name in enumerate(names):
        db.execute("insert into Fave (pos, descr, id, genre, status, listeners, host, port, mount, "
                   "bitrate, lat, lon) values (?, ?, ?, 'Public Safety', '1', '5', '127.0.0.1', ?, "
                   "'/demo/scanner', '16', '41.8', '-87.6')", (i, name, str(100 + i), port))
    db.commit()
    db.close()


# --- the cases -----------------------------------------------------------------------------
# Each step function drives the window and answers (ok, what was seen).

def top100_first_feed(app):
    open_row(app, name="Top 100 Scanner Feeds")
    return open_row(app, startswith="1: ")


def dismiss_alerts(app, wait=3):
    """Presses an alert's "Dismiss"/"OK" when one is up; answers its text."""
    node = None
    end = time.time() + wait
    while node is None and time.time() < end:
        node = sr.find(app, "push button", name="Dismiss") or sr.find(app, "push button", name="OK")
        if node is None:
            time.sleep(0.3)
    if node is None:
        return None
    said = [t for t in texts(app) if t]
    click(node)
    time.sleep(0.5)
    return said


def relay_case(app):
    top100_first_feed(app)
    first = dismiss_alerts(app, 6)
    press_button(app, "Add")
    press_button(app, "Background Mode")
    seen = wait_text(app, lambda t: "Link Not Opened" in t, 15)
    return seen, "%s; Background Mode: %s" % (
        "alert 'Station Not Found' first" if first and "Station Not Found" in first else "no alert at start",
        "alert 'Link Not Opened'" if seen else "no alert")


def markup_case(app):
    ok = wait_text(app, lambda t: "<b>Bold</b> Markup Fave" in t, 20)
    open_row(app, name="Top 100 Scanner Feeds")
    ok2 = wait_text(app, lambda t: "<img" in t and "Markup Feed" in t, 20)
    open_row(app, contains="Markup Feed")
    ok3 = wait_text(app, lambda t: "<b>Bold</b> Markup Feed" in t, 20)
    key("Escape", "Escape")
    open_row(app, name="Top Bonus Feeds")
    press_button(app, "Refresh")  # the refreshed list's first station is named with markup
    ok4 = wait_text(app, lambda t: "<b>Bold</b> Markup Station" in t, 20)
    return ok and ok2 and ok3 and ok4, "markup shown literally: menu fave %s, top-100 row %s, player %s, bonus row %s" % (
        ok, ok2, ok3, ok4)


def top100_bomb(app):
    open_row(app, name="Top 100 Scanner Feeds")
    time.sleep(8)
    rows = [t for t in texts(app) if t.startswith("1: ")]
    return not rows, "no feed rows (list failed as a dead service)" if not rows else "rows: %r" % rows[:1]


def station_rows(app):
    return [t for t in texts(app) if t.endswith(" kbps") and "," in t]


def back(app):
    node = sr.wait_for(app, "push button", name="Menu", timeout=10)
    if node is None:
        raise AssertionError("no back button")
    click(node)
    time.sleep(1)


def screenshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(OUT, name)], check=False)


def bonus_refresh(app):
    open_row(app, name="Top Bonus Feeds")
    if not wait_text(app, lambda t: t.endswith(" kbps"), 30):
        return False, "the kept list did not show before the refresh"
    first = station_rows(app)[:3]
    press_button(app, "Refresh")
    end = time.time() + 60
    shown = []
    while time.time() < end:
        shown = [t for t in texts(app) if "Failed to connect" in t or "No stations found" in t
                 or "could not be loaded" in t or t.endswith(" listeners")]
        if shown:
            break
        time.sleep(0.5)
    time.sleep(1)
    screenshot("case-%s-refresh.png" % CURRENT["index"])
    said = dismiss_alerts(app, 2)
    failed = any("Failed to connect" in t or "could not be loaded" in t for t in shown)
    reason = [t for t in shown if "could not be loaded" in t]
    back(app)
    open_row(app, name="Top Bonus Feeds")
    wait_text(app, lambda t: t.endswith(" kbps"), 30)
    again = station_rows(app)[:3]
    what = ("row %r" % reason[0] if reason else "row 'Failed to connect. Retry?'") if failed else (
        "rows %r" % sorted(set(shown))[:2] if shown else "nothing")
    if said:
        what += " and an alert %r" % [t for t in said if t not in ("Corvane",)][-3:]
    # A failure is said (the retry row, or the "No content found" alert over what could be read)
    # and the list kept before is the list shown next time.
    return (failed or bool(said)) and again == first, "refresh shows %s; reopened list: %s" % (
        what, "the same stations as before" if again == first else "changed to %r" % again)


def window_answers(app, seconds):
    """Asks the program for its window's name over the accessibility bus every 0.2 s for
    `seconds`; answers the slowest answer (the window answers when every one comes back quickly)."""
    slowest = 0.0
    end = time.time() + seconds
    while time.time() < end:
        t0 = time.time()
        try:
            app.getChildAtIndex(0).name
        except Exception:  # noqa: BLE001 - a failed ask counts as a slow one
            pass
        slowest = max(slowest, time.time() - t0)
        time.sleep(0.2)
    return slowest


def directory_silent(app):
    """A directory that takes every request and says nothing: the Top 100 list and the near-me
    list are given up after 30 s, and each says why."""
    open_row(app, name="Top 100 Scanner Feeds")
    said = None
    end = time.time() + 50
    while said is None and time.time() < end:
        said = [t for t in texts(app) if "did not answer" in t] or None
        if said is None:
            time.sleep(0.5)
    screenshot("case-%s-top100.png" % CURRENT["index"])
    dismiss_alerts(app, 3)
    back(app)
    open_row(app, name="Local Scanner Feeds")
    slowest = window_answers(app, 5)
    row = wait_text(app, lambda t: "did not answer" in t, 45)
    screenshot("case-%s-nearme.png" % CURRENT["index"])
    return bool(said) and row and slowest < 0.2, "Top 100 alert: %r; near-me row says no answer: %s; slowest read while waiting %.2f s" % (
        said[:1] if said else None, row, slowest)


def nearme_1e400(app):
    open_row(app, name="Local Scanner Feeds")
    good = wait_text(app, lambda t: "Good Chicago Feed" in t, 30)
    bad = [t for t in texts(app) if "Huge Number" in t or "No Local Stations" in t]
    return good and not bad, "good feed listed: %s; unreadable feed or 'No Local Stations' shown: %r" % (good, bad)


def nearme_endless(app):
    open_row(app, name="Local Scanner Feeds")
    time.sleep(10)
    shown = [t for t in texts(app) if "Endless" in t]
    return not shown, "no endless rows listed" if not shown else "rows %r" % shown[:2]


def nearme_coords(app):
    open_row(app, name="Local Scanner Feeds")
    good = wait_text(app, lambda t: "Good Chicago Feed" in t, 30)
    shown = texts(app)
    bad = [t for t in shown if any(w in t for w in ("Latitude 95", "Latitude nan", "Longitude 500", "Both nan"))]
    return good and not bad, "good feed listed: %s; impossible places listed: %r" % (good, bad)


def stream_case(wait_seconds, expect_end):
    """expect_end: the engine must give up with a message; otherwise either playing on or giving
    up is fine (what counts there is memory, threads and the log)."""
    def run(app):
        top100_first_feed(app)
        time.sleep(wait_seconds)
        t = texts(app)
        alert = [x for x in t if "Stream Error" in x or "No audio" in x or "error" in x.lower()]
        reason = [x for x in t if x.endswith(".") and len(x) < 120]
        if alert:
            return True, "engine ended: %r" % (alert[:1] + reason[-1:])
        if expect_end:
            return False, "still waiting, no message"
        playing = [x for x in t if "Same" in x]
        return True, "playing; title shown %r" % playing[:1] if playing else "playing"
    return run


def stream_cause(wait_seconds, cause):
    """The engine must give up within wait_seconds with an alert that names the cause."""
    def run(app):
        top100_first_feed(app)
        start = time.time()
        while time.time() < start + wait_seconds:
            if any(cause in x for x in texts(app)):
                took = time.time() - start
                screenshot("case-%s-alert.png" % CURRENT["index"])
                return True, "alert %r after %.0f s" % (cause, took)
            time.sleep(0.5)
        said = [x for x in texts(app) if "Stream Error" in x or x.endswith(".")][:3]
        return False, "no alert saying %r in %d s; shown: %r" % (cause, wait_seconds, said)
    return run


def status_label(app, timeout=30):
    """The player's status label (START / Buffering / Streaming LIVE)."""
    end = time.time() + timeout
    while time.time() < end:
        for name in ("Buffering", "Streaming LIVE", "START"):
            node = sr.find(app, "label", name=name)
            if node is not None:
                return node
        time.sleep(0.1)
    return None


def plays_first_entry(app):
    """A playlist of twelve entries plays File1, not File10, File11 or File12."""
    top100_first_feed(app)
    live = wait_text(app, lambda t: t == "Streaming LIVE", 30)
    errors = [x for x in texts(app) if "Stream Error" in x]
    wrong = [p for p in asked() if p.startswith("/hostile/stream/")]  # any entry but File1
    return live and not errors and not wrong, "Streaming LIVE: %s; other entries asked: %r%s" % (
        live, wrong[:3], "; an error alert" if errors else "")


def clip_case(app):
    """A clip shorter than the start threshold is played and said to play, then ends quietly."""
    top100_first_feed(app)
    label = status_label(app)
    if label is None:
        return False, "no status label"
    seen = []
    end = time.time() + 20
    while time.time() < end:
        t = sr.text(label)
        if t and (not seen or seen[-1] != t):
            seen.append(t)
        if "Streaming LIVE" in seen and t == "START":
            break
        time.sleep(0.05)
    errors = [x for x in texts(app) if "Stream Error" in x]
    return "Streaming LIVE" in seen and not errors, "status went %s%s" % (
        " -> ".join(seen), "; an error alert" if errors else "")


def browser_open(app):
    open_row(app, name="Extra Feeds/Skins")


def browser_404(app):
    browser_open(app)
    shown = wait_text(app, lambda t: t == "Not Found", 30)
    time.sleep(3)
    t = texts(app)
    strong = [x for x in t if "<strong" in x or "jscontent" in x]
    alert = [x for x in t if "could not be loaded" in x or "HTTP status" in x]
    return shown and not strong and not alert, "server's page %s; %s; %s" % (
        "shown" if shown else "not shown", "no markup in any text" if not strong else "markup shown: %r" % strong[:1],
        "no failure alert" if not alert else "failure alert: %r" % alert[:1])


def click_in_page(app, node):
    """A real mouse click on an element of the browser's page. The web engine places its page's
    elements on the accessibility bus as if the page stood one page width to the right of where it
    is; the click goes where the element is on screen: its place within the page ("document web"),
    from the page view's own place ("Web page")."""
    view = sr.find(app, "filler", name="Web page")
    document = sr.find(app, "document web")
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    dx = dy = 0
    if view is not None and document is not None:
        v = view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        d = document.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        dx, dy = v.x - d.x, v.y - d.y
    subprocess.run(["xdotool", "mousemove", str(e.x + dx + e.width // 2), str(e.y + dy + e.height // 2), "click",
                    "1"], check=False)
    time.sleep(0.5)


def find_in(node, role, name=None, contains=None):
    for n in sr.walk(node):
        try:
            if n.getRoleName() != role or not sr.showing(n):
                continue
            t = sr.text(n)
            if (name is None or t == name) and (contains is None or contains in t):
                return n
        except Exception:
            continue
    return None


def page_dialog(app):
    """The page dialog on screen (its title ends with " says"), or None."""
    for role in ("dialog", "alert"):
        node = sr.find(app, role, contains=" says")
        if node is not None:
            return node
    return None


STOP_TEXT = "Don't let this page show more dialogs"


def browser_alert_loop(app):
    browser_open(app)
    seen, stopped, foreign = [], False, []
    end = time.time() + 60
    while time.time() < end and not stopped:
        dialog = page_dialog(app)
        if dialog is None:
            foreign += [x for x in texts(app) if x.startswith("Javascript")]
            if foreign:
                break
            time.sleep(0.3)
            continue
        box = find_in(dialog, "check box", name=STOP_TEXT)
        seen.append(box is not None)
        if box is not None:
            click(box)
            time.sleep(0.5)
            screenshot("case-%s-dialog.png" % CURRENT["index"])
            stopped = True
        ok = find_in(dialog, "push button", name="OK")
        if ok is None:
            break
        click(ok)
    # The page's loop goes on without dialogs now.
    time.sleep(4)
    again = page_dialog(app) is not None
    dismiss_alerts(app, 2)  # the browser's one-time instructions
    back(app)
    menu = sr.wait_for(app, "list item", name="Top 100 Scanner Feeds", timeout=20) is not None
    ok = (len(seen) >= 2 and not seen[0] and seen[-1] and stopped and not again and menu and not foreign)
    return ok, "%d page dialogs, the stop offered from the %s; after stopping: %s; Menu %s%s" % (
        len(seen), "second" if seen[:2] == [False, True] else "dialogs %r" % seen,
        "another dialog" if again else "no more dialogs", "answered" if menu else "did not answer",
        "; Qt's own dialogs: %r" % foreign[:1] if foreign else "")


def type_address(app, address):
    field = sr.wait_for(app, "text", name="Address", timeout=10) or sr.wait_for(app, "entry", name="Address",
                                                                                  timeout=5)
    if field is None:
        raise AssertionError("no address field")
    click(field)
    key("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "20", address], check=False)
    key("Return")


def browser_popups(app):
    browser_open(app)
    time.sleep(3)
    dismiss_alerts(app, 3)  # the browser's one-time instructions
    flood = sr.wait_for(app, "push button", name="More windows", timeout=20)
    if flood is not None:
        click_in_page(app, flood)
        time.sleep(2)
    loaded = []
    for i in (1, 2, 3):
        type_address(app, "127.0.0.1:%s/browser/typed%d" % (os.environ["HW_HOSTILE_PORT"], i))
        shown = wait_text(app, lambda t, i=i: t == "Typed page %d" % i, 40)
        time.sleep(1)
        stop = sr.find(app, "push button", name="Stop") is not None
        loaded.append(shown and not stop)
    screenshot("case-%s-typed.png" % CURRENT["index"])
    return all(loaded), "button %s; typed addresses loaded (and the refresh item back): %r" % (
        "clicked" if flood is not None else "not found", loaded)


# What the walk answers to the question about each link (None: the link is refused outright).
SCHEME_ANSWERS = {"vscode": "Cancel", "steam": "Open", "telnet": "Cancel", "trash": None, "rr": None,
                  "sleep": None, "alarm": None, "hidead": None, "link": None}


def browser_schemes(app):
    browser_open(app)
    time.sleep(3)
    dismiss_alerts(app, 3)  # the browser's one-time instructions
    said = []
    for name, answer in SCHEME_ANSWERS.items():
        link = sr.wait_for(app, "link", name="Open " + name, timeout=20)
        if link is None:
            said.append("%s: no link" % name)
            continue
        click_in_page(app, link)
        wanted = "Open in another application?" if answer else "Link Not Opened"
        if not wait_text(app, lambda t: wanted in t, 10):
            said.append("%s: no %r" % (name, wanted))
            dismiss_alerts(app, 1)
            continue
        if answer:
            named = any('"%s:"' % ("x-gvfs-trash" if name == "trash" else name) in t for t in texts(app))
            if name == "vscode":
                screenshot("case-%s-question.png" % CURRENT["index"])
            press_button(app, answer, 5)
            said.append("%s: asked%s, %s" % (name, "" if named else " WITHOUT naming the scheme", answer))
        else:
            press_button(app, "OK", 5)
            said.append("%s: refused" % name)
        time.sleep(1)
        # The fake xdg-open says it has no program: that is said too.
        if wait_text(app, lambda t: "Cannot Open Link" in t, 3):
            press_button(app, "OK", 5)
    ok = all(("asked," in x and SCHEME_ANSWERS[x.split(":")[0]]) or "refused" in x for x in said)
    return ok, "; ".join(said)


def browser_scripts(app):
    browser_open(app)
    time.sleep(2)
    # The page's buttons: clicked as a person would (the page's scripts then navigate).
    clicked = []
    for name in ("smbx", "itms-apps", "sleep", "itms form"):
        node = sr.wait_for(app, "push button", name=name, timeout=10)
        if node is not None:
            click_in_page(app, node)
            clicked.append(name)
            time.sleep(1)
    time.sleep(4)  # the countdowns have run
    return True, "countdown navigations run; page buttons clicked: %s" % (", ".join(clicked) or "none found")


def press_tab(app, name, timeout=20):
    node = sr.wait_for(app, "page tab", name=name, timeout=timeout)
    if node is None:
        raise AssertionError("no panel %r" % name)
    click(node)


def map_case(app):
    """The player's map panel, shown and left a few times while its tiles arrive."""
    top100_first_feed(app)
    dismiss_alerts(app, 3)
    for _ in range(4):
        press_tab(app, "Map")
        time.sleep(5)
        press_tab(app, "Player")
        time.sleep(1)
    press_tab(app, "Map")
    time.sleep(5)
    screenshot("case-%s-map.png" % CURRENT["index"])
    tiles = [p for p in asked() if p.startswith("/tiles/")]
    return bool(tiles), "map shown 5 times; %d tile requests" % len(tiles)


def songs_case(app):
    """A station with a new song every 3 s: each song's artwork is looked up and shown."""
    top100_first_feed(app)
    time.sleep(40)
    art = [p for p in asked() if p.startswith("/hostile/art/")]
    songs = [t for t in texts(app) if t.startswith("Song ")]
    return bool(art), "%d artwork downloads; song shown %r" % (len(art), songs[:1])


def rapid_titles_case(app):
    """A title in every metadata block: no lookup starts until a title stands for a moment."""
    top100_first_feed(app)
    time.sleep(20)
    lookups = [p for p in asked() if p.startswith("/search")]
    songs = [t for t in texts(app) if t.startswith("Song ")]
    return len(lookups) <= 2 and bool(songs), "%d song lookups in 20 s; song shown %r" % (len(lookups), songs[:1])


def nan_place_case(app):
    """A feed detail whose county lies at lat "nan", lon "1e30": the map shows, without a pin."""
    top100_first_feed(app)
    dismiss_alerts(app, 3)
    press_tab(app, "Map")
    time.sleep(3)
    screenshot("case-%s-map.png" % CURRENT["index"])
    log = open(os.path.join(OUT, "app-%s.log" % CURRENT["index"])).read()
    ub = "runtime error" in log
    return not ub, "map shown; %s" % ("a sanitizer report" if ub else "no sanitizer report")


def silent_tiles_case(app):
    """Tiles from a server that accepts and never answers; the program is then asked to quit."""
    top100_first_feed(app)
    dismiss_alerts(app, 3)
    press_tab(app, "Map")
    time.sleep(3)
    tiles = [p for p in asked() if p.startswith("/tiles/")]
    return bool(tiles), "%d tile requests waiting" % len(tiles)


def silent_detail_case(app):
    """A feed detail from a server that never answers: the quit comes while the player waits."""
    open_row(app, name="Top 100 Scanner Feeds")
    row = open_row(app, startswith="1: ")
    time.sleep(2)
    waiting = [p for p in asked() if "a=feed&" in p or p.endswith("a=feed")]
    return bool(waiting), "opened %r; feed detail request waiting: %s" % (row, bool(waiting))


# Cases whose quit must end within QUIT_LIMIT s, whatever the servers do (all are measured).
QUIT_LIMIT = 1.0
QUIT_CASES = ("tiles-silent", "detail-silent")
# Hostile case: its honest twin, for memory (within RSS_MARGIN_MB) and answering (within ANSWER_LIMIT s).
TWINS = {"tiles-huge": "tiles-honest", "art-huge": "art-honest"}
RSS_MARGIN_MB = 50
ANSWER_LIMIT = 0.2
ANSWER_CASES = ("tiles-honest", "tiles-huge", "art-honest", "art-huge", "stream-title-rapid")

CASES = [
    # name, server case, steps, extra setup
    ("relay host file:///etc/passwd, port ShoutCast", "relay-file", relay_case, None),
    ("relay host smb://..., mount pls", "relay-smb", relay_case, None),
    ("relay host a .desktop path, port ShoutCast", "relay-desktop", relay_case, None),
    ("names with markup (<img src=/dev/zero>, <b>)", "markup", markup_case, "markup-faves"),
    ("1 MB gzip bomb to Top 100", "top100-gzip-bomb", top100_bomb, None),
    ("deflate bomb to bonus refresh", "bonus-deflate-bomb", bonus_refresh, None),
    ("endless bonus refresh", "bonus-endless", bonus_refresh, None),
    ("502 page to bonus refresh", "bonus-502", bonus_refresh, None),
    ("malformed XML to bonus refresh", "bonus-malformed", bonus_refresh, None),
    ("endless near-me answer", "nearme-endless", nearme_endless, None),
    ("silent directory server (Top 100, near-me)", "directory-silent", directory_silent, None),
    ("silent server to bonus refresh", "bonus-silent", bonus_refresh, None),
    ("200,000 nested elements to bonus refresh", "bonus-nested", bonus_refresh, None),
    ("HTML page to bonus refresh", "bonus-html", bonus_refresh, None),
    ("near-me answer with 1e400 beside a good feed", "nearme-1e400", nearme_1e400, None),
    ("counties at latitude 95 / nan / longitude 500", "nearme-coords", nearme_coords, None),
    ("same title every 256 bytes, music search never answers", "stream-title-repeat",
     stream_case(40, False), None),
    ("metaint 1 with 4080-byte garbage blocks", "stream-metaint1", stream_case(40, False), None),
    ("endless ICY head", "stream-endless-icy-head", stream_case(25, True), None),
    ("gzip-encoded stream body, as fast as it is read", "stream-gzip-fast", stream_case(40, True), None),
    ("gzip-encoded stream body, a 5 KB/s trickle", "stream-gzip", stream_case(40, True), None),
    ("endless HTML as a stream", "stream-endless-html", stream_case(25, True), None),
    ("random bytes as a stream", "stream-random", stream_case(25, True), None),
    ("server accepts and says nothing", "stream-silent", stream_cause(50, "The server did not answer."), None),
    ("stream head one byte every 2 s", "stream-head-trickle", stream_cause(50, "The server did not answer."),
     None),
    ("relay port where nothing listens", "stream-refused", stream_cause(20, "Network connection failed"), None),
    ("reset after 8 s of audio", "stream-reset", stream_cause(40, "The connection to the server was lost."), None),
    ("chunk size of 2 GB after 8 s of audio", "stream-lying-chunk",
     stream_cause(40, "The connection to the server was lost."), None),
    ("tune-in playlist naming a local file", "pls-local-file",
     stream_cause(20, "The stream's address is not allowed."), None),
    ("tune-in playlist of 12 entries", "pls-12", plays_first_entry, None),
    ("a clip of 0.7 s", "stream-clip", clip_case, None),
    ("404 HTML page in the browser", "browser-404", browser_404, None),
    ("page scripts to smbx://, itms-apps://, sleep://", "browser-scripts", browser_scripts, None),
    ("alert() in an endless loop", "browser-alert-loop", browser_alert_loop, None),
    ("300 windows by script, then typed addresses", "browser-popups", browser_popups, None),
    ("links to vscode:, steam:, telnet:, x-gvfs-trash:, rr:, sleep:, ...", "browser-schemes", browser_schemes,
     None),
    ("map tiles from the demo server (honest twin)", "tiles-honest", map_case, None),
    ("every map tile a 126 KB PNG of 5700 x 5700", "tiles-huge", map_case, None),
    ("a song every 3 s, honest 400 x 400 artwork (twin)", "art-honest", songs_case, None),
    ("a song every 3 s, artwork a PNG of 5700 x 5700", "art-huge", songs_case, None),
    ("a new title in every 64-byte metadata block", "stream-title-rapid", rapid_titles_case, None),
    ("feed detail county at lat nan, lon 1e30", "detail-nan", nan_place_case, None),
    ("tile server accepts and never answers, then quit", "tiles-silent", silent_tiles_case, None),
    ("feed detail server never answers, then quit", "detail-silent", silent_detail_case, None),
]

# What may reach the desktop in a case: only what the user said "Open" to.
DESKTOP_ALLOWED = {"browser-schemes": ["xdg-open steam://run/1"]}


CURRENT = {"index": "00"}


def run_case(index, title, server_case, steps, setup):
    CURRENT["index"] = "%02d" % index
    home = os.path.join(OUT, "home-%02d" % index)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               CORVANE_SETTINGS_FILE=home + "/config/corvane/corvane.conf")
    if setup == "markup-faves":
        add_favourites(home, ['<img src="/dev/zero"><b>Bold</b> Markup Fave'], os.environ["HW_DEMO_PORT"])
    set_case(server_case)
    open(DESKTOP_LOG, "w").close()
    before = documents_digest(home)
    log = open(os.path.join(OUT, "app-%02d.log" % index), "w")
    proc = subprocess.Popen([APP], env=env, stdout=log, stderr=subprocess.STDOUT)
    probe = Responsiveness(proc.pid)
    probe.start()
    ok, seen, error = False, "", None
    try:
        app = sr.application()
        time.sleep(2)
        sr.wait_for(app, "list item", name="Top 100 Scanner Feeds", timeout=30)
        ok, seen = steps(app)
    except Exception as e:  # noqa: BLE001 - a failed step is a result to report
        error = "%s: %s" % (type(e).__name__, e)
    shot = os.path.join(OUT, "case-%02d.png" % index)
    subprocess.run(["import", "-window", "root", shot], check=False)
    alive = proc.poll() is None
    hwm = status_kb(proc.pid, "VmHWM")
    # Idle afterwards: 10 s with nothing done.
    c0 = cpu_seconds(proc.pid)
    time.sleep(10)
    c1 = cpu_seconds(proc.pid)
    idle = (c1 - c0) / 10 * 100 if c0 is not None and c1 is not None else None
    hwm = max(hwm or 0, status_kb(proc.pid, "VmHWM") or 0)
    threads = status_kb(proc.pid, "Threads")
    try:
        fds = len(os.listdir("/proc/%d/fd" % proc.pid))
    except OSError:
        fds = None
    try:
        final_texts = texts(sr.application(wait=5)) if alive else []
    except SystemExit:
        final_texts = []
    probe.stop()
    quit_started = time.time()
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(30)
        quit_ok = True
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        quit_ok = False
    quit_seconds = time.time() - quit_started
    if server_case in QUIT_CASES and quit_seconds > QUIT_LIMIT:
        quit_ok = False
    log.close()
    log_kb = os.path.getsize(log.name) // 1024
    with open(DESKTOP_LOG) as f:
        desktop = [line.strip() for line in f if line.strip()]
    after = documents_digest(home)
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    # Lists the program wrote (bonus copies) count as changed; its own stores (created on the
    # first start) do not.
    list_changes = [k for k in changed if not k.endswith(".sqlite") and not k.endswith("-journal")]
    if server_case == "markup":  # a good list (with a strangely named station) is kept, as it should be
        list_changes = []
    answers_ok = server_case not in ANSWER_CASES or (probe.asked > 0 and probe.longest <= ANSWER_LIMIT)
    passed = (error is None and ok and alive and quit_ok and hwm <= RSS_LIMIT_KB
              and desktop == DESKTOP_ALLOWED.get(server_case, [])
              and not list_changes and (idle is None or idle < 20) and answers_ok)
    return {
        "case": title, "passed": passed, "seen": error or seen, "rss_mb": hwm // 1024,
        "desktop": "; ".join(desktop) or "none", "lists": ", ".join(list_changes) or "unchanged",
        "idle": "%.1f %%" % idle if idle is not None else "-", "alive": alive, "quit": quit_ok,
        "threads": threads, "fds": fds, "log_kb": log_kb, "server_case": server_case,
        "quit_s": "%.2f" % quit_seconds, "answers_s": "%.2f" % probe.longest if probe.asked else "-",
        "shot": os.path.basename(shot), "texts": final_texts[:12], "asked": asked()[:6],
    }


def main():
    only = [a for a in sys.argv[1:] if not a.startswith("-")]
    results = []
    for i, (title, server_case, steps, setup) in enumerate(CASES, 1):
        if only and server_case not in only:
            continue
        r = run_case(i, title, server_case, steps, setup)
        results.append(r)
        print("%s %-50s threads %s fds %s log %s KB rss %4d MB answers %s s quit %s s desktop: %s  lists: %s  idle %s  %s" % (
            "PASS" if r["passed"] else "FAIL", r["case"][:50], r["threads"], r["fds"], r["log_kb"], r["rss_mb"],
            r["answers_s"], r["quit_s"], r["desktop"], r["lists"], r["idle"], r["seen"]), flush=True)
        with open(os.path.join(OUT, "case-%02d.txt" % i), "w") as f:
            for k, v in r.items():
                f.write("%s: %s\n" % (k, v))
    by_case = {r["server_case"]: r for r in results}
    for hostile, honest in TWINS.items():
        if hostile in by_case and honest in by_case:
            extra = by_case[hostile]["rss_mb"] - by_case[honest]["rss_mb"]
            by_case[hostile]["seen"] += "; %+d MB against %s" % (extra, honest)
            if extra > RSS_MARGIN_MB:
                by_case[hostile]["passed"] = False
    print()
    print("| case | seen | peak RSS | longest answer | quit | threads / fds / log | xdg-open/xdg-email | saved lists | CPU after | result |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in results:
        print("| %s | %s | %d MB | %s s | %s s | %s / %s / %d KB | %s | %s | %s | %s |" % (
            r["case"], r["seen"].replace("|", "/"), r["rss_mb"], r["answers_s"], r["quit_s"], r["threads"], r["fds"],
            r["log_kb"], r["desktop"].replace("|", "/"), r["lists"], r["idle"], "pass" if r["passed"] else "FAIL"))
    sys.exit(0 if all(r["passed"] for r in results) else 1)


if __name__ == "__main__":
    main()
