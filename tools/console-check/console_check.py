#!/usr/bin/env python3
"""Checks that an ARM program (or object) could run on the GP2X console.

The console's kernel is Linux 2.4.26 with the old ARM ABI, its core an ARM920T (ARMv4T):
every swi/svc must be 0x900000 + n with n in the kernel's call table (or one of the ARM
private calls at 0x9f0000 + n), and no instruction may be newer than ARMv4T (blx, clz,
ldrd/strd, pld, ldrex/strex, VFP, Thumb-2 and the like). The code is disassembled with
arm-none-eabi-objdump; check the program before it is stripped, while its mapping
symbols still tell code from data.

  console_check.py --calls calls-2.4.26.txt [--report FILE] PROGRAM...

Exits 1 and names each offending instruction when a program fails; writes the calls each
program makes (number, name, how many places) to the report.
"""
import argparse
import re
import subprocess
import sys
from collections import Counter

OBJDUMP = "arm-none-eabi-objdump"

CONDITIONS = ("eq ne cs hs cc lo mi pl vs vc hi ls ge lt gt le al").split()

# The ARMv4T instruction set as objdump names it (unified syntax, with its aliases).
ARM_V4T = set("""
and eor sub rsb add adc sbc rsc tst teq cmp cmn orr mov bic mvn
lsl lsr asr ror rrx nop neg
mul mla umull umlal smull smlal
ldr str ldrb strb ldrh strh ldrsb ldrsh ldrt strt ldrbt strbt
ldm stm ldmia ldmib ldmda ldmdb stmia stmib stmda stmdb
ldmfd ldmed ldmfa ldmea stmfd stmed stmfa stmea push pop
swp swpb b bl bx swi svc mrs msr
cdp ldc stc mcr mrc ldcl stcl adr
udf
""".split())
# udf is GCC's trap (__builtin_trap): an encoding undefined on every ARM, the ARM920T
# included, so it raises SIGILL there as intended.

# libgcc's unwinder saves and restores VFP and iWMMXt registers only for frames whose
# unwind entries say those registers were saved; soft-float ARMv4T code has no such
# frames, so these functions are linked but never run.
UNREACHED = re.compile(r"^__gnu_Unwind_(Save|Restore)_(VFP|WMMX)")

# Thumb-1 (ARMv4T's 16-bit set) adds these names.
THUMB_V4T = ARM_V4T | {"adds", "subs", "movs", "lsls", "lsrs", "asrs", "rors", "negs", "ands",
                       "eors", "orrs", "bics", "mvns", "muls", "adcs", "sbcs", "cmp", "tst"}

LINE = re.compile(r"^\s*([0-9a-f]+):\s+([0-9a-f]{4,8}(?: [0-9a-f]{4})?)\s+(\S+)\s*(.*)$")
SECTION = re.compile(r"^Disassembly of section (\S+):")
SYMBOL = re.compile(r"^[0-9a-f]+ <(.*)>:$")


def load_calls(path):
    calls, private = {}, {}
    with open(path) as table:
        for line in table:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if line[0] == "private":
                private[int(line[1])] = line[2]
            else:
                calls[int(line[0])] = line[1]
    return calls, private


def base_mnemonic(mnemonic, known):
    """The instruction's name without condition and flag-setting suffixes, if known."""
    mnemonic = mnemonic.split(".")[0]
    if mnemonic in known:
        return mnemonic
    for base in sorted(known, key=len, reverse=True):
        if not mnemonic.startswith(base):
            continue
        rest = mnemonic[len(base):]
        if rest in ("s",) or rest in CONDITIONS:
            return base
        if rest[:1] == "s" and rest[1:] in CONDITIONS:
            return base
        if rest[-1:] == "s" and rest[:-1] in CONDITIONS:
            return base
    return None


def call_of(operands):
    """The number of a swi/svc instruction, from its operand."""
    value = operands.split(";")[0].strip().lstrip("#")
    return int(value, 0)


def check(program, calls, private):
    """Returns (problems, counter of calls) for one program."""
    listing = subprocess.run([OBJDUMP, "-d", program],
                             check=True, capture_output=True, text=True).stdout
    problems, used = [], Counter()
    symbol = "?"
    for text in listing.splitlines():
        m = SYMBOL.match(text)
        if m:
            symbol = m.group(1)
            continue
        m = LINE.match(text)
        if not m:
            continue
        address, encoding, mnemonic, operands = m.groups()
        if mnemonic.startswith("."):  # data: .word, .short, .byte
            continue
        if UNREACHED.match(symbol):
            continue
        where = f"{program}: {address} <{symbol}>: {mnemonic} {operands}".rstrip()
        thumb = len(encoding.replace(" ", "")) <= 8 and (len(encoding) == 4 or " " in encoding)
        if thumb and " " in encoding and base_mnemonic(mnemonic, {"bl"}) is None:
            problems.append(f"{where}: a 32-bit Thumb instruction (Thumb-2), beyond ARMv4T")
            continue
        base = base_mnemonic(mnemonic, THUMB_V4T if thumb else ARM_V4T)
        if base is None:
            problems.append(f"{where}: not an ARMv4T instruction")
            continue
        if base in ("swi", "svc"):
            number = call_of(operands)
            if 0x900000 <= number < 0x9f0000 and number - 0x900000 in calls:
                used[(number - 0x900000, calls[number - 0x900000])] += 1
            elif number - 0x9f0000 in private:
                used[(number, private[number - 0x9f0000])] += 1
            elif 0x900000 <= number < 0x9f0000:
                problems.append(f"{where}: call {number - 0x900000} is not in the console "
                                f"kernel's table")
            else:
                problems.append(f"{where}: swi {number:#x} is not an old-ABI system call")
    return problems, used


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", required=True, help="the kernel's call table")
    parser.add_argument("--report", help="write the calls made here")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    calls, private = load_calls(args.calls)
    failed = False
    report = []
    for program in args.programs:
        problems, used = check(program, calls, private)
        for problem in problems:
            print(f"console-check: {problem}", file=sys.stderr)
        failed |= bool(problems)
        report.append(f"# {program}: {len(used)} system calls")
        for (number, name), places in sorted(used.items()):
            report.append(f"{number} {name} {places}")
    if args.report:
        with open(args.report, "w") as out:
            out.write("\n".join(report) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
