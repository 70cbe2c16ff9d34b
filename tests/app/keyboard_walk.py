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

BROKEN = "Demo Fave Silent"

if "--prepare" in sys.argv:
    sr.add_favourites(FAVOURITES)
    # A favourite whose server refuses every connection: its player fails to load.
    import sqlite3
    db = sqlite3.connect(os.path.join(os.environ["XDG_DATA_HOME"], "corvane", "Documents", "favefeeds.sqlite"))
    db.execute("insert into Fave (pos, descr, id, genre, status, listeners, host, port, mount, bitrate, lat, "
               "lon) values (?, ?, '199', 'Public Safety', '1', '5', '127.0.0.1', '1', '/none', '16', '', '')",
               (len(FAVOURITES), BROKEN))
    db.commit()
    db.close()
    sys.exit(0)

SHOTS = os.environ.get("KEYBOARD_WALK_SHOTS")  # a folder: a screenshot of every ringed stop goes there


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


def luminance(p):
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]


def dark(p):
    return luminance(p) < 40


def ring_in(line):
    """The application's ring crosses this line of pixels: a dark edge, the yellow band, a dark
    edge, in that order (a yellow band alone is hardly seen on a light bar)."""
    states = []
    for p in line:
        kind = "d" if dark(p) else ("y" if ring_coloured(p) else "o")
        if not states or states[-1] != kind:
            states.append(kind)
    return "dyd" in "".join(states)


shot_count = [0]


def shows_ring(node, label, outside=0):
    """The ring (dark, yellow, dark) crosses the node's left and right edges at its middle height;
    outside: how far the ring may lie outside the node's box (a web page draws it there)."""
    x, y, w, h = extents(node)
    assert w > 0 and h > 0, "%s: %r has no place on screen" % (label, sr.text(node))
    mid = y + h // 2
    reach = 2 + outside
    line = pixels(max(0, x - reach), mid, w + 2 * reach, 1)[0]
    left, right = line[:reach + 8], line[-(reach + 8):]
    if SHOTS:
        shot_count[0] += 1
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "%03d-%s.png" % (
            shot_count[0], "".join(c if c.isalnum() else "-" for c in label)[:60]))], check=False)
    assert ring_in(left) and ring_in(right[::-1]), "%s: no dark-yellow-dark ring on %s %r (left %s, right %s)" % (
        label, node.getRoleName(), sr.text(node), left, right)


def window_back():
    """What a desktop's window manager does when a dialog closes: the keyboard goes back to the
    window it stood over (no window manager runs on this display)."""
    for _ in range(10):
        time.sleep(0.5)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvane$"],
                               capture_output=True, text=True).stdout.split()
        for window in reversed(found):  # a window made anew may still be listed beside the old one
            subprocess.run(["xdotool", "windowfocus", window], capture_output=True)
            time.sleep(0.3)
            if focused(app) is not None:
                return


def tab_stops(app, count, label):
    """Tab count times; each stop must show the ring. Returns the (role, name) of each stop."""
    stops = []
    for _ in range(count):
        key("Tab")
        node = focused(app)
        assert node is not None, "%s: Tab left no focus (after %s)" % (label, stops)
        stops.append((node.getRoleName(), sr.text(node)))
        if node.getRoleName() != "list item":
            shows_ring(node, "%s %s" % (label, sr.text(node)))
    return stops


def ring_on_focus(app, label):
    node = focused(app)
    assert node is not None, "%s: no focus" % label
    shows_ring(node, label)
    return node


# What a screen reader finds of the sleep timer's page: its document, links, buttons and label.
TIMER_PAGE = ("1 min", "8 h", "Cancel", "Alarm in")


def timer_page_showing(app):
    found = []
    for node in sr.walk(app):
        try:
            role, name = node.getRoleName(), sr.text(node)
            if sr.showing(node) and (role in ("document web", "link") or (
                    role in ("push button", "label") and name in TIMER_PAGE)):
                found.append("%s %r" % (role, name))
        except Exception:
            continue
    return found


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

