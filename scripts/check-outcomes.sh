#!/usr/bin/env bash
# What the world-run scenes came out with: the checks scripts/determinism-outcomes.txt names for each
# scene, on the outputs scripts/check-determinism.sh left in TREE/determinism/ (two builds that share
# a fault agree on it, so the outcome itself is checked). Each failure names the scene, the check and
# what was found.
#
#   bash scripts/check-outcomes.sh TREE              checks every scene
#   bash scripts/check-outcomes.sh --self-test TREE  plants a wrong outcome for every check of every
#                                                    scene in a copy of its outputs and fails unless
#                                                    each check then fails
set -euo pipefail
cd "$(dirname "$0")/.."

self_test=0
if [ "${1:-}" = --self-test ]; then
  self_test=1
  shift
fi
[ $# -eq 1 ] || { echo "usage: check-outcomes.sh [--self-test] TREE" >&2; exit 2; }
tree=$(realpath "$1")
tool=$tree/tools/tarnholt-tool
data=$tree/game/data/kolvi_x1.dat
src=$PWD

# The run's arguments from scripts/determinism-runs.txt (@DATA and @SRC filled in), one a line.
run_args() {
  local name=$1 n rest a
  while read -r n _ rest; do
    [ "$n" = "$name" ] || continue
    for a in $rest; do
      a=${a//@DATA/$data}
      echo "${a//@SRC/$src}"
    done
    return 0
  done <scripts/determinism-runs.txt
  return 1
}

# The value after an option in the run's arguments (empty without it); with a third argument, the
# value that many places after the option.
option() {
  local want=$1 at=${2:-1} i
  for ((i = 0; i < ${#args[@]}; i++)); do
    if [ "${args[$i]}" = "$want" ]; then
      echo "${args[$((i + at))]:-}"
      return
    fi
  done
}

# cut_at_step_1 FOLDER: the same run cut at its first step, its output in FOLDER/stdout; 1 with a
# line on why when it failed (the folder is then removed).
cut_at_step_1() {
  local copy=$1 cut=() i
  for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[$i]}" in
      --ticks) cut+=(--ticks 1); i=$((i + 1)) ;;
      *) cut+=("${args[$i]}") ;;
    esac
  done
  if ! (cd "$copy" && timeout 600 "$tool" "${cut[@]}" >stdout 2>stderr); then
    echo "the run cut at step 1 failed: $(tail -n 1 "$copy/stderr")"
    rm -rf "$copy"
    return 1
  fi
}

# cut_at_save FOLDER STEP: the same run cut at its save step (--save-at STEP: no save, no summary,
# --ticks STEP), its output in FOLDER/stdout; 1 with a line on why when it failed (the folder is
# then removed).
cut_at_save() {
  local copy=$1 at=$2 cut=() i
  for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[$i]}" in
      --save-at) i=$((i + 2)) ;;
      --summary) i=$((i + 1)) ;;
      --ticks) cut+=(--ticks "$at"); i=$((i + 1)) ;;
      *) cut+=("${args[$i]}") ;;
    esac
  done
  if ! (cd "$copy" && XDG_DATA_HOME="$copy" timeout 600 "$tool" "${cut[@]}" >stdout 2>stderr); then
    echo "the run cut at step $at failed: $(tail -n 1 "$copy/stderr")"
    rm -rf "$copy"
    return 1
  fi
}

# A step line of world-run: "STEP TIME SEED T1 T2 T3" with the time 100 ms a step.
step_lines() { awk 'NF == 6 && $1 ~ /^[0-9]+$/ && $2 == $1 * 100' "$1"; }

# summary FIELD...: the summary lines that begin with the words.
summary() { grep -E "^$*( |$)" "$dir/summary.txt" 2>/dev/null || true; }

