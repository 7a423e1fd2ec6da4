#!/usr/bin/env python3
"""Production functions the program never reaches.

test_only.py check PROGRAM LIBS_FILE SOURCE_ROOT ALLOW_FILE
    The program's reach is read from its own binary: every direct call, jump
    and address taken in its code (its disassembly) and every code address
    stored in its data (its relocations), from main and the start-up
    tables. A production function is a strong global function of one of the
    libraries LIBS_FILE lists. One the program does not reach, whose name
    the production sources under SOURCE_ROOT name only where they declare
    and define it (no caller the optimiser could have inlined it into), is
    called by tests or fuzz targets only, or by nothing: each must be listed
    in ALLOW_FILE under a reason, and every function listed must still be
    one (the list only shrinks).
test_only.py list PROGRAM LIBS_FILE SOURCE_ROOT
    Those functions, demangled, each with the source file that defines it.
"""
import bisect
import fnmatch
import os
import re
import subprocess
import sys

SYMBOL_REF = re.compile(r"<([^>+@]+)(?:\+0x[0-9a-f]+)?>")
FUNCTION_HEAD = re.compile(r"^([0-9a-f]+) <([^>]+)>:$")


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout
    return dict(zip(names, out.split("\n")))


def production_functions(libs):
    """Strong global functions defined by the libraries (mangled)."""
    names = set()
    for lib in libs:
        for line in run("nm", "--defined-only", "--format=posix", lib).splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1] == "T":
                names.add(parts[0])
    return names


def program_symbols(program):
    """Address-sorted (start, end, name) of the program's sized symbols."""
    symbols = []
    for line in run("nm", "--defined-only", "-S", "--format=posix", program).splitlines():
        parts = line.split()
        if len(parts) < 4:
            continue
        name, kind, value, size = parts[0], parts[1], int(parts[2], 16), int(parts[3], 16)
        if size and kind in "TtWwDdBbRrVv":
            symbols.append((value, value + size, name))
    symbols.sort()
    return symbols


def sections(program):
    out = {}
    for line in run("readelf", "-SW", program).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            out[m.group(1)] = (int(m.group(2), 16), int(m.group(2), 16) + int(m.group(3), 16))
    return out


def reach(program):
    """The mangled names of the program's symbols reached from its roots."""
    symbols = program_symbols(program)
    starts = [s[0] for s in symbols]

    def containing(address):
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and symbols[i][0] <= address < symbols[i][1]:
            return symbols[i][2]
        return None

    edges = {}
    current = None
    disassembly = subprocess.Popen(["objdump", "-d", "--no-show-raw-insn", "--no-addresses", program],
                                   stdout=subprocess.PIPE, text=True)
    for line in disassembly.stdout:
        if line.startswith("<"):
            current = line[1:line.find(">")]
            edges.setdefault(current, set())
        elif current and "<" in line:
            for m in SYMBOL_REF.finditer(line):
                edges[current].add(m.group(1))
    disassembly.wait()

    roots = {"main", "_start"}
    rooted = [(lo, hi) for name, (lo, hi) in sections(program).items()
              if name in (".init_array", ".fini_array", ".preinit_array")]
    for line in run("readelf", "-rW", program).splitlines():
        parts = line.split()
        if len(parts) < 4 or not re.fullmatch(r"[0-9a-f]{16}", parts[0]):
            continue
        offset = int(parts[0], 16)
        if parts[2] == "R_X86_64_RELATIVE":
            target = containing(int(parts[3], 16))
        elif parts[2] in ("R_X86_64_64", "R_X86_64_GLOB_DAT") and len(parts) >= 5:
            target = parts[4].split("@")[0]
        else:
            continue
        if not target:
            continue
        holder = containing(offset)
        if holder is None or any(lo <= offset < hi for lo, hi in rooted):
            roots.add(target)
        else:
            edges.setdefault(holder, set()).add(target)

    reached = set()
    stack = list(roots)
    while stack:
        name = stack.pop()
        if name in reached:
            continue
        reached.add(name)
        stack.extend(edges.get(name, ()))
    return reached



