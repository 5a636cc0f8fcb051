#!/usr/bin/env python3
"""A program made by `make new` is the programmer's own code: an unused variable in it
is a warning, while the same line in one of our examples stops the build; and switching
KORVANE_PROGRAM_WERROR changes the programs' compile lines and nothing of the runtime's.

  program_warnings_test.py --source DIR --build DIR --work DIR

--build is the configured build whose compile_commands.json holds a made program
(template_starter) and our pathfinder example; --work a scratch folder, configured twice.
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys

FIXTURE = """#include "korvane.h"
void korvane::applicationMain() {
    int lives = 3;
}
"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def compile_commands(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    return {e["file"]: e for e in entries}


def words(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def entry_ending(commands, tail):
    found = [e for f, e in commands.items() if f.endswith(tail)]
    if len(found) != 1:
        sys.exit("program_warnings_test: %d compile commands for %s" % (len(found), tail))
    return found[0]


def compile_fixture(entry, fixture, output):
    """Compiles fixture with entry's compile line: (status, messages)."""
    line = [fixture if w == entry["file"] else w for w in words(entry)]
    line[line.index("-o") + 1] = output
    r = subprocess.run(line, cwd=entry["directory"], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def configure(source, tree, program_werror):
    subprocess.run(["cmake", "-S", source, "-B", tree, "-DKORVANE_BENCH=OFF",
                    "-DKORVANE_PROGRAM_WERROR=" + program_werror],
                   check=True, stdout=subprocess.DEVNULL)
    return {f: words(e) for f, e in compile_commands(tree).items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    fixture = os.path.join(args.work, "lives.cpp")
    with open(fixture, "w") as f:
        f.write(FIXTURE)

    # The build as configured: a made program warns, our example and runtime stop.
    commands = compile_commands(args.build)
    made = entry_ending(commands, "/template_starter/template_starter.cpp")
    ours = entry_ending(commands, "/examples/pathfinder/pathfinder.cpp")
    runtime = entry_ending(commands, "/runtime/core/isaac.cpp")
    check("-Werror" not in words(made), "a made program is compiled with -Werror")
    check("-Werror" in words(ours), "our example is compiled without -Werror")
    check("-Werror" in words(runtime), "the runtime is compiled without -Werror")
    status, messages = compile_fixture(made, fixture, os.path.join(args.work, "made.o"))
    check(status == 0 and "unused variable" in messages,
          "an unused variable in a made program: status %d, %s" % (status, messages.strip()))
    status, messages = compile_fixture(ours, fixture, os.path.join(args.work, "ours.o"))
    check(status != 0 and "error: unused variable" in messages,
          "an unused variable in our example: status %d, %s" % (status, messages.strip()))

    # Switching the programs' setting: only the programs' compile lines change, so
    # nothing of the runtime (nor our examples, tests, tools) is built again.
    tree = os.path.join(args.work, "tree")
    off = configure(args.source, tree, "OFF")
    on = configure(args.source, tree, "ON")
    check(off.keys() == on.keys(), "the two configures compile other files")
    changed = sorted(f for f in off if f in on and off[f] != on[f])
    programs = [f for f in changed if "/template_starter/" in f]
    check(programs != [], "KORVANE_PROGRAM_WERROR=ON changed no program's compile line")
    for f in programs:
        check([w for w in on[f] if w != "-Werror"] == off[f] and "-Werror" in on[f],
              "%s: the setting changed more than -Werror" % f)
    check(all("/template_starter/" in f for f in changed),
          "switching the setting changes the compile lines of: %s" %
          ", ".join(f for f in changed if "/template_starter/" not in f))
    off_again = configure(args.source, tree, "OFF")
    check(off_again == off, "switching back does not give the first compile lines")

    if failures:
        sys.exit(1)
    shutil.rmtree(args.work, ignore_errors=True)
    print("program warnings: made programs warn, ours stop; the setting touches programs only")


if __name__ == "__main__":
    main()
