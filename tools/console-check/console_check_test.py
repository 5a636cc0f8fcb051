#!/usr/bin/env python3
"""Tests of the console check: planted instructions and calls in small ARM objects, and a
whole console program with an EABI swi 0.

  console_check_test.py CHECK CALLS PLANTED_PROGRAM CLEAN_PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK, CALLS, PLANTED, CLEAN = sys.argv[1:5]


def run_check(program, report=None):
    command = [sys.executable, CHECK, "--calls", CALLS, program]
    if report:
        command[4:4] = ["--report", report]
    return subprocess.run(command, capture_output=True, text=True)


def assemble(source, arch):
    """An object made from ARM assembly, for the given architecture."""
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "plant.s")
    with open(path, "w") as out:
        out.write(f"    .syntax unified\n    .arch {arch}\n    .text\n    .arm\nplant:\n{source}\n    bx lr\n")
    subprocess.run(["arm-none-eabi-as", "-o", path + ".o", path], check=True)
    return path + ".o"


class ConsoleCheck(unittest.TestCase):
    def test_refuses_what_the_console_cannot_run(self):
        cases = [
            ("    swi 0", "armv4t", "swi 0x0 is not an old-ABI system call"),
            ("    svc #0x9000f0", "armv4t", "call 240 is not in the console kernel's table"),
            ("    swi 0x900007", "armv4t", "call 7 is not in the console kernel's table"),
            ("    swi 0x9000f8", "armv4t", "call 248 is not in the console kernel's table"),
            ("    blx r3", "armv5t", "blx r3: not an ARMv4T instruction"),
            ("    clz r0, r1", "armv5t", "clz r0, r1: not an ARMv4T instruction"),
            ("    ldrd r0, r1, [r2]", "armv5te", "ldrd r0, [r2]: not an ARMv4T"),
            ("    strd r0, r1, [r2]", "armv5te", "strd r0, [r2]: not an ARMv4T"),
            ("    pld [r0]", "armv5te", "pld [r0]: not an ARMv4T"),
            ("    ldrex r0, [r1]", "armv6", "ldrex r0, [r1]: not an ARMv4T"),
            ("    strex r0, r1, [r2]", "armv6", "strex r0, r1, [r2]: not an ARMv4T"),
            ("    .fpu vfp\n    vadd.f32 s0, s1, s2", "armv5te", "vadd.f32 s0, s1, s2: not an"),
            ("    ldrbeq r0, [r1]\n    uxtb r0, r1", "armv6", "uxtb r0, r1: not an ARMv4T"),
            ("    .thumb\n    add.w r0, r1, r2", "armv7-a",
             "a 32-bit Thumb instruction (Thumb-2)"),
        ]
        for source, arch, message in cases:
            with self.subTest(source=source.strip()):
                result = run_check(assemble(source, arch))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)

    def test_passes_armv4t_code_and_reports_its_calls(self):
        source = ("    swi 0x900004\n    swieq 0x9000c0\n    swp r0, r1, [r2]\n"
                  "    ldrsh r0, [r1]\n    umull r0, r1, r2, r3\n    movs r0, r1, lsl #2\n"
                  "    ldmia sp!, {r4, pc}\n    mcr p15, 0, r0, c7, c10, 4\n    udf #0\n"
                  "    swi 0x9f0002\n    .word 0xe12fff33")
        report = tempfile.mktemp()
        result = run_check(assemble(source, "armv4t"), report)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(report) as lines:
            made = [line.split() for line in lines if not line.startswith("#")]
        self.assertEqual(made, [["4", "write", "1"], ["192", "mmap2", "1"],
                                [str(0x9f0002), "cacheflush", "1"]])

    def test_a_console_program_with_swi_0_fails(self):
        result = run_check(PLANTED)
        self.assertEqual(result.returncode, 1)
        self.assertIn("<main>: svc 0x00000000", result.stderr.replace("swi", "svc"))
        self.assertIn("is not an old-ABI system call", result.stderr)

    def test_the_same_program_without_the_plant_passes(self):
        result = run_check(CLEAN)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
