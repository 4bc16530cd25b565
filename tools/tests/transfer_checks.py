#!/usr/bin/env python3
"""Files the host gives the other machines before a network game, between world-run instances over
loopback, every machine losing, repeating and reordering the transfer's messages: each receiver's
copy is byte for byte the host's (cmp), sizes at and around multiples of the 512-byte packet; a
saved game of a name the receiver has takes a free variant of it with an empty header, the old file
untouched; and the game that follows prints the same lines everywhere."""
import concurrent.futures
import os
import subprocess

from checks import arguments, check, communicate_all, finish, free_udp_port

# --short (the sanitizer tree): the one-receiver transfers only, to keep that tree's run short; the
# GCC tree sends to two receivers at once.
ARGS = arguments("tool", "data", "work", flags=("short",))
# The network clock runs 5 times faster: a lost packet costs the sender's 5 s stall wait in 1 s, while
# a receiver the loaded machine starves for a while still answers within the sender's 11 stalls.
CLOCK_SCALE = "5"


def game_lines(text):
    return [l for l in text.splitlines() if l.split()[0] not in ("note", "chat", "taunt")]


def cmp(a, b):
    return subprocess.run(["cmp", a, b], capture_output=True).returncode == 0


def transfer(name, data, receivers, limit=150, existing=None):
    """The host sends a file of the bytes to each of the receivers; (code, stdout, stderr) of each
    machine and the receivers' folders."""
    source = os.path.join(ARGS.work, "send", name)
    os.makedirs(os.path.dirname(source), exist_ok=True)
    with open(source, "wb") as f:
        f.write(data)
    folders = []
    for k in range(receivers):
        folder = os.path.join(ARGS.work, "%s-in%d" % (name, k))
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
        for other, content in (existing or {}).items():
            with open(os.path.join(folder, other), "wb") as f:
                f.write(content)
        folders.append(folder)
    common = [ARGS.tool, "world-run", ARGS.data, "--players", str(receivers + 1), "--ticks", "200",
              "--units", "3", "--clock-scale", CLOCK_SCALE]
    for _ in range(3):
        port = str(free_udp_port())
        procs = [subprocess.Popen(common + ["--seed", "7", "--host", port, "--seats", str(receivers + 1),
                                            "--send-file", source, "--transfer-faults", "5"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)]
        for k, folder in enumerate(folders):
            procs.append(subprocess.Popen(common + ["--join", port, "--receive-folder", folder,
                                                    "--transfer-faults", str(6 + k)],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        out = communicate_all(procs, limit)
        if "cannot host" not in out[0][2]:
            return out, source, folders
    return out, source, folders


def pattern(n, seed):
    b, x = bytearray(n), seed
    for i in range(n):
        x = (x * 214013 + 2531011) & 0xFFFFFFFF
        b[i] = (x >> 16) & 0xFF
    return bytes(b)


# The transfers run side by side (each on its own port and folders): they spend most of their time
# waiting out the sender's stalls.
sizes = (("exact.rms", 512 * 200, 1), ("one-over.rms", 512 * 400 + 1, 1 if ARGS.short else 2),
         ("one-under.scx", 512 * 100 - 1, 1))
save = pattern(512 * 20 + 7, 3)
with concurrent.futures.ThreadPoolExecutor(max_workers=len(sizes) + 1) as pool:
    runs = [pool.submit(transfer, name, pattern(size, size), receivers) for name, size, receivers in sizes]
    save_run = pool.submit(transfer, "game.ms1", save, 1, existing={"game.ms1": b"the player's own"})

for (name, size, receivers), run in zip(sizes, runs):
    out, source, folders = run.result()
    check(all(o[0] == 0 for o in out), "%s: every machine finishes (%s)" % (name, [o[2].strip() for o in out]))
    check(all(cmp(source, os.path.join(f, name)) for f in folders),
          "%s: %d bytes arrive byte for byte at %d machine(s)" % (name, size, receivers))
    check(all("received " + os.path.join(f, name) in o[2] for f, o in zip(folders, out[1:])),
          "%s: each receiver names the file it took" % name)
    lines = [game_lines(o[1]) for o in out]
    check(all(l == lines[0] for l in lines) and len(lines[0]) >= 2, "%s: the game after it prints the same lines" % name)

out, source, folders = save_run.result()
folder = folders[0]
check(out[0][0] == 0 and out[1][0] == 0, "a saved game: both finish (%s)" % [o[2].strip() for o in out])
with open(os.path.join(folder, "game.ms1"), "rb") as f:
    check(f.read() == b"the player's own", "a saved game of a taken name leaves the player's file alone")
variant = os.path.join(folder, "game-2.ms1")
check(os.path.exists(variant) and open(variant, "rb").read() == bytes(3656) + save[3656:],
      "it arrives as game-2.ms1, its header emptied, its body byte for byte")
check(sorted(os.listdir(folder)) == ["game-2.ms1", "game.ms1"], "no temporary file is left behind")

# Bad usage is refused before anything is opened.
for bad in (["--send-file", "x.rms"], ["--receive-folder", "x"], ["--host", "1", "--send-file", "x.exe"],
            ["--join", "1", "--send-file", "x.rms"], ["--host", "1", "--receive-folder", "x"],
            ["--transfer-faults", "1"], ["--host", "1", "--transfer-faults", "x"]):
    p = subprocess.run([ARGS.tool, "world-run", ARGS.data] + bad, capture_output=True, text=True)
    check(p.returncode == 2, "refused: %s" % " ".join(bad))

finish("transfer")
