"""A person with a keyboard alone: keys go to the X server through its test extension (xdotool,
no window named, so they reach whatever has the X input focus), and what happened is read back
from the accessibility bus (which row has the focus, is it whole on screen) and from a
screenshot (is the focus drawn). Every list screen shows its focused row; Top 100 reaches and
opens row 100; the map's pin is reached and its callout read; Tab goes out of a list and back.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(__file__))
import screen_reader as sr

FAVOURITES = ["Demo Fave One", "Demo Fave Two"]

if "--prepare" in sys.argv:
    sr.add_favourites(FAVOURITES)
    sys.exit(0)


def key(*names):
    for name in names:
        subprocess.run(["xdotool", "key", "--delay", "50", name], check=True)
        time.sleep(0.25)


def focused(app):
    """The object that has the keyboard focus now (the innermost one)."""
    found = None
    for node in sr.walk(app):
        try:
            if not node.getState().contains(pyatspi.STATE_FOCUSED) or node.getRoleName() in (
                    "frame", "page tab list", "filler", "document web"):
                continue
            # A page's document reads as focused while it is shown; its focused link is what
            # the keyboard is on. A tab bar marks its current tab focused even while the
            # keyboard is elsewhere.
            if node.getRoleName() == "page tab" and not node.parent.getState().contains(pyatspi.STATE_FOCUSED):
                continue
            found = node
        except Exception:
            continue
    return found


def wait_focus(app, role, contains=None, startswith=None, timeout=30):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        node = focused(app)
        if node is not None:
            try:
                name, node_role = sr.text(node), node.getRoleName()
                last = "%s %r" % (node_role, name)
                if node_role == role and (contains is None or contains in name) and (
                        startswith is None or name.startswith(startswith)):
                    return node
            except Exception:
                pass
        time.sleep(0.2)
    raise AssertionError("focus never reached %s %r%s; last: %s" % (
        role, contains or startswith, "", last))


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def window_extents(app):
    frame = sr.find(app, "frame")
    return extents(frame)


def whole_on_screen(app, node):
    x, y, w, h = extents(node)
    fx, fy, fw, fh = window_extents(app)
    return w > 0 and h > 0 and y >= fy and y + h <= fy + fh


def pixels(x, y, w, h):
    """The screen's pixels in that rectangle, as (r, g, b) rows, from a root-window screenshot."""
    with tempfile.TemporaryDirectory() as d:
        shot = os.path.join(d, "shot.ppm")
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                        "-depth", "8", shot], check=True)
        with open(shot, "rb") as f:
            data = f.read()
    # binary PPM: "P6\n<w> <h>\n255\n" then RGB bytes
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    body = parts[3]
    return [[tuple(body[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)] for r in range(height)]


def ring_coloured(p):
    # the application's focus ring: a yellow band between dark edges
    r, g, b = p
    return r > 200 and g > 170 and b < 130


def shows_focus(node, label):
    """The row's left and right edges are drawn in the focus colour (a ring), where an unfocused
    row has none."""
    x, y, w, h = extents(node)
    edges = pixels(x, y + 4, w, max(1, h - 8))
    ring = sum(1 for row in edges for p in row[:4] + row[-4:] if ring_coloured(p))
    assert ring >= len(edges), "%s: no visible focus on %r (%d of %d edge pixels)" % (
        label, sr.text(node), ring, 8 * len(edges))


def check_list_screen(app, label, role="list item", startswith=None, contains=None):
    row = wait_focus(app, role, startswith=startswith, contains=contains)
    assert whole_on_screen(app, row), "%s: the focused row is not whole on screen" % label
    shows_focus(row, label)
    return row


app = sr.application()
# Keys go where the X input focus is: the application's window.
win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Corvane"],
                     capture_output=True, text=True, check=True).stdout.split()[-1]
subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True)

# The menu starts with its first row focused; Tab leaves the list and Shift+Tab comes back.
check_list_screen(app, "menu", startswith="Browse Scanner Feeds")
key("Tab")
wait_focus(app, "push button")
key("shift+Tab")
check_list_screen(app, "menu after Tab out and back", startswith="Browse Scanner Feeds")

# Top 100: End reaches row 100, whole on screen with its focus drawn; Return opens it.
key("Down", "Return")
check_list_screen(app, "top 100", startswith="1: ")
key("End")
check_list_screen(app, "top 100 after End", startswith="100: ")
key("Page_Up")
row = check_list_screen(app, "top 100 after Page Up")
assert not sr.text(row).startswith("100: "), "Page Up did not move"
key("End", "Return")
assert sr.wait_for(app, "label", contains="Demo Relay 88") is not None, "row 100 did not open"
key("Escape")
check_list_screen(app, "top 100 after coming back", startswith="100: ")

# The first feed has a place: its player's map shows its pin.
key("Home", "Return")
assert sr.wait_for(app, "push button", name="Buy Song") is not None

# The player's panels: Tab to the panel switcher, Right to the map, Tab to the pin, Return.
for _ in range(30):
    key("Tab")
    node = focused(app)
    if node is not None and node.getRoleName() == "page tab":
        break
else:
    raise AssertionError("Tab never reached the panel switcher")
for _ in range(6):
    node = focused(app)
    if node is not None and sr.text(node) == "Map":
        break
    key("Right")
for _ in range(4):
    key("Tab")
    node = focused(app)
    if node is not None and node.getRoleName() == "push button" and "Chicago" in sr.text(node):
        break
