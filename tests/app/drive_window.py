#!/usr/bin/python3
"""Drives the program's own windows on an X display as a user would: finds a
top-level window by its title, gives it the keyboard, types keys, and closes a
window by its close box (the window manager's WM_DELETE_WINDOW message).

    drive_window.py STEP [STEP ...]

Each step is one of
    wait:TITLE            wait until a shown window's title holds TITLE
                          (=TITLE: is TITLE)
    gone:TITLE            wait until no shown window's title holds TITLE
    keys:TITLE:K1+K2,K3   give TITLE's window the keyboard, then press each
                          chord (keysym names joined by +) in turn
    close:TITLE           click TITLE's close box
    closeall:TITLE        click the close box of every window titled so,
                          until none is left
    sleep:SECONDS

Exits 0 when every step was done, 1 naming the step that was not.
"""
import sys
import time

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

TIMEOUT = 60.0


def shown_windows(d):
    """Every mapped window below the root with a title, with its title."""
    found = []
    pending = [d.screen().root]
    while pending:
        w = pending.pop()
        try:
            children = w.query_tree().children
        except Exception:
            continue
        for c in children:
            try:
                attrs = c.get_attributes()
                name = c.get_full_text_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
                if name is None:
                    name = c.get_wm_name()
            except Exception:
                continue
            if attrs.map_state == X.IsViewable and name:
                found.append((c, name if isinstance(name, str) else name.decode("utf-8", "replace")))
            pending.append(c)
    return found


def matches(title, name):
    """A title starting with = is the whole title, any other a part of it."""
    return name == title[1:] if title.startswith("=") else title in name


def find(d, title, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for w, name in shown_windows(d):
            if matches(title, name):
                return w
        time.sleep(0.1)
    return None


def gone(d, title, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not any(matches(title, name) for _, name in shown_windows(d)):
            return True
        time.sleep(0.1)
    return False


def press(d, chord):
    codes = []
    for name in chord.split("+"):
        sym = XK.string_to_keysym(name)
        if sym == 0:
            raise ValueError("no key named " + name)
        codes.append(d.keysym_to_keycode(sym))
    for c in codes:
        xtest.fake_input(d, X.KeyPress, c)
    for c in reversed(codes):
        xtest.fake_input(d, X.KeyRelease, c)
    d.sync()
    time.sleep(0.3)


def close_box(d, w):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event)
    d.sync()


def main(steps):
    d = display.Display()
    for step in steps:
        kind, _, rest = step.partition(":")
        ok = True
        if kind == "wait":
            ok = find(d, rest) is not None
        elif kind == "gone":
            ok = gone(d, rest)
        elif kind == "keys":
            title, _, chords = rest.partition(":")
            w = find(d, title)
            ok = w is not None
            if ok:
                # Time for the window to take its first paint and focus.
                time.sleep(0.5)
                w.set_input_focus(X.RevertToParent, X.CurrentTime)
                d.sync()
                time.sleep(0.3)
                for chord in chords.split(","):
                    press(d, chord)
        elif kind == "close":
            w = find(d, rest)
            ok = w is not None
            if ok:
                close_box(d, w)
        elif kind == "closeall":
            end = time.monotonic() + TIMEOUT
            while time.monotonic() < end:
                left = [w for w, name in shown_windows(d) if matches(rest, name)]
                if not left:
                    break
                for w in left:
                    close_box(d, w)
                time.sleep(0.5)
            ok = not any(matches(rest, name) for _, name in shown_windows(d))
        elif kind == "sleep":
            time.sleep(float(rest))
        else:
            ok = False
        if not ok:
            titles = [name for _, name in shown_windows(d)]
            print("step not done: %s (windows shown: %s)" % (step, titles), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