# ---- Forms: the edit form (a favourite's row while editing) and the add form ----
key("Return")  # editing: a favourite's row opens its form
assert sr.wait_for(app, "text", name="Stream or playlist address") is not None, "the edit form did not open"
stops = tab_stops(app, 3, "edit form")
names = [n for _, n in stops]
assert "Name" in names and "Save" in names, "edit form: Tab reached %s" % stops
key("Escape")
check_list_screen(app, "favourites after the edit form", startswith="Demo Fave")
key("shift+Tab")
wait_focus(app, "push button", contains="Done")
key("Return")  # editing ends
key("Tab")  # back to the list
node = check_list_screen(app, "menu after editing")
for _ in range(20):
    node = focused(app)
    if node is not None and sr.text(node).startswith("Add Your Own Feed"):
        break
    key("Up")
else:
    raise AssertionError("the menu's add row was never reached")
key("Return")
assert sr.wait_for(app, "text", name="Stream or playlist address") is not None, "the add form did not open"
wait_focus(app, "text")
ring_on_focus(app, "add form's first field")
stops = tab_stops(app, 2, "add form")
assert [n for _, n in stops] == ["Name", "Save"], "add form: Tab reached %s" % stops
key("Escape")
check_list_screen(app, "menu after the add form", startswith="Add Your Own Feed")

# ---- A failed load: the alert, and then the focus on something that shows ----
for _ in range(30):
    node = focused(app)
    if node is not None and sr.text(node) == BROKEN:
        break
    key("Down")
else:
    raise AssertionError("the silent favourite was never reached")
key("Return")
assert sr.wait_for(app, "alert", contains="Stream Error", timeout=60) is not None, "the failed load was not said"
ok = wait_focus(app, "push button", contains="OK")
shows_ring(ok, "the failed load's OK")
key("Return")
window_back()
end = time.time() + 10
node = None
while node is None and time.time() < end:
    time.sleep(0.2)
    node = focused(app)
assert node is not None, "after the failed load's alert nothing has the focus"
assert sr.text(node) != "Buy Song", "the focus went to the Buy Song button, which is not drawn"
assert node.getState().contains(pyatspi.STATE_SHOWING), "the focus is on %r, which does not show" % sr.text(node)
assert sr.find(app, "push button", name="Buy Song") is None, "a screen reader finds the undrawn Buy Song button"
key("Escape")
check_list_screen(app, "menu after the failed load", startswith=BROKEN)

# ---- The player: every stop in the order of the layout, each ringed ----
for _ in range(30):
    node = focused(app)
    if node is not None and sr.text(node).startswith("Top 100"):
        break
    key("Up")
key("Return")
check_list_screen(app, "top 100 for the player", startswith="1: ")
key("Home", "Return")
assert sr.wait_for(app, "push button", name="Song information") is not None, "the player did not open"
# From the panel switcher back round to it: every control once, rings on all.
for _ in range(40):
    key("Tab")
    node = focused(app)
    if node is not None and node.getRoleName() == "page tab":
        break
order = []
for _ in range(40):
    key("Tab")
    node = focused(app)
    assert node is not None, "player: Tab left no focus after %s" % order
    name = sr.text(node)
    order.append(name)
    if node.getRoleName() == "page tab":
        break
    assert node.getState().contains(pyatspi.STATE_SHOWING), "player: focus on %r, which does not show" % name
    if node.getRoleName() not in ("list item", "document web", "slider", "scroll bar"):
        shows_ring(node, "player " + name)
else:
    raise AssertionError("player: Tab never came back to the panels: %s" % order)
for wanted in ("Quillfen Site", "Add", "Song information", "REC", "Help", "Recording name", "Email"):
    assert any(n == wanted or n.startswith(wanted) for n in order), "player: Tab never reached %r: %s" % (wanted, order)
play = next(n for n in order if n in ("Play", "Stop"))
assert order.index("REC") < order.index(play) < order.index("Email"), "player: Tab order %s" % order

