"""What the game's window tests share: a run folder of its own for each game they start, the words
of a trace, and screenshots kept as PNG beside the test's output."""
import os
import shutil
import subprocess
import sys


def need_display():
    """Ends the script as skipped (status 77) when there is no X display."""
    if not os.environ.get("DISPLAY"):
        print("skipped: no X display (run under scripts/with-xvfb.sh)")
        sys.exit(77)


def game_folder(args, name, script, shared_cache=None):
    """Makes the run folder args.work/name afresh: game/ a copy of args.content, a home of its own (the
    XDG folders; with shared_cache that folder is the cache instead), no sound, and input.txt
    holding the --input script. Answers (run folder, game folder, environment, script path)."""
    folder = os.path.join(args.work, name)
    shutil.rmtree(folder, ignore_errors=True)
    game = os.path.join(folder, "game")
    shutil.copytree(args.content, game)
    env = dict(os.environ)
    for var in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        if var == "XDG_CACHE_HOME" and shared_cache:
            env[var] = shared_cache
            continue
        env[var] = os.path.join(folder, var.lower())
        os.makedirs(env[var])
    env["SDL_AUDIODRIVER"] = "dummy"
    path = os.path.join(folder, "input.txt")
    with open(path, "w") as f:
        f.write(script)
    return folder, game, env, path


def of(trace, word):
    """The texts of the trace lines ("step word text", split in three) of the word."""
    return [t[2] for t in trace if t[0] == word and len(t) == 3]


def keep_png(work, bmp, name):
    """Converts a screenshot to work/name.png (ImageMagick reads our BMP); answers the PNG's size as
    "WxH", or the failure."""
    png = os.path.join(work, name + ".png")
    p = subprocess.run(["convert", bmp, png], capture_output=True, text=True)
    if p.returncode != 0:
        return "convert failed: " + p.stderr.strip()
    return subprocess.run(["identify", "-format", "%wx%h", png], capture_output=True, text=True).stdout.strip()
