#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/apps/tarnholt/tarnholt "$@"
