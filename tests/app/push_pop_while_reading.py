"""A screen reader reads the whole tree again and again while screens are pushed and popped:
a favourite's player and the Add Your Own Feed form, each opened from the menu and left with
the back button. Corvane must still be running at the end (checked by the runner)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import screen_reader as sr

FAVOURITES = ["Demo Fave One", "Demo Fave Two", "Demo Fave Three"]

if "--prepare" in sys.argv:
    sr.add_favourites(FAVOURITES)
    sys.exit(0)

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 4


def read_for(app, seconds):
    end = time.time() + seconds
    while time.time() < end:
        sr.read_all(app)


app = sr.application()
menu = sr.wait_for(app, "list item", contains="Add Your Own Feed")
assert menu is not None, "the menu's rows are not readable"
for rounds in range(ROUNDS):
    for row_text in ("Demo Fave One", "Add Your Own Feed"):
        row = sr.wait_for(app, "list item", name=row_text)
        assert row is not None, "row %r not found" % row_text
        sr.press(row)
        read_for(app, 1.5)  # the push animation runs under the reader
        back = sr.wait_for(app, "push button", name="Menu")
        assert back is not None, "no back button after opening %r" % row_text
        sr.press(back)
        read_for(app, 1.5)
print("screen reader walk: %d rounds" % ROUNDS)