# Production sources: what the program is built from (tests, fuzz targets,
# their support headers and the tools' own code left out).
TEST_SOURCE = re.compile(r"(_(test|mt_test|fuzz)\.cpp|(test_support|_fakes|fuzz_support)\.h)$")
SKIPPED_FOLDERS = {"build", "tools", "bench", "testing", ".git"}
WORD = re.compile(r"[A-Za-z_]\w*")


def production_sources(root):
    for top, folders, files in os.walk(root):
        folders[:] = [f for f in folders if f not in SKIPPED_FOLDERS and not f.startswith("build")]
        for f in sorted(files):
            if f.endswith((".cpp", ".h", ".inc")) and not TEST_SOURCE.search(f):
                yield os.path.join(top, f)


def base_name(demangled):
    """The unqualified name of a demangled function: 'A::B<int>::C(int) const' -> 'C'."""
    depth = 0
    cut = len(demangled)
    for i in range(len(demangled) - 1, -1, -1):
        if demangled[i] == ")":
            depth += 1
        elif demangled[i] == "(":
            depth -= 1
            if depth == 0:
                cut = i
                break
    name = demangled[:cut]
    while re.search(r"<[^<>]*>", name):
        name = re.sub(r"<[^<>]*>", "", name)
    return name.split("::")[-1].strip()


def unreached(program, libs_file, root):
    """(demangled, defining file) of the production functions only tests can reach."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stand_ins"))
    from stand_ins import blank_comments_and_strings
    libs = [l.strip() for l in open(libs_file) if l.strip()]
    production = production_functions(libs)
    missing = sorted(production - reach(program))
    names = demangle(missing)
    candidates = {names[m]: base_name(names[m]) for m in missing}
    wanted = set(candidates.values())
    mentions = {}
    defined = {}
    for path in production_sources(root):
        text = blank_comments_and_strings(open(path, encoding="utf-8", errors="replace").read())
        rel = os.path.relpath(path, root)
        for word in WORD.findall(text):
            if word in wanted:
                mentions[word] = mentions.get(word, 0) + 1
                if rel.endswith(".cpp"):
                    defined.setdefault(word, rel)
    # A name mentioned more often than by its declaration and its definition
    # may have a caller that took it inline.
    return sorted((name, defined.get(base, "?")) for name, base in candidates.items()
                  if re.fullmatch(r"[A-Za-z_]\w*", base) and mentions.get(base, 0) <= 2)


def read_allow(path):
    """{function: (line, reason)} of the allow-list: '[reason]' lines, each followed by its functions."""
    rows = {}
    reason = None
    faults = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            reason = line[1:-1].strip()
            if not reason:
                faults.append(f"{path}:{number}: an empty reason")
            continue
        if reason is None:
            faults.append(f"{path}:{number}: '{line}' comes before any reason")
        rows[line] = (number, reason)
    return rows, faults


def check(program, libs_file, root, allow_file):
    found = unreached(program, libs_file, root)
    allow, failures = read_allow(allow_file)
    names = {name for name, _ in found}
    for name, where in found:
        if name not in allow:
            failures.append(f"{name} ({where}): only tests or fuzz targets can reach it; call it from the program, "
                            f"remove it, or list it in {allow_file} under its reason")
    for name, (number, _) in sorted(allow.items(), key=lambda row: row[1][0]):
        if name not in names:
            failures.append(f"{allow_file}:{number}: '{name}' is reached by the program now (or gone): remove it")
    for f in failures:
        print(f)
    print(f"{len(found)} production functions only tests reach, {len(allow)} allowed, {len(failures)} faults",
          file=sys.stderr)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 5 and argv[0] == "check":
        return check(*argv[1:])
    if len(argv) == 4 and argv[0] == "list":
        for name, where in unreached(*argv[1:]):
            print(f"{where}\t{name}")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
