#!/usr/bin/env bash
# Tests scripts/check-layers.sh: it keeps the repository, passes a small tree whose arrows all point
# down (or stay inside a layer), and fails on each kind of upward arrow planted in a copy of that
# tree, naming the file, what it reaches and both layers.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/check-layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

bash "$check" "$here/.." >"$work/repo.out" 2>&1 || fail "the repository: $(cat "$work/repo.out")"

# A tree that keeps the rule: downward includes in quotes and brackets, system headers, a bare and a
# relative include beside the file, a ".." include that stays in the layer, the simulation's folders
# reaching each other, a test that includes its own layer, and downward links and dependencies.
good="$work/good"
mkdir -p "$good"/{Platform,Engine/foundation,Engine/graphics,Engine/sound,Engine/panels,Engine/data,Engine/map,Engine/game,Game/units,tools}
printf '#include "Platform/file.h"\n' >"$good/Engine/foundation/a.cpp"
printf '#include "Engine/foundation/a.h"\n#include "b.h"\n' >"$good/Engine/graphics/g.cpp"
printf '#include "Engine/foundation/a.h"\n' >"$good/Engine/sound/s.cpp"
printf '#include "Engine/graphics/g.h"\n#include "Engine/sound/s.h"\n' >"$good/Engine/panels/p.cpp"
printf '#include "Engine/map/m.h"\n#include "Engine/panels/p.h"\n' >"$good/Engine/data/d.cpp"
printf '#include "Engine/data/d.h"\n' >"$good/Engine/map/m_test.cpp"
printf '#include "Engine/map/m.h"\n#include "Engine/panels/p.h"\n' >"$good/Engine/game/app.cpp"
printf '#include "Engine/game/app.h"\n' >"$good/Game/units/u.cpp"
printf '#include "Game/units/u.h"\n#include <Engine/map/m.h>\n#include <vector>\n#include <SDL2/SDL.h>\n' >"$good/tools/t.cpp"
printf '#include "../foundation/a.h"\n#include "sub/inner.h"\n#include "../map/m.h"\n' >"$good/Engine/data/e.cpp"
printf 'add_executable(tool t.cpp)\ntarget_link_libraries(tool PRIVATE\n  engine_game # the application\n  graphics ZLIB::ZLIB)\nadd_dependencies(tool ${name} data)\n' >"$good/tools/CMakeLists.txt"
printf 'tarnholt_folder(NAME foundation DEPS platform)\n' >"$good/Engine/foundation/CMakeLists.txt"
printf 'tarnholt_folder(NAME graphics DEPS foundation)\n' >"$good/Engine/graphics/CMakeLists.txt"
printf 'tarnholt_folder(NAME data LIBRARY simulation\n  DEPS panels graphics foundation)\n' >"$good/Engine/data/CMakeLists.txt"
printf 'tarnholt_folder(NAME map LIBRARY simulation TEST_DEPS data)\n' >"$good/Engine/map/CMakeLists.txt"
printf 'tarnholt_folder(NAME engine_game DEPS simulation graphics)\n' >"$good/Engine/game/CMakeLists.txt"
printf 'tarnholt_folder(NAME panels DEPS graphics)\n' >"$good/Engine/panels/CMakeLists.txt"
bash "$check" "$good" >"$work/good.out" 2>&1 || fail "a tree that keeps the rule: $(cat "$work/good.out")"

# plant NAME FILE LINE EXPECTED: appends LINE to FILE in a copy of the good tree; the check must
# fail and print EXPECTED.
plant() {
  local name=$1 file=$2 line=$3 expected=$4 tree="$work/$1"
  cp -r "$good" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$line" >>"$tree/$file"
  if bash "$check" "$tree" >"$work/$name.out" 2>&1; then
    fail "$name: passed"
  elif ! grep -qF "$expected" "$work/$name.out"; then
    fail "$name: no '$expected' in: $(cat "$work/$name.out")"
  fi
}
plant foundation-up Engine/foundation/a.cpp '#include "Engine/game/base_game.h"' \
  'Engine/foundation/a.cpp includes "Engine/game/base_game.h": foundation (Engine/foundation) may not reach engine_game (Engine/game)'
