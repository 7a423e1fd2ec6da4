#!/usr/bin/env python3
"""What a `--coverage` tree's last runs reached of the program's code.

Reads gcov's JSON output (`gcov --json-format --stdout`) of every object the
tree's program libraries compiled and prints, per folder, the functions and
lines that ran; the flow states whose class's Enter ran; with --unreached
FOLDER the functions under FOLDER that never ran; with --function NAME how
often each function of that name ran.

Folders are those of TALV_FOLDERS in ROOT/CMakeLists.txt; a file belongs to
the deepest listed folder containing it. Tests, fuzz targets, test support
(told by name, as tools/check_includes.sh tells them) and tools/ are left
out, and so are the objects of test binaries and test-support libraries:
a header's inline function counts where the program's own code compiled it.
Their runs of such a function count all the same: the linker keeps one
copy of it for the whole binary, often a test object's, whose counters
then hold the program's calls too.

A function is a place in the source (file, line, column): a template's
instantiations count as one function, which ran when any of them ran.

usage: coverage_report.py --tree BUILD --root SOURCE [--jobs N]
                          [--switch-logs DIR] [--unreached FOLDER] [--function NAME]
"""
import argparse
import concurrent.futures
import json
import os
import re
import signal
import subprocess
import sys
from collections import defaultdict

# The flow states and their table live in the session library.
STATES = "game/session"
TABLE = STATES + "/flow_state_table.cpp"
ROW = re.compile(r'^\s*\{(\d+),\s*"(\w+)",\s*\w+,\s*\w+,\s*(\w+)<(\w+)>\s*\}')
# Objects of the tree's test binaries, test-support libraries, precompiled
# headers and compiler checks: not the program's code.
NOT_PROGRAM_OBJECTS = re.compile(r"/CMakeFiles/(\w+_tests|talv_\w+|platform_gpu_testing|[\d.]+)(\.dir)?/")


def fail(text):
    print(f"coverage: {text}", file=sys.stderr)
    sys.exit(2)


def read_folders(root):
    try:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        fail(f"no CMakeLists.txt in {root} ({e.strerror})")
    match = re.search(r"^set\(TALV_FOLDERS(.*?)\)", text, re.S | re.M)
    if not match:
        fail("no TALV_FOLDERS in CMakeLists.txt")
    return re.sub(r"#[^\n]*", "", match.group(1)).split()


def is_test(path):
    """Tests, fuzz targets and test support, by name or folder (as check_includes.sh)."""
    if re.search(r"(^|/)testing/", path) or path.startswith("tools/"):
        return True
    name = path.rsplit("/", 1)[-1]
    return bool(re.search(r"_(test|mt_test|fuzz)\.cpp$", name) or
                re.search(r"_test_|_fuzz_support\.|_fixture|fake|^test_|(^|_)testing\.", name))


def gcov_json(batch):
    """gcov's JSON documents of the objects in `batch` (one line each)."""
    run = subprocess.run(["gcov", "--json-format", "--stdout", *batch], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"gcov failed: {run.stderr.strip()}")
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


class Coverage:
    def __init__(self, root, folders):
        self.root = os.path.realpath(root)
        self.folders = folders  # in their listed order
        self.deepest_first = sorted(folders, key=len, reverse=True)
        self.functions = {}  # (file, line, column) -> [count, demangled name]
        self.lines = defaultdict(int)  # (file, line) -> count
        self.state_runs = defaultdict(int)  # the states' folder's functions by demangled name (each instantiation) -> count
        self.folder_of = {}  # file -> folder, for the program's files

    def program_file(self, path, cwd):
        path = os.path.realpath(os.path.join(cwd, path))
        if path in self.folder_of:
            return path
        rel = os.path.relpath(path, self.root)
        if rel.startswith("..") or is_test(rel):
            return None
        folder = next((f for f in self.deepest_first if rel.startswith(f + "/")), None)
        if folder is None:
            return None
        self.folder_of[path] = folder
        return path

    def add(self, document):
        cwd = document.get("current_working_directory", ".")
        for entry in document["files"]:
            path = self.program_file(entry["file"], cwd)
            if path is None:
                continue
            in_states = self.folder_of[path] == STATES
            for fn in entry["functions"]:
                if in_states:
                    self.state_runs[fn["demangled_name"]] += fn["execution_count"]
                key = (path, fn["start_line"], fn["start_column"])
                seen = self.functions.get(key)
                if seen is None:
                    self.functions[key] = [fn["execution_count"], fn["demangled_name"]]
                else:
                    seen[0] += fn["execution_count"]
            for line in entry["lines"]:
                self.lines[(path, line["line_number"])] += line["count"]

    def add_kept_copies(self, document):
        """The runs a non-program object's copies of the program's functions
        and lines counted, for those the program's objects compiled."""
        cwd = document.get("current_working_directory", ".")
        for entry in document["files"]:
            path = self.program_file(entry["file"], cwd)
            if path is None:
                continue
            for fn in entry["functions"]:
                seen = self.functions.get((path, fn["start_line"], fn["start_column"]))
                if seen is not None:
                    seen[0] += fn["execution_count"]
            for line in entry["lines"]:
                key = (path, line["line_number"])
                if key in self.lines:
                    self.lines[key] += line["count"]

    def rel(self, path):
        return os.path.relpath(path, self.root)


