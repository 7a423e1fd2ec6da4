#!/usr/bin/env python3
"""The README check: what the READMEs say against the tree.

usage: readme_check.py ROOT          check every README.md under ROOT
       readme_check.py ROOT FILE...  check those READMEs (paths from ROOT)

Rules (a failure a line, "FILE:LINE: what"):
- a backticked file path (`dir/name.ext`, `dir/`, `name.h/.cpp`) exists,
  from the README's folder, a folder above it or ROOT; a bare file name
  anywhere in the tree; a word in capitals stands for any name
  (`NAME_test.cpp`); build trees (`build/...`) are not looked for;
- a backticked identifier (`CName`, `g_Services.entry`, `Class::Method()`)
  names words that occur in the sources, unless it is a name from data,
  written with double quotes inside the backticks (`"SYSDATA.dat"`); a
  span ending in `_` is a prefix some name starts with, and `NameA/B`
  checks `NameA`;
- a sentence that says "not built" names no class the sources define and
  no flow state the flow-state table gives a creator;
- no README and no comment or string of the sources refers to the numbered
  sections of the documents the issues quote (the capitalised section word
  with a number, or after a word in lower case).

exit: 0 passed, 1 a failure, 2 unreadable input
"""
import fnmatch
import glob
import os
import re
import sys

SOURCE_DIRS = ("platform", "engine", "sound", "game", "tools", "app", "bench", "cmake")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".inc", ".cmake", ".txt", ".sh", ".py", ".json")
PATH_EXT = SOURCE_EXT + (".md", ".png", ".supp")
SKIP_DIRS = {"build", ".git", "third_party", "__pycache__"}

SPAN = re.compile(r"`([^`\n]+)`")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# A span that is only code words: names joined by ::, ., -> and a call's ().
IDENT_SPAN = re.compile(r"~?[A-Za-z_]\w*(?:<[\w:, *&]*>)?(?:(?:::|\.|->)~?[A-Za-z_]\w*(?:<[\w:, *&]*>)?)*(?:\([^()]*\))?(?:\[\])?")
PATH_SPAN = re.compile(r"[\w.*+-]+(?:/[\w.*+-]*)+|[\w*+-]+(?:\.[\w*+-]+)*\.(?:%s)" % "|".join(e[1:] for e in PATH_EXT))
PART = re.compile(r"\bParts? \d+\.\d+|\bParts? 0\.N\b|(?<=[a-z,;] )Parts?\b")
NOT_BUILT = re.compile(r"not (?:yet )?built", re.I)
STATE_NUMBERS = re.compile(r"(?i)\bstates? ((?:\d+(?:, | and | or |, and ))*\d+)\b")
CLASS_DEF = re.compile(r"^\s*(?:template\s*<[^;{]*>\s*)?(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?(?:alignas\([^)]*\)\s+)?([A-Za-z_]\w*)\b(?:\s+final)?\s*(?::[^;{]*)?\{", re.M)
# A row of the flow-state table: {ID, "CLASSNAME", ..., CREATOR}; the id a
# number or an enumerator of EFlowState.
TABLE_ROW = re.compile(r"^\s*\{\s*(\d+|EFlowState::(k\w+))\s*,\s*\"(\w+)\"\s*,[^}]*?,\s*(New\w*(?:<[^>]*>)?|nullptr)\s*\}", re.M)
FLOW_ENUM = re.compile(r"enum\s+class\s+EFlowState\b[^{]*\{([^}]*)\}")
ENUMERATOR = re.compile(r"\b(k\w+)\s*=\s*(\d+)")
CLASS_WORD = re.compile(r"\b[CSI][A-Z][a-z]\w*")
TABLE = "game/session/flow_state_table.cpp"


def prose(line):
    """What a source line says in words: its comment and its strings."""
    said = re.findall(r'"((?:[^"\\]|\\.)*)"', line)
    if "//" in line:
        said.append(line[line.index("//"):])
    elif line.lstrip().startswith(("*", "/*")):
        said.append(line)
    return " | ".join(said)