# check CHECK: 0 when the scene in $dir came out as the check says; otherwise a line on why.
check() {
  local ticks last
  case "$1" in
    steps)
      ticks=$(option --ticks)
      ticks=${ticks:-1000}
      last=$(step_lines "$dir/stdout" | tail -n 1 | cut -d' ' -f1)
      [ "$(step_lines "$dir/stdout" | wc -l)" = $((ticks / 100)) ] && [ "${last:-0}" = $((ticks / 100 * 100)) ] ||
        { echo "$(step_lines "$dir/stdout" | wc -l) step lines up to ${last:-none}, not $((ticks / 100)) up to $((ticks / 100 * 100))"; return 1; }
      ;;
    turns)
      # A network game's step lines: the world time grows by the turns' steps, whatever their length.
      local lines
      ticks=$(option --ticks)
      ticks=${ticks:-1000}
      lines=$(awk 'NF == 6 && $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ && $1 % 100 == 0 && $2 + 0 > time { time = $2 + 0; print $1 }' "$dir/stdout")
      [ "$(echo "$lines" | grep -c .)" = $((ticks / 100)) ] && [ "$(echo "$lines" | tail -n 1)" = $((ticks / 100 * 100)) ] ||
        { echo "$(echo "$lines" | grep -c .) step lines up to $(echo "$lines" | tail -n 1), not $((ticks / 100)) up to $((ticks / 100 * 100))"; return 1; }
      ;;
    arrive)
      local line
      line=$(summary wanderers)
      [ -n "$line" ] || { echo "no wanderers line in summary.txt"; return 1; }
      # wanderers N arrivals A failures F never-arrived K
      read -r _ n _ a _ _ _ k <<<"$line"
      # Some stand boxed in among the others or the closed tiles for a while; most must arrive.
      [ "$n" -gt 0 ] && [ "$a" -gt 0 ] && [ $((2 * k)) -le "$n" ] ||
        { echo "of $n wanderers $k never arrived ($a arrivals)"; return 1; }
      ;;
    stocks)
      local players bad
      players=$(summary player | wc -l)
      [ "$players" -gt 0 ] || { echo "no player lines in summary.txt"; return 1; }
      # player P units START END stock START END ...
      bad=$(summary player | awk '!($8 > $7) { printf "player %s stock %s to %s; ", $2, $7, $8 }')
      [ -z "$bad" ] || { echo "stocks did not grow: $bad"; return 1; }
      ;;
    battle)
      [ -n "$(summary player)" ] || { echo "no player lines in summary.txt"; return 1; }
      # player P units START END stock START END deaths D kills K own-kills O
      local verdict nature
      # Nature's animals kill too: their kills are nature's attribute 20, where the run lists it.
      nature=$(awk '$1 == "player" && $2 == 0 && $3 == "attr" && $4 == 20 { print $5 }' "$dir/stdout")
      verdict=$(summary player | awk -v nature="${nature:-0}" '
        { lost = $4 - $5; losses += lost; kills += $12 + $14
          if (lost < 1) unharmed = unharmed " " $2
          if ($10 != lost) unexplained = unexplained " player " $2 " lost " lost " but " $10 " died;" }
        END {
          kills += nature
          if (unharmed != "") print "no units lost by player" unharmed
          else if (unexplained != "") print "units lost without a death:" unexplained
          else if (kills != losses)
            print "losses " losses ", kills by other players and own units " kills
        }')
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      ;;
    census)
      [ -n "$(summary player)" ] || { echo "no player lines in summary.txt"; return 1; }
      # The census ("player P units N" on stdout) against the summary: N is the units at the end, and
      # the units at the start less those that died.
      local verdict
      verdict=$(awk '
        FNR == NR { if (NF == 4 && $1 == "player" && $3 == "units") census[$2] = $4; next }
        { want = $4 - $10
          if (!($2 in census)) print "no census of player " $2
          else if (census[$2] != $5 || census[$2] != want)
            print "player " $2 " census " census[$2] ", units at the end " $5 ", at the start less deaths " want }
        ' "$dir/stdout" <(summary player))
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      ;;
    books)
      # The units' kill books ("player P attr A V" of --attrs) read by Python: kills are losses and
      # the value killed is the value lost over all players, each player's per-victim and each
      # victim's per-attacker books add up, and every player killed and lost units.
      local verdict
      verdict=$(python3 tools/tests/book_checks.py "$dir/stdout" --expect-kills | head -n 3 | tr '\n' ';') ||
        { echo "${verdict:-the books do not hold}"; return 1; }
      ;;
    march)
      local line
      line=$(summary marches)
      [ -n "$line" ] || { echo "no marches line in summary.txt"; return 1; }
      # marches N arrived A closer C cut K
      read -r _ n _ a _ c _ <<<"$line"
      [ "$n" -gt 0 ] && [ "$a" = "$n" ] || { echo "of $n groups sent to a point $a arrived ($c came nearer)"; return 1; }
      ;;
    starts)
      local line players
      line=$(summary starts)
      players=$(option --players)
      players=${players:-2}
      # starts N reachable R
      read -r _ n _ r <<<"$line"
      [ "${n:-0}" = "$players" ] && [ "${r:-0}" = "$players" ] ||
        { echo "${r:-0} of ${n:-0} starts reachable, of $players players"; return 1; }
      ;;
    load)
      local at file copy want
      at=$(option --save-at)
      file=$(option --save-at 2)
      [ -n "$at" ] && [ -f "$dir/$file" ] || { echo "the run saved no game"; return 1; }
      copy=$(mktemp -d)
      cp "$dir/$file" "$copy/"
      local loaded=() i
      for ((i = 0; i < ${#args[@]}; i++)); do
        case "${args[$i]}" in
          --save-at) i=$((i + 2)) ;;
          # The saved game brings its own triggers, and its map.
          --summary | --triggers | --random-map) i=$((i + 1)) ;;
          *) loaded+=("${args[$i]}") ;;
        esac
      done
      if ! (cd "$copy" && timeout 600 "$tool" "${loaded[@]}" --load "$file" >stdout 2>stderr); then
        echo "the load failed: $(tail -n 1 "$copy/stderr")"
        rm -rf "$copy"
        return 1
      fi
      # The saving run's lines after the save: its later step lines and all that follows them
      # (and its trigger and computer-player trace lines after the save; a random map's line is the
      # new game's).
      want=$(awk -v at="$at" '!(NF == 6 && $1 ~ /^[0-9]+$/ && $2 == $1 * 100 && $1 <= at) && !(($1 == "trg" || $1 == "eff" || $1 == "ai") && $2 <= at) && !($1 == "random" && $2 == "map")' "$dir/stdout")
      if [ "$want" != "$(cat "$copy/stdout")" ]; then
        echo "the loaded run differs from the saving run after step $at, first at: $(diff <(echo "$want") "$copy/stdout" | sed -n 2p)"
        rm -rf "$copy"
        return 1
      fi
      rm -rf "$copy"
      ;;
    replay)
      local file copy want got
      file=$(option --record)
      [ -n "$file" ] && [ -f "$dir/$file" ] || { echo "the run recorded no game"; return 1; }
      copy=$(mktemp -d)
      cp "$dir/$file" "$copy/"
      if ! (cd "$copy" && timeout 600 "$tool" world-run "$data" --replay "$file" >stdout 2>stderr); then
        echo "the replay failed: $(tail -n 1 "$copy/stdout") $(tail -n 1 "$copy/stderr")"
        rm -rf "$copy"
        return 1
      fi
      want=$(step_lines "$dir/stdout"; echo "replay ended 0 $(option --ticks)")
      got=$(step_lines "$copy/stdout"; tail -n 1 "$copy/stdout")
      rm -rf "$copy"
      [ "$want" = "$got" ] || { echo "the replay differs from the recording run, first at: $(diff <(echo "$want") <(echo "$got") | sed -n 2p)"; return 1; }
      ;;
    client)
      # The same run playing a client's seat (no computer player runs there) prints the same; from
      # the saved game too, when the scene saves one.
      local copy want at file
      copy=$(mktemp -d)
      [ -z "$(option --save-at)" ] || cp "$dir/$(option --save-at 2)" "$copy/" 2>/dev/null || true
      if ! (cd "$copy" && timeout 600 "$tool" "${args[@]}" --client >stdout 2>stderr); then
        echo "the client's run failed: $(tail -n 1 "$copy/stderr")"
        rm -rf "$copy"
        return 1
      fi
      if ! cmp -s "$copy/stdout" "$dir/stdout"; then
        echo "the client's run differs, first at: $(diff "$dir/stdout" "$copy/stdout" | sed -n 2p)"
        rm -rf "$copy"
        return 1
      fi
      at=$(option --save-at)
      if [ -n "$at" ]; then
        file=$(option --save-at 2)
        local loaded=() i
        for ((i = 0; i < ${#args[@]}; i++)); do
          case "${args[$i]}" in
            --save-at) i=$((i + 2)) ;;
            --summary) i=$((i + 1)) ;;
            *) loaded+=("${args[$i]}") ;;
          esac
        done
        cp "$dir/$file" "$copy/$file"
        # (and its trigger trace lines after the save).
      want=$(awk -v at="$at" '!(NF == 6 && $1 ~ /^[0-9]+$/ && $2 == $1 * 100 && $1 <= at) && !(($1 == "trg" || $1 == "eff" || $1 == "ai") && $2 <= at)' "$dir/stdout")
        if ! (cd "$copy" && timeout 600 "$tool" "${loaded[@]}" --client --load "$file" >loaded 2>stderr) ||
          [ "$want" != "$(cat "$copy/loaded")" ]; then
          echo "the client's run from the saved game differs from the saving run after step $at"
          rm -rf "$copy"
          return 1
        fi
      fi
      rm -rf "$copy"
      ;;
    viewers)
      # The same run seen through another player's eyes (--viewer) prints the same, its simulated
      # terrain (--print-terrain) included: only what is shown follows the viewer.
      local copy other=() i viewer
      grep -q '^terrain ' "$dir/stdout" || { echo "the run printed no terrain lines"; return 1; }
      viewer=$(option --viewer)
      [ -n "$viewer" ] || { echo "the run names no --viewer"; return 1; }
      for ((i = 0; i < ${#args[@]}; i++)); do
        other+=("${args[$i]}")
        if [ "${args[$i]}" = --viewer ]; then
          i=$((i + 1))
          other+=("$([ "$viewer" = 1 ] && echo 2 || echo 1)")
        fi
      done
      copy=$(mktemp -d)
      if ! (cd "$copy" && timeout 600 "$tool" "${other[@]}" >stdout 2>stderr); then
        echo "the run through another viewer failed: $(tail -n 1 "$copy/stderr")"
        rm -rf "$copy"
        return 1
      fi
      if ! cmp -s "$copy/stdout" "$dir/stdout"; then
        echo "the run through another viewer differs, first at: $(diff "$dir/stdout" "$copy/stdout" | sed -n 2p)"
        rm -rf "$copy"
        return 1
      fi
      rm -rf "$copy"
      ;;
    shot)
      local file view w h
      file=$dir/$(option --shot 2)
      view=$(option --view)
      w=$(echo "$view" | cut -d, -f3)
      h=$(echo "$view" | cut -d, -f4)
      # BMP: "BM", the width and height at 18 and 22, 8 bits a pixel at 28, then 256 colours and
      # the rows.
      [ -f "$file" ] && [ "$(head -c 2 "$file")" = BM ] &&
        [ "$(od -An -tu4 -j18 -N4 "$file" | tr -d ' ')" = "$w" ] &&
        [ "$(od -An -tu4 -j22 -N4 "$file" | tr -d ' ')" = "$h" ] &&
        [ "$(od -An -tu2 -j28 -N2 "$file" | tr -d ' ')" = 8 ] &&
        [ "$(stat -c %s "$file")" -ge $((54 + 1024 + (w + 3) / 4 * 4 * h)) ] ||
        { echo "the shot is no 8-bit picture of ${w}x$h"; return 1; }
      ;;
    triggers)
      local want
      want=$(python3 "$src/tools/tests/trigger_blocks.py" "$(option --triggers)" "$(option --ticks)") ||
        { echo "the model cannot read the block"; return 1; }
      if [ "$want" != "$(grep -E '^(trg|eff) ' "$dir/stdout")" ]; then
        echo "the trigger trace differs from the model, first at: $(diff <(echo "$want") <(grep -E '^(trg|eff) ' "$dir/stdout") | sed -n 2p)"
        return 1
      fi
      ;;
    aistore)
      # The store and script state walk in Python's struct, with the rule and string counts printed.
      local walked
      walked=$(python3 "$src/tools/tests/ai_blocks.py" "$dir/$(option --store)") || { echo "$walked"; return 1; }
      [ "$(cut -d' ' -f1-4 <<<"$walked")" = "$(cat "$dir/stdout")" ] ||
        { echo "the blocks hold \"$walked\", the run printed \"$(cat "$dir/stdout")\""; return 1; }
      ;;
    vocabulary)
      # Every fact and action of the version, numbered in order.
      local version facts actions
      version=$(option --version)
      case "${version:-0.29}" in
        0.29) facts=120 actions=59 ;;
        0.20 | 0.2) facts=111 actions=58 ;;
        *) echo "no counts known for version $version"; return 1 ;;
      esac
      [ "$(awk '$1 == "fact" { if ($2 != n++) bad = 1 } END { print bad ? -1 : n + 0 }' "$dir/stdout")" = "$facts" ] &&
        [ "$(awk '$1 == "action" { if ($2 != n++) bad = 1 } END { print bad ? -1 : n + 0 }' "$dir/stdout")" = "$actions" ] ||
        { echo "not $facts facts and $actions actions numbered in order"; return 1; }
      ;;
    aisaved)
      # The host's saved game holds the computer players' rule system after its flag.
      local walked
      walked=$(python3 "$src/tools/tests/ai_blocks.py" --saved "$dir/$(option --save-at 2)") || { echo "$walked"; return 1; }
      [[ "$walked" == "flag 1 "* ]] || { echo "the saved game holds no rule system: $walked"; return 1; }
      ;;
    aipasses)
      local players computers ticks p bad
      players=$(option --players)
      computers=$(option --computer)
      [ "$computers" != all ] || computers=$players
      ticks=$(option --ticks)
      if grep -qE '^ai [0-9]+ [0-9]+ error ' "$dir/stdout"; then
        echo "a script failed to load: $(grep -m1 -E '^ai [0-9]+ [0-9]+ error ' "$dir/stdout")"
        return 1
      fi
      grep -qE '^ai [0-9]+ [0-9]+ pass [1-9a-f][0-9a-f]{4,}$' "$dir/stdout" || { echo "no pass fired a rule"; return 1; }
      for ((p = players - computers + 1; p <= players; p++)); do
        bad=$(awk -v p="$p" -v ticks="$ticks" '
          $1 == "ai" && $3 == p && $4 == "pass" { s[n++] = $2 }
          END {
            if (n < 3) { print "only " n " passes"; exit }
            if (s[0] != 1) { print "the first pass on step " s[0]; exit }
            if (s[1] != 20 - p) { print "the second pass on step " s[1] ", not " 20 - p; exit }
            for (i = 2; i < n; i++) if (s[i] != s[i - 1] + 20) { print "a pass on step " s[i] " after " s[i - 1]; exit }
            if (s[n - 1] + 20 <= ticks) print "the last pass on step " s[n - 1] " of " ticks
          }' "$dir/stdout")
        [ -z "$bad" ] || { echo "computer player $p: $bad"; return 1; }
      done
      ;;
    aicycles)
      # --computer K --ai-trace: every computer player (the last K) ends phase cycles ("ai STEP P
      # cycle"), and they take turns: between two cycles of one player every other one ends one.
      local players computers bad
      players=$(option --players)
      computers=$(option --computer)
      [ "$computers" != all ] || computers=$players
      bad=$(awk -v first=$((players - computers + 1)) -v last="$players" '
        $1 == "ai" && $4 == "cycle" && NF == 4 { order[n++] = $3; count[$3]++ }
        END {
          for (p = first; p <= last; p++) if (count[p] < 3) { print "computer player " p " ended " count[p] + 0 " cycles"; exit }
          k = last - first + 1
          for (i = k; i < n; i++) if (order[i] != order[i - k]) { print "cycle " i " by player " order[i] " out of turn"; exit }
        }' "$dir/stdout")
      [ -z "$bad" ] || { echo "$bad"; return 1; }
      ;;
    input)
      local f n=0
      grep -qE '^ui [0-9]+ mode [0-9]+ -?[0-9]+ view [0-9.-]+ [0-9.-]+ sel [0-9]' "$dir/stdout" || { echo "no ui line shows a selection"; return 1; }
      grep -qE '^cmd [0-9]+ [0-9]+ [0-9a-f]+ ok$' "$dir/stdout" || { echo "no order was accepted"; return 1; }
      for f in $(awk '$1 == "file" { print $3 }' "$dir/stdout"); do
        [ -f "$dir/Screenshots/$f" ] && [ "$(head -c 2 "$dir/Screenshots/$f")" = BM ] &&
          [ "$(od -An -tu2 -j28 -N2 "$dir/Screenshots/$f" 2>/dev/null | tr -d ' ')" = 8 ] || { echo "$f is no 8-bit BMP"; return 1; }
        n=$((n + 1))
      done
      [ "$n" -gt 0 ] || { echo "no picture written"; return 1; }
      ;;
    gathered)
      # --dump's unit lines "ID X Y FACING hp HP action A" and building lines "building ID MASTER OWNER
      # X Y STATE PROGRESS HP QUEUE GX GY GATE"; a gather point unset is -1 -1.
      local verdict
      verdict=$(awk '
        NF == 8 && $5 == "hp" { ux[++n] = $2; uy[n] = $3 }
        NF == 13 && $1 == "building" && $11 != -1 { gx[++g] = $11; gy[g] = $12; who[g] = $2 }
        END {
          if (g == 0) { print "no building has a gather point"; exit }
          for (i = 1; i <= g; i++) {
            near = 0
            for (k = 1; k <= n; k++) {
              dx = ux[k] - gx[i]; dy = uy[k] - gy[i]
              if (dx * dx + dy * dy <= 1) near = 1
            }
            if (!near) printf "no unit stands at the gather point %s %s of building %s; ", gx[i], gy[i], who[i]
          }
        }' "$dir/stdout")
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      # player P units START END ...
      [ -n "$(summary player | awk '$5 > $4')" ] || { echo "no player has more units than at the start"; return 1; }
      ;;
    built)
      # --dump's building lines "building ID MASTER OWNER X Y STATE ..." all finished (state 2), more
      # of them than players, and a player's stock spent (summary "player P units A B stock START END").
      local verdict
      verdict=$(awk '$1 == "building" && NF == 13 { n++; if ($7 != 2) printf "building %s stands in state %s; ", $2, $7 }
        END { if (n == 0) print "no building listed" }' "$dir/stdout")
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      [ "$(grep -c '^building ' "$dir/stdout")" -gt "$(summary player | wc -l)" ] ||
        { echo "no more buildings than players"; return 1; }
      [ -n "$(summary player | awk '$8 < $7')" ] || { echo "no player spent any stock"; return 1; }
      ;;
    dropsites)
      # Every player of the summary owns a command centre (master 109) among --dump's buildings.
      local p missing=""
      for p in $(summary player | awk '{ print $2 }'); do
        awk -v p="$p" '$1 == "building" && $3 == 109 && $4 == p { found = 1 } END { exit !found }' "$dir/stdout" ||
          missing="$missing $p"
      done
      [ -z "$missing" ] || { echo "no drop site listed for player$missing"; return 1; }
      ;;
    converted)
      # --attrs 41 (units converted) and 154 (units lost): a conversion counts on both sides.
      local won lost
      won=$(awk '$1 == "player" && $3 == "attr" && $4 == 41 && $5 > 0 { print $2 }' "$dir/stdout")
      lost=$(awk '$1 == "player" && $3 == "attr" && $4 == 154 && $5 > 0 { print $2 }' "$dir/stdout")
      [ -n "$won" ] || { echo "no player converted a unit (attribute 41)"; return 1; }
      [ -n "$(comm -13 <(echo "$won" | sort) <(echo "$lost" | sort))" ] ||
        { echo "no other player than the converting one lost a unit (attribute 154)"; return 1; }
      ;;
    transformed)
      # The saved game (--save-at K FILE) holds unit 8 of player 1, made as a swordsman (type 44), as
      # its pair's partner (type 36): a unit record starts with its type code 70, owner, master type
      # and, 26 bytes in, its id.
      local saved
      saved=$dir/$(option --save-at 2)
      python3 - "$saved" 2>&1 <<'PY' || return 1