def collect(tree, root, jobs):
    objects, others = [], []
    for dirpath, _, names in os.walk(tree):
        found = [os.path.join(dirpath, n) for n in names if n.endswith(".gcno")]
        (others if NOT_PROGRAM_OBJECTS.search(dirpath.replace(os.sep, "/") + "/") else objects).extend(found)
    if not objects:
        fail(f"no .gcno files in {tree}: is it a --coverage build?")
    cov = Coverage(root, read_folders(root))
    # The program's objects first: they say which functions and lines count.
    for group, take in ((sorted(objects), cov.add), (sorted(others), cov.add_kept_copies)):
        batches = [group[i:i + 8] for i in range(0, len(group), 8)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for documents in pool.map(gcov_json, batches):
                for document in documents:
                    take(document)
    return cov


def percent(part, whole):
    return f"{100.0 * part / whole:5.1f}%" if whole else "    -"


def print_folders(cov, tree):
    funcs = defaultdict(lambda: [0, 0])
    lines = defaultdict(lambda: [0, 0])
    for (path, _, _), (count, _) in cov.functions.items():
        row = funcs[cov.folder_of[path]]
        row[0] += count > 0
        row[1] += 1
    for (path, _), count in cov.lines.items():
        row = lines[cov.folder_of[path]]
        row[0] += count > 0
        row[1] += 1
    print(f"The program's code the runs reached ({tree}; tests, fuzz targets, test support and tools/ left out):")
    print(f"{'folder':<28}{'functions':>24}{'lines':>26}")
    order = [f for f in cov.folders if f in funcs or f in lines]
    total_f, total_l = [0, 0], [0, 0]
    for folder in order:
        f, l = funcs[folder], lines[folder]
        for total, row in ((total_f, f), (total_l, l)):
            total[0] += row[0]
            total[1] += row[1]
        print(f"{folder:<28}{f[0]:>8} / {f[1]:<6}{percent(*f):>7}{l[0]:>10} / {l[1]:<6}{percent(*l):>7}")
    print(f"{'all':<28}{total_f[0]:>8} / {total_f[1]:<6}{percent(*total_f):>7}"
          f"{total_l[0]:>10} / {total_l[1]:<6}{percent(*total_l):>7}")


def app_headers(root):
    """The texts of the states' headers (the program's, not its test support)."""
    for dirpath, _, names in os.walk(os.path.join(root, STATES)):
        for name in sorted(names):
            if name.endswith(".h") and not is_test(name):
                with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                    yield f.read()


def state_classes(root):
    """Creator template -> the class it constructs (`CFlowState* NewX() { ... new C(...) ... }`),
    and class -> its first base (`class C [final] : public B[<...>]`)."""
    made, bases = {}, {}
    for text in app_headers(root):
        for creator, body in re.findall(r"CFlowState\*\s+(New\w+)\(\)\s*\{([^}]*)\}", text):
            new = re.search(r"\bnew\s+(\w+)\s*\(", body)
            if new:
                made[creator] = new.group(1)
        for derived, base in re.findall(r"\bclass\s+(\w+)(?:\s+final)?\s*:\s*public\s+(\w+)", text):
            bases[derived] = base
    return made, bases


def read_switch_logs(directory):
    """The ids the runs' switch logs name (a line a run: its test, then the ids); None without logs."""
    if not directory or not os.path.isdir(directory):
        return None
    entered = set()
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), encoding="utf-8") as f:
            for line in f:
                entered.update(int(word) for word in line.split()[1:] if word.isdigit())
    return entered


