#!/usr/bin/env python3
"""Draws the includes between the project's own files, as the compiler resolves them, and prints
every arrow that goes up the floors and every include loop, between files and between file
pairs (a header with its source). Always exits 0: it reports, it does not judge.

  include_graph.py [build-dir [source-dir]]

The compile flags come from the build folder's compile_commands.json (configured with
-DCMAKE_EXPORT_COMPILE_COMMANDS=ON if it is missing). Each file is preprocessed on its own; its
own #include directives, placed where the compiler found them, are its arrows."""

import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Floors from the top; an arrow to a higher floor goes up, one within a floor between different
# folders goes sideways. A backend implements the layer's interface, so it stands above the
# layer's portable core; the creature's X window stands under the toolkit's backend that gives it
# its loop and its pictures.
FLOORS = [
    ["app"],
    ["creature"],
    ["alarm", "settings", "sound", "tray"],
    ["res"],
    ["platform/qt", "platform/sdl", "platform/headless"],
    ["platform/x"],
    ["platform core"],
]
FLOOR_OF = {group: i for i, floor in enumerate(FLOORS) for group in floor}


def group_of(rel):
    parts = rel.split("/")
    if parts[0] == "platform":
        return "platform/" + parts[1] if len(parts) > 2 else "platform core"
    return parts[0] if len(parts) > 1 and parts[0] in FLOOR_OF else None


def flags_from(build):
    path = os.path.join(build, "compile_commands.json")
    with open(path) as f:
        entries = json.load(f)
    flags = []
    for entry in entries:
        args = entry.get("arguments") or shlex.split(entry["command"])
        i = 1
        while i < len(args):
            a = args[i]
            if a in ("-I", "-isystem", "-D", "-include"):
                pair = [a, args[i + 1]]
                if pair not in [flags[j:j + 2] for j in range(0, len(flags) - 1)]:
                    flags += pair
                i += 2
                continue
            if (a.startswith(("-I", "-D", "-std=")) or a in ("-fPIC", "-fPIE")) and a not in flags:
                flags.append(a)
            i += 1
    return flags


def direct_includes(source, rel, flags):
    # -dI keeps every #include directive in the output, also of a header already included (which
    # the tree of -H leaves out); the tree says where the compiler found each header.
    cmd = ["g++", "-E", "-dI", "-H", *flags, "-x", "c++", rel]
    run = subprocess.run(cmd, cwd=source, capture_output=True, text=True)
    opened = set()
    for line in run.stderr.splitlines():
        dots, _, path = line.partition(" ")
        if dots and set(dots) == {"."}:
            opened.add(os.path.realpath(os.path.join(source, path.strip())))
    here = os.path.realpath(os.path.join(source, rel))
    current, found = None, []
    for line in run.stdout.splitlines():
        if line.startswith("# ") and '"' in line:
            current = os.path.realpath(os.path.join(source, line.split('"')[1]))
        elif line.startswith("#include") and current == here and '"' in line:
            name = line.split('"')[1]
            beside = os.path.realpath(os.path.join(os.path.dirname(here), name))
            matches = [beside] if beside in opened else sorted(p for p in opened if p.endswith(os.sep + name))
            if matches and matches[0].startswith(source + os.sep):
                found.append(os.path.relpath(matches[0], source))
    return found


def loops(graph):
    """Strongly connected components with more than one file (or a file that includes itself)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1 or v in graph.get(v, ()):
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return result


def main():
    build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build")
    source = os.path.realpath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), ".."))
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                       stdout=subprocess.DEVNULL, check=False)
    flags = flags_from(build)
    # The build may have been configured from another copy of the tree: read this one instead.
    configured = source
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                configured = os.path.realpath(line.split("=", 1)[1].strip())
    flags = [f.replace(configured, source) for f in flags]
    files = []
    for top in sorted(g.split("/")[0] for g in FLOOR_OF):
        for root, _, names in os.walk(os.path.join(source, top)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    files.append(os.path.relpath(os.path.join(root, name), source))
    files = sorted(set(f for f in files if group_of(f)))
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(lambda f: direct_includes(source, f, flags), files))
    graph = {f: sorted(set(inc for inc in r if group_of(inc))) for f, r in zip(files, results)}

    edges = [(a, b) for a in graph for b in graph[a]]
    up, sideways = [], []
    for a, b in edges:
        ga, gb = group_of(a), group_of(b)
        if ga == gb:
            continue
        if FLOOR_OF[gb] < FLOOR_OF[ga]:
            up.append((a, b))
        elif FLOOR_OF[gb] == FLOOR_OF[ga]:
            sideways.append((a, b))

    print(f"{len(files)} files, {len(edges)} includes between them")
    print("folders (from the top): " + " > ".join("{" + ", ".join(f) + "}" if len(f) > 1 else f[0] for f in FLOORS))
    print(f"arrows up: {len(up)}")
    for a, b in sorted(up):
        print(f"  {a} -> {b}   ({group_of(a)} -> {group_of(b)})")
    print(f"arrows sideways: {len(sideways)}")
    for a, b in sorted(sideways):
        print(f"  {a} -> {b}   ({group_of(a)} -> {group_of(b)})")
    found = loops(graph)
    print(f"include loops between files: {len(found)}")
    for component in found:
        print(f"  {len(component)} files: " + " ".join(component))
    # A header and its source are one piece: a loop through a .cpp shows up between pairs.
    pairs = {}
    for a, b in edges:
        pa, pb = os.path.splitext(a)[0], os.path.splitext(b)[0]
        if pa != pb:
            pairs.setdefault(pa, set()).add(pb)
    found = loops(pairs)
    print(f"include loops between file pairs (a.h with a.cpp): {len(found)}")
    for component in found:
        print(f"  {len(component)} pairs: " + " ".join(component))
    return 0


if __name__ == "__main__":
    sys.exit(main())