import struct, sys, zlib
try:
    b = zlib.decompressobj(-15).decompress(open(sys.argv[1], "rb").read())
except (OSError, zlib.error) as e:
    sys.exit("the saved game cannot be read: %s" % e)
types = [struct.unpack_from("<h", b, i + 2)[0] for i in range(len(b) - 30)
         if b[i] == 70 and b[i + 1] == 1 and struct.unpack_from("<i", b, i + 26)[0] == 8]
if 36 not in types:
    sys.exit("unit 8 is saved as no type 36 (types %s)" % sorted(set(types)))
PY
      ;;
    kaldrites | joined | deployed)
      # The saved game (--save-at K FILE) of tools/tests/kaldrite_actions.txt: unit 2, the seeker that
      # took the kaldrite up (turning into 609) and planted it in the temple, is a seeker (1075) again
      # and player 1 holds a kaldrite (--attrs 7); the woolbeasts (594) went to the players whose units
      # stood beside them: unit 7 to player 2, unit 8 to player 1. Of tools/tests/monument_actions.txt
      # (deployed): unit 2, made as an archer (52), deployed as its pair's partner (15). A unit record
      # starts with its type code 70, owner, master type and, 26 bytes in, its id.
      local want
      if [ "$1" = kaldrites ]; then
        [ -n "$(awk '$1 == "player" && $2 == 1 && $3 == "attr" && $4 == 7 && $5 > 0' "$dir/stdout")" ] ||
          { echo "player 1 holds no kaldrite (attribute 7)"; return 1; }
        want="2 1075 1"
      elif [ "$1" = deployed ]; then
        # ... and shot its target, the other player's worker (unit 5): --dump lists it no more.
        [ -z "$(awk 'NF == 8 && $5 == "hp" && $1 == 5' "$dir/stdout")" ] ||
          { echo "the deployed unit's target (unit 5) lives"; return 1; }
        want="2 15 1"
      else
        want="7 594 2 8 594 1"
      fi
      python3 - "$dir/$(option --save-at 2)" $want 2>&1 <<'PY' || return 1
