#!/usr/bin/env bash
# Every build computes the same world: makes the runs of scripts/determinism-runs.txt in each tree and
# compares their outputs byte for byte with the first tree's. A difference names the run, the file and
# the first differing line (of a hex dump for binary files) and fails the check.
#
#   bash scripts/check-determinism.sh              the GCC Release tree build/ against the clang tree
#                                                  build-clang/ (-O2 with the sanitizers), both brought
#                                                  up to date first (scripts/trees.sh)
#   bash scripts/check-determinism.sh TREE TREE... trees already built, as they stand
#
# Outputs go to determinism/ inside each tree. Then scripts/check-outcomes.sh checks what the
# world-run scenes came out with on the first tree's outputs, and that each of its checks can fail.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh

if [ $# -gt 0 ]; then
  trees=("$@")
else
  build_tree gcc
  build_tree clang
  trees=("$gcc_tree" "$clang_tree")
fi
[ ${#trees[@]} -ge 2 ] || { echo "determinism: name at least two trees" >&2; exit 2; }
for t in "${trees[@]}"; do
  [ -x "$t/tools/tarnholt-tool" ] || { echo "determinism: $t has no tools/tarnholt-tool" >&2; exit 2; }
done
data=$(realpath "${trees[0]}/game/data/kolvi_x1.dat")
[ -f "$data" ] || { echo "determinism: ${trees[0]} has no game/data/kolvi_x1.dat" >&2; exit 2; }
src=$PWD
sanitizer_environment
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# make_run TREE OUTDIR KIND ARGS...: one run in OUTDIR (made empty); prints the folder to compare.
make_run() {
  local tree tool out kind
  tree=$(realpath "$1")
  tool=$tree/tools/tarnholt-tool
  out=$2
  kind=$3
  shift 3
  local args=() a
  for a in "$@"; do
    a=${a//@DATA/$data}
    args+=("${a//@SRC/$src}")
  done
  if [ "$kind" = built ]; then
    echo "$tree/${args[0]}"
    return
  fi
  rm -rf "$out"
  mkdir -p "$out"
  local code=0
  case "$kind" in
    tool)
      # A data folder of the run's own: the computer players' standard scripts are written there and
      # read back, never a user's edited copy.
      rm -rf "$out.data"
      mkdir -p "$out.data"
      (cd "$out" && XDG_DATA_HOME="$out.data" timeout 600 "$tool" "${args[@]}" >stdout 2>"$out.stderr") || code=$?
      ;;
    map)
      # The operations, split at " | ", become the lines of a script beside the run's folder.
      local ops=" ${args[*]} "
      printf '%s\n' "${ops// | /$'\n'}" | sed -e 's/^ *//' -e 's/ *$//' >"$out.script"
      (cd "$out" && timeout 600 "$tool" map-run "$out.script" >stdout 2>"$out.stderr") || code=$?
      ;;
    tests)
      : >"$out.stderr"
      local exe
      # The runs' own folders are left out: other runs make and remove theirs meanwhile.
      exe=$(find "$tree" -path "$tree/determinism" -prune -o -name "${args[0]}" -type f -perm -u+x -print |
        head -n 1) || exe=
      if [ -z "$exe" ]; then
        echo "determinism: $tree has no test executable ${args[0]}" >"$out.stderr"
        code=98
      else
        (cd "$(dirname "$exe")" &&
          TARNHOLT_RECORD_DIR=$out TARNHOLT_SOURCE_DIR=$src TARNHOLT_BUILD_DIR=$tree \
            timeout 600 "$exe" --gtest_filter="${args[1]}" >"$out.stderr" 2>&1) || code=$?
        if [ "$code" = 0 ] && [ -z "$(ls -A "$out")" ]; then
          echo "determinism: no test of ${args[0]} matching ${args[1]} recorded anything" >>"$out.stderr"
          code=99
        fi
      fi
      ;;
    net)
      # One network game over loopback: the host from this tree, the others joining from the other
      # trees in turn (see make_net_run); this folder gets the host's lines.
      make_net_run "$out" "${args[@]}" || code=$?
      ;;
    *)
      echo "determinism: unknown kind $kind" >&2
      return 2
      ;;
  esac
  echo "$code" >"$out/exit-code"
  if [ "$code" != 0 ]; then
    echo "determinism: the run failed in $tree with exit code $code; its last messages:" >&2
    tail -n 15 "$out.stderr" >&2
  fi
  echo "$out"
}

