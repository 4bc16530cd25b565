"""What the window tests of the built game share: a run folder with a copy of the content and a home of
its own, the game run to its end or kept running with its trace read as it comes, free loopback ports
and the screenshots kept as PNG beside the test's output."""
import os
import shutil
import subprocess
import sys
import threading
import time

HOME_VARS = ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")


def need_display():
    """Ends the test as skipped (77) without an X display."""
    if not os.environ.get("DISPLAY"):
        print("skipped: no X display (run under scripts/with-xvfb.sh)")
        sys.exit(77)


# A UDP port of 127.0.0.1 that nothing holds now (the outside checks' own helper).
from checks import free_udp_port as free_port  # noqa: E402,F401


class Home:
    """A fresh run folder under the work folder: game/ holds a copy of the content (the game's current
    folder), the XDG folders are its own (with `shared_cache`, the cache is that folder instead, which
    instances may share: the graphics library's compiled shaders make each start faster)."""

    def __init__(self, work, content, name, shared_cache=None):
        self.folder = os.path.join(work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.game = os.path.join(self.folder, "game")
        shutil.copytree(content, self.game)
        self.env = dict(os.environ)
        for var in HOME_VARS:
            if var == "XDG_CACHE_HOME" and shared_cache:
                self.env[var] = shared_cache
                continue
            self.env[var] = os.path.join(self.folder, var.lower())
            os.makedirs(self.env[var])
        self.env["SDL_AUDIODRIVER"] = "dummy"
        self.config = self.env["XDG_CONFIG_HOME"]
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "tarnholt")

    def script(self, text):
        """Writes the --input script; answers its path."""
        path = os.path.join(self.folder, "input.txt")
        with open(path, "w") as f:
            f.write(text)
        return path


def new_person(name="Ada"):
    """Script lines from the first screen: the main menu's single-player button asks for a name, NAME is
    typed and Enter makes the person."""
    return '1 await "Main Menu" 20000\n1 click_label 9500\n2 type %s\n3 key return down\n3 key return up\n' % name


# From a fresh start to the single-player setup screen as the person Ada, and on to the game screen by
# its Start.
TO_SETUP = new_person() + '5 click_label 9226\n6 await "MP Setup Screen" 5000\n'
TO_GAME = TO_SETUP + '2 click_label 9710\n3 await "Game Screen" 30000\n'


def parse(text):
    """Trace lines as word lists: [word, step, rest]."""
    return [line.split(" ", 2) for line in text.splitlines() if line.strip()]


def of(trace, word):
    """The rest of each trace line of one word."""
    return [t[2] for t in trace if t[0] == word and len(t) == 3]


def run(game, home, script, options=(), words=(), timeout=90):
    """Runs the game to its end in `home` with --trace and the script, then the test options and the
    command-line words. Answers (exit code, trace lines, stderr)."""
    path = home.script(script)
    p = subprocess.run([game, "--trace"] + list(options) + ["--input", path] + list(words), cwd=home.game,
                       env=home.env, capture_output=True, text=True, timeout=timeout)
    return p.returncode, parse(p.stdout), p.stderr


class Instance:
    """One running game in its home, its trace lines read as they come; standard error goes to a file
    (a pipe nobody reads before the end could fill and hold the game)."""

    def __init__(self, game, home, script, options=(), words=()):
        self.home = home
        self.folder = home.folder
        self.config = home.config
        path = home.script(script)
        self.lines = []
        self.err = open(os.path.join(home.folder, "stderr.txt"), "w+")
        self.proc = subprocess.Popen([game, "--trace"] + list(options) + ["--input", path] + list(words),
                                     cwd=home.game, env=home.env, stdout=subprocess.PIPE, stderr=self.err,
                                     text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            if line.strip():
                self.lines.append(line.rstrip("\n").split(" ", 2))

    def of(self, word):
        return [t[2].strip() for t in list(self.lines) if t[0] == word and len(t) == 3]

    def count(self, word):
        return sum(1 for t in list(self.lines) if t[0] == word)

    def wait_for(self, word, timeout):
        """Waits until a line of the word came or the game ended; answers the lines of the word."""
        end = time.time() + timeout
        while time.time() < end:
            if self.of(word) or self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return self.of(word)

    def finish(self, timeout):
        """Waits for the end (killed past the timeout); answers (exit code, stderr). The trace is kept
        in trace.txt of the run folder."""
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        self.reader.join(5)
        self.err.seek(0)
        err = self.err.read()
        self.err.close()
        with open(os.path.join(self.folder, "trace.txt"), "w") as t:
            t.write("".join(" ".join(line) + "\n" for line in self.lines))
        return code, err

    def stop(self, timeout=10):
        """The window's close request (SIGTERM), then finish."""
        if self.proc.poll() is None:
            self.proc.terminate()
        return self.finish(timeout)

    def registry(self):
        path = os.path.join(self.config, "tarnholt", "registry-user.txt")
        if not os.path.exists(path):
            for root, _, files in os.walk(self.config):
                if "registry-user.txt" in files:
                    path = os.path.join(root, "registry-user.txt")
        return open(path, encoding="latin-1").read() if os.path.exists(path) else ""


def finish_all(named, timeout, check):
    """Waits for the end of each (name, instance) pair in turn and checks that each ends with exit code 0;
    answers {name: (exit code, trace lines, stderr)}."""
    results = {}
    for name, i in named:
        code, err = i.finish(timeout)
        results[name] = (code, list(i.lines), err)
        check(code == 0, "the %s ends with exit code 0 (got %s: %s)" % (name, code, err.strip()[-400:]))
    return results


def host_and_client(start_host, start_client, sums, wait, check):
    """A network game of two instances left from outside: the host starts (start_host() answers its
    Instance) and, once it traced its first file line, the client; when both traced `sums` checksum
    lines (or either ended, or `wait` seconds passed) both are sent SIGTERM (the window's close request
    leaves the game for the menu, then closes). Answers finish_all's results for "host" and "client"."""
    host = start_host()
    began = time.time()
    while time.time() - began < 30 and host.proc.poll() is None and not host.of("file"):
        time.sleep(0.05)
    client = start_client()
    began = time.time()
    while time.time() - began < wait and host.proc.poll() is None and client.proc.poll() is None:
        if all(i.count("sum") >= sums for i in (host, client)):
            break
        time.sleep(0.2)
    for i in (host, client):
        if i.proc.poll() is None:
            i.proc.terminate()
    return finish_all((("host", host), ("client", client)), 30, check)


def keep_png(work, bmp, name):
    """Converts a screenshot to NAME.png in the work folder (ImageMagick reads our BMP); answers the
    PNG's size as "WxH", or the failure."""
    png = os.path.join(work, name + ".png")
    p = subprocess.run(["convert", bmp, png], capture_output=True, text=True)
    if p.returncode != 0:
        return "convert failed: " + p.stderr.strip()
    return subprocess.run(["identify", "-format", "%wx%h", png], capture_output=True, text=True).stdout.strip()