import struct, sys, zlib
try:
    b = zlib.decompressobj(-15).decompress(open(sys.argv[1], "rb").read())
except (OSError, zlib.error) as e:
    sys.exit("the saved game cannot be read: %s" % e)
want = [int(a) for a in sys.argv[2:]]
for unit, kind, owner in zip(want[0::3], want[1::3], want[2::3]):
    found = sorted(set((b[i + 1], struct.unpack_from("<h", b, i + 2)[0]) for i in range(len(b) - 30)
                       if b[i] == 70 and struct.unpack_from("<i", b, i + 26)[0] == unit))
    if (owner, kind) not in found:
        sys.exit("unit %d is saved as no type %d of player %d (owner, type: %s)" % (unit, kind, owner, found))
PY
      ;;
    housed)
      # --attrs 4: player 1 housed once, adding 5 to its attribute 4; player 2 stands with the same
      # command centre and houses nothing (world-run refuses a command script longer than the run, so
      # there is no cut run to compare with).
      local verdict
      verdict=$(awk '$1 == "player" && $3 == "attr" && $4 == 4 { v[$2] = $5 }
        END { if (!(1 in v) || !(2 in v)) print "no attribute 4 of players 1 and 2 printed"
              else if (v[1] - v[2] < 5) print "player 1'"'"'s attribute 4 (" v[1] ") is not 5 above player 2'"'"'s (" v[2] ")" }' \
        "$dir/stdout")
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      ;;
    monument)
      # The game ended on a monument's countdown (end reason 100), player 1 (its owner) won, and the run
      # stopped there, before its last step. A countdown of 3000 at twice the world's time (a size-3
      # map) runs 1500 seconds: the last step line is step 15000 or later.
      local last
      grep -qx 'end 100' "$dir/stdout" || { echo "the game did not end on a monument (no line 'end 100')"; return 1; }
      grep -qx 'won 1' "$dir/stdout" || { echo "player 1 did not win"; return 1; }
      last=$(step_lines "$dir/stdout" | tail -n 1 | cut -d' ' -f1)
      [ "${last:-0}" -ge 15000 ] && [ "${last:-0}" -lt "$(option --ticks)" ] ||
        { echo "the last step line is ${last:-none}, not from 15000 to before the run's last step"; return 1; }
      ;;
    researched)
      # --attrs 6: the age research completed.
      [ -n "$(awk '$1 == "player" && $3 == "attr" && $4 == 6 && $5 > 0' "$dir/stdout")" ] ||
        { echo "no player's age (attribute 6) rose"; return 1; }
      ;;
    healed)
      # The run cut at its save step (--save-at K) against the whole run: a unit of the --dump lines
      # has more hit points at the end than at step K.
      local at copy rose
      at=$(option --save-at)
      [ -n "$at" ] || { echo "the run names no step to compare with (--save-at)"; return 1; }
      copy=$(mktemp -d)
      cut_at_save "$copy" "$at" || return 1
      rose=$(awk 'NF == 8 && $5 == "hp" { if (FNR == NR) before[$1] = $6; else if (($1 in before) && $6 > before[$1]) print $1 }' \
        "$copy/stdout" "$dir/stdout")
      rm -rf "$copy"
      [ -n "$rose" ] || { echo "no unit has more hit points at the end than at step $at"; return 1; }
      ;;
    copies)
      # --dump, --save-at K: the run cut at its save step holds copies under fog (lines "copy OWNER
      # SOURCE SOURCE_OWNER MASTER X Y HIDDEN"), each of another player's building standing at the
      # copy's place; and a copy of step K is gone at the end: its owner saw the place again.
      local at copy verdict
      at=$(option --save-at)
      [ -n "$at" ] || { echo "the run names no step to compare with (--save-at)"; return 1; }
      copy=$(mktemp -d)
      cut_at_save "$copy" "$at" || return 1
      verdict=$(awk '
        FNR == NR && $1 == "building" { at[$2] = $4 " " $5 " " $6; next }
        FNR == NR && $1 == "copy" && NF == 8 {
          made++
          if ($3 < 0 || !($3 in at) || at[$3] != $4 " " $6 " " $7 || $2 == $4) print "copy of " $3 " for " $2 " is no other player'"'"'s building at its place"
          before[$2 " " $3] = 1; next
        }
        FNR != NR && $1 == "copy" && NF == 8 { delete before[$2 " " $3] }
        END { if (!made) print "no copy at the cut step"; else if (length(before) == 0) print "every copy of the cut step is still there at the end" }' \
        "$copy/stdout" "$dir/stdout" | head -n 2 | tr '\n' ';')
      rm -rf "$copy"
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      ;;
    screen)
      grep -qE '^rect view [0-9]+ [0-9]+ [0-9]+ [0-9]+$' "$dir/stdout" || { echo "no layout printed"; return 1; }
      grep -qE '^text [0-9]+ centre 900[45]$' "$dir/stdout" || { echo "no end of game shown"; return 1; }
      grep -qE '^wave [0-9]+ (won|lost)\.wav$' "$dir/stdout" || { echo "no end sound played"; return 1; }
      grep -qE '^quit [0-9]+$' "$dir/stdout" || { echo "the screen never left the game"; return 1; }
      ;;
    traced)
      local verdict
      for verdict in ok bad skip; do
        grep -qE "^cmd [0-9]+ [0-9]+ [0-9a-f]+ $verdict\$" "$dir/stdout" || { echo "no command traced as $verdict"; return 1; }
      done
      ;;
    trains)
      # --computer K, --attrs 37, --census: each computer player (the last K) ends with more civilians
      # (attribute 37) and more units than the same run cut at its first step.
      local k players copy verdict
      k=$(option --computer)
      players=$(option --players)
      [ -n "$k" ] && [ -n "$players" ] || { echo "the run names no --computer and --players"; return 1; }
      [ "$k" != all ] || k=$players
      copy=$(mktemp -d)
      cut_at_step_1 "$copy" || return 1
      verdict=$(awk -v first=$((players - k + 1)) '
        $1 == "player" && $2 >= first && (($3 == "attr" && $4 == 37) || $3 == "units") {
          key = $2 " " $3 ($3 == "attr" ? " 37" : ""); v = $NF
          if (FNR == NR) before[key] = v; else { seen[key] = 1; if (!(key in before) || v <= before[key]) print "player " key " " before[key] " to " v }
        }
        END { if (length(seen) == 0) print "no computer player attribute 37 or census printed" }' \
        "$copy/stdout" "$dir/stdout" | head -n 2 | tr '\n' ';')
      rm -rf "$copy"
      [ -z "$verdict" ] || { echo "the computer players did not train: $verdict"; return 1; }
      ;;
    aigroups)
      # --computer K --ai-trace: every computer player (the last K) forms a land attack group with
      # members ("ai STEP P group ID 100 ACTION N", N above 0, action not -1).
      local players computers p
      players=$(option --players)
      computers=$(option --computer)
      for ((p = players - computers + 1; p <= players; p++)); do
        awk -v p="$p" '$1 == "ai" && $3 == p && $4 == "group" && $6 == 100 && $7 != -1 && $8 > 0 { found = 1 }
          END { exit !found }' "$dir/stdout" || { echo "computer player $p formed no land attack group with members"; return 1; }
      done
      ;;
    landed)
      # --computer K --ai-trace: a transport loaded and its passengers landed on the far shore: a group
      # that sailed ("ai STEP P sail G X LX LY") landed later away from home ("ai STEP P landed G X x y
      # away").
      awk '$1 == "ai" && $4 == "sail" { sailed[$3 " " $5] = 1 }
        $1 == "ai" && $4 == "landed" && $9 == "away" && (($3 " " $5) in sailed) { found = 1 }
        END { exit !found }' "$dir/stdout" || { echo "no group sailed and landed on the far shore"; return 1; }
      ;;
    carried)
      # --computer K --ai-trace: workers crossed the water to their work: a gatherer or builder
      # transport group ("ai STEP P group G 113|114 ACTION N") sailed and landed away from home.
      awk '$1 == "ai" && $4 == "group" { if (type[$3 " " $5] != $6) delete sailed[$3 " " $5]; type[$3 " " $5] = $6 }
        $1 == "ai" && $4 == "sail" && (type[$3 " " $5] == 113 || type[$3 " " $5] == 114) { sailed[$3 " " $5] = 1 }
        $1 == "ai" && $4 == "landed" && $9 == "away" && (($3 " " $5) in sailed) { found = 1 }
        END { exit !found }' "$dir/stdout" || { echo "no workers' group sailed and landed on the far shore"; return 1; }
      ;;
    aibuilds)
      # --computer K, --ai-trace, --dump: each computer player (the last K) started buildings of its
      # build list ("ai STEP P build-start TYPE X Y UNIT"), and one of them stands finished at the end
      # (a "building" line of its owner and type at that tile, state 2).
      local k players verdict
      k=$(option --computer)
      players=$(option --players)
      [ -n "$k" ] && [ -n "$players" ] || { echo "the run names no --computer and --players"; return 1; }
      verdict=$(awk -v first=$((players - k + 1)) -v last="$players" '
        $1 == "ai" && $4 == "build-start" { started[$3 " " $5 " " $6 " " $7] = 1; n[$3]++ }
        $1 == "building" && $7 == 2 { standing[$4 " " $3 " " $5 " " $6] = 1 }
        END {
          for (p = first; p <= last; p++) {
            if (!n[p]) { print "player " p " started no building"; continue }
            done = 0
            for (s in started) if (split(s, f, " ") && f[1] == p && (s in standing)) done = 1
            if (!done) print "player " p " finished none of the " n[p] " it started"
          }
        }' "$dir/stdout" | head -n 2 | tr '\n' ';')
      [ -z "$verdict" ] || { echo "the computer players did not build: $verdict"; return 1; }
      ;;
    aiplan)
      # --computer K, --ai-plan FILE, --dump: every building of each computer player (the last K) but
      # its main building (109) and docks (45) stands at a place of the city plan round that main
      # building: the main building's position plus the offset of a plan line of the building's type
      # or of type -1; and at least one does.
      local k players plan verdict
      k=$(option --computer)
      players=$(option --players)
      plan=$(option --ai-plan)
      [ -n "$k" ] && [ -n "$players" ] && [ -f "$plan" ] || { echo "the run names no --computer, --players and --ai-plan"; return 1; }
      verdict=$(awk -v first=$((players - k + 1)) '
        FNR == NR {
          sub(/\r$/, "")
          if ($0 ~ /^[ \t]*\/\// || NF < 8) next
          places[++np] = $7 " " $1 " " $2
          next
        }
        $1 == "building" && $4 >= first && $3 == 109 { ox[$4] = $5; oy[$4] = $6; next }
        $1 == "building" && $4 >= first && $3 != 45 { b[++nb] = $2 " " $3 " " $4 " " $5 " " $6 }
        END {
          for (i = 1; i <= nb; i++) {
            split(b[i], f, " ")
            if (!(f[3] in ox)) { print "player " f[3] " has no main building"; continue }
            dx = f[4] - ox[f[3]]; dy = f[5] - oy[f[3]]; at = 0
            for (j = 1; j <= np; j++) {
              split(places[j], q, " ")
              if ((q[1] == f[2] || q[1] == -1) && q[2] - dx < 1e-4 && dx - q[2] < 1e-4 && q[3] - dy < 1e-4 && dy - q[3] < 1e-4) at = 1
            }
            if (!at) print "building " f[1] " (type " f[2] ") of player " f[3] " stands at " dx " " dy " from its main building"
          }
          if (!nb) print "no building of a computer player besides its main building"
        }' "$plan" "$dir/stdout" | head -n 2 | tr '\n' ';')
      [ -z "$verdict" ] || { echo "off the city plan: $verdict"; return 1; }
      ;;
    trade)
      # --attrs 101: with two or more players every player's trade (attribute 101) ends above what
      # the same run cut at step 1 prints (its trader was paid); a player alone has no trader, and its
      # trade stays where it was.
      local players copy verdict
      players=$(option --players)
      players=${players:-2}
      copy=$(mktemp -d)
      cut_at_step_1 "$copy" || return 1
      verdict=$(awk -v players="$players" '
        $1 == "player" && $2 >= 1 && $3 == "attr" && $4 == 101 { if (FNR == NR) before[$2] = $5; else after[$2] = $5 }
        END {
          for (p in before) {
            if (!(p in after)) print "no trade of player " p " at the end"
            else if (players >= 2 && after[p] <= before[p]) print "player " p " " before[p] " to " after[p]
            else if (players < 2 && after[p] != before[p]) print "player " p " alone " before[p] " to " after[p]
          }
          if (length(before) == 0) print "no attribute 101 printed"
        }' "$copy/stdout" "$dir/stdout" | head -n 2 | tr '\n' ';')
      rm -rf "$copy"
      [ -z "$verdict" ] || { echo "trade: $verdict"; return 1; }
      ;;
    village)
      # --dump: every player owns a command centre (109), a pen (68) and a market (84), and every
      # building listed stands finished (the builders finished the house's foundation).
      local verdict
      verdict=$(awk '
        FNR == NR { if ($1 == "player" && $3 == "units" && NF >= 8) players[$2] = 1; next }
        $1 == "building" && NF == 13 { n++; own[$4 " " $3] = 1; if ($7 != 2) printf "building %s stands in state %s; ", $2, $7 }
        END {
          if (n == 0) print "no building listed"
          for (p in players) for (i = 1; i <= 3; i++) {
            t = i == 1 ? 109 : i == 2 ? 68 : 84
            if (!((p " " t) in own)) printf "player %s has no %s; ", p, t
          }
        }' "$dir/summary.txt" "$dir/stdout")
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      ;;
    captured | dropped)
      # tools/tests/capture_actions.txt, by its saved game (--save-at K FILE, saved after the captor's
      # death) and --dump: the commander (unit 1) took worker A (unit 3) captive and carried it home,
      # where it became player 1's and stands within 5 tiles of player 1's command centre (building
      # 0); it took worker B (unit 4) captive and died carrying it, which put B down on the way home: B
      # is player 2's still, stands at least 3 tiles from where it was taken (34.5, 34.5) and from the
      # command centre, and the commander has no living dump line. A unit record of the saved game
      # starts with its type code 70, owner, master type and, 26 bytes in, its id.
      local want verdict
      if [ "$1" = captured ]; then want="3 83 1"; else want="4 83 2"; fi
      python3 - "$dir/$(option --save-at 2)" $want 2>&1 <<'PY' || return 1
import struct, sys, zlib
try:
    b = zlib.decompressobj(-15).decompress(open(sys.argv[1], "rb").read())
except (OSError, zlib.error) as e:
    sys.exit("the saved game cannot be read: %s" % e)
unit, kind, owner = [int(a) for a in sys.argv[2:5]]
found = sorted(set((b[i + 1], struct.unpack_from("<h", b, i + 2)[0]) for i in range(len(b) - 30)
                   if b[i] == 70 and struct.unpack_from("<i", b, i + 26)[0] == unit))
if (owner, kind) not in found:
    sys.exit("unit %d is saved as no type %d of player %d (owner, type: %s)" % (unit, kind, owner, found))
PY
      verdict=$(awk -v check="$1" '
        function far(ax, ay, bx, by) { return (ax - bx) ^ 2 + (ay - by) ^ 2 }
        $1 == "building" && $2 == 0 && $3 == 109 { hx = $5; hy = $6; home = 1 }
        NF == 8 && $5 == "hp" && $7 == "action" { x[$1] = $2; y[$1] = $3; hp[$1] = $6 }
        END {
          if (!home) { print "no command centre of player 1 listed (--dump)"; exit }
          if (check == "captured") {
            if (!(3 in x)) print "worker A (unit 3) is not listed"
            else if (far(x[3], y[3], hx, hy) > 25) print "worker A stands at " x[3] " " y[3] ", not at home"
          } else {
            if ((1 in hp) && hp[1] > 0) print "the commander (unit 1) lives with " hp[1] " hit points"
            if (!(4 in x)) print "worker B (unit 4) is not listed"
            else if (far(x[4], y[4], 34.5, 34.5) < 9) print "worker B stands where it was taken (" x[4] " " y[4] ")"
            else if (far(x[4], y[4], hx, hy) < 9) print "worker B stands at home (" x[4] " " y[4] ")"
          }
        }' "$dir/stdout")
      [ -z "$verdict" ] || { echo "$verdict"; return 1; }
      ;;
    gathers)
      # --computer K, --attrs 1-3,165: each computer player (the last K) ends with more carbon, metal
      # and nova together (attributes 1 to 3; food goes into training), counting back what its
      # buildings cost (attribute 165, paid from them), than the same run cut at its first step: its
      # civilians gathered. A player that also trains soldiers spends more of them, so this is the
      # least it gathered.
      local k players copy verdict
      k=$(option --computer)
      players=$(option --players)
      [ -n "$k" ] && [ -n "$players" ] || { echo "the run names no --computer and --players"; return 1; }
      [ "$k" != all ] || k=$players
      copy=$(mktemp -d)
      cut_at_step_1 "$copy" || return 1
      verdict=$(awk -v first=$((players - k + 1)) '
        $1 == "player" && $2 >= first && $3 == "attr" && (($4 >= 1 && $4 <= 3) || $4 == 165) {
          if (FNR == NR) before[$2] += $5; else after[$2] += $5
          if ($4 == 165) costs[$2] = 1
        }
        END {
          for (p in before) if (!(p in after) || after[p] <= before[p]) print "player " p " " before[p] " to " after[p]
          for (p in before) if (!(p in costs)) print "player " p ": no attribute 165 printed"
          if (length(before) == 0) print "no computer player attributes 1 to 3 printed"
        }' "$copy/stdout" "$dir/stdout" | head -n 2 | tr '\n' ';')
      rm -rf "$copy"
      [ -z "$verdict" ] || { echo "the computer players gathered nothing: $verdict"; return 1; }
      ;;
    inflight)
      local line
      line=$(summary saved)
      [ -n "$line" ] || { echo "no saved line in summary.txt"; return 1; }
      echo "$line" | awk '{ exit !($3 == "missiles" && $4 > 0) }' ||
        { echo "no missile in flight when the game was saved: $line"; return 1; }
      ;;
    *)
      echo "unknown check $1"
      return 1
      ;;
  esac
}

