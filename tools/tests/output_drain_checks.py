#!/usr/bin/env python3
"""The runners of network games read every machine's output as it comes. A machine whose pipe is
full blocks on its next line, so a runner that read one machine after another stalled the game of
every machine still unread: the host gave up, and the last machine read took all the others for lost.

Stand-in machines make it plain and quick: each writes far more than a pipe holds, then waits (at
most WAIT seconds) until every machine of its game has written all of it, as a lockstep turn waits
for every machine. Both runners must finish them well within WAIT: bench/net_traffic.py (a game of
three) and checks.communicate_all. The stand-in also prints the lines the bench reads."""
import os
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from checks import check, communicate_all, finish  # noqa: E402

WAIT = 10
LINES = 6000  # about 190 KB a machine: three times what a pipe holds

MACHINE = r'''#!/usr/bin/env python3
import os, sys, time
args = sys.argv[1:]
players = int(args[args.index("--players") + 1])
seat = 1 if "--host" in args else os.getpid()
for i in range(%(lines)d):
    sys.stdout.write("cmd %%d 8 %%032x ok\n" %% (i, i))
sys.stdout.write("100 10000 1 2 3 4\n")
sys.stdout.flush()
open("written.%%d" %% seat, "w").close()
began = time.time()
while len([f for f in os.listdir(".") if f.startswith("written.")]) < players:
    if time.time() - began > %(wait)d:
        sys.stderr.write("stalled: only %%d machines wrote their lines\n" %% len(
            [f for f in os.listdir(".") if f.startswith("written.")]))
        sys.exit(1)
    time.sleep(0.01)
sys.stderr.write("seat %%d of %%d\ntraffic 1000 10 1000 10\n" %% (1 if seat == 1 else 2, players))
'''


def stand_in(folder):
    path = os.path.join(folder, "machine.py")
    with open(path, "w") as f:
        f.write(MACHINE % {"lines": LINES, "wait": WAIT})
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


work = tempfile.mkdtemp(prefix="output-drain-")

# The bench's runner: three machines, their outputs read as they come.
bench = os.path.join(work, "bench")
os.makedirs(bench)
began = time.time()
run = subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "bench", "net_traffic.py"), stand_in(work),
                      "unused.dat", "--machines", "3", "--steps", "50", "--limit", str(2 * WAIT), "--keep", bench],
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=4 * WAIT)
took = time.time() - began
check(run.returncode == 0 and "same" in run.stdout.split(),
      "net_traffic.py: three machines with more output than a pipe holds all finish (%d: %s)"
      % (run.returncode, run.stderr.strip()[-300:]))
check(took < WAIT, "net_traffic.py: no machine waited on its unread output (%.1f s)" % took)
kept = open(os.path.join(bench, "machine3.out")).read().splitlines()
check(len(kept) == LINES + 1, "net_traffic.py: the last machine's lines are kept whole (%d)" % len(kept))

# The checks' runner: the same three, one of them the host.
game = os.path.join(work, "checks")
os.makedirs(game)
machine = stand_in(work)
procs = [subprocess.Popen([machine, "world-run", "--players", "3"] + (["--host", "1"] if i == 0 else ["--join", "1"]),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=game) for i in range(3)]
began = time.time()
out = communicate_all(procs, 2 * WAIT, note_kill=True)
took = time.time() - began
check(all(code == 0 for code, _, _ in out),
      "communicate_all: every machine finishes (%s)" % [(code, e.strip()[-120:]) for code, _, e in out])
check(took < WAIT and all(len(o.splitlines()) == LINES + 1 for _, o, _ in out),
      "communicate_all: every machine's whole output, none waiting on its pipe (%.1f s)" % took)

# A machine past the limit is killed, and says so; the others' outputs still come back.
sleeper = [sys.executable, "-c", "import time; print('begun', flush=True); time.sleep(60)"]
quick = [sys.executable, "-c", "print('x' * 200000)"]
procs = [subprocess.Popen(c, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for c in (quick, sleeper)]
began = time.time()
out = communicate_all(procs, 2, note_kill=True)
check(time.time() - began < 10 and out[0][0] == 0 and len(out[0][1]) == 200001 and out[1][0] != 0 and
      out[1][1] == "begun\n" and out[1][2].endswith("(killed after 2 s)"),
      "communicate_all: the process past the limit is killed and noted, the other's output kept")

finish("output drain")
