# SPDX-License-Identifier: MIT
"""Builds the adpcmdec extension from the checkout's own library sources.

The package lives in python/ of the libadpcmdec_vorn tree and compiles every
C++ source under ../src (the decoder, both ADPCM variants and the WAVE reader)
into the extension, so it always matches the tree it is built from. The
library sources keep their own flags (no exceptions, no RTTI); only the
binding code is compiled as pybind11 wants it.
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
LIB_SOURCES = ROOT / "src"
LIB_INCLUDE = ROOT / "include"

if not (LIB_INCLUDE / "adpcmdec_vorn.h").is_file() or not LIB_SOURCES.is_dir():
    sys.exit("adpcmdec: build from a libadpcmdec_vorn checkout (python/ beside src/ and include/); "
             f"{LIB_SOURCES} not found")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*adpcmdec_vorn\s+VERSION\s+([0-9.]+)", text)
    return found.group(1) if found else "0"


def library_sources():
    # Every library source, so that files the library gains or moves are
    # picked up without editing this script.
    return sorted(str(p) for p in LIB_SOURCES.rglob("*.cpp"))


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
            library_sources(),
            output_dir=self.build_temp,
            include_dirs=[str(LIB_INCLUDE), str(LIB_SOURCES)],
            extra_postargs=UNIX_LIBRARY_FLAGS if unix else ["/std:c++20", "/O2", "/DNDEBUG"],
            depends=sorted(str(p) for p in LIB_SOURCES.rglob("*.h")),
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
    include_dirs=[str(LIB_INCLUDE), str(LIB_SOURCES), str(HERE / "src")],
    cxx_std=20,
    # The library's files too, so that a change there rebuilds the extension.
    depends=sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.h")) + library_sources()
    + sorted(str(p) for p in LIB_SOURCES.rglob("*.h")) + sorted(str(p) for p in LIB_INCLUDE.glob("*.h")),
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
