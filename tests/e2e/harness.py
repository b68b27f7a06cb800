"""Drives the real game under X as a player would: starts the client with a
name on its standard input, waits for its window, sends keys and clicks with
xdotool, takes screenshots with ImageMagick's import, and closes the window as
a window manager's close button does (a WM_DELETE_WINDOW client message)."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

BUILD_DIR = os.environ.get("LUMENFOLD_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
ASSET_DIR = os.environ.get("LUMENFOLD_ASSET_DIR", os.path.join(BUILD_DIR, "assets"))
CLIENT = os.path.join(BUILD_DIR, "bin", "lumenfold")
SERVER = os.path.join(BUILD_DIR, "bin", "lumenfold-server")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout=10):
    """Whether something accepts connections on 127.0.0.1:port within `timeout` seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def shots_folder(prefix):
    """Where a test keeps its screenshots: $LUMENFOLD_SHOTS when set (to look at them after a run),
    else a fresh temporary folder named by `prefix`."""
    folder = os.environ.get("LUMENFOLD_SHOTS") or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(folder, exist_ok=True)
    return folder


def copy_assets(dest):
    """A private copy of the asset folder, for tests that change files in it."""
    shutil.copytree(ASSET_DIR, dest, dirs_exist_ok=True)
    return dest


class Server:
    def __init__(self, port=None, db=None, args=()):
        self.port = port or free_port()
        self.dir = tempfile.mkdtemp(prefix="lumenfold-server-")
        self.db = db or os.path.join(self.dir, "world.db")
        self.proc = subprocess.Popen([SERVER, "--port", str(self.port), "--db", self.db, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()
        if not wait_for_port(self.port):
            raise RuntimeError("server did not start listening on port %d" % self.port)

    def _read(self):
        for line in self.proc.stdout:
            self.output.append(line)

    def address(self):
        return "127.0.0.1:%d" % self.port

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Services:
    """A throwaway nats-server and PostgreSQL (initdb and pg_ctl in a temporary folder, as `nobody`
    when the tests run as root), for servers that serve one world together."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="lumenfold-cluster-")
        os.chmod(self.dir, 0o755)
        self.nats_port = free_port()
        self.nats = subprocess.Popen(["nats-server", "-a", "127.0.0.1", "-p", str(self.nats_port)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pg_port = free_port()
        initdb = os.path.realpath(shutil.which("initdb") or "/usr/lib/postgresql/15/bin/initdb")
        self.pg_bin = os.path.dirname(initdb)
        self.data = os.path.join(self.dir, "pg")
        os.mkdir(self.data)
        self.owner = []
        if os.geteuid() == 0:
            shutil.chown(self.data, "nobody")
            self.owner = ["runuser", "-u", "nobody", "--"]
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run(self.owner + [initdb, "-D", self.data, "-A", "trust", "-U", "lumenfold"], **quiet)
        subprocess.run(self.owner + [os.path.join(self.pg_bin, "pg_ctl"), "-D", self.data, "-w", "-o",
                                     "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off" % (self.pg_port, self.data),
                                     "-l", os.path.join(self.data, "log"), "start"], **quiet)
        subprocess.run([os.path.join(self.pg_bin, "createdb"), "-h", "127.0.0.1", "-p", str(self.pg_port),
                        "-U", "lumenfold", "world"], **quiet)
        if not wait_for_port(self.nats_port):
            raise RuntimeError("nats-server did not start listening on port %d" % self.nats_port)

    def server_args(self):
        return ["--cluster", "nats://127.0.0.1:%d" % self.nats_port]

    def db(self):
        return "postgresql://lumenfold@127.0.0.1:%d/world" % self.pg_port

    def stop(self):
        subprocess.run(self.owner + [os.path.join(self.pg_bin, "pg_ctl"), "-D", self.data, "-m", "fast", "-w",
                                     "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.nats.terminate()
        self.nats.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


class Game:
    """One running client. `name` is written to its standard input (None closes
    the input at once, as a desktop launcher does)."""

    def __init__(self, name="Tester", args=(), cwd=None, server=None, env=None, client=CLIENT):
        self.cwd = cwd or ASSET_DIR
        # The software renderer rasterises on threads of its own; with two games
        # on a busy machine one of them now and then stopped inside its buffer
        # swap for good. Drawing on the game's own thread avoids that.
        # Settings and screenshots go to private folders, never the real home's (a test that looks at
        # them passes its own in `env`). An entry of `env` set to None removes that variable.
        self.home = tempfile.mkdtemp(prefix="lumenfold-home-")
        full_env = dict(os.environ, ALSOFT_DRIVERS="null", LP_NUM_THREADS="0",
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_PICTURES_DIR=os.path.join(self.home, "pictures"))
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        # The graphics library does not label its windows with their process,
        # so this game's window is the one that was not there before it started.
        self._known_windows = set(self._lumenfold_windows())
        argv = [client] + list(args)
        if server is not None:
            argv += ["--server", server]
        self._launch_with = (argv, full_env, name)
        self._relaunched = False
        self._lock = threading.Lock()
        self._launch()
        self.window = None

    def _launch(self):
        argv, env, name = self._launch_with
        self.proc = subprocess.Popen(argv, cwd=self.cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        if name is not None:
            self.proc.stdin.write((name + "\n").encode("utf-8"))
            self.proc.stdin.flush()
        self.proc.stdin.close()
        self._out, self._err = [], []
        self._pumps = [threading.Thread(target=self._pump, args=(stream, into), daemon=True)
                       for stream, into in ((self.proc.stdout, self._out), (self.proc.stderr, self._err))]
        for pump in self._pumps:
            pump.start()

    def _refused_by_x(self):
        """Whether the game died at its very first X connection, which the X server refused. On a busy
        machine Xvfb now and then refuses a connection made just as others close, and the graphics
        library aborts on it; the game had not begun to run."""
        if self.proc.returncode != -6:
            return False
        for pump in self._pumps:
            pump.join(5)
        return "Failed to open X11 display" in self.stderr()

    def _pump(self, stream, into):
        for line in iter(stream.readline, b""):
            with self._lock:
                into.append(line.decode("utf-8", "replace"))
        stream.close()

    def stdout(self):
        with self._lock:
            return "".join(self._out)

    def stderr(self):
        with self._lock:
            return "".join(self._err)

    def wait_for_output(self, text, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.stdout():
                return True
            if self.proc.poll() is not None:
                time.sleep(0.2)
                return text in self.stdout()
            time.sleep(0.1)
        return False

    def wait_for_window(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None and not self._relaunched and self._refused_by_x():
                # Said aloud, so that a run which needed it shows it: the relaunch is for the X
                # server's refusal alone, never for a game that failed on its own.
                sys.stderr.write("the X server refused the game's first connection; starting it once more\n")
                self._relaunched = True
                self._launch()
                continue
            if self.proc.poll() is not None:
                raise RuntimeError("client exited with %s before its window opened:\n%s\n%s"
                                   % (self.proc.returncode, self.stdout(), self.stderr()))
            for wid in self._lumenfold_windows():
                if wid in self._known_windows:
                    continue
                if self._mapped(wid):
                    self.window = wid
                    self.focus()
                    time.sleep(0.5)
                    return wid
            time.sleep(0.2)
        raise RuntimeError("no window appeared:\n%s\n%s" % (self.stdout(), self.stderr()))

    @staticmethod
    def _lumenfold_windows():
        found = subprocess.run(["xdotool", "search", "--name", "^Lumenfold$"], capture_output=True, text=True)
        return [w for w in found.stdout.split() if w]

    @staticmethod
    def _mapped(wid):
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        return "IsViewable" in info

    def geometry(self):
        info = subprocess.run(["xwininfo", "-id", self.window], capture_output=True, text=True).stdout
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ("Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        return values["Width"], values["Height"]

    def title(self):
        return subprocess.run(["xdotool", "getwindowname", self.window], capture_output=True,
                              text=True).stdout.strip()

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], capture_output=True)

    def key(self, *keys):
        self.focus()
        subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True)

    def hold(self, key, seconds):
        self.focus()
        subprocess.run(["xdotool", "keydown", key], check=True)
        time.sleep(seconds)
        subprocess.run(["xdotool", "keyup", key], check=True)

    def type(self, text):
        self.focus()
        subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)

    def click(self, x, y, button=1):
        self.focus()
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y)], check=True)
        time.sleep(0.1)
        subprocess.run(["xdotool", "click", str(button)], check=True)

    def screenshot(self, path):
        """The window as the game drew it after this call: what a test did just before (a key, a
        click, a raise) has had at least one whole frame to show, however busy the machine is."""
        if not self.wait_for_paint():
            raise RuntimeError("the game drew nothing for 15 s:\n%s\n%s" % (self.stdout(), self.stderr()))
        subprocess.run(["import", "-window", self.window, path], check=True, capture_output=True)
        return path

    def wait_for_paint(self, frames=2, timeout=15):
        """Waits until the game has drawn `frames` more frames into its window (the X server's damage
        reports), so that a screenshot shows a picture the game made after this call: a bare X server
        keeps no picture of a covered window, and a raised one shows whatever lay over it until the game
        draws again, which on a busy machine can take a while. Returns whether it did in time."""
        from Xlib import display
        from Xlib.ext import damage
        d = display.Display()
        try:
            win = d.create_resource_object("window", int(self.window, 0) if isinstance(self.window, str)
                                           else self.window)
            d.damage_query_version()
            # One report for every drawing into the window: the game puts each whole frame at once.
            report = win.damage_create(damage.DamageReportRawRectangles)
            d.sync()
            seen = 0
            deadline = time.time() + timeout
            while seen < frames and time.time() < deadline:
                while d.pending_events():
                    # By name: the display loads the extension's module under a name of its own, so
                    # the event class is not the one imported here.
                    if type(d.next_event()).__name__ == "DamageNotify":
                        seen += 1
                if seen < frames:
                    time.sleep(0.01)
            d.damage_destroy(report)
            d.sync()
            return seen >= frames
        finally:
            d.close()

    def close(self):
        """Asks the window to close the way a window manager's close button does; a game whose window
        never opened is killed."""
        if self.window is None:
            self.kill()
            return
        from Xlib import X, display, protocol
        d = display.Display()
        try:
            win = d.create_resource_object("window", int(self.window, 0) if isinstance(self.window, str)
                                           else self.window)
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=win, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            win.send_event(event, event_mask=X.NoEventMask)
            # A round trip, not just a flush: a connection closed straight after
            # its last write can lose that write while the X server is busy
            # (with a game's drawing, say), and the window never hears of it.
            d.sync()
        finally:
            d.close()

    def close_and_wait(self, timeout=10):
        """Sends one close request and waits for the exit status (None when the
        game is still running after `timeout` seconds)."""
        self.close()
        return self.wait(timeout)

    def stop(self, signum, timeout=10):
        """Stops the game with a signal (SIGINT as Ctrl+C does, SIGTERM as a
        session ending does) and waits for its exit status."""
        self.proc.send_signal(signum)
        return self.wait(timeout)

    def wait(self, timeout=20):
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        for pump in self._pumps:
            pump.join(5)
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.wait()


def pixel(png, x, y):
    """The (r, g, b) of one pixel of a screenshot."""
    out = subprocess.run(["convert", png, "-format", "%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] "
                          "%%[fx:int(255*p{%d,%d}.b)]" % (x, y, x, y, x, y), "info:"],
                         capture_output=True, text=True, check=True).stdout.split()
    return tuple(int(v) for v in out)


def region_mean(png, x, y, w, h):
    """The mean (r, g, b) of a rectangle of a screenshot, 0 to 255."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-resize", "1x1!",
                          "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"],
                         capture_output=True, text=True, check=True).stdout.split()
    return tuple(int(v) for v in out)


