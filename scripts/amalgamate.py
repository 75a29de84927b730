#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the single-file source drop for vendoring.

dist/adpcmdec_vorn.cpp holds every source of the decoder library with the
project headers it includes inlined once; dist/adpcmdec_vorn.h is a copy of
the public header. A host builds the pair with any C++20 compiler and no build
system:  c++ -std=c++20 -O2 -c dist/adpcmdec_vorn.cpp
The WAVE reader library, when the tree has it (include/adpcmdec_wav.h and a
library in src/wavreader/), gets dist/adpcmdec_wav.cpp and .h the same way.

The sources are the ones the CMake files list for each library (add_library
and target_sources, conditions ignored: files for other processors compile to
nothing there), in their order. System includes stay where they are, so the
SIMD code keeps its target attributes, its #if guards and its run-time choice.

  scripts/amalgamate.py           write dist/
  scripts/amalgamate.py --check   exit 1 when the committed dist/ is stale
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DIST = ROOT / "dist"

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
PRAGMA_ONCE_RE = re.compile(r"^\s*#\s*pragma\s+once\b")
IF_RE = re.compile(r"^\s*#\s*if(n?def)?\b")
ENDIF_RE = re.compile(r"^\s*#\s*endif\b")
CALL_RE = re.compile(r"\b(add_library|target_sources)\s*\(([^)]*)\)", re.S)
SOURCE_RE = re.compile(r"[\w${}./+-]+\.(?:cpp|cc|c)\b")


def cmake_libraries():
    """{target: [source paths]} for every library defined under src/."""
    libraries = {}
    for cmake_file in sorted((ROOT / "src").rglob("CMakeLists.txt")):
        text = re.sub(r"#[^\n]*", "", cmake_file.read_text())
        for kind, args in CALL_RE.findall(text):
            words = args.split()
            if not words:
                continue
            target = words[0]
            if kind == "add_library" and ("ALIAS" in words or "INTERFACE" in words or "IMPORTED" in words):
                continue
            for token in SOURCE_RE.findall(args):
                token = token.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "").replace("${PROJECT_SOURCE_DIR}/", "/")
                path = ROOT / token.lstrip("/") if token.startswith("/") else cmake_file.parent / token
                libraries.setdefault(target, [])
                if path.resolve() not in libraries[target]:
                    libraries[target].append(path.resolve())
    return libraries


class Amalgamation:
    def __init__(self, public_header, include_dirs):
        self.public_header = public_header.resolve()
        self.include_dirs = include_dirs
        # The #if blocks open at the current line of the output, as ids. A
        # header written inside some blocks is written with its own guard
        # and serves every later include inside those blocks; elsewhere it
        # is written again (under the guard). Written outside any block, it
        # serves every later include.
        self.open = []
        self.next_id = 0
        self.written = {}
        self.out = []

    def resolve(self, name, including):
        for base in [including.parent, *self.include_dirs]:
            candidate = (base / name).resolve()
            if candidate.is_file():
                return candidate
        return None

    def served(self, path):
        return any(self.open[:len(ctx)] == ctx for ctx in self.written.get(path, []))

    def add(self, path, stack=()):
        rel = path.relative_to(ROOT).as_posix()
        header = path.suffix == ".h"
        guarded = header and (self.open or path in self.written)
        guard = "ADPCMDEC_DROP_" + re.sub(r"\W", "_", rel).upper()
        if header:
            self.written.setdefault(path, []).append(list(self.open))
        self.out.append(f"// ---- {rel} ----\n")
        if guarded:
            self.out.append(f"#ifndef {guard}\n#define {guard}\n")
        for line in path.read_text().splitlines(keepends=True):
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
                    if not self.served(target):
                        self.add(target, (*stack, path))
                    continue
            if IF_RE.match(line):
                self.open.append(self.next_id)
                self.next_id += 1
            elif ENDIF_RE.match(line):
                self.open.pop()
            self.out.append(line)
        if guarded:
            self.out.append(f"#endif  // {guard}\n")
        if not self.out[-1].endswith("\n"):
            self.out.append("\n")


def build_drop(name, header, sources, building_macro):
    amalgam = Amalgamation(header, [ROOT / "src", ROOT / "include"])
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
    libraries = cmake_libraries()
    result = []
    if "adpcmdec_vorn" not in libraries:
        sys.exit("amalgamate: no adpcmdec_vorn library in src/")
    result.append(("adpcmdec_vorn", ROOT / "include/adpcmdec_vorn.h", libraries["adpcmdec_vorn"],
                   "ADPCMDEC_VORN_BUILDING"))
    wav_header = ROOT / "include/adpcmdec_wav.h"
    wav_dir = (ROOT / "src/wavreader").resolve()
    wav_targets = [t for t, srcs in libraries.items() if srcs and all(wav_dir in s.parents for s in srcs)]
    if wav_header.is_file() and wav_targets:
        result.append(("adpcmdec_wav", wav_header, libraries[wav_targets[0]], "ADPCMDEC_WAV_BUILDING"))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with dist/ instead of writing it")
    args = parser.parse_args()
    files = {}
    for name, header, sources, macro in drops():
        files[DIST / f"{name}.cpp"] = build_drop(name, header, sources, macro)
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
