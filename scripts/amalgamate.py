#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the single-file source drop for vendoring.

dist/adpcmdec_vorn.cpp holds every source of the decoder library with the
project headers it includes inlined; dist/adpcmdec_vorn.h is a copy of the
public header. A host builds the pair with any C++20 compiler and no build
system:  c++ -std=c++20 -O2 -c dist/adpcmdec_vorn.cpp
The WAVE reader library gets dist/adpcmdec_wav.cpp and .h the same way.

The sources are the ones library_sources.txt lists for each library, in
their order; it also names the folders that includes are found in. A header
with #pragma once is inlined once, where it is first included, which must
be outside any #if block (so that one copy serves the whole drop). A header
without it is a text meant to be included again (a kernel once per target,
between that target's begin and end headers) and is inlined at every
include. System includes stay where they are, so the SIMD code keeps its
target attributes, its #if guards and its run-time choice.

  scripts/amalgamate.py           write dist/
  scripts/amalgamate.py --check   exit 1 when the committed dist/ is stale
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DIST = ROOT / "dist"
SOURCE_LIST = ROOT / "library_sources.txt"

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PRAGMA_ONCE_RE = re.compile(r"^\s*#\s*pragma\s+once\b", re.M)
IF_RE = re.compile(r"^\s*#\s*if(n?def)?\b")
ENDIF_RE = re.compile(r"^\s*#\s*endif\b")


def read_source_list():
    """({library: [source paths]}, [include folders]) from library_sources.txt."""
    libraries, includes, library = {}, [], None
    for number, raw in enumerate(SOURCE_LIST.read_text().splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            library = line[1:-1]
            libraries[library] = []
        elif line.split()[0] == "include":
            includes.append((ROOT / line.split(None, 1)[1]).resolve())
        elif library is None:
            sys.exit(f"amalgamate: {SOURCE_LIST.name}:{number}: a source before any [library]")
        else:
            libraries[library].append((ROOT / line).resolve())
    return libraries, includes


class Amalgamation:
    def __init__(self, public_header, include_dirs):
        self.public_header = public_header.resolve()
        self.include_dirs = include_dirs
        self.depth = 0  # #if blocks open at the current line of the output
        self.written = set()  # #pragma once headers inlined so far
        self.out = []

    def resolve(self, name, including):
        for base in [including.parent, *self.include_dirs]:
            candidate = (base / name).resolve()
            if candidate.is_file():
                return candidate
        return None

    def add(self, path, stack=()):
        rel = path.relative_to(ROOT).as_posix()
        text = path.read_text()
        if path.suffix == ".h" and PRAGMA_ONCE_RE.search(text):
            if self.depth:
                sys.exit(f"amalgamate: {rel} (#pragma once) is first included inside an #if block, in "
                         f"{stack[-1].relative_to(ROOT).as_posix()}: include it outside, so that it is inlined once")
            self.written.add(path)
        self.out.append(f"// ---- {rel} ----\n")
        for line in text.splitlines(keepends=True):
            if line.startswith("// SPDX-License-Identifier:") or PRAGMA_ONCE_RE.match(line):
                continue
            match = INCLUDE_RE.match(line)
            if match:
                target = self.resolve(match.group(1), path)
                if target == self.public_header:
                    continue  # included once, at the top of the drop
                if target is not None and target.parent == ROOT / "include":
                    self.out.append(f'#include "{target.name}"\n')  # another public header, beside it in dist/
                    continue
                if target is not None:
                    if target in stack:
                        sys.exit(f"amalgamate: include cycle through {rel}")
                    if target not in self.written:
                        self.add(target, (*stack, path))
                    continue
            if IF_RE.match(line):
                self.depth += 1
            elif ENDIF_RE.match(line):
                self.depth -= 1
            self.out.append(line)
        if not self.out[-1].endswith("\n"):
            self.out.append("\n")


def build_drop(name, header, sources, building_macro, include_dirs):
    amalgam = Amalgamation(header, include_dirs)
    listed = ", ".join(s.relative_to(ROOT).as_posix() for s in sources)
    static_macro = building_macro.replace("_BUILDING", "_STATIC")
    windows = ""
    if f"defined({static_macro})" in header.read_text():
        windows = (f"// On Windows define {static_macro} in every file that includes the header\n"
                   "// when the drop is compiled into the program rather than into a DLL.\n")
    amalgam.out.append(
        "// SPDX-License-Identifier: MIT\n"
        f"// {name}: single-file source drop, written by scripts/amalgamate.py; do not edit.\n"
        f"// Build it beside {header.name}:  c++ -std=c++20 -O2 -c {name}.cpp\n"
        "// (-fvisibility=hidden keeps all but the public functions local).\n"
        f"{windows}"
        f"// Sources: {listed}\n"
        f"#ifndef {building_macro}\n#define {building_macro}\n#endif\n"
        f'#include "{header.name}"\n')
    for source in sources:
        amalgam.add(source)
    return "".join(amalgam.out)


def drops():
    libraries, include_dirs = read_source_list()
    result = []
    for name, building in (("adpcmdec_vorn", "ADPCMDEC_VORN_BUILDING"), ("adpcmdec_wav", "ADPCMDEC_WAV_BUILDING")):
        if name not in libraries:
            sys.exit(f"amalgamate: {SOURCE_LIST.name} lists no [{name}]")
        result.append((name, ROOT / "include" / f"{name}.h", libraries[name], building, include_dirs))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with dist/ instead of writing it")
    args = parser.parse_args()
    files = {}
    for name, header, sources, macro, include_dirs in drops():
        files[DIST / f"{name}.cpp"] = build_drop(name, header, sources, macro, include_dirs)
        files[DIST / header.name] = header.read_text()
    stale = []
    for path, text in files.items():
        rel = path.relative_to(ROOT).as_posix()
        if args.check:
            if not path.is_file() or path.read_text() != text:
                stale.append(rel)
        else:
            DIST.mkdir(exist_ok=True)
            path.write_text(text)
            print(f"amalgamate: wrote {rel} ({text.count(chr(10))} lines)")
    if args.check:
        if stale:
            print("amalgamate: stale, run scripts/amalgamate.py: " + ", ".join(stale))
            return 1
        print("amalgamate: dist/ is up to date: " + ", ".join(p.relative_to(ROOT).as_posix() for p in files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
