# SPDX-License-Identifier: MIT
"""The sdist holds what building needs and nothing of a build: the package,
the binding sources, the library's sources and public headers, the licence,
and the library's version. ADPCMDEC_SDIST names it (python/tests/dist_round.sh
sets it)."""
import os
import re
import tarfile
from pathlib import Path

import pytest

from conftest import ROOT


@pytest.fixture(scope="module")
def sdist():
    path = os.environ.get("ADPCMDEC_SDIST")
    if not path:
        pytest.skip("set ADPCMDEC_SDIST to an sdist made from this tree (python/tests/dist_round.sh does)")
    with tarfile.open(path) as tar:
        names = tar.getnames()
        top = names[0].split("/")[0]
        pkg_info = tar.extractfile(f"{top}/PKG-INFO").read().decode()
    return path, top, {n[len(top) + 1:] for n in names if n.startswith(top + "/")}, pkg_info


def test_the_sdist_carries_the_library(sdist):
    path, top, names, pkg_info = sdist
    version = re.search(r"project\(\s*adpcmdec_vorn\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert top == f"adpcmdec-{version}" and Path(path).name == f"{top}.tar.gz"
    assert re.search(rf"^Version: {re.escape(version)}$", pkg_info, re.M)
    # The source list, every source it names and every header below the
    # folders it includes from.
    listed = [line.split() for line in (ROOT / "library_sources.txt").read_text().splitlines()
              if line.strip() and not line.startswith(("#", "["))]
    headers = {h for words in listed if words[0] == "include" for h in (ROOT / words[1]).rglob("*.h")}
    sources = {ROOT / words[0] for words in listed if words[0] != "include"}
    library = {"library/library_sources.txt"} | {f"library/{p.relative_to(ROOT)}" for p in headers | sources}
    binding = {f"src/{p.name}" for p in (ROOT / "python" / "src").iterdir()}
    package = {f"adpcmdec/{p.name}" for p in (ROOT / "python" / "adpcmdec").iterdir() if p.suffix != ".pyc"}
    wanted = library | binding | package | {"LICENSE", "setup.py", "pyproject.toml", "README.md", "PKG-INFO"}
    assert wanted <= names, sorted(wanted - names)
    # Every project header that a binding source includes is there: the
    # pieces it shares with the tool and the npm package (src/hosting/)
    # among them.
    roots = ["src/"] + [f"library/{words[1]}/" for words in listed if words[0] == "include"]
    for source in sorted((ROOT / "python" / "src").iterdir()):
        for header in re.findall(r'^#include "([^"]+)"', source.read_text(), re.M):
            assert any(root + header in names for root in roots), f"{source.name} includes {header}"
    built = [n for n in names if re.search(r"(^|/)(build|dist)/|\.(o|so|whl)$", n)]
    assert not built


def test_the_package_is_built_from_it(sdist):
    # The installed extension reports the library release it was compiled from.
    import adpcmdec
    assert sdist[1] == f"adpcmdec-{adpcmdec.__version__}"