# REC, then Save: a recording for the Recordings panel; Email with nothing recording explains.
for _ in range(40):
    key("Tab")
    node = focused(app)
    if node is not None and sr.text(node) == "REC":
        break
key("Return")
save = sr.wait_for(app, "push button", name="Save")
assert save is not None, "REC did not start a recording"
time.sleep(2)
key("Tab")
wait_focus(app, "push button", contains="Save")
shows_ring(focused(app), "Save while recording")
key("Return")
assert sr.wait_for(app, "push button", name="Help") is not None, "Save did not end the recording"
for _ in range(10):
    key("Tab")
    node = focused(app)
    if node is not None and sr.text(node) == "Email":
        break
key("Return")
assert sr.wait_for(app, "alert", contains="Nothing to Email") is not None, "Email said nothing"
okay = wait_focus(app, "push button", contains="Okay")
shows_ring(okay, "Nothing to Email's Okay")
key("Return")
window_back()
wait_focus(app, "push button", contains="Email")


def to_panel(name):
    seen = []
    for _ in range(40):
        node = focused(app)
        seen.append(sr.text(node) if node is not None else "none")
        if node is not None and node.getRoleName() == "page tab":
            break
        key("Tab")
    for _ in range(6):
        node = focused(app)
        if node is None:
            # The first web page (the tools page) makes Qt create the window anew; no window
            # manager gives the new one the keyboard.
            window_back()
            node = focused(app)
        seen.append(sr.text(node) if node is not None else "none")
        if node is not None and sr.text(node) == name:
            return
        key("Right")
    raise AssertionError("panel %r never reached: %s" % (name, seen))


# The Chat panel: its text and the chat button, ringed.
to_panel("Chat")
key("Tab")
stops = []
for _ in range(4):
    node = focused(app)
    if node is not None and sr.text(node) == "Open Chat":
        break
    key("Tab")
chat = wait_focus(app, "push button", contains="Open Chat")
shows_ring(chat, "Open Chat")

# The Tools panel: the tool buttons, then the tools page's links, each ringed.
to_panel("Tools")
tools = tab_stops(app, 5, "tools")
assert [n for _, n in tools] == ["Back", "Clock", "Sleep timer", "Siren", "Recordings"], "tools: Tab reached %s" % tools
for _ in range(3):
    key("Tab")
    node = focused(app)
    if node is not None and node.getRoleName() == "link":
        break
link = wait_focus(app, "link")
shows_ring(link, "tools page link " + sr.text(link), outside=6)

# The sleep timer: a toggle that says it is on; its page's buttons ringed.
key("shift+Tab")
for _ in range(6):
    node = focused(app)
    if node is not None and sr.text(node) == "Sleep timer":
        break
    key("shift+Tab")
timer = wait_focus(app, node.getRoleName(), contains="Sleep timer")
assert not timer.getState().contains(pyatspi.STATE_CHECKED), "the sleep timer says it is on before it is"
key("Return")
time.sleep(0.5)
timer = focused(app)
assert timer.getState().contains(pyatspi.STATE_CHECKED), "the sleep timer does not say it is on: %s" % (
    timer.getState().getStates(),)
assert sr.wait_for(app, "push button", name="1 min") is not None, "the timer page did not open"
for _ in range(8):
    key("Tab")
    node = focused(app)
    if node is not None and sr.text(node) == "1 min":
        break
minute = wait_focus(app, "push button", contains="1 min")
shows_ring(minute, "timer page's 1 min", outside=6)

# The Recordings list covers the page: the page is neither read nor reached.
for _ in range(8):
    key("shift+Tab")
    node = focused(app)
    if node is not None and sr.text(node) == "Recordings":
        break
