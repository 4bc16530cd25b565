#!/usr/bin/env bash
# The layer rule: arrows point down only. A file includes, and a folder's targets link and depend
# on, only its own layer and the layers below it; graphics, sound and comm stand side by side and
# never reach one another. Fails on every arrow that points up, naming the file (or CMakeLists.txt),
# what it includes (or links, or depends on) and both layers. Tests are held to the same rule: a test
# executable links only its folder's layer and those below.
#
# Read: quoted and angle-bracket includes (a quoted path is taken beside the includer first, so
# "../game/x.h" and "sub/x.h" count from the includer's folder), and in every CMakeLists.txt the
# folders' libraries (tarnholt_folder), target_link_libraries and add_dependencies. A source file,
# CMakeLists.txt or included project file in a folder missing from the table fails too: a new folder
# takes its place in the table before it takes code.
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
content 12 programs
'

# Every top-level folder but the build trees and hidden ones.
dirs=()
for d in */; do
  d=${d%/}
  case "$d" in build | build-* | .*) continue ;; esac
  dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || { echo "layers: nothing to read in $PWD" >&2; exit 2; }

{
  # Every source file: "S file".
  find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -print | sed 's/^/S /'
  # Every include: "I file include", the include's own quotes or brackets kept.
  grep -rHE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${dirs[@]}" |
    sed -E 's/^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*(["<][^">]*[">]).*/I \1 \2/' || true
  # Every CMake call that defines a target or adds an arrow: "C file call arguments...", one line
  # per call, comments dropped.
  while IFS= read -r -d '' cm; do
    sed 's/#.*//' "$cm" | tr '\n' ' ' |
      grep -oiE '(tarnholt_folder|target_link_libraries|add_dependencies|add_executable|add_library|add_custom_target)[[:space:]]*\([^)]*\)' |
      sed -E "s|^([A-Za-z_]+)[[:space:]]*\\((.*)\\)$|C $cm \\1 \\2|" || true
  done < <(find "${dirs[@]}" -name CMakeLists.txt -print0)
} | awk -v table="$layer_table" '
BEGIN {
  n = split(table, rows, "\n")
  for (i = 1; i <= n; i++) {
    if (split(rows[i], f, " ") == 3) {
      rank[f[1]] = f[2]; group[f[1]] = f[3]
      split(f[1], top, "/"); is_root[top[1]] = 1
    }
  }
  bad = 0
}
# The table folder of a path: its first two parts, else its first; "" when neither is listed.
function folder_of(path,   parts, f2) {
  split(path, parts, "/")
  f2 = parts[1] "/" parts[2]
  if (f2 in rank) return f2
  if (parts[1] in rank) return parts[1]
  return ""
}
# The folder a missing path would belong to, for the message.
function unlisted(path,   n, parts) {
  n = split(path, parts, "/")
  if (n > 2 && (parts[1] == "Engine" || parts[1] == "Game")) return parts[1] "/" parts[2]
  return parts[1]
}
# a/b/../c -> a/c; "" when the path leaves the tree.
function normal(path,   n, parts, out, k, i) {
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
    out[++k] = parts[i]
  }
  path = ""
  for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
  return path
}
function dir_of(path) { sub(/\/[^\/]*$/, "", path); return path }
function first_part(path) { sub(/\/.*/, "", path); return path }
# Arrow from folder a to folder b: allowed when b ranks lower, or is in the same group.
function upward(a, b) {
  if (a == "" || b == "") return 0
  if (group[a] == group[b]) return 0
  return rank[b] + 0 >= rank[a] + 0
}
function layer_name(f) { return group[f] " (" f ")" }
function missing(file, what) {
  printf "layers: %s: folder %s is missing from the layer table\n", file, what
  bad++
}
$1 == "S" {
  if (folder_of($2) == "") missing($2, unlisted($2))
  next
}
$1 == "I" {
  from = folder_of($2)
  inc = substr($3, 2, length($3) - 2)
  if (substr($3, 1, 1) == "<" || (index(inc, "..") == 0 && first_part(inc) in is_root)) {
    # From the tree'"'"'s root; a bracket include of anything else is a system or library header.
    target = normal(inc)
    if (!(first_part(inc) in is_root)) next
  } else {
    # Beside the includer.
    target = normal(dir_of($2) "/" inc)
    if (target == "") next
  }
  to = folder_of(target)
  if (to == "") {
    if (first_part(target) in is_root) {
      printf "layers: %s includes %s: folder %s is missing from the layer table\n", $2, $3, unlisted(target)
      bad++
    }
    next
  }
  if (upward(from, to)) {
    printf "layers: %s includes %s: %s may not reach %s\n", $2, $3, layer_name(from), layer_name(to)
    bad++
  }
  next
}
$1 == "C" {
  file = $2
  call = tolower($3)
  here = folder_of(file)
  if (here == "") { missing(file, unlisted(file)); next }
  calls[++ncalls] = $0
  if (call == "tarnholt_folder") {
    # NAME n [LIBRARY l]: the folder builds n (or l) and n_tests.
    for (i = 4; i < NF; i++) {
      if ($i == "NAME") { owner[$(i + 1)] = here; owner[$(i + 1) "_tests"] = here }
      if ($i == "LIBRARY") owner[$(i + 1)] = here
    }
  } else if (call == "add_executable" || call == "add_library" || call == "add_custom_target") {
    if (index($4, "$") == 0) owner[$4] = here
  }
  next
}
function arrow(file, target, from, dep, verb,   to) {
  if (!(dep in owner)) return
  to = owner[dep]
  if (upward(from, to)) {
    printf "layers: %s: %s %s %s: %s may not reach the %s layer\n", file, target, verb, dep, layer_name(from), group[to]
    bad++
  }
}
END {
  for (c = 1; c <= ncalls; c++) {
    nw = split(calls[c], w, /[ \t]+/)
    file = w[2]
    call = tolower(w[3])
    here = folder_of(file)
    if (call == "tarnholt_folder") {
      section = ""
      for (i = 4; i <= nw; i++) {
        if (w[i] == "NAME" || w[i] == "DEPS" || w[i] == "TEST_DEPS" || w[i] == "TEST_ARGS" || w[i] == "LIBRARY") {
          section = w[i]
          if (section == "NAME") lib = w[i + 1]
          continue
        }
        if (section == "DEPS" || section == "TEST_DEPS") arrow(file, lib, here, w[i], "links")
      }
    } else if (call == "target_link_libraries" || call == "add_dependencies") {
      target = w[4]
      from = (target in owner) ? owner[target] : here
      verb = call == "add_dependencies" ? "depends on" : "links"
      for (i = 5; i <= nw; i++) {
        if (w[i] ~ /^(PRIVATE|PUBLIC|INTERFACE|LINK_PRIVATE|LINK_PUBLIC|LINK_INTERFACE_LIBRARIES)$/) continue
        arrow(file, target, from, w[i], verb)
      }
    }
  }
  if (bad) { printf "layers: %d upward arrow(s) or unlisted folder(s)\n", bad; exit 1 }
  print "layers: kept"
}'
