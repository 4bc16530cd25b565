#!/usr/bin/env bash
# Times the 8-player whole game of computer players (two teams on the largest random map, every seat a
# computer player, as tools/tests/whole_games.py --game eight plays it) and prints its figures:
#   - the real-time factor: game time (100 ms a step) over the wall time of the run;
#   - the computer players' think time per step: the counting clock's readings during each step
#     (mean, 99th percentile, largest) against the world's computer-player budget, and each step's
#     wall time on this machine (mean, 99th percentile), from world-run --step-times;
#   - memory per computer player: the run's peak resident size less that of the same game without
#     computer players, over the number of players.
#
#   bash scripts/time-whole-games.sh [TREE] [STEPS]    TREE default build/ (Release), STEPS 72000
#
# Runs in a temporary folder of its own (the scripts the computer players write go there too).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(realpath "${1:-build}")
steps=${2:-72000}
tool=$tree/tools/tarnholt-tool
data=$tree/game/data/kolvi_x1.dat
[ -x "$tool" ] && [ -f "$data" ] || { echo "time-whole-games: $tree has no tools/tarnholt-tool or game data" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
players=8
game=(world-run "$data" --random-map 9 --size 240 --map-size 5 --players "$players" --seed 5
  --game victory=0,difficulty=2,teams=2)

# run OUT ARGS...: runs the tool in the work folder; OUT gets stdout, OUT.usage "SECONDS PEAK_KB".
run() {
  local out=$1
  shift
  python3 - "$out" "$@" <<'PY'
import resource, subprocess, sys, time
out = sys.argv[1]
began = time.monotonic()
with open(out, "w") as f:
    code = subprocess.run(sys.argv[2:], stdout=f, cwd=sys.argv[1].rsplit("/", 1)[0]).returncode
wall = time.monotonic() - began
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
open(out + ".usage", "w").write("%.3f %d\n" % (wall, peak))
sys.exit(code)
PY
}

run "$work/computers.txt" "$tool" "${game[@]}" --computer all --ticks "$steps" --step-times
run "$work/none.txt" "$tool" "${game[@]}" --ticks 100
read -r wall peak <"$work/computers.txt.usage"
read -r _ base <"$work/none.txt.usage"
played=$(awk '$1 ~ /^[0-9]+$/ && NF == 6 { s = $1 } END { print s + 0 }' "$work/computers.txt")
ended=$(grep -m1 '^end ' "$work/computers.txt" || echo "no end")
winners=$( (grep '^won ' "$work/computers.txt" || true) | awk '{ printf "%s%s", sep, $2; sep = "," } END { print "" }')
times=$(grep '^step-times ' "$work/computers.txt")
echo "8-player game: $played steps played ($ended${winners:+, won $winners}) in $wall s"
awk -v steps="$played" -v wall="$wall" 'BEGIN { printf "real-time factor: %.1fx (game time %.0f s)\n", steps * 0.1 / wall, steps * 0.1 }'
echo "$times" | awk '{ printf "think time per step (counting clock): mean %s ms, p99 %s ms, max %s ms; budget %s ms\n", $12, $14, $16, $18;
                      printf "step wall time: mean %s us, p99 %s us, max %s us\n", $5, $7, $9 }'
awk -v peak="$peak" -v base="$base" -v n="$players" \
  'BEGIN { printf "memory: peak %d KB, without computer players %d KB, per computer player %.0f KB\n", peak, base, (peak - base) / n }'