# plant CHECK: makes the scene's outputs in $dir wrong for the check.
plant() {
  case "$1" in
    steps) step_lines "$dir/stdout" | tail -n 1 >"$dir/last" && grep -vxF -f "$dir/last" "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    turns) awk 'NF == 6 && $1 ~ /^[0-9]+$/ && $1 % 100 == 0 { last = NR } { line[NR] = $0 } END { for (i = 1; i <= NR; i++) if (i != last) print line[i] }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    arrive) sed -i -E 's/^wanderers ([0-9]+) (.*) never-arrived [0-9]+/wanderers \1 \2 never-arrived \1/' "$dir/summary.txt" ;;
    stocks) sed -i -E '0,/^player/s/stock ([0-9-]+) [0-9-]+/stock \1 \1/' "$dir/summary.txt" ;;
    battle) sed -i -E '0,/^player/s/kills ([0-9]+)/kills 1\1/' "$dir/summary.txt" ;;
    census) sed -i -E '0,/^player [0-9]+ units [0-9]+$/s/^(player [0-9]+ units )([0-9]+)$/\11\2/' "$dir/stdout" ;;
    books) sed -i -E '0,/^player [0-9]+ attr 20 /s/^(player [0-9]+ attr 20 )([0-9]+)$/\11\2/' "$dir/stdout" ;;
    march) sed -i -E 's/^marches ([0-9]+) arrived [0-9]+/marches 1\1 arrived 0/' "$dir/summary.txt" ;;
    starts) sed -i -E 's/reachable ([0-9]+)/reachable 0/' "$dir/summary.txt" ;;
    inflight) sed -i -E 's/^(saved [0-9]+ missiles )[0-9]+/\10/' "$dir/summary.txt" ;;
    load) awk '{ print } END { print "a line the loaded run does not print" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    client) awk '{ print } END { print "a line the client does not print" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    viewers) awk '{ print } END { print "a line the other viewer does not print" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    replay) awk '{ print } END { print "1 100 0 0 0 0" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    shot) f=$dir/$(option --shot 2) && head -c 100 "$f" >"$f.cut" && mv "$f.cut" "$f" ;;
    gathered) awk '!(NF == 8 && $5 == "hp")' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    built) sed -i -E '0,/^building /s/^(building [0-9]+ [0-9]+ [0-9]+ [^ ]+ [^ ]+ )2 /\10 /' "$dir/stdout" ;;
    dropsites) sed -i -E 's/^(building [0-9]+ )109 /\1108 /' "$dir/stdout" ;;
    converted) sed -i -E 's/^(player [0-9]+ attr 41 ).*/\10/' "$dir/stdout" ;;
    researched) sed -i -E 's/^(player [0-9]+ attr 6 ).*/\10/' "$dir/stdout" ;;
    transformed) f=$dir/$(option --save-at 2) && head -c 100 "$f" >"$f.cut" && mv "$f.cut" "$f" ;;
    kaldrites) sed -i -E 's/^(player 1 attr 7 ).*/\10/' "$dir/stdout" ;;
    joined) f=$dir/$(option --save-at 2) && head -c 100 "$f" >"$f.cut" && mv "$f.cut" "$f" ;;
    deployed) awk '{ print } END { print "5 24.5 22.5 00000000 hp 55 action 5" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    housed) sed -i -E 's/^(player 1 attr 4 ).*/\1-1000/' "$dir/stdout" ;;
    monument) sed -i -E 's/^end 100$/end 3/' "$dir/stdout" ;;
    captured) sed -i -E 's/^3 [^ ]+ [^ ]+ ([0-9a-f]{8} hp )/3 40.5 40.5 \1/' "$dir/stdout" ;;
    dropped) awk '{ print } END { print "1 20.5 20.5 00000000 hp 150 action -1" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    healed) sed -i -E 's/^([0-9]+ [^ ]+ [^ ]+ [0-9a-f]+ hp )[^ ]+ /\10 /' "$dir/stdout" ;;
    traced) grep -v ' bad$' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    screen) grep -v '^quit ' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    aistore) f=$dir/$(option --store) && head -c 600 "$f" >"$f.cut" && mv "$f.cut" "$f" ;;
    vocabulary) grep -v '^fact 7 ' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    aisaved) f=$dir/$(option --save-at 2) && head -c 100 "$f" >"$f.cut" && mv "$f.cut" "$f" ;;
    input) for f in "$dir"/Screenshots/*; do head -c 20 "$f" >"$f.cut" && mv "$f.cut" "$f"; done ;;
    aigroups) awk '!($1 == "ai" && $4 == "group" && $6 == 100 && $8 > 0)' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    landed) sed -i -E 's/^(ai [0-9]+ [0-9]+ landed .*) away$/\1 home/' "$dir/stdout" ;;
    carried) sed -i -E 's/^(ai [0-9]+ [0-9]+ group [0-9]+ )11[34] /\1100 /' "$dir/stdout" ;;
    triggers) awk '/^eff / && !done { done = 1; next } { print }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    trains) sed -i -E 's/^(player [0-9]+ attr 37 ).*/\10/' "$dir/stdout" ;;
    gathers) sed -i -E 's/^(player [0-9]+ attr ([123]|165) ).*/\10/' "$dir/stdout" ;;
    trade) if [ "$(option --players)" = 1 ]; then v=5; else v=0; fi
      sed -i -E "s/^(player [1-9] attr 101 ).*/\\1$v/" "$dir/stdout" ;;
    village) sed -i -E 's/^(building [0-9]+ )84 /\183 /' "$dir/stdout" ;;
    aipasses) awk '/^ai [0-9]+ [0-9]+ pass / && ++n == 5 { next } { print }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    aicycles) awk '/^ai [0-9]+ [0-9]+ cycle$/ && ++n == 4 { next } { print }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    aiplan) awk -v first=$(($(option --players) - $(option --computer) + 1)) '$1 == "building" && $4 >= first && $3 != 109 && !moved { $5 += 1; moved = 1 } { print }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    copies) awk -v players="$(option --players)" '{ print } $1 == "building" { for (o = 1; o <= players; o++) if (o != $4) print "copy " o " " $2 " " $4 " " $3 " " $5 " " $6 " 0" }' "$dir/stdout" >"$dir/s" && mv "$dir/s" "$dir/stdout" ;;
    aibuilds) sed -i -E 's/^(building [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ )2 /\10 /' "$dir/stdout" ;;
  esac
}

