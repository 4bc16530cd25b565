#!/usr/bin/env bash
# The layer rule: arrows point down only. A file includes, and a folder's library links, only its
# own layer and the layers below it; graphics, sound and comm stand side by side and never reach
# one another. Fails on every arrow that points up, naming the file (or CMakeLists.txt), what it
# includes (or links) and both layers. Tests are held to the same rule: a test executable links only
# its folder's layer and those below.
# Usage: check-layers.sh [tree]   (the repository by default)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# folder -> "rank group": a higher rank may reach a lower one; equal ranks only within one group.
layer_table='
Platform 1 platform
Engine/foundation 2 foundation
Engine/graphics 3 graphics
Engine/sound 3 sound
Engine/comm 3 comm
Engine/panels 4 panels
Engine/data 5 simulation
Engine/map 5 simulation
Engine/objects 5 simulation
Engine/behaviour 5 simulation
Engine/world 5 simulation
Engine/randommap 5 simulation
Engine/ai 5 simulation
Engine/view 6 view
Engine/game 7 engine_game
Game/units 8 game_simulation
Game/world 8 game_simulation
Game/ai 8 game_simulation
Game/view 9 game_view
Game/gamescreen 10 game_screens
Game/screens 10 game_screens
Game/dialogs 10 game_screens
Game/editor 10 game_screens
Game/app 11 game_app
apps 12 programs
tools 12 programs
bench 12 programs
fuzz 12 programs
'

dirs=()
for d in Platform Engine Game tools apps bench fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done

{
  # Every quoted include: "I file include".
  grep -rHE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${dirs[@]}" |
    sed -E 's/^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/I \1 \2/'
  # Every folder's libraries, and the library each folder defines: "L file name deps...".
  while IFS= read -r -d '' cm; do
    tr '\n' ' ' <"$cm" | grep -oE 'tarnholt_folder\([^)]*\)' |
      sed -E "s|^tarnholt_folder\\(NAME[[:space:]]+([^[:space:])]+)(.*)\\)|L $cm \\1 \\2|" || true
  done < <(find "${dirs[@]}" -name CMakeLists.txt -print0)
} | awk -v table="$layer_table" '
function folder_of(path,   n, parts, f2, f1) {
  n = split(path, parts, "/")
  f2 = parts[1] "/" parts[2]
  if (f2 in rank) return f2
  if (parts[1] in rank) return parts[1]
  return ""
}
BEGIN {
  n = split(table, rows, "\n")
  for (i = 1; i <= n; i++) {
    if (split(rows[i], f, " ") == 3) { rank[f[1]] = f[2]; group[f[1]] = f[3] }
  }
  bad = 0
}
# Arrow from folder a to folder b: allowed when b ranks lower, or is in the same group.
function upward(a, b) {
  if (a == "" || b == "") return 0
  if (group[a] == group[b]) return 0
  return rank[b] + 0 >= rank[a] + 0
}
function layer_name(f) { return group[f] " (" f ")" }
$1 == "I" {
  from = folder_of($2)
  inc = $3
  to = folder_of(inc)
  if (to == "" && index(inc, "/") == 0) {
    # A bare name is a file beside the includer.
    to = from
  }
  if (upward(from, to)) {
    printf "layers: %s includes \"%s\": %s may not reach %s\n", $2, inc, layer_name(from), layer_name(to)
    bad++
  }
  next
}
$1 == "L" {
  libs[$3] = folder_of($2)
  line[$3] = $0
  # A folder of a shared library (LIBRARY name) builds that library too.
  for (i = 4; i < NF; i++)
    if ($i == "LIBRARY") libs[$(i + 1)] = folder_of($2)
  next
}
END {
  for (lib in line) {
    split(line[lib], w, /[ \t]+/)
    from = libs[lib]
    for (i = 4; i in w; i++) {
      dep = w[i]
      if (dep == "DEPS" || dep == "TEST_DEPS" || dep == "TEST_ARGS" || dep == "LIBRARY") { section = dep; continue }
      if (i == 4) section = ""
      if (section == "TEST_ARGS" || section == "LIBRARY" || !(dep in libs)) continue
      to = libs[dep]
      if (upward(from, to)) {
        file = w[2]
        printf "layers: %s: %s links %s: %s may not reach the %s layer\n", file, lib, dep, layer_name(from), group[to]
        bad++
      }
    }
  }
  if (bad) { printf "layers: %d upward arrow(s)\n", bad; exit 1 }
  print "layers: kept"
}'
