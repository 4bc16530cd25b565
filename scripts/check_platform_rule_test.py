#!/usr/bin/env python3
"""The platform rule on a small tree: each kind of breach is found, with its file and line, and what
the rule allows passes."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

ALLOWED = {
    "Engine/foundation/ok.cpp": '#include <vector>\n#include "Engine/foundation/ok.h"\n'
                                "// std::filesystem and fopen( named in a comment\nint f() { return 0; }\n",
    "Engine/graphics/ok_test.cpp": "#include <gtest/gtest.h>\n#include <zlib.h>\n#include <fstream>\n"
                                   'void t() { std::ifstream in("x"); fopen("y", "r"); }\n',
    "Engine/graphics/shade.cpp": "#include <cmath>\nfloat s(float x) { return std::sin(x); }\n",
    "Engine/objects/uses.cpp": "#include <algorithm>\nvoid r(V& v) { std::remove(v.begin(), v.end(), 3); }\n",
}

# Each breach: its file's text and the problem line the rule must print.
BREACHES = [
    ("Engine/map/sdl.cpp", "#include <SDL.h>\n",
     "Engine/map/sdl.cpp includes <SDL.h>: only Platform/ includes system, SDL or library headers"),
    ("Game/units/frame.cpp", "#include <gtest/gtest.h>\n",
     "Game/units/frame.cpp includes <gtest/gtest.h>: only Platform/ includes system, SDL or library headers"),
    ("tools/read.cpp", "#include <cstdio>\n\nFILE* f = fopen(\"a\", \"r\");\n",
     "tools/read.cpp: '3:fopen(' reaches files around the platform layer (Platform/file.h, Platform/paths.h)"),
    ("apps/tarnholt/gone.cpp", 'void g() { std::remove("a"); }\n',
     "apps/tarnholt/gone.cpp: '1:std::remove(\"a\")' reaches files around the platform layer (Platform/file.h, Platform/paths.h)"),
    ("Engine/view/fs.h", "namespace fs = std::filesystem;\n",
     "Engine/view/fs.h: '1:std::filesystem' reaches files around the platform layer (Platform/file.h, Platform/paths.h)"),
    ("Engine/world/turn.cpp", "float a(float x) { return std::atan2(x, 1.0f); }\n",
     "Engine/world/turn.cpp: '1:std::atan2(' in simulation code: use vok_sin, vok_cos, vok_acos (Engine/foundation/sim_math.h)"),
    ("Game/world/cosf.cpp", "float c(float x) { return cosf(x); }\n",
     "Game/world/cosf.cpp: '1:cosf(' in simulation code: use vok_sin, vok_cos, vok_acos (Engine/foundation/sim_math.h)"),
]


def run(root):
    return subprocess.run([sys.executable, os.path.join(HERE, "check_platform_rule.py"), "--root", root],
                          capture_output=True, text=True)


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for rel, text in ALLOWED.items():
            write(root, rel, text)
        result = run(root)
        if result.returncode != 0 or "platform rule: kept" not in result.stdout:
            failures.append("allowed tree refused:\n" + result.stdout)
        for rel, text, _ in BREACHES:
            write(root, rel, text)
        result = run(root)
        lines = set(result.stdout.splitlines())
        if result.returncode != 1:
            failures.append("breaches passed (exit %d)" % result.returncode)
        for _, _, problem in BREACHES:
            if "platform rule: " + problem not in lines:
                failures.append("not reported: " + problem)
        if "platform rule: %d problem(s)" % len(BREACHES) not in lines:
            failures.append("wrong count:\n" + result.stdout)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
