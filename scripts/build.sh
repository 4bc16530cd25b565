#!/usr/bin/env bash
# Configures and builds the game, its tools, content, tests and benchmarks into build/ (GCC, Release;
# scripts/trees.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh
build_tree gcc
