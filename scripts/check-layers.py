#!/usr/bin/env python3
"""Checks the include lines against the layer rule of doc/architecture.md.

A folder of src/core includes only folders to its left (settings and history are peers and do
not include each other); src/core includes no Qt header; src/cli and the desktop program's
src/app and src/ui do not include each other; server/ includes nothing of src/ but the
header-only platform headers. Prints file:line for each offending include and exits 1.

Usage: check-layers.py [REPO_ROOT]
"""
import pathlib
import re
import sys

# Left to right; folders of one rank are peers.
CORE_RANKS = {
    "platform": 0,
    "foundation": 1,
    "records": 2,
    "localfiles": 3,
    "settings": 4,
    "history": 4,
    "serviceclient": 5,
    "engine": 6,
    "runs": 7,
    "schedule": 8,
}
FRONT_ENDS = ("cli", "app", "ui")
# What the tessara_platform_headers target offers the server.
SERVER_SHARED = {"platform/FileWriting.h", "platform/UniqueFd.h"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|qt\w*\.h)$")


def sources(folder):
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == "<", match.group(2)


def core_problem(folder, angle, target):
    if angle:
        return "Qt header in the core" if QT_HEADER.match(target) else None
    top = target.split("/", 1)[0]
    if top in FRONT_ENDS:
        return f"the core includes the front end '{top}'"
    if top not in CORE_RANKS or top == folder:
        return None
    if CORE_RANKS[top] > CORE_RANKS[folder]:
        return f"'{folder}' includes '{top}', which is to its right"
    if CORE_RANKS[top] == CORE_RANKS[folder]:
        return f"'{folder}' includes its peer '{top}'"
    return None


def front_end_problem(folder, angle, target):
    top = target.split("/", 1)[0]
    if angle or top == folder or top not in FRONT_ENDS:
        return None
    if {folder, top} <= {"app", "ui"}:
        return None  # the desktop program's two folders
    return f"'{folder}' includes the other front end '{top}'"


def server_problem(angle, target):
    top = target.split("/", 1)[0]
    if angle or target in SERVER_SHARED:
        return None
    if top in CORE_RANKS or top in FRONT_ENDS or top == "src":
        return "the server includes the client's code (only the header-only platform headers)"
    return None


def check(root):
    problems = []

    def report(path, number, target, message):
        problems.append(f"{path.relative_to(root)}:{number}: #include {target}: {message}")

    core = root / "src" / "core"
    for path in sources(core):
        folder = path.relative_to(core).parts[0]
        if folder not in CORE_RANKS:
            problems.append(f"{path.relative_to(root)}: folder '{folder}' has no place in the layers")
            continue
        for number, angle, target in includes(path):
            message = core_problem(folder, angle, target)
            if message:
                report(path, number, target, message)
    for folder in FRONT_ENDS:
        for path in sources(root / "src" / folder):
            for number, angle, target in includes(path):
                message = front_end_problem(folder, angle, target)
                if message:
                    report(path, number, target, message)
    for path in sources(root / "server"):
        for number, angle, target in includes(path):
            message = server_problem(angle, target)
            if message:
                report(path, number, target, message)
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layer check: {len(problems)} include(s) break the layer rule")
        return 1
    print("layer check: every include keeps the layer rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
