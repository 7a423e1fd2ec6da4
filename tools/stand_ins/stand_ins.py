#!/usr/bin/env python3
"""The registry of stand-ins (engine/core/stand_ins.inc) against the code.

stand_ins.py check ROOT   every empty or constant body in the scanned places
                          calls NotBuilt or is a real body of
                          tools/stand_ins/real_bodies.txt; every NotBuilt id
                          is a registry row and every code row is called;
                          app/stand_ins.md is the registry as written now
stand_ins.py print ROOT   the registry: name, slot, where, why
stand_ins.py write ROOT   writes app/stand_ins.md
stand_ins.py scan FOLDER  the stand-in bodies of one folder (the check's own test)
"""
import glob
import os
import re
import sys

CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof",
           "static_assert", "noexcept", "requires"}
QUALIFIERS = re.compile(r"\s*(const|override|final|noexcept|mutable|volatile|&|&&)\b\s*$")
# A constant answer: a literal, an empty value, or a named constant.
CONSTANT = re.compile(r"^return\s+(true|false|nullptr|std::nullopt|-?(0x[0-9a-fA-F]+|[0-9][0-9.]*(e-?[0-9]+)?)[fFuUlL]*"
                      r"|'[^']*'|\"[^\"]*\"|\{\}|[A-Za-z_][\w:<>]*\{\}|k[A-Z]\w*|[A-Z]\w*::k?[A-Z]\w*)\s*;$")

_LITERAL = (r"(true|false|nullptr|std::nullopt|-?(0x[0-9a-fA-F]+|[0-9][0-9.]*)[fFuUlL]*|\{\}|[A-Za-z_][\w:<>]*\{\}"
            r"|k[A-Z]\w*|[A-Z]\w*::k?[A-Z]\w*)")
# Constants put through out-parameters, then a constant answer (or none).
OUT_CONSTANTS = re.compile(r"^((\*\w+|\w+(->|\.)\w+(\[\w+\])?) = " + _LITERAL + r"; )+(return " + _LITERAL + r";)?$")