def walk(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(base, name), root)


def source_files(root):
    for rel in walk(root):
        top = rel.split(os.sep)[0]
        if (top in SOURCE_DIRS and rel.endswith(SOURCE_EXT)) or rel == "CMakeLists.txt":
            yield rel


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Tree:
    def __init__(self, root):
        self.root = root
        self.words = set()
        self.classes = set()
        self.parts = []
        flow_ids = {}  # EFlowState enumerator -> id
        for rel in source_files(root):
            text = read(os.path.join(root, rel))
            self.words.update(IDENT.findall(text))
            if rel.endswith((".h", ".hpp", ".cpp", ".inc")):
                self.classes.update(CLASS_DEF.findall(text))
                for body in FLOW_ENUM.findall(text):
                    flow_ids.update((k, int(v)) for k, v in ENUMERATOR.findall(body))
                for n, line in enumerate(text.splitlines(), 1):
                    m = PART.search(prose(line))
                    if m:
                        self.parts.append((rel, n, m.group(0)))
        self.basenames = set()
        for rel in walk(root):
            parts = rel.split(os.sep)
            self.basenames.update(parts)
            stem = parts[-1].split(".")[0]
            self.words.add(stem)
        # Test binaries: one a folder (engine/gfx: engine_gfx_tests, _mt_tests).
        for base, dirs, files in os.walk(root):
            if "CMakeLists.txt" in files:
                name = os.path.relpath(base, root).replace(os.sep, "_")
                self.words.update((name + "_tests", name + "_mt_tests"))
        self.states = {}  # id -> class name, of the rows with a creator
        table = os.path.join(root, TABLE)
        if os.path.exists(table):
            for m in TABLE_ROW.finditer(read(table)):
                if m.group(4) == "nullptr":
                    continue
                self.classes.add(m.group(3))
                state = flow_ids.get(m.group(2)) if m.group(2) else int(m.group(1))
                if state is not None:
                    self.states[state] = m.group(3)

    def path_exists(self, readme_dir, span):
        span = span.rstrip("/")
        if not span or span.startswith("build/") or span == "build":
            return True  # a build tree is made, not kept
        m = re.fullmatch(r"(.*)\.(\w+)/\.(\w+)", span)
        if m:  # `name.h/.cpp`
            return all(self.path_exists(readme_dir, "%s.%s" % (m.group(1), e))
                       for e in (m.group(2), m.group(3)))
        # Words in capitals stand for any name (`bench/NAME.cpp`, `fuzz_regress/N`).
        if not os.path.exists(os.path.join(self.root, span)):
            span = re.sub(r"(?<![A-Za-z0-9])[A-Z][A-Z0-9]*(?![a-z0-9])", "*", span)
        if "/" not in span:
            return any(fnmatch.fnmatchcase(b, span) for b in self.basenames) if "*" in span \
                else span in self.basenames
        bases = [self.root]
        d = readme_dir
        while True:
            bases.insert(0, d)
            if os.path.samefile(d, self.root):
                break
            d = os.path.dirname(d)
        for base in bases:
            full = os.path.join(base, span)
            if "*" in span or "+" in span:
                if glob.glob(full):
                    return True
            elif os.path.exists(full):
                return True
        return False


def is_path(span):
    if " " in span or span.startswith(("-", "$", "http")) or "=" in span:
        return False
    if "::" in span or "(" in span:
        return False
    return PATH_SPAN.fullmatch(span) is not None


def is_ident(span):
    return IDENT_SPAN.fullmatch(span) is not None


def span_words(span):
    span = re.sub(r"\([^()]*\)", "", span)
    span = re.sub(r"<[^<>]*>", "", span)
    return IDENT.findall(span)


