#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The code size of the two libraries in a firmware: the sections that the
linker kept from each library's archive in the size probe (every exported
function linked, unused sections dropped, one copy of each inline function),
from its map file; code, constant tables and texts alike. Beside it, what
arm-none-eabi-size counts in each archive (every object whole).

  code_size.py MAP SIZE_TOOL LIBRARY.a=LIMIT...
exits 1 when a library's linked size is above its LIMIT in bytes.
"""
import collections
import re
import subprocess
import sys

map_file, size_tool = sys.argv[1], sys.argv[2]
archives = [a.rsplit("=", 1)[0] for a in sys.argv[3:]]
limits = [int(a.rsplit("=", 1)[1]) for a in sys.argv[3:]]
names = [re.sub(r"^lib|\.a$", "", a.rsplit("/", 1)[-1]) for a in archives]

text = open(map_file).read()
text = text[text.index("Linker script and memory map"):]
linked = {n: collections.Counter() for n in names}
section = None
for line in text.splitlines():
    alone = re.match(r"^ (\.\S+)$", line)
    if alone:
        section = alone.group(1)
        continue
    m = re.match(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$", line)
    name = (m.group(1) if m and m.group(1) else section) if m else None
    section = None
    if not m or not re.match(r"\.(text|rodata|data)\b", name or ""):
        continue
    member = re.search(r"lib(\w+)\.a\((.+)\)$", m.group(4))
    if member and member.group(1) in linked:
        linked[member.group(1)][member.group(2)] += int(m.group(3), 16)

failed = []
for name, archive, limit in zip(names, archives, limits):
    table = subprocess.run([size_tool, archive], check=True, capture_output=True, text=True).stdout
    whole = sum(int(f[0]) + int(f[1]) for f in (l.split() for l in table.splitlines()[1:]) if len(f) >= 6)
    total = sum(linked[name].values())
    print(f"{name}: {total} bytes linked ({total / 1024:.1f} KiB; limit {limit}); "
          f"{whole} in the archive's objects")
    for obj, size in sorted(linked[name].items()):
        print(f"  {size:6d}  {obj}")
    if total > limit:
        failed.append(f"{name} ({total} > {limit})")
if failed:
    print(f"FAIL: over the limit: {', '.join(failed)}")
    sys.exit(1)
