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
    type:TITLE:TEXT       give TITLE's window the keyboard, then type TEXT
    click:TITLE:X:Y       click the mouse's first button at X, Y of TITLE's
                          window (pixels from its left and top edges; a
                          negative one from its right or bottom edge)
    close:TITLE           click TITLE's close box
    closeall:TITLE        click the close box of every window titled so,
                          until none is left
    sleep:SECONDS
    maybe:STEP            STEP, when its window shows within 3 s
    ask:TITLE:TEXT:KEYS   when a window titled TITLE shows within 3 s and
                          the text copied from it (Ctrl+C) holds TEXT, press
                          KEYS there (as keys does): a question answered
                          only when it is the one asked
    within:SECONDS        the time the later steps wait for a window or a
                          text (60 s at first)
    reads:TITLE:X:Y:TEXT  read what TITLE's window says as a user takes it:
                          click at X, Y (see click), select all and copy
                          (Ctrl+A, Ctrl+C), until the text copied holds TEXT;
                          with X and Y empty, copy only
    ping:TITLE            from now on send TITLE's window a _NET_WM_PING
                          every 100 ms, as a desktop does to find a frozen
                          window, and note when it answers
    answered:SECONDS      the window pinged answered at least every SECONDS
                          since the ping began (or the step's last use)
    pause:PID:PORT        stop (SIGSTOP) the server processes that serve the
                          connections of process PID to the server on PORT
                          of this host, as a hung server stops answering,
                          and those of its later connections, until resume
    relay:OWN:PORT        relay the connections made to port OWN of this host
                          to the server on PORT, until the driver ends
    hold                  the relay takes no new connection: each waits
                          unanswered, as with a server that stopped taking
                          logons (the server itself goes on serving the
                          suites beside this one), until resume
    resume                let the processes paused go on (SIGCONT), and the
                          relay take its connections
    sql:STATEMENTS        run STATEMENTS in a session of their own, with the
                          psql program STROVIX_TEST_DB2_PSQL names and the
                          server the PG* variables name

Exits 0 when every step was done, 1 naming the step that was not. Processes
paused go on whatever happens.
"""
import os
import select
import signal
import socket
import subprocess
import sys
import threading
import time

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

TIMEOUT = 60.0
# How long a maybe step waits for its window.
MAYBE = 3.0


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


def find(d, title, timeout=None):
    end = time.monotonic() + (TIMEOUT if timeout is None else timeout)
    while time.monotonic() < end:
        for w, name in shown_windows(d):
            if matches(title, name):
                return w
        time.sleep(0.1)
    return None


def gone(d, title):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if not any(matches(title, name) for _, name in shown_windows(d)):
            return True
        time.sleep(0.1)
    return False


def keycodes(d, name):
    sym = XK.string_to_keysym(name)
    if sym == 0:
        raise ValueError("no key named " + name)
    return d.keysym_to_keycode(sym)


def press(d, chord):
    codes = [keycodes(d, name) for name in chord.split("+")]
    for c in codes:
        xtest.fake_input(d, X.KeyPress, c)
    for c in reversed(codes):
        xtest.fake_input(d, X.KeyRelease, c)
    d.sync()
    time.sleep(0.3)


# Characters typed whose keysym name is not the character itself.
KEYSYM_NAMES = {" ": "space", "*": "asterisk", '"': "quotedbl", ".": "period", ",": "comma", "(": "parenleft",
                ")": "parenright", "_": "underscore", "=": "equal", "'": "apostrophe", ";": "semicolon",
                "-": "minus", "+": "plus", "<": "less", ">": "greater", "/": "slash", ":": "colon", "\n": "Return"}


def type_text(d, text):
    shift = keycodes(d, "Shift_L")
    for ch in text:
        sym = XK.string_to_keysym(KEYSYM_NAMES.get(ch, ch))
        if sym == 0:
            raise ValueError("no key for " + repr(ch))
        code = d.keysym_to_keycode(sym)
        shifted = d.keycode_to_keysym(code, 0) != sym
        if shifted:
            xtest.fake_input(d, X.KeyPress, shift)
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(d, X.KeyRelease, shift)
        d.sync()
        time.sleep(0.01)
    time.sleep(0.3)


def focus(d, w):
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.3)


class Pinger(threading.Thread):
    """Sends _NET_WM_PING to a window every 100 ms on a connection of its
    own and notes the longest time without an answer. The toolkit answers
    by sending the ping back to the root window, to the clients that hear
    its structure's changes (as a window manager does): without one on the
    display, this connection hears it there."""

    def __init__(self, window_id):
        super().__init__(daemon=True)
        self.d = display.Display()
        # A window gone is no answer; the silence shows it.
        self.d.set_error_handler(lambda *args: None)
        self.window = self.d.create_resource_object("window", window_id)
        # Not SubstructureRedirect: that would make this connection the
        # window manager, and every new window would wait for it to map.
        self.d.screen().root.change_attributes(event_mask=X.StructureNotifyMask)
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.ping = self.d.intern_atom("_NET_WM_PING")
        self.lock = threading.Lock()
        self.last = time.monotonic()
        self.longest = 0.0
        self.answers = 0

    def run(self):
        while True:
            stamp = int(time.monotonic() * 1000) & 0xFFFFFFFF
            event = protocol.event.ClientMessage(window=self.window, client_type=self.protocols,
                                                 data=(32, [self.ping, stamp, self.window.id, 0, 0]))
            try:
                self.window.send_event(event)
                self.d.flush()
            except Exception:
                return  # the window went
            end = time.monotonic() + 0.1
            while time.monotonic() < end:
                while self.d.pending_events():
                    e = self.d.next_event()
                    if e.type & 0x7F == X.ClientMessage and e.client_type == self.protocols and e.data[1][0] == self.ping:
                        with self.lock:
                            now = time.monotonic()
                            self.longest = max(self.longest, now - self.last)
                            self.last = now
                            self.answers += 1
                time.sleep(0.01)

    def take_longest(self):
        """The longest silence since the last call, up to now."""
        with self.lock:
            longest = max(self.longest, time.monotonic() - self.last)
            self.longest = 0.0
            return longest


class Clipboard:
    """Reads the CLIPBOARD selection as a pasting program does."""

    def __init__(self, d):
        self.d = d
        self.window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.selection = d.intern_atom("CLIPBOARD")
        self.utf8 = d.intern_atom("UTF8_STRING")
        self.property = d.intern_atom("STROVIX_DRIVER_CLIP")

    def text(self):
        """The text there, or None."""
        if self.d.get_selection_owner(self.selection) == X.NONE:
            return None
        self.window.convert_selection(self.selection, self.utf8, self.property, X.CurrentTime)
        self.d.flush()
        end = time.monotonic() + 5
        while time.monotonic() < end:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type & 0x7F == X.SelectionNotify and e.selection == self.selection:
                    if e.property == X.NONE:
                        return None
                    prop = self.window.get_full_property(self.property, X.AnyPropertyType)
                    if prop is None:
                        return None
                    value = prop.value
                    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
            time.sleep(0.02)
        return None


def tcp_entries():
    """Local port, remote port, state and inode of every TCP socket."""
    rows = []
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = open(name).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            parts = line.split()
            rows.append((int(parts[1].rsplit(":", 1)[1], 16), int(parts[2].rsplit(":", 1)[1], 16), parts[3],
                         parts[9]))
    return rows


def socket_inodes(pid):
    inodes = set()
    try:
        for fd in os.listdir("/proc/%s/fd" % pid):
            try:
                link = os.readlink("/proc/%s/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[8:-1])
    except OSError:
        pass
    return inodes


def holders(inodes, but=None):
    """The processes that hold one of the sockets."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and entry != but and socket_inodes(entry) & inodes:
            found.append(int(entry))
    return found


def server_processes(pid, port):
    """The processes on this host whose sockets serve the connections of
    process pid to the server on port. Never the one that takes new
    connections on port, which holds a new connection's socket for a moment
    before its server process does: the suites beside this one use it."""
    mine = socket_inodes(pid)
    rows = tcp_entries()
    client_ports = {local for local, remote, _, inode in rows if inode in mine and remote == port}
    served = {inode for local, remote, _, inode in rows if local == port and remote in client_ports}
    listening = {inode for local, _, state, inode in rows if local == port and state == "0A"}
    taking = set(holders(listening)) if served else set()
    return [p for p in holders(served, str(pid)) if p not in taking]


class Relay:
    """Connections to a port of its own relayed to the server's port; held,
    it leaves new ones in the backlog, unanswered."""

    def __init__(self, own, port):
        self.port = port
        self.held = threading.Event()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", own))
        self.listener.listen(16)
        self.lock = threading.Lock()
        self.pumping = 0
        threading.Thread(target=self.accept, daemon=True).start()

    def drain(self, seconds):
        """Waits until the program's connections through the relay have
        ended (it logs off as it closes), for seconds at most."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            with self.lock:
                if self.pumping == 0:
                    return
            time.sleep(0.05)

    def accept(self):
        while True:
            if self.held.is_set() or not select.select([self.listener], [], [], 0.05)[0] or self.held.is_set():
                time.sleep(0.02)
                continue
            client, _ = self.listener.accept()
            try:
                server = socket.create_connection(("127.0.0.1", self.port))
            except OSError:
                client.close()
                continue
            for a, b in ((client, server), (server, client)):
                with self.lock:
                    self.pumping += 1
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    def pump(self, a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        try:
            b.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        with self.lock:
            self.pumping -= 1


def click(d, w, x, y):
    g = w.get_geometry()
    at = w.translate_coords(d.screen().root, 0, 0)
    x = x if x >= 0 else g.width + x
    y = y if y >= 0 else g.height + y
    # translate_coords gives the root's origin in the window: the window's
    # origin on the root is its negation.
    xtest.fake_input(d, X.MotionNotify, x=x - at.x, y=y - at.y)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    time.sleep(0.3)


def close_box(d, w):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event)
    d.sync()


class Driver:
    def __init__(self):
        self.d = display.Display()
        self.clipboard = Clipboard(self.d)
        self.pinger = None
        self.paused = []
        self.relay = None
        self.said = None
        self.taken = None
        self.lock = threading.Lock()
        self.watcher = None
        self.resuming = threading.Event()

    def step(self, step):
        """Whether the step was done."""
        global TIMEOUT
        d = self.d
        kind, _, rest = step.partition(":")
        if kind == "wait":
            return find(d, rest) is not None
        if kind == "gone":
            return gone(d, rest)
        if kind in ("keys", "type"):
            title, _, what = rest.partition(":")
            w = find(d, title)
            if w is None:
                return False
            self.take(w)
            if kind == "type":
                type_text(d, what)
            else:
                for chord in what.split(","):
                    press(d, chord)
            return True
        if kind == "click":
            title, x, y = rest.rsplit(":", 2)
            w = find(d, title)
            if w is None:
                return False
            self.take(w)
            click(d, w, int(x), int(y))
            return True
        if kind == "close":
            w = find(d, rest)
            if w is not None:
                close_box(d, w)
            return w is not None
        if kind == "closeall":
            end = time.monotonic() + TIMEOUT
            while time.monotonic() < end:
                left = [w for w, name in shown_windows(d) if matches(rest, name)]
                if not left:
                    break
                for w in left:
                    close_box(d, w)
                time.sleep(0.5)
            return not any(matches(rest, name) for _, name in shown_windows(d))
        if kind == "sleep":
            time.sleep(float(rest))
            return True
        if kind == "within":
            TIMEOUT = float(rest)
            return True
        if kind == "maybe":
            kept = TIMEOUT
            TIMEOUT = MAYBE
            try:
                self.step(rest)
            finally:
                TIMEOUT = kept
            return True
        if kind == "ask":
            title, text, keys = rest.split(":", 2)
            end = time.monotonic() + MAYBE
            while time.monotonic() < end:
                w = find(d, title, 0.5)
                if w is None:
                    continue
                self.take(w)
                press(d, "Control_L+c")
                said = self.clipboard.text()
                if said is not None and text in said:
                    return self.step("keys:" + title + ":" + keys)
            return True
        if kind == "reads":
            title, x, y, text = rest.split(":", 3)
            end = time.monotonic() + TIMEOUT
            self.said = None
            while time.monotonic() < end:
                w = find(d, title, 0.5)
                if w is None:
                    continue
                self.take(w)
                if x:
                    click(d, w, int(x), int(y))
                    press(d, "Control_L+a")
                press(d, "Control_L+c")
                self.said = self.clipboard.text()
                if self.said is not None and text in self.said:
                    return True
            return False
        if kind == "ping":
            w = find(d, rest)
            if w is not None:
                self.pinger = Pinger(w.id)
                self.pinger.start()
            return w is not None
        if kind == "answered":
            longest = self.pinger.take_longest() if self.pinger else float("inf")
            if longest > float(rest):
                print("the window answered no ping for %.1f s" % longest, file=sys.stderr)
            return longest <= float(rest)
        if kind == "relay":
            own, _, port = rest.partition(":")
            self.relay = Relay(int(own), int(port))
            return True
        if kind == "hold":
            if self.relay is None:
                return False
            self.relay.held.set()
            return True
        if kind == "pause":
            who, _, port = rest.partition(":")
            find_them = lambda: server_processes(int(who), int(port))
            # Looked for a while: a busy machine may be slow to list the
            # connection's sockets.
            end = time.monotonic() + 5
            while not self.pause(find_them()):
                if time.monotonic() > end:
                    mine = socket_inodes(who)
                    print("no server process found: the program's sockets %s, to port %s: %s" %
                          (sorted(mine), port, [r for r in tcp_entries() if r[3] in mine]), file=sys.stderr)
                    return False
                time.sleep(0.1)
            # The connections the program opens meanwhile are served by
            # processes as silent as the first ones.
            self.watcher = threading.Thread(target=self.keep_paused, args=(find_them,), daemon=True)
            self.watcher.start()
            return True
        if kind == "resume":
            self.resume()
            return True
        if kind == "sql":
            done = subprocess.run([os.environ["STROVIX_TEST_DB2_PSQL"], "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", rest],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT)
            if done.returncode != 0:
                print(done.stderr.decode("utf-8", "replace"), file=sys.stderr)
            return done.returncode == 0
        return False

    def take(self, w):
        """Gives the window the keyboard, after time for its first paint
        and focus when it is another than the last one given it."""
        if w.id != self.taken:
            time.sleep(0.5)
            focus(self.d, w)
            self.taken = w.id
        else:
            held = self.d.get_input_focus().focus
            if getattr(held, "id", held) != w.id:
                focus(self.d, w)

    def pause(self, processes):
        """Stops the processes; false when there are none."""
        with self.lock:
            for p in processes:
                if p not in self.paused:
                    # A process that has just ended (the postmaster's child
                    # that served a cancel request, say) is not there to stop.
                    try:
                        os.kill(p, signal.SIGSTOP)
                    except ProcessLookupError:
                        continue
                    self.paused.append(p)
        return any(p in self.paused for p in processes)

    def keep_paused(self, find_them):
        while not self.resuming.wait(0.05):
            self.pause(find_them())

    def resume(self):
        if self.relay is not None:
            self.relay.held.clear()
        self.resuming.set()
        if self.watcher:
            self.watcher.join()
            self.watcher = None
        self.resuming.clear()
        with self.lock:
            for p in self.paused:
                # One stopped as it ended (its exit already under way) is gone.
                try:
                    os.kill(p, signal.SIGCONT)
                except ProcessLookupError:
                    pass
            self.paused = []


def main(steps):
    driver = Driver()
    try:
        for step in steps:
            if not driver.step(step):
                titles = [name for _, name in shown_windows(driver.d)]
                said = "" if driver.said is None else "; the clipboard holds " + repr(driver.said)
                print("step not done: %s (windows shown: %s%s)" % (step, titles, said), file=sys.stderr)
                return 1
    finally:
        driver.resume()
        if driver.relay is not None:
            driver.relay.drain(30)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