rec = wait_focus(app, node.getRoleName(), contains="Recordings")
key("Return")
time.sleep(0.5)
assert focused(app).getState().contains(pyatspi.STATE_CHECKED), "Recordings does not say the list is open"
row = sr.wait_for(app, "list item", contains=":")  # named by date and time
assert row is not None, "no recording in the list"
hidden_page = timer_page_showing(app)
assert not hidden_page, "under the recordings list a screen reader finds the timer page's %s" % hidden_page

# Tab from the list goes on past it, not round the tool buttons and back.
key("Tab")
check_list_screen(app, "recordings list", contains=":")
after = []
for _ in range(12):
    key("Tab")
    node = focused(app)
    after.append(sr.text(node) if node is not None else "none")
    assert node is None or sr.showing(node), "Tab reached %r, which does not show: %s" % (sr.text(node), after)
    if node is not None and node.getRoleName() != "list item" and sr.text(node) not in (
            "Back", "Clock", "Sleep timer", "Siren", "Recordings"):
        break
else:
    raise AssertionError("Tab loops in the recordings panel: %s" % after)

# Rename: the sheet's buttons ringed; after Return in the name field the renamed row has the focus.
for _ in range(20):
    key("shift+Tab")
    node = focused(app)
    if node is not None and node.getRoleName() == "list item":
        break
row = check_list_screen(app, "recordings list again", contains=":")
key("Return")
assert sr.wait_for(app, "push button", name="Edit Name") is not None, "the recording's sheet did not open"
first = wait_focus(app, "push button")
shows_ring(first, "recording sheet " + sr.text(first))
for _ in range(4):
    node = focused(app)
    if node is not None and sr.text(node) == "Edit Name":
        break
    key("Tab")
edit = wait_focus(app, "push button", contains="Edit Name")
shows_ring(edit, "recording sheet Edit Name")
key("Return")
window_back()
field = None
end = time.time() + 10
while time.time() < end:
    field = focused(app)
    if field is not None and field.getRoleName() == "text":
        break
    time.sleep(0.2)
assert field is not None and field.getRoleName() == "text", "the rename field has no focus"
shows_ring(field, "rename field")
# Tab past the bar's buttons: the row after them shows whole, not under the bar.
bar_stops = tab_stops(app, 2, "rename bar")
assert [n for _, n in bar_stops] == ["Rename", "Cancel"], bar_stops
bx, by, bw, bh = extents(focused(app))  # the bar's Cancel
key("Tab")
node = focused(app)
if node is not None and node.getRoleName() == "list item":
    assert whole_on_screen(app, node), "the row after the rename bar is not whole on screen"
    rx, ry, rw, rh = extents(node)
    assert ry >= by + bh or ry + rh <= by, "the rename bar %s covers the focused row %r %s" % (
        (bx, by, bw, bh), sr.text(node), (rx, ry, rw, rh))
for _ in range(6):
    node = focused(app)
    if node is not None and node.getRoleName() == "text":
        break
    key("shift+Tab")
subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
subprocess.run(["xdotool", "type", "--delay", "40", "Walked Recording"], check=True)
key("Return")
renamed = check_list_screen(app, "the renamed row", startswith="Walked Recording")
assert sr.find(app, "push button", name="Rename") is None, "the rename bar stayed open"
# Cancel gives the focus back to the row as well.
key("Return")
assert sr.wait_for(app, "push button", name="Edit Name") is not None
for _ in range(4):
    node = focused(app)
    if node is not None and sr.text(node) == "Edit Name":
        break
    key("Tab")
key("Return")
window_back()
for _ in range(3):
    key("Tab")
    node = focused(app)
    if node is not None and sr.text(node) == "Cancel":
        break
key("Return")
check_list_screen(app, "the row after cancelling", startswith="Walked Recording")
# Closing the list brings the timer page back, readable again.
for _ in range(8):
    key("shift+Tab")
    node = focused(app)
    if node is not None and sr.text(node) == "Recordings":
        break
wait_focus(app, node.getRoleName(), contains="Recordings")
key("Return")
for name in ("1 min", "Cancel"):
    assert sr.wait_for(app, "push button", name=name) is not None, "the timer page's %s is not read again" % name