def check_readme(tree, rel, out):
    readme_dir = os.path.join(tree.root, os.path.dirname(rel))
    in_code = False
    for n, line in enumerate(read(os.path.join(tree.root, rel)).splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_code = not in_code
            continue
        where = "%s:%d" % (rel, n)
        m = PART.search(line)
        if m:
            out.append("%s: names a section of the issues' documents (%r)" % (where, m.group(0)))
        if in_code or line.startswith("    "):
            continue
        spans = SPAN.findall(line)
        for span in spans:
            span = span.strip()
            if span.startswith('"') and span.endswith('"'):
                continue  # a name from data
            alt = re.fullmatch(r"([A-Za-z_]\w*)(?:/\w+)+", span)
            if alt and any(c.isupper() for c in alt.group(1)) and not tree.path_exists(readme_dir, span):
                span = alt.group(1)  # `NameA/B`: names with alternatives
            if span.endswith("_") and IDENT.fullmatch(span):
                if not any(w.startswith(span) for w in tree.words):
                    out.append("%s: no name in the sources starts with `%s`" % (where, span))
                continue
            if is_path(span):
                if not tree.path_exists(readme_dir, span):
                    out.append("%s: no file `%s`" % (where, span))
            elif is_ident(span):
                missing = [w for w in span_words(span) if w not in tree.words]
                if missing:
                    out.append("%s: `%s`: %s in no source" % (where, span, ", ".join(missing)))
    for n, sentence in sentences(read(os.path.join(tree.root, rel))):
        if not NOT_BUILT.search(sentence):
            continue
        where = "%s:%d" % (rel, n)
        named = set()
        for span in SPAN.findall(sentence):
            if is_ident(span.strip()):
                named.update(span_words(span.strip()))
        named.update(CLASS_WORD.findall(sentence))
        for w in sorted(named):
            if w in tree.classes:
                out.append("%s: says not built but `%s` is a class of the sources" % (where, w))
        for m in STATE_NUMBERS.finditer(sentence):
            for num in re.findall(r"\d+", m.group(1)):
                if int(num) in tree.states:
                    out.append("%s: says not built but state %s has a creator (%s)"
                               % (where, num, tree.states[int(num)]))


def sentences(text):
    """(line, sentence) of each sentence of the prose: paragraphs and list
    items joined across their lines, code blocks left out; the line is the
    one the sentence's "not built" is on, else its first."""
    block, in_code = [], False
    def flush():
        if not block:
            return
        joined = " ".join(t for _, t in block)
        starts, pos = [], 0
        for n, t in block:
            starts.append((pos, n))
            pos += len(t) + 1
        for m in re.finditer(r"[^.;!?]+(?:[.;!?]+|$)", joined):
            hit = NOT_BUILT.search(m.group(0))
            at = m.start() + (hit.start() if hit else 0)
            line = [n for p0, n in starts if p0 <= at][-1]
            yield line, m.group(0)
        block.clear()
    for n, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_code = not in_code
            yield from flush()
            continue
        if in_code:
            continue
        if not line.strip() or re.match(r"\s*(?:[-*+]|\d+\.|\|)\s", line) or line.startswith("#"):
            yield from flush()
        if line.strip():
            block.append((n, line.strip()))
    yield from flush()


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = argv[1]
    if not os.path.isdir(root):
        print("readme_check: no folder %s" % root, file=sys.stderr)
        return 2
    tree = Tree(root)
    readmes = argv[2:] or [r for r in walk(root) if os.path.basename(r) in ("README.md", "ARCHITECTURE.md")]
    out = []
    for rel in readmes:
        check_readme(tree, rel, out)
    if len(argv) == 2:
        out.extend("%s:%d: names a section of the issues' documents (%r)" % p for p in tree.parts)
    for line in out:
        print(line)
    print("readme_check: %d READMEs, %d failures" % (len(readmes), len(out)),
          file=sys.stderr if out else sys.stdout)
    return 1 if out else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
