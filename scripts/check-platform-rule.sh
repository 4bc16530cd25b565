#!/usr/bin/env bash
# The platform rule: only Platform/ talks to the operating system, SDL, FreeType, mpg123 and sockets.
# Fails when a file of Engine/, Game/, tools/ or apps/ includes a header outside the C and C++
# standard libraries and our own tree, or reaches files around the platform layer. The rule itself,
# with what test files may do and the simulation's ban on the C library's transcendental functions,
# is in scripts/check_platform_rule.py (one pass in one process; its test: check_platform_rule_test.py).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/check_platform_rule.py "$@"