assert sr.wait_for(app, "label", name="Alarm in") is not None, "the timer page's Alarm in is not read again"

# The sleep timer off again; back to the menu.
key("Escape")
check_list_screen(app, "top 100 after the player", startswith="1: ")
key("Escape")

# ---- The browser's bars: every button and field ringed, Tab in the order of the layout ----
for _ in range(30):
    node = focused(app)
    if node is not None and sr.text(node).startswith("Extra Feeds/Skins"):
        break
    key("Down")
key("Return")
window_back()
if sr.wait_for(app, "alert", contains="Instructions", timeout=10) is not None:  # the first visit only
    wait_focus(app, "push button", contains="OK")
    key("Return")
    window_back()
PAGE_LINKS = ("Stream and playlist links", "A page with advertising")
assert sr.wait_for(app, "link", name=PAGE_LINKS[0]) is not None, "browser: the demo page did not load"


def browser_stop(label):
    """Where the keyboard is, ringed; the page's links all read as "page"."""
    node = focused(app)
    if node is None:
        window_back()
        node = focused(app)
    assert node is not None, "%s: no focus" % label
    name, role = sr.text(node), node.getRoleName()
    if role in ("push button", "text"):
        shows_ring(node, "%s %s" % (label, name))
    elif role == "link":
        shows_ring(node, "%s page link %s" % (label, name), outside=6)
        return "page", name
    return name, name


def browser_walk(keyname, label, start="Address", most=20):
    """The stops from the start (where the keyboard is) round to it again, with the page's run
    of links as one stop; also the page's links in the order reached."""
    stops, links = [], []
    for _ in range(most):
        key(keyname)
        stop, name = browser_stop(label)
        if stop == "page":
            links.append(name)
        if not stops or stops[-1] != stop or stop != "page":
            stops.append(stop)
        if stop == start:
            return stops, links
    raise AssertionError("%s: %s never came back to %r: %s" % (label, keyname, start, stops))


for _ in range(30):  # to the Address field
    node = focused(app)
    if node is not None and sr.text(node) == "Address":
        break
    key("Tab")
LAYOUT = ["Search", "Reload", "page", "Back", "Forward", "Home", "Set Home", "Actions", "Full Screen", "Menu",
          "Address"]
stops, links = browser_walk("Tab", "browser Tab")
assert stops == LAYOUT, "browser: Tab does not follow the layout: %s" % stops
assert links == list(PAGE_LINKS), "browser: Tab does not go through the page's links in order: %s" % links
stops, links = browser_walk("shift+Tab", "browser Shift+Tab")
assert stops == LAYOUT[-2::-1] + ["Address"], "browser: Shift+Tab does not go back through the layout: %s" % stops
assert links == list(PAGE_LINKS[::-1]), "browser: Shift+Tab does not go back through the page's links: %s" % links

# Full Screen: the bars go; the page and the button that brings them back are what Tab reaches
# (with the navigation bar's button, still on screen).
for _ in range(12):
    node = focused(app)
    if node is not None and sr.text(node) == "Full Screen":
        break
    key("shift+Tab")
key("Return")
# The first time, instructions come up in a window of their own, which takes the keys.
if sr.wait_for(app, "alert", contains="Instructions", timeout=10) is not None:
    wait_focus(app, "push button", contains="OK")
    key("Return")
    window_back()
wait_focus(app, "push button", contains="Show toolbars")
stops, links = browser_walk("Tab", "browser in full screen", start="Show toolbars", most=10)
assert stops == ["Menu", "page", "Show toolbars"], "browser in full screen: Tab reaches %s" % stops
key("Return")
assert sr.wait_for(app, "push button", name="Full Screen") is not None, "browser: the bars did not come back"
key("Escape")

print("keyboard walk: every list shows its focus; row 100 and the map pin reached; forms, a failed load, "
      "the player's panels, REC, rename, mail and the browser's bars walked with the ring on every stop")