def enter_of(cls, enters, bases):
    """The Enter that runs for `cls`: its own, its CRTP base's instantiation for it,
    or (walking up) a plain base's; None when none was compiled."""
    if cls in enters:
        return cls
    crtp = [owner for owner in enters if re.match(r"^\w+<" + re.escape(cls) + r"\b", owner)]
    if crtp:
        # The nearest base's override: a CRTP base may itself derive from
        # another CRTP template over the same class.
        direct = [owner for owner in crtp if cls in bases and owner.startswith(bases[cls] + "<")]
        return (direct or crtp)[0]
    return enter_of(bases[cls], enters, bases) if cls in bases else None


def print_states(cov, switch_logs):
    path = os.path.join(cov.root, TABLE)
    if not os.path.exists(path):
        return
    made, bases = state_classes(cov.root)
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = ROW.match(line)
            if match:
                ident, name, creator, arg = match.groups()
                rows.append((int(ident), name, arg if creator == "NewFlowState" else made.get(creator)))
    if not rows:
        fail(f"no rows in {TABLE}")
    enters = defaultdict(int)  # the class an Enter belongs to, as demangled -> times it ran
    for demangled, count in cov.state_runs.items():
        match = re.match(r"^(.*)::Enter\(unsigned int, unsigned int, unsigned int, unsigned int\)$", demangled)
        if match:
            enters[match.group(1)] += count
    owner = {ident: enter_of(cls, enters, bases) if cls else None for ident, _, cls in rows}
    sharing = defaultdict(list)
    for ident, enter in owner.items():
        sharing[enter].append(ident)
    entered_ids = read_switch_logs(switch_logs)
    ran, not_ran, notes = [], [], []
    for ident, name, cls in rows:
        label = f"{ident} {name}" if cls in (None, name) else f"{ident} {name} ({cls})"
        enter = owner[ident]
        if enter is None:
            notes.append(f"{label}: no Enter compiled for its class")
            not_ran.append(label)
            continue
        reached = enters[enter] > 0
        if reached and len(sharing[enter]) > 1:
            # One Enter behind several ids: the runs' switch logs say which ran it.
            if entered_ids is None:
                notes.append(f"{label}: {enter}::Enter ran for one of {sharing[enter]}; no switch logs say which")
            reached = entered_ids is not None and ident in entered_ids
        (ran if reached else not_ran).append(label)
    print(f"Flow states whose class's Enter ran: {len(ran)} of {len(rows)}")
    print("  entered: " + ", ".join(ran))
    print(f"  not entered ({len(not_ran)}): " + ", ".join(not_ran))
    for note in notes:
        print(f"  note: {note}")


def print_unreached(cov, folder):
    folder = folder.strip("/")
    under = [(cov.rel(path), line, count, demangled)
             for (path, line, _), (count, demangled) in cov.functions.items()
             if cov.rel(path).startswith(folder + "/")]
    found = [(rel, line, demangled) for rel, line, count, demangled in under if count == 0]
    total = len(under)
    print(f"Functions under {folder}/ that never ran: {len(found)} of {total}")
    for rel, line, demangled in sorted(found):
        print(f"  {rel}:{line}: {demangled}")


def print_function(cov, name):
    """Every function whose name (or qualified tail) is `name`, with how often it ran."""
    tail = re.compile(r"(^|::|\s)" + re.escape(name) + r"[(<]")
    found = defaultdict(lambda: [0, None])
    for (path, line, _), (count, demangled) in cov.functions.items():
        if tail.search(demangled):
            row = found[(cov.rel(path), line)]
            row[0] += count
            row[1] = demangled
    if not found:
        print(f"No function of the program's code is named {name}")
        return 1
    print(f"{name}: ran {sum(count for count, _ in found.values())} times")
    for (rel, line), (count, demangled) in sorted(found.items()):
        print(f"  {count:>10}  {demangled} ({rel}:{line})")
    return 0


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that stops early (head) ends the report quietly
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tree", required=True, help="the --coverage build tree")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--switch-logs", help="the runs' flow switch logs (which id a shared class entered)")
    parser.add_argument("--unreached", metavar="FOLDER", action="append", default=[])
    parser.add_argument("--function", metavar="NAME", action="append", default=[])
    args = parser.parse_args()
    cov = collect(args.tree, args.root, args.jobs)
    print_folders(cov, args.tree)
    print_states(cov, args.switch_logs)
    for folder in args.unreached:
        print_unreached(cov, folder)
    status = 0
    for name in args.function:
        status |= print_function(cov, name)
    return status


if __name__ == "__main__":
    sys.exit(main())
