"""Reads ctest's JUnit report of the sanitizer run and sorts its failed tests into two lists:

  real   a test that failed, crashed or got a sanitizer report: fails CI, never run again;
  tool   a test whose only fault is LeakSanitizer's own fatal error (its tracer, which stops the
         threads to look for leaks at exit, crashed: "Tracer caught signal"), after every test of it
         passed: a fault of the tool, not of the test, which may run once more.

Prints "real NAME" and "tool NAME" lines. A test counts as a tool fault only when its output holds
the tool's fatal message and none of: a leak report, another sanitizer's report, a failed or
crashed GoogleTest case, or a missing closing PASSED line; for a check script that runs instances, no
failed check but the exit-code checks of the instances whose tracer crashed."""
import sys
import xml.etree.ElementTree as ET

TOOL_FATAL = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
FINDINGS = ("ERROR: LeakSanitizer: detected memory leaks", "ERROR: AddressSanitizer",
            "ERROR: UndefinedBehaviorSanitizer", "runtime error:", "[  FAILED  ]",
            "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer")


def kind(output):
    if not all(m in output for m in TOOL_FATAL):
        return "real"
    if any(m in output for m in FINDINGS):
        return "real"
    # The tracer runs at exit: every test must have run and passed before it.
    if "[  PASSED  ]" in output:
        return "tool"
    # A check script that runs instances prints "ok"/"FAIL" lines: the tool's fault there is one or
    # more instances' exit-code checks that name the tracer's crash, and no other failed check.
    fails = [line for line in output.splitlines() if line.startswith("FAIL ")]
    if fails and all("exit code" in line and "Tracer caught signal" in line for line in fails):
        return "tool"
    return "real"


def main(path):
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("failure") is None and case.get("status") not in ("fail", "failed"):
            continue
        out = case.findtext("system-out") or ""
        print(kind(out), case.get("name"))


if __name__ == "__main__":
    main(sys.argv[1])
