# SPDX-License-Identifier: MIT
"""The type stubs describe what the package has: the same public names, and
for each class the same public methods and properties."""
import ast
import inspect
from pathlib import Path

import adpcmdec

STUB = Path(adpcmdec.__file__).with_name("__init__.pyi")


def stub_tree():
    assert STUB.is_file(), "the stubs are installed beside the package"
    return ast.parse(STUB.read_text(encoding="utf-8"))


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_same_top_level_names():
    names = set()
    for node in stub_tree().body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    helpers = {"Buffer", "Source", "DType", "PCM", "Samples"}
    assert public(names) - helpers == set(adpcmdec.__all__) | {"SEEK_SET", "SEEK_CUR", "SEEK_END"}
    assert "__version__" in names
    assert (Path(adpcmdec.__file__).with_name("py.typed")).is_file()


def test_the_same_members():
    from conftest import SAMPLES
    classes = {n.name: n for n in stub_tree().body if isinstance(n, ast.ClassDef)}
    for name in ("Reader", "Decoder", "Info", "Error"):
        members = set()
        for node in classes[name].body:
            if isinstance(node, ast.FunctionDef):
                members.add(node.name)
            elif isinstance(node, ast.AnnAssign):
                members.add(node.target.id)
        runtime = getattr(adpcmdec, name)
        if name == "Info":
            properties = {m for m, v in vars(runtime).items() if isinstance(v, property)}
            assert set(runtime._fields) | properties == members
            continue
        if name == "Error":
            assert members == {"code"}
            continue
        own = {m for m, _ in inspect.getmembers(runtime) if not m.startswith("_")}
        if name == "Reader":
            with adpcmdec.open(SAMPLES / "speech-ima.wav") as r:
                own |= public(vars(r))    # attributes set at open
        assert public(members) == own, name