def blank_comments_and_strings(text):
    """Comments become spaces and string contents dots, keeping offsets and lines."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' and text.startswith('R"', i - 1):
            m = re.match(r'"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('"' + re.sub(r"[^\n]", ".", text[i + 1:j - 1]) + '"')
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + "." * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, start, open_char, close_char, step):
    depth = 0
    i = start
    while 0 <= i < len(text):
        if text[i] == open_char:
            depth += 1
        elif text[i] == close_char:
            depth -= 1
            if depth == 0:
                return i
        i += step
    return -1


def function_name_before(text, paren):
    """The identifier (with its scope) before an opening parenthesis."""
    j = paren - 1
    while j >= 0 and text[j].isspace():
        j -= 1
    end = j + 1
    while j >= 0 and (text[j].isalnum() or text[j] in "_:~"):
        j -= 1
    return text[j + 1:end], j


def stand_ins(path):
    raw = open(path, encoding="utf-8").read()
    text = blank_comments_and_strings(raw)
    found = []
    for m in re.finditer(r"\{", text):
        brace = m.start()
        # A function's head ends within a few lines before its brace.
        lo = max(0, brace - 2000)
        head = text[lo:brace]
        # Strip qualifiers and a trailing return type between ')' and '{'.
        stripped = re.sub(r"->\s*[\w:<>*& ]+$", "", head.rstrip())
        while True:
            q = QUALIFIERS.search(stripped)
            if not q:
                break
            stripped = stripped[:q.start()].rstrip()
        if not stripped.endswith(")"):
            continue
        close = lo + len(stripped) - 1
        opening = matching(text, close, ")", "(", -1)
        if opening < 0:
            continue
        name, before = function_name_before(text, opening)
        k = before
        while k >= 0 and text[k].isspace():
            k -= 1
        prev = text[k] if k >= 0 else ""
        lambda_ = prev == "]" and not name
        if not lambda_:
            base = name.split("::")[-1]
            if not base or base in CONTROL or base.startswith("~") or base[0].isdigit():
                continue
            # A member initialiser of a constructor, a call, a macro's argument.
            if prev in ",(" or (prev == ":" and text[k - 1:k + 1] != "::"):
                continue
            scope = name.split("::")
            if len(scope) > 1 and scope[-1] == scope[-2]:
                continue
            # In-class constructors: no return type before the name.
            line_start = text.rfind("\n", 0, opening) + 1
            lead = text[line_start:opening - len(name)].strip()
            if lead in ("", "explicit", "constexpr", "inline") and prev in "{};\n" + "" and re.match(r"[A-Z]", base):
                if lead != "" or prev in "{};" or text[line_start:opening].strip() == name:
                    continue
        end = matching(text, brace, "{", "}", 1)
        if end < 0:
            continue
        body = " ".join(text[brace + 1:end].split())
        # A registered stand-in is the same body with its NotBuilt call first.
        marked = re.match(r"NotBuilt\(EStandIn::\w+\);", body) is not None
        body = re.sub(r"^NotBuilt\(EStandIn::\w+\);\s*", "", body)
        kind = None
        if body == "":
            kind = "empty"
        elif CONSTANT.match(body) or OUT_CONSTANTS.match(body):
            kind = "constant"
        if kind is None:
            continue
        line = raw.count("\n", 0, brace) + 1
        found.append((line, name or "lambda", kind, marked))
    return found


# The folders (and the battle session's own files) whose empty and constant
# bodies must be registered.
SCANNED = ["app/adapters", "game/session/adapters", "game/session/battle_session*.cpp"]
REGISTRY = "engine/core/stand_ins.inc"
LISTING = "app/stand_ins.md"
REAL_BODIES = "tools/stand_ins/real_bodies.txt"
# A row whose slot starts so names a seam outside the composition root.
SEAM = "seam:"
ROW = re.compile(r'TALV_STAND_IN\((\w+),\s*("(?:[^"\\]|\\.)*"),\s*("(?:[^"\\]|\\.)*"),\s*("(?:[^"\\]|\\.)*")\)', re.S)
CALL = re.compile(r"NotBuilt\(EStandIn::(\w+)\);")


def unquote(s):
    return s[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def registry(root):
    text = open(os.path.join(root, REGISTRY), encoding="utf-8").read()
    return [(m.group(1), unquote(m.group(2)), unquote(m.group(3)), unquote(m.group(4))) for m in ROW.finditer(text)]


def sources(root, folder):
    base = os.path.join(root, folder)
    if glob.has_magic(folder):
        yield from (p for p in sorted(glob.glob(base)) if not re.search(r"_(test|mt_test|fuzz)\.cpp$", p))
        return
    for top, _, files in os.walk(base):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")) and not re.search(r"_(test|mt_test|fuzz)\.cpp$", f):
                yield os.path.join(top, f)


def listing(rows):
    code = [r for r in rows if not r[1]]
    seams = [r for r in rows if r[1].startswith(SEAM)]
    slots = [r for r in rows if r[1] and not r[1].startswith(SEAM)]
    out = ["# Stand-ins: what the program does not do yet, and why", "",
           "Written by `tools/stand_ins/stand_ins.py write` from `engine/core/stand_ins.inc`;",
           "a test fails when this file and the list differ. A code stand-in calls",
           "`NotBuilt(EStandIn::kName)`, which counts its calls (the whole-program",
           "battle test prints those its run reached); a slot is a service entry",
           "the composition root leaves empty (`composition_root_mt_test.cpp`",
           "checks its slot table against these rows).", "",
           f"{len(rows)} stand-ins: {len(code)} operations, {len(slots)} empty entries, {len(seams)} seams.", "",
           "## Operations that stand in", "", "| name | where | why |", "|---|---|---|"]
    for name, _, where, why in code:
        out.append(f"| `{name[1:]}` | {where} | {why} |")
    out += ["", "## Empty entries", "", "| slot | entry | why |", "|---|---|---|"]
    for _, slot, where, why in slots:
        out.append(f"| `{slot}` | {where} | {why} |")
    out += ["", "## Seams no provider fills", "",
            "Setters nothing calls and tables nothing loads, outside the root's slots.", "",
            "| seam | what | why |", "|---|---|---|"]
    for _, slot, where, why in seams:
        out.append(f"| `{slot[len(SEAM):]}` | {where} | {why} |")
    return "\n".join(out) + "\n"


def scan(paths):
    for path in paths:
        for line, name, kind, marked in stand_ins(path):
            yield path, line, name, kind, marked


def check(root):
    failures = []
    rows = registry(root)
    ids = [r[0] for r in rows]
    real = {}
    for line in open(os.path.join(root, REAL_BODIES), encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#"):
            key, _, reason = line.partition(": ")
            if not reason:
                failures.append(f"{REAL_BODIES}: '{line}' gives no reason")
            real[key] = reason
    used_real = set()
    for folder in SCANNED:
        if not glob.has_magic(folder) and not os.path.isdir(os.path.join(root, folder)):
            continue
        for path, line, name, kind, marked in scan(sources(root, folder)):
            rel = os.path.relpath(path, root)
            key = f"{rel} {name}"
            if key in real:
                used_real.add(key)
            elif not marked:
                failures.append(f"{rel}:{line}: {name} is {kind}: call NotBuilt(EStandIn::k...) with a row in "
                                f"{REGISTRY}, or list it in {REAL_BODIES} with the reason its body is the behaviour")
    for key in sorted(set(real) - used_real):
        failures.append(f"{REAL_BODIES}: '{key}' names no empty or constant body")
    called = {}
    for folder in ["app", "game", "engine", "sound", "platform"]:
        for path in sources(root, folder):
            for m in CALL.finditer(open(path, encoding="utf-8").read()):
                called.setdefault(m.group(1), os.path.relpath(path, root))
    for name, path in sorted(called.items()):
        if name not in ids:
            failures.append(f"{path}: NotBuilt(EStandIn::{name}) has no row in {REGISTRY}")
    for name, slot, where, why in rows:
        if not slot and name not in called:
            failures.append(f"{REGISTRY}: {name} is a code stand-in that nothing calls (built? remove its row)")
        if not re.match(r"(not yet built: |not given: |filled while )", why):
            failures.append(f"{REGISTRY}: {name}'s reason says neither 'not yet built', 'not given' nor 'filled while'")
    if len(ids) != len(set(ids)):
        failures.append(f"{REGISTRY}: an id appears twice")
    current = open(os.path.join(root, LISTING), encoding="utf-8").read() if os.path.exists(
        os.path.join(root, LISTING)) else ""
    if current != listing(rows):
        failures.append(f"{LISTING} is not the registry as it stands: run tools/stand_ins/stand_ins.py write")
    for f in failures:
        print(f)
    print(f"{len(rows)} stand-ins registered, {len(failures)} faults", file=sys.stderr)
    return 1 if failures else 0


def main(argv):
    if len(argv) != 2 or argv[0] not in ("check", "print", "write", "scan"):
        print(__doc__, file=sys.stderr)
        return 2
    command, root = argv
    if command == "check":
        return check(root)
    if command == "scan":
        paths = [root] if os.path.isfile(root) else list(sources(root, "."))
        for path, line, name, kind, marked in scan(paths):
            print(f"{os.path.basename(path)}:{line}: {kind} {name}{' NotBuilt' if marked else ''}")
        return 0
    rows = registry(root)
    if command == "print":
        for name, slot, where, why in rows:
            print(f"{name[1:]}\t{slot}\t{where}\t{why}")
        return 0
    open(os.path.join(root, LISTING), "w", encoding="utf-8").write(listing(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
