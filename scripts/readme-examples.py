#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The programs that README.md shows are files under examples/, which CI
builds and runs. A README block that shows one is marked by a comment line
naming the file just before its fence:

    <!-- example: examples/read_wav.c -->
    ```c
    ...the file's text...
    ```

--check (the default) fails when a marked block differs from its file, or a
file under examples/ has no block; --write puts each file's text into its
block."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
MARK = re.compile(r"^(<!-- example: (\S+) -->\n```[a-z+]*\n)(.*?)^```$", re.M | re.S)


def main():
    write = "--write" in sys.argv[1:]
    text = README.read_text(encoding="utf-8")
    shown = set()
    problems = []

    def replace(m):
        head, name, body = m.group(1), m.group(2), m.group(3)
        path = ROOT / name
        shown.add(name)
        if not path.is_file():
            problems.append(f"README.md shows {name}, which does not exist")
            return m.group(0)
        want = path.read_text(encoding="utf-8")
        if body != want:
            problems.append(f"README.md's block for {name} differs from the file")
        return head + want + "```" if write else m.group(0)

    new = MARK.sub(replace, text)
    for path in sorted((ROOT / "examples").glob("*")):
        name = path.relative_to(ROOT).as_posix()
        if path.suffix in (".c", ".cpp") and name not in shown:
            problems.append(f"{name} is not shown in README.md (add a block marked <!-- example: {name} -->)")
    if write:
        if new != text:
            README.write_text(new, encoding="utf-8")
        problems = [p for p in problems if "differs" not in p]
    for p in problems:
        print(f"readme-examples: {p}" + ("" if write else " (scripts/readme-examples.py --write updates it)"))
    if problems:
        return 1
    print(f"readme-examples: README.md shows {len(shown)} example files as they are: {', '.join(sorted(shown))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