def differs(png_a, png_b, x, y, w, h):
    """Mean absolute difference of two screenshots over a rectangle, 0 to 1."""
    out = subprocess.run(["compare", "-metric", "MAE", "-extract", "%dx%d+%d+%d" % (w, h, x, y), png_a, png_b,
                          "null:"], capture_output=True, text=True)
    text = out.stderr.strip()
    return float(text.split("(")[1].rstrip(")")) if "(" in text else 0.0


def spawns(*names):
    """Where players of these names first stand, as the game picks it: [(x, y), ...]."""
    out = subprocess.run([os.path.join(BUILD_DIR, "bin", "e2e_tree_positions"), "--spawn"] + list(names),
                         cwd=ASSET_DIR, capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()) for line in out.splitlines() if line.strip()]


def count_pixels(png, x, y, w, h, test):
    """How many pixels of a rectangle of a screenshot pass `test((r, g, b))`."""
    return sum(1 for p in pixels_of(png, x, y, w, h) if test(p))


def pixels_of(png, x, y, w, h):
    """The (r, g, b) of every pixel of a rectangle of a screenshot, row by row."""
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines()[1:]:
        colour = line.partition(": (")[2].split(")")[0].split(",")[:3]
        if len(colour) == 3:
            found.append(tuple(int(float(v)) for v in colour))
    return found


def colour_distance(a, b):
    """How far apart two sets of pixels are in colour, whatever their layout: the mean over red, green
    and blue of the difference of their sorted values at ten points of their spread."""
    total = 0.0
    for channel in range(3):
        xs = sorted(p[channel] for p in a)
        ys = sorted(p[channel] for p in b)
        for k in range(10):
            total += abs(xs[int((k + 0.5) / 10 * len(xs))] - ys[int((k + 0.5) / 10 * len(ys))])
    return total / 30
