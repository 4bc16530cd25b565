"""A temporary home for a check script and every program it starts: the XDG folders (settings,
state with its locks, data, cache) and TMPDIR point into a fresh folder of its own, removed at exit.
So two checks, also of two build trees at once, never share a settings file, a lock or a temporary
file, and a check never touches the user's own folders."""
import atexit
import os
import shutil
import tempfile


def enter():
    root = tempfile.mkdtemp(prefix="tarnholt-check-")
    for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state"),
                     ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("TMPDIR", "tmp")):
        path = os.path.join(root, sub)
        os.makedirs(path)
        os.environ[var] = path
    tempfile.tempdir = None  # later temporary files go under the new TMPDIR
    os.environ["TARNHOLT_UNATTENDED"] = "1"
    atexit.register(shutil.rmtree, root, True)
    return root