plant side-by-side Engine/graphics/g.cpp '#include "Engine/sound/s.h"' \
  'Engine/graphics/g.cpp includes "Engine/sound/s.h": graphics (Engine/graphics) may not reach sound (Engine/sound)'
plant test-up Engine/map/m_test.cpp '#include "Engine/game/app.h"' \
  'Engine/map/m_test.cpp includes "Engine/game/app.h": simulation (Engine/map) may not reach engine_game (Engine/game)'
plant panels-up Engine/panels/p.cpp '  #  include "Engine/data/d.h"' \
  'Engine/panels/p.cpp includes "Engine/data/d.h": panels (Engine/panels) may not reach simulation (Engine/data)'
plant link-up Engine/panels/CMakeLists.txt 'tarnholt_folder(NAME panels2 DEPS simulation)' \
  'Engine/panels/CMakeLists.txt: panels2 links simulation: panels (Engine/panels) may not reach the simulation layer'
plant test-link-up Engine/graphics/CMakeLists.txt 'tarnholt_folder(NAME graphics2 DEPS foundation TEST_DEPS engine_game)' \
  'graphics2 links engine_game: graphics (Engine/graphics) may not reach the engine_game layer'
plant bracket-up Engine/foundation/a.cpp '#include <Engine/game/base_game.h>' \
  'Engine/foundation/a.cpp includes <Engine/game/base_game.h>: foundation (Engine/foundation) may not reach engine_game (Engine/game)'
plant dotdot-up Engine/map/m_test.cpp '#include "../game/app.h"' \
  'Engine/map/m_test.cpp includes "../game/app.h": simulation (Engine/map) may not reach engine_game (Engine/game)'
plant dotdot-far-up Platform/p.cpp '#include "../Game/units/u.h"' \
  'Platform/p.cpp includes "../Game/units/u.h": platform (Platform) may not reach game_simulation (Game/units)'
plant unlisted-source Engine/scripting/s.cpp '#include "Engine/foundation/a.h"' \
  'Engine/scripting/s.cpp: folder Engine/scripting is missing from the layer table'
plant unlisted-top Extras/x.h '#pragma once' \
  'Extras/x.h: folder Extras is missing from the layer table'
plant unlisted-include Engine/graphics/g.cpp '#include "Engine/scripting/s.h"' \
  'Engine/graphics/g.cpp includes "Engine/scripting/s.h": folder Engine/scripting is missing from the layer table'
plant unlisted-cmake Engine/scripting/CMakeLists.txt 'tarnholt_folder(NAME scripting DEPS foundation)' \
  'Engine/scripting/CMakeLists.txt: folder Engine/scripting is missing from the layer table'
plant target-link-up Engine/graphics/CMakeLists.txt 'target_link_libraries(graphics PRIVATE
  foundation engine_game)' \
  'Engine/graphics/CMakeLists.txt: graphics links engine_game: graphics (Engine/graphics) may not reach the engine_game layer'
plant test-depends-up Engine/game/CMakeLists.txt 'add_dependencies(engine_game_tests tool)' \
  'Engine/game/CMakeLists.txt: engine_game_tests depends on tool: engine_game (Engine/game) may not reach the programs layer'
plant other-folder-target-up Engine/panels/CMakeLists.txt 'add_dependencies(graphics panels)' \
  'Engine/panels/CMakeLists.txt: graphics depends on panels: graphics (Engine/graphics) may not reach the panels layer'

if [ "$failures" -gt 0 ]; then
  echo "check-layers test: $failures failure(s)"
  exit 1
fi
echo "check-layers test: passed"
