#!/usr/bin/env python3
"""A program in a repository of its own, as a programmer makes one outside Korvane's tree.

Installs the build into a temporary prefix, makes a project with `make new NAME=rocket
DIR=...` in a temporary folder, runs the two commands its README gives (build, then
start) with only the prefix made known, and drives the run headless with a script: the
template's ball must be in the first snapshot and moved by the stick in the second. A
file packed into the program's container (PACK) shows the installed sbxpack at work.

  standalone_program_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def fail(message):
    print("standalone program: " + message, file=sys.stderr)
    sys.exit(1)


def run(command, cwd, env, what):
    result = subprocess.run(command, cwd=cwd, env=env, shell=isinstance(command, str),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=240)
    if result.returncode != 0:
        fail(f"{what} ended with status {result.returncode}:\n{result.stdout}")
    return result.stdout


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG without interlace."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG file")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                fail(f"{path}: a PNG form this test does not read")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def ball(path):
    """The box (left, top, right, bottom) of the template's yellow ball in a snapshot."""
    _, _, rows = read_png(path)
    points = [(x, y) for y, row in enumerate(rows) for x, (r, g, b) in enumerate(row)
              if r >= 240 and 190 <= g <= 215 and b <= 60]
    if not points:
        fail(f"no ball in {path}")
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def readme_commands(path):
    """The command lines of the README's first sh block, without their comments."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"^```sh\n(.*?)^```$", text, re.M | re.S)
    if not block:
        fail(f"{path} has no sh block")
    return [re.sub(r"\s+#.*$", "", line).strip() for line in block.group(1).splitlines()
            if line.strip()]


def main():
    source, build = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="korvane-standalone-")
    try:
        prefix = os.path.join(work, "prefix")
        run(["cmake", "--install", build, "--prefix", prefix], work, os.environ, "cmake --install")
        # The package names nothing in Korvane's tree: the project must not need it.
        package = os.path.join(prefix, "lib", "cmake", "Korvane")
        if not os.path.isfile(os.path.join(package, "KorvaneConfig.cmake")):
            fail(f"cmake --install put no KorvaneConfig.cmake into {package}")
        for name in os.listdir(package):
            with open(os.path.join(package, name), encoding="utf-8") as f:
                text = f.read()
            for tree in (os.path.realpath(source), os.path.realpath(build)):
                if tree in text:
                    fail(f"the installed {name} refers to {tree}")

        project = os.path.join(work, "games", "rocket")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "MAKEFLAGS", "MAKELEVEL", "MFLAGS", "CMAKE_PREFIX_PATH")}
        run(["make", "-C", source, "new", "NAME=rocket", "DIR=" + project], work, env, "make new")
        for name in ("rocket.cpp", "CMakeLists.txt", "README.md"):
            if not os.path.isfile(os.path.join(project, name)):
                fail(f"make new made no {name} in {project}")

        # One file into the container, as a programmer adds one to the template's line.
        with open(os.path.join(project, "level1.txt"), "w", encoding="utf-8") as f:
            f.write("a level\n")
        lists = os.path.join(project, "CMakeLists.txt")
        with open(lists, encoding="utf-8") as f:
            text = f.read()
        line = "korvane_add_program(rocket rocket.cpp)"
        if line not in text:
            fail(f"{lists} has no line {line}")
        with open(lists, "w", encoding="utf-8") as f:
            f.write(text.replace(line, "korvane_add_program(rocket rocket.cpp PACK level1.txt)"))

        commands = readme_commands(os.path.join(project, "README.md"))
        if len(commands) != 2:
            fail(f"the README gives {len(commands)} commands, not build and start: {commands}")
        script = os.path.join(work, "run.script")
        start, moved = os.path.join(work, "start.png"), os.path.join(work, "moved.png")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"5 snap {start}\n6 DOWNRIGHT\n26 -\n30 snap {moved}\n40 START\n90 quit\n")
        env.update({
            "CMAKE_PREFIX_PATH": prefix,
            "PATH": os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", ""),
            "SDL_VIDEODRIVER": "dummy",
            "SDL_AUDIODRIVER": "dummy",
            "GP2X_ROOT": os.path.join(work, "gp2x"),
            "GP2X_INPUT": script,
        })
        if shutil.which("ccache"):
            env.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")
        run(commands[0], project, env, "the README's build command")
        container = os.path.join(project, "build", "rocket", "rocket.sbx")
        entries = run(["sbxpack", "list", container], project, env, "sbxpack list")
        if "level1.txt" not in entries:
            fail(f"{container} does not hold level1.txt:\n{entries}")
        output = run(commands[1], project, env, "the README's start command")
        if "Init OK" not in output:
            fail(f"the program did not start:\n{output}")

        first, second = ball(start), ball(moved)
        if (first[2] - first[0], first[3] - first[1]) != (15, 15):
            fail(f"the ball is not 16 x 16 pixels: {first}")
        # Twenty frames down-right at two pixels a frame.
        if (second[0] - first[0], second[1] - first[1]) != (40, 40):
            fail(f"the stick moved the ball from {first} to {second}")
        print("standalone program: built and ran", os.path.join(project, "build", "rocket", "rocket.gpe"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
