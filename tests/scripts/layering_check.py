#!/usr/bin/env python3
"""The libraries' includes against the picture of who may use whom (docs/architecture.dot).

Every source file of the tree belongs to one component (by its folder); each of its #include "..."
that names a header of the tree must belong to the same component or to one that the file's own
component reaches through the picture's arrows. Prints every include that runs against them (a
dependency back up, or across) and exits 1 when there is one; 0 otherwise.

Usage: layering_check.py SOURCE_DIR
"""
import os
import re
import sys

# Folders and the component they make, most specific first.
COMPONENTS = [
    ("emulator/demo/", "demo"),
    ("emulator/", "emulator"),
    ("source/app/", "app"),
    ("source/core/", "core"),
    ("source/device/", "device"),
    ("source/link/", "link"),
    ("source/localisation/", "localisation"),
    ("source/looks/", "looks"),
    ("source/platform/", "platform"),
    ("source/session/", "session"),
    ("tools/gallery/", "gallery"),
    ("tools/trusted-keys/", "keys"),
    ("tools/zequpd/", "zequpd"),
    ("harness/", "harness"),
]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".mm")


def component_of(path):
    for prefix, name in COMPONENTS:
        if path.startswith(prefix):
            return name
    return None


def arrows(dot_text):
    """The arrows A -> B of the picture, as a dict of sets."""
    graph = {}
    text = re.sub(r"//[^\n]*", "", dot_text)
    for a, b in re.findall(r"\b(\w+)\s*->\s*(\w+)", text):
        graph.setdefault(a, set()).add(b)
    return graph


def reachable(graph, start):
    seen, todo = set(), [start]
    while todo:
        node = todo.pop()
        for nxt in graph.get(node, ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(os.path.join(root, "docs", "architecture.dot"), encoding="utf-8") as f:
        graph = arrows(f.read())

    files = []
    for top in ("source", "tools", "emulator", "harness"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))

    headers = [f for f in files if f.endswith((".h", ".hpp"))]
    problems, checked = [], 0
    for path in sorted(files):
        mine = component_of(path)
        if mine is None:
            continue
        allowed = reachable(graph, mine) | {mine}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                wanted = m.group(1)
                local = os.path.normpath(os.path.join(os.path.dirname(path), wanted)).replace(os.sep, "/")
                if local in files:
                    target = local
                else:
                    matches = [h for h in headers if h == wanted or h.endswith("/" + wanted)]
                    if not matches:
                        continue  # generated in the build, or a third party's
                    target = matches[0]
                theirs = component_of(target)
                checked += 1
                if theirs is not None and theirs not in allowed:
                    problems.append(f"{path}:{number}: {mine} includes {wanted} of {theirs}, which it may not use")

    for p in problems:
        print(p)
    print(f"{checked} includes checked, {len(problems)} against the picture")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