# scene NAME CHECKS: every check of one scene; prints what failed, and last "counted N failed F".
scene() {
  local name=$1 checks=$2 c pending why failed=0 count=0
  mapfile -t args < <(run_args "$name") || { echo "outcomes: $name is no run of scripts/determinism-runs.txt"; echo "counted 0 failed 1"; return; }
  out=$tree/determinism/$name
  [ -d "$out" ] || { echo "outcomes: $name: no outputs in $out"; echo "counted 0 failed 1"; return; }
  for c in $checks; do
    count=$((count + 1))
    # "pending:CHECK": a check whose fix has not landed yet; it is run and reported, not counted.
    pending=0
    if [[ "$c" == pending:* ]]; then
      pending=1
      c=${c#pending:}
    fi
    if [ "$self_test" = 0 ]; then
      dir=$out
      if ! why=$(check "$c"); then
        if [ "$pending" = 1 ]; then
          echo "outcomes: $name: $c (pending): $why"
        else
          echo "outcomes: $name: $c: $why"
          failed=$((failed + 1))
        fi
      elif [ "$pending" = 1 ]; then
        echo "outcomes: $name: $c (pending) holds now: make it a plain check"
      fi
    else
      dir=$(mktemp -d)
      cp -r "$out/." "$dir/"
      plant "$c"
      if why=$(check "$c"); then
        echo "outcomes: $name: $c passes a planted wrong outcome"
        failed=$((failed + 1))
      fi
      rm -rf "$dir"
    fi
  done
  echo "counted $count failed $failed"
}

# The scenes side by side, as many at a time as the machine has cores (JOBS): some checks run their
# scene again cut short. Their reports come in the list's order.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
jobs_at_once=${JOBS:-$(nproc)}
running=0
scenes=0
while read -r name checks; do
  [ -z "$name" ] || [[ "$name" == \#* ]] && continue
  if [ "$running" -ge "$jobs_at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  scenes=$((scenes + 1))
  scene "$name" "$checks" >"$results/$scenes" 2>&1 &
  running=$((running + 1))
done <scripts/determinism-outcomes.txt
wait || true

failed=0
count=0
for ((i = 1; i <= scenes; i++)); do
  last=$(tail -n 1 "$results/$i")
  if [[ "$last" =~ ^counted\ ([0-9]+)\ failed\ ([0-9]+)$ ]]; then
    head -n -1 "$results/$i"
    count=$((count + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
  else
    cat "$results/$i"
    echo "outcomes: scene $i of scripts/determinism-outcomes.txt ended without its count"
    failed=$((failed + 1))
  fi
done

if [ "$self_test" = 1 ]; then
  [ "$failed" = 0 ] || { echo "outcomes: $failed of $count checks cannot fail"; exit 1; }
  echo "outcomes: each of $count checks fails on a planted wrong outcome"
  exit 0
fi
if [ "$failed" -gt 0 ]; then
  echo "outcomes: $failed of $count checks failed in $tree"
  exit 1
fi
echo "outcomes: $count checks hold in $tree"
