"""Tests tool_faults.py on a ctest JUnit report: only a passing test whose one fault is
LeakSanitizer's own tracer crash counts as the tool's; every real finding stays real."""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
PASSED = "[==========] 3 tests ran.\n[  PASSED  ] 3 tests.\n"
TRACER = ("Tracer caught signal 11: addr=0x0 pc=0x4f1c2a sp=0x7f00aa\n"
          "==4711==LeakSanitizer has encountered a fatal error.\n"
          "==4711==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n")
CASES = [
    # name, output, verdict
    ("tracer_after_pass", PASSED + TRACER, "tool"),
    ("leak", PASSED + "==1==ERROR: LeakSanitizer: detected memory leaks\n" + TRACER, "real"),
    ("failed_case", "[  FAILED  ] View.Draw\n" + TRACER, "real"),
    ("crash_before_end", "[ RUN      ] View.Draw\n" + TRACER, "real"),
    ("asan_report", PASSED + "==1==ERROR: AddressSanitizer: heap-use-after-free\n" + TRACER, "real"),
    ("ubsan_report", PASSED + "view.cpp:10:5: runtime error: signed integer overflow\n" + TRACER, "real"),
    ("fatal_without_tracer", PASSED + "==1==LeakSanitizer has encountered a fatal error.\n", "real"),
    ("plain_failure", "[  FAILED  ] Map.Load\n", "real"),
    # Check scripts that run instances: an instance's exit code names the tracer's crash.
    ("script_tracer_exit", "ok   the host ends with exit code 0 (got 0: )\n"
     "FAIL the joiner ends with exit code 0 (got 1: " + TRACER + "ok   both launched once\n"
     "1 network menus check(s) failed\n", "tool"),
    ("script_other_check", "FAIL the joiner ends with exit code 0 (got 1: " + TRACER +
     "FAIL both launched once\n", "real"),
    ("script_exit_without_tracer", "FAIL the joiner ends with exit code 0 (got 3: input script)\n" + TRACER,
     "real"),
]


def report(cases, passing=()):
    rows = ['<testcase name="%s" classname="%s" time="1" status="fail"><failure message="Failed"/>'
            "<system-out>%s</system-out></testcase>" % (n, n, escape(out)) for n, out, _ in cases]
    rows += ['<testcase name="%s" classname="%s" time="1" status="run"><system-out>%s</system-out>'
             "</testcase>" % (n, n, escape(PASSED + TRACER)) for n in passing]
    return '<?xml version="1.0"?><testsuite name="x" tests="%d">%s</testsuite>' % (len(rows), "".join(rows))


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "report.xml")
        with open(path, "w") as f:
            f.write(report(CASES, passing=["passed_with_tracer_text"]))
        out = subprocess.run([sys.executable, os.path.join(HERE, "tool_faults.py"), path],
                             capture_output=True, text=True, check=True).stdout
        got = dict(reversed(line.split(" ", 1)) for line in out.splitlines())
        for name, _, verdict in CASES:
            if got.get(name) != verdict:
                print("FAIL: %s: expected %s, got %s" % (name, verdict, got.get(name)))
                failures += 1
        if "passed_with_tracer_text" in got:
            print("FAIL: a passing test was listed")
            failures += 1
    print("%d failure(s)" % failures if failures else "all tool fault checks passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