pin = wait_focus(app, "push button", contains="Chicago Police Zone 10")
shows_focus(pin, "map pin")
key("Return")
callout = sr.wait_for(app, "label", contains=" Listeners - ")
assert callout is not None, "the pin's callout is not readable"
assert callout.name.endswith(" kbps"), callout.name
assert sr.wait_for(app, "label", name=sr.text(pin)) is not None, "the callout's title is not readable"
key("Escape")  # closes the callout, does not leave the screen
time.sleep(0.5)
assert sr.find(app, "label", contains=" Listeners - ") is None, "Escape left the callout open"
assert sr.find(app, "push button", name="Buy Song") is not None, "Escape left the player"

# The favourites panel's list.
key("shift+Tab", "shift+Tab")
wait_focus(app, "page tab", contains="Map")
key("Left", "Left")
wait_focus(app, "page tab", contains="Favourites")
key("Tab")
check_list_screen(app, "favourites panel", startswith="Demo Fave")

# Back: the Top 100 list has its row 100 again, the menu its row.
key("Escape")
check_list_screen(app, "top 100 after coming back again", startswith="1: ")
key("Escape")
check_list_screen(app, "menu after coming back", startswith="Top 100 Scanner Feeds")

# The browser's page reads as a page, not as one empty document: its links are on the bus and
# Tab reaches them. (Its instructions show once, in an alert; Return closes it.)
key("Down", "Down", "Down", "Return")
assert sr.wait_for(app, "alert", contains="Instructions") is not None, "no instructions"
wait_focus(app, "push button", contains="OK")
key("Return")
# The first web view makes Qt create the window anew (for OpenGL); no window manager runs here
# to give the new window the X input focus, as desktops do.
time.sleep(0.5)
win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Corvane$"],
                     capture_output=True, text=True, check=True).stdout.split()[-1]
subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True)
link = sr.wait_for(app, "link", name="Stream and playlist links")
assert link is not None, "the browser's page is not readable"
stops = []
for _ in range(15):
    key("Tab")
    node = focused(app)
    stops.append(node.getRoleName() + " " + sr.text(node) if node is not None else "none")
    if node is not None and node.getRoleName() == "link":
        break
else:
    raise AssertionError("Tab never reached the page's links: %s" % stops)
key("Escape")
check_list_screen(app, "menu after the browser", startswith="Extra Feeds/Skins")
key("Up", "Up", "Up")
check_list_screen(app, "menu", startswith="Top 100 Scanner Feeds")

# Near me, the directory, the bonus genres and a station list: each shows its focused row.
key("Down", "Return")
check_list_screen(app, "near me", contains="Chicago")
key("Escape")
check_list_screen(app, "menu", startswith="Local Scanner Feeds")
key("Home", "Return")
check_list_screen(app, "directory", startswith="United States")
key("Return")
check_list_screen(app, "directory states")
# (one key per screen: keys during a screen's slide are dropped on purpose)
key("Escape")
check_list_screen(app, "directory after coming back", startswith="United States")
key("Escape")
check_list_screen(app, "menu", startswith="Browse Scanner Feeds")
key("Down", "Down", "Down", "Down", "Down", "Return")
check_list_screen(app, "bonus genres", startswith="Alternative")
key("Return")
check_list_screen(app, "bonus station list")
key("Escape")
check_list_screen(app, "bonus genres after coming back", startswith="Alternative")
key("Escape")
check_list_screen(app, "menu", startswith="Bonus Feeds by Genre")

# Refresh replaces the station list by a new one: its row has the focus, not the bare window.
key("Down", "Return")
check_list_screen(app, "top bonus feeds")
key("shift+Tab")
wait_focus(app, "push button", contains="Refresh")
key("Return")
check_list_screen(app, "top bonus feeds after Refresh", contains="listeners")
key("Escape")
check_list_screen(app, "menu", startswith="Top Bonus Feeds")
# Swap keeps the keyboard on Swap; Shift+Tab comes back to the list's row.
key("Tab")
wait_focus(app, "push button", contains="Swap")
key("Return")
time.sleep(0.5)
wait_focus(app, "push button", contains="Swap")
key("shift+Tab")
check_list_screen(app, "menu after Swap")  # the sections changed places: a row at the same place
key("Tab")  # Swap back
wait_focus(app, "push button", contains="Swap")
key("Return")
key("shift+Tab")
check_list_screen(app, "menu after Swap back")

# Editing the favourites: a click on a row's red minus only reveals its Delete button (focused);
# Return presses that button, which deletes the row and opens nothing.
key("shift+Tab")
wait_focus(app, "push button", contains="Edit")
key("Return")
row = sr.wait_for(app, "list item", name="Demo Fave One")
minus = next(row.getChildAtIndex(i) for i in range(row.childCount)
             if sr.text(row.getChildAtIndex(i)) == "Reveal Delete")
mx, my, mw, mh = extents(minus)
subprocess.run(["xdotool", "mousemove", str(mx + mw // 2), str(my + mh // 2), "click", "1"], check=True)
delete = wait_focus(app, "push button", contains="Delete")
assert sr.text(delete) == "Delete", sr.text(delete)
assert sr.find(app, "list item", name="Demo Fave One") is not None, "the minus deleted at once"
shows_focus(delete, "the row's Delete button")
key("Return")
check_list_screen(app, "favourites after the delete", startswith="Demo Fave Two")
assert sr.find(app, "list item", name="Demo Fave One") is None, "Return did not delete"
assert sr.find(app, "push button", name="Buy Song") is None, "Return opened the feed"
print("keyboard walk: every list shows its focus; row 100 and the map pin reached")
