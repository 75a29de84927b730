# SPDX-License-Identifier: MIT
"""Builds the adpcmdec extension from the checkout's own library sources.

The package lives in python/ of the libadpcmdec_vorn tree and compiles the
sources that ../library_sources.txt lists for both libraries (the decoder and
the WAVE reader) into the extension, so it always matches the tree it is
built from. The library sources keep their own flags (no exceptions, no
RTTI); only the binding code is compiled as pybind11 wants it.
"""
import os
import re
import sys
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
SOURCE_LIST = ROOT / "library_sources.txt"

if not SOURCE_LIST.is_file():
    sys.exit("adpcmdec: build from a libadpcmdec_vorn checkout (python/ beside library_sources.txt); "
             f"{SOURCE_LIST} not found")


def read_source_list():
    """The listed sources of both libraries and the folders they include from."""
    sources, includes = [], []
    for line in SOURCE_LIST.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith(("#", "[")):
            continue
        if line.split()[0] == "include":
            includes.append(str(ROOT / line.split(None, 1)[1]))
        else:
            sources.append(str(ROOT / line))
    return sources, includes


LIB_SOURCES, LIB_INCLUDES = read_source_list()
# Every header in the folders of the listed sources and includes, so that a
# change there rebuilds the extension.
LIB_HEADERS = sorted({str(h) for d in LIB_INCLUDES for h in Path(d).rglob("*.h")})


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*adpcmdec_vorn\s+VERSION\s+([0-9.]+)", text)
    return found.group(1) if found else "0"


# Sources compile in parallel: as many jobs as processors, at most 4, or
# ADPCMDEC_BUILD_JOBS.
ParallelCompile("ADPCMDEC_BUILD_JOBS", default=0, max=4).install()

UNIX_LIBRARY_FLAGS = ["-std=c++20", "-O3", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                      "-fvisibility-inlines-hidden", "-DNDEBUG", "-g0"]


class BuildWithLibrary(build_ext):
    """Compiles the library sources with the library's flags, then the bindings."""

    def build_extension(self, ext):
        unix = self.compiler.compiler_type == "unix"
        objects = self.compiler.compile(
            LIB_SOURCES,
            output_dir=self.build_temp,
            include_dirs=LIB_INCLUDES,
            # Compiled into the extension: neither library imports from or
            # exports a DLL.
            macros=[("ADPCMDEC_VORN_STATIC", None), ("ADPCMDEC_WAV_STATIC", None)],
            extra_postargs=UNIX_LIBRARY_FLAGS if unix else ["/std:c++20", "/O2", "/DNDEBUG"],
            depends=LIB_HEADERS,
        )
        ext.extra_objects = list(ext.extra_objects or []) + objects
        if unix and sys.platform.startswith("linux"):
            # The extension exports its init function only, not the library's C API.
            script = Path(self.build_temp) / "exports.map"
            script.parent.mkdir(parents=True, exist_ok=True)
            script.write_text("{ global: PyInit__adpcmdec; local: *; };\n", encoding="utf-8")
            ext.extra_link_args = list(ext.extra_link_args or []) + [f"-Wl,--version-script={script}"]
        super().build_extension(ext)


extension = Pybind11Extension(
    "adpcmdec._adpcmdec",
    sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.cpp")),
    include_dirs=LIB_INCLUDES + [str(HERE / "src")],
    define_macros=[("ADPCMDEC_VORN_STATIC", None), ("ADPCMDEC_WAV_STATIC", None)],
    cxx_std=20,
    # The library's files too, so that a change there rebuilds the extension.
    depends=sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.h")) + LIB_SOURCES + LIB_HEADERS,
)

def build_options():
    # ADPCMDEC_PY_BUILD_DIR (an absolute path) keeps the build's intermediate
    # files out of the checkout (the CTest test builds in its own build
    # directory).
    where = os.environ.get("ADPCMDEC_PY_BUILD_DIR")
    if not where:
        return {}
    Path(where, "egg-info").mkdir(parents=True, exist_ok=True)
    return {"build": {"build_base": str(Path(where, "build"))}, "egg_info": {"egg_base": str(Path(where, "egg-info"))}}


setup(
    version=project_version(),
    options=build_options(),
    ext_modules=[extension],
    cmdclass={"build_ext": BuildWithLibrary},
    zip_safe=False,
)
