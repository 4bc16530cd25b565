#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# The game runs in the data folder that the content builder wrote.
cd build/game
exec ../apps/tarnholt/tarnholt "$@"