# make_net_run OUTDIR SEATS ARGS...: a network game of SEATS machines on a free loopback port, @SEAT
# in ARGS each machine's seat. The host runs the first tree's tool in OUTDIR; joining machine J
# (2..SEATS) runs tree 1 + (J - 2) mod (trees - 1), the first of each tree in that tree's folder of
# the run, any further one in OUTDIR.J, whose lines must then be the host's. Each folder's stdout keeps the
# lines every machine prints alike: the notes, chat lines and taunts of each machine's own moment go
# to stdout.own beside the folder.
make_net_run() {
  local out=$1 seats=$2 name port j tree dir code=0 pids=() dirs=() extra=() a
  shift 2
  name=$(basename "$out")
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  for ((j = 1; j <= seats; j++)); do
    if [ "$j" = 1 ]; then
      tree=$(realpath "${trees[0]}")
      dir=$out
    else
      tree=$(realpath "${trees[$((1 + (j - 2) % (${#trees[@]} - 1)))]}")
      dir=$tree/determinism/$name
      # A tree named twice, or a tree that already has its machine, gives a folder of its own.
      [ "$j" -le "${#trees[@]}" ] && [ "$dir" != "$out" ] || { dir=$out.$j; extra+=("$dir"); }
      rm -rf "$dir" && mkdir -p "$dir"
    fi
    local seat_args=()
    for a in "$@"; do seat_args+=("${a//@SEAT/$j}"); done
    if [ "$j" = 1 ]; then seat_args+=(--host "$port" --seats "$seats"); else seat_args+=(--join "$port"); fi
    rm -rf "$dir.data" && mkdir -p "$dir.data"
    (cd "$dir" && XDG_DATA_HOME="$dir.data" timeout 300 "$tree/tools/tarnholt-tool" "${seat_args[@]}" \
      >"$dir.all" 2>"$dir.stderr") &
    pids+=($!)
    dirs+=("$dir")
    # The host binds its port before the others ask for it.
    [ "$j" = 1 ] && sleep 0.5
  done
  for j in "${!pids[@]}"; do
    wait "${pids[$j]}" || code=$?
  done
  for dir in "${dirs[@]}"; do
    # Each machine's placeholder of the game's first save names its own seat: not compared.
    rm -f "$dir"/tempsave*.ms1
    grep -vE '^(note|chat|taunt) ' "$dir.all" >"$dir/stdout" || true
    grep -E '^(note|chat|taunt) ' "$dir.all" >"$dir.own" || true
    [ "$dir" = "$out" ] || echo "$code" >"$dir/exit-code"
  done
  for dir in "${extra[@]}"; do
    if ! cmp -s "$out/stdout" "$dir/stdout"; then
      echo "determinism: $name: the machine in $dir prints other lines than the host" >>"$out.stderr"
      [ "$code" = 0 ] && code=97
    fi
  done
  return "$code"
}

# A file as lines to compare: text as it stands, anything else as a hex dump with offsets.
as_lines() {
  if [ ! -s "$1" ] || grep -qI . "$1"; then
    cat "$1"
  else
    od -Ax -tx1 -v -w16 "$1"
  fi
}

