"""What a screen reader does with Corvane, over AT-SPI: find the application, walk its tree,
press what it offers. Used by the end-to-end client scripts in this folder (system python)."""
import os
import sqlite3
import sys
import time

import pyatspi


def application(wait=60):
    desktop = pyatspi.Registry.getDesktop(0)
    end = time.time() + wait
    while time.time() < end:
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name in ("corvane", "Corvane"):
                return a
        time.sleep(0.2)
    sys.exit("Corvane did not appear on the accessibility bus")


def walk(node, depth=0):
    """Every node below, depth first, read as Orca reads it: childCount, then child by index.
    The tree changes under the walk; what vanished is skipped."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def text(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def read_all(app):
    """One full read of the tree, names, roles and states, as a screen reader refreshes it."""
    n = 0
    for node in walk(app):
        try:
            node.name, node.getRoleName(), node.getState()
        except Exception:
            pass
        n += 1
    return n


def find(app, role, name=None, contains=None):
    for node in walk(app):
        try:
            if node.getRoleName() != role or not showing(node):
                continue
            t = text(node)
            if (name is not None and t != name) or (contains is not None and contains not in t):
                continue
            return node
        except Exception:
            continue
    return None


def wait_for(app, role, name=None, contains=None, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        node = find(app, role, name, contains)
        if node is not None:
            return node
        time.sleep(0.1)
    return None


def actions(node):
    try:
        a = node.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except Exception:
        return []


def press(node):
    """The node's own press action, as a screen reader's "activate" uses it."""
    a = node.queryAction()
    names = [a.getName(i).lower() for i in range(a.nActions)]
    for wanted in ("press", "click", "activate"):
        if wanted in names:
            return a.doAction(names.index(wanted))
    raise AssertionError("%s %r offers no press action, only %r" % (node.getRoleName(), text(node), names))


def add_favourites(names):
    """Stores favourites the way the application keeps them, before it starts."""
    documents = os.path.join(os.environ["XDG_DATA_HOME"], "corvane", "Documents")
    os.makedirs(documents, exist_ok=True)
    path = os.path.join(documents, "favefeeds.sqlite")
    with open(os.path.join(os.environ["CORVANE_RESOURCES"], "favefeeds.sqlite"), "rb") as src:
        data = src.read()
    with open(path, "wb") as out:
        out.write(data)
    db = sqlite3.connect(path)
    port = os.environ["CORVANE_DEMO_PORT"]
    for i, name in enumerate(names):
        db.execute("insert into Fave (pos, descr, id, genre, status, listeners, host, port, mount, "
                   "bitrate, lat, lon) values (?, ?, ?, 'Public Safety', '1', '5', '127.0.0.1', ?, "
                   "'/demo/scanner', '16', '41.8', '-87.6')", (i, name, str(100 + i), port))
    db.commit()
    db.close()
