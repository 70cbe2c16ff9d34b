"""The program keeps one X window for its whole life: showing a web page for the first time (the
player's Tools panel, then the Map panel and the browser) must not replace the window the desktop
knows (a window manager, a taskbar or a key sent to the old id would lose it). The window's id is
read from the X server before and after each step; the steps are driven through the
accessibility bus and each is checked to have been reached (the page's links, the map's pin).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import screen_reader as sr

if "--prepare" in sys.argv:
    sys.exit(0)


def windows():
    """Ids of the application's mapped top-level windows named Corvane."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvane$"],
                       capture_output=True, text=True)
    return r.stdout.split()


def exists(window):
    return subprocess.run(["xwininfo", "-id", window], capture_output=True).returncode == 0


def open_row(app, name=None, startswith=None, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        for node in sr.walk(app):
            try:
                if node.getRoleName() != "list item" or not sr.showing(node):
                    continue
                t = sr.text(node)
                if t == name or (startswith and t.startswith(startswith)):
                    node.queryComponent().grabFocus()
                    time.sleep(0.3)
                    subprocess.run(["xdotool", "key", "--window", WINDOW, "Return"], check=True)
                    return t
            except Exception:
                continue
        time.sleep(0.3)
    raise AssertionError("no row %r" % (name or startswith))


def press(app, role, name):
    node = sr.wait_for(app, role, name=name)
    if node is None:
        raise AssertionError("no %s %r" % (role, name))
    sr.press(node)


def reached(app, what, role, name=None, contains=None):
    if sr.wait_for(app, role, name=name, contains=contains, timeout=60) is None:
        raise AssertionError("%s not reached: no %s %r shown" % (what, role, name or contains))


def same_window(step):
    now = windows()
    if now != [WINDOW] or not exists(WINDOW):
        raise AssertionError("after %s the window is %r, not %s%s" % (
            step, now, WINDOW, "" if exists(WINDOW) else " (which no longer exists)"))
    print("after %s: still window %s" % (step, WINDOW))


app = sr.application()
found = []
end = time.time() + 30
while not found and time.time() < end:
    found = windows()
    time.sleep(0.2)
if len(found) != 1:
    raise SystemExit("expected one Corvane window, found %r" % found)
WINDOW = found[0]
reached(app, "the menu", "list item", name="Top 100 Scanner Feeds")

open_row(app, name="Top 100 Scanner Feeds")
open_row(app, startswith="1: ")
reached(app, "the player", "page tab", name="Tools")
same_window("the player")
press(app, "page tab", "Tools")
reached(app, "the tools page", "link", contains="Listen to")
same_window("the tools page")
press(app, "page tab", "Map")
reached(app, "the map", "push button", name="I am here")
same_window("the map")
press(app, "push button", "Top 100")
press(app, "push button", "Menu")
open_row(app, name="Extra Feeds/Skins")
reached(app, "the browser", "document web")
same_window("the browser")