# compare RUN FIRST OTHER: every file of the two folders; prints each difference, fails on any.
compare() {
  local run=$1 a=$2 b=$3 same=0 f
  while IFS= read -r f; do
    if [ ! -f "$a/$f" ] || [ ! -f "$b/$f" ]; then
      echo "determinism: $run: $f is only in $([ -f "$a/$f" ] && echo "$a" || echo "$b")"
      same=1
      continue
    fi
    cmp -s "$a/$f" "$b/$f" && continue
    same=1
    local la lb n
    la=$(mktemp)
    lb=$(mktemp)
    as_lines "$a/$f" >"$la"
    as_lines "$b/$f" >"$lb"
    n=$(cmp "$la" "$lb" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p')
    if [ -z "$n" ]; then # one is the other's beginning
      n=$(($(wc -l <"$la") < $(wc -l <"$lb") ? $(wc -l <"$la") + 1 : $(wc -l <"$lb") + 1))
    fi
    echo "determinism: $run: $f differs, first at line $n:"
    echo "  ${trees[0]}: $(sed -n "${n}p" "$la")"
    echo "  $4: $(sed -n "${n}p" "$lb")"
    rm -f "$la" "$lb"
  done < <({ (cd "$a" && find . -type f) && (cd "$b" && find . -type f); } | sort -u | sed 's:^\./::')
  return $same
}

# Every run in every tree first, as many at a time as the machine has cores (JOBS), then the
# comparisons in the list's order. The test executables' runs of one tree go one after another in a
# single job, since they run in their executables' folders. The network games start before all
# others and take no core's turn: their machines mostly wait for each other over loopback (a game
# with lost and delayed messages lasts a minute), which started last left the cores idle at the end.
runs=()
while read -r name kind rest; do
  [ -z "$name" ] || [[ "$name" == \#* ]] && continue
  runs+=("$name $kind $rest")
done <scripts/determinism-runs.txt

# tests_runs TREE: the tree's test executable runs, one after another.
tests_runs() {
  local line name kind rest args
  for line in "${runs[@]}"; do
    read -r name kind rest <<<"$line"
    [ "$kind" = tests ] || continue
    read -r -a args <<<"$rest"
    make_run "$1" "$(realpath "$1")/determinism/$name" "$kind" "${args[@]}" >/dev/null
  done
}

jobs_at_once=${JOBS:-$(nproc)}
running=0
# start_job COMMAND...: in the background once fewer than jobs_at_once of these jobs run (a network
# game's end frees no core).
declare -A slot_jobs=()
start_job() {
  local finished
  while [ "$running" -ge "$jobs_at_once" ]; do
    finished=
    wait -n -p finished || true
    [ -n "$finished" ] || break
    [ -n "${slot_jobs[$finished]:-}" ] || continue
    unset "slot_jobs[$finished]"
    running=$((running - 1))
  done
  "$@" >/dev/null &
  slot_jobs[$!]=1
  running=$((running + 1))
}
for line in "${runs[@]}"; do
  read -r name kind rest <<<"$line"
  [ "$kind" = net ] || continue
  read -r -a args <<<"$rest"
  # A network game is one run of every tree's machines together, started from the first.
  make_run "${trees[0]}" "$(realpath "${trees[0]}")/determinism/$name" "$kind" "${args[@]}" >/dev/null &
done
for t in "${trees[@]}"; do
  start_job tests_runs "$t"
done
for line in "${runs[@]}"; do
  read -r name kind rest <<<"$line"
  [ "$kind" = tests ] || [ "$kind" = net ] && continue
  read -r -a args <<<"$rest"
  for t in "${trees[@]}"; do
    start_job make_run "$t" "$(realpath "$t")/determinism/$name" "$kind" "${args[@]}"
  done
done
wait || true

# What the scenes came out with, on the first tree's outputs, and that each of those checks can fail:
# both at once and beside the comparisons (each check runs on one core, some of them running the
# scene again cut short); their reports come after the comparisons'.
outcomes_log=$(mktemp -d)
bash scripts/check-outcomes.sh "${trees[0]}" >"$outcomes_log/check" 2>&1 &
outcomes_check=$!
bash scripts/check-outcomes.sh --self-test "${trees[0]}" >"$outcomes_log/self-test" 2>&1 &
outcomes_self_test=$!

failed=0
count=0
for line in "${runs[@]}"; do
  read -r name kind rest <<<"$line"
  read -r -a args <<<"$rest"
  count=$((count + 1))
  outs=()
  for t in "${trees[@]}"; do
    if [ "$kind" = built ]; then
      outs+=("$(realpath "$t")/${args[0]}")
    else
      outs+=("$(realpath "$t")/determinism/$name")
    fi
  done
  bad=0
  for out in "${outs[@]}"; do
    # A run that fails proves nothing, even where it fails alike.
    if [ ! -d "$out" ] || { [ -f "$out/exit-code" ] && [ "$(cat "$out/exit-code")" != 0 ]; }; then
      echo "determinism: $name: no output in $out (see the messages above)"
      bad=1
    fi
  done
  if [ "$bad" = 0 ]; then
    for i in "${!trees[@]}"; do
      [ "$i" = 0 ] && continue
      compare "$name" "${outs[0]}" "${outs[$i]}" "${trees[$i]}" || bad=1
    done
  fi
  failed=$((failed + bad))
done

outcomes=0
wait "$outcomes_check" || outcomes=1
cat "$outcomes_log/check"
wait "$outcomes_self_test" || outcomes=1
cat "$outcomes_log/self-test"
rm -rf "$outcomes_log"

if [ "$failed" -gt 0 ]; then
  echo "determinism: $failed of $count runs differ or failed in ${trees[*]}"
  exit 1
fi
[ "$outcomes" = 0 ] || exit 1
echo "determinism: $count runs alike in ${trees[*]}"
