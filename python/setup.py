# SPDX-License-Identifier: MIT
"""Builds the adpcmdec extension from the library's own sources.

In the libadpcmdec_vorn tree the package lives in python/ and compiles the
sources that ../library_sources.txt lists for both libraries (the decoder and
the WAVE reader) into the extension, so it always matches the tree it is
built from. The sdist carries a copy of that list, the listed sources, every
header of the folders they include from (src/hosting/'s among them: the file
input and the chunked decoder that the binding shares with the command-line
tool and the npm package) and the public headers in library/, put there by
the sdist command below, so that it builds anywhere.
The library sources keep their own flags (no exceptions, no RTTI); only the
binding code is compiled as pybind11 wants it.
"""
import os
import re
import sys
from pathlib import Path

try:
    from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
    from setuptools import setup
    from setuptools.command.build_ext import build_ext
    from setuptools.command.sdist import sdist
except ImportError as missing:
    # The usual cause: a python3 other than Debian's first on PATH, which does
    # not see Debian's python3-pybind11 and python3-setuptools.
    sys.exit(f"adpcmdec: {missing} in {sys.executable}. The build uses Debian's Python packages as its back-end: "
             "build with /usr/bin/python3 (a venv made by '/usr/bin/python3 -m venv --system-site-packages venv') "
             "after 'apt-get install python3-pybind11 pybind11-dev python3-setuptools python3-wheel', "
             "with pip's --no-build-isolation")

HERE = Path(__file__).resolve().parent
# An unpacked sdist has the library in library/; a checkout has it beside python/.
BUNDLED = HERE / "library"
IN_SDIST = (BUNDLED / "library_sources.txt").is_file()
ROOT = BUNDLED if IN_SDIST else HERE.parent
SOURCE_LIST = ROOT / "library_sources.txt"

if not SOURCE_LIST.is_file():
    sys.exit("adpcmdec: build from the sdist, or from a libadpcmdec_vorn checkout (python/ beside "
             f"library_sources.txt); {SOURCE_LIST} not found")


def read_source_list(root=ROOT):
    """The listed sources of both libraries and the folders they include from."""
    sources, includes = [], []
    for line in (root / "library_sources.txt").read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith(("#", "[")):
            continue
        if line.split()[0] == "include":
            includes.append(root / line.split(None, 1)[1])
        else:
            sources.append(root / line)
    return sources, includes


def library_headers(includes):
    """Every header in the folders the sources include from."""
    return sorted({h for d in includes for h in d.rglob("*.h")})


LIB_SOURCES, LIB_INCLUDES = read_source_list()
LIB_HEADERS = library_headers(LIB_INCLUDES)


def library_files(root=ROOT):
    """What the sdist carries of the library: the source list, the listed
    sources and every header of the folders they include from, the binding's
    shared pieces in src/hosting/ among them."""
    sources, includes = read_source_list(root)
    return sorted({root / "library_sources.txt", *sources, *library_headers(includes)})


def project_version():
    """The library's release: project(VERSION) of the tree's CMakeLists.txt,
    which the sdist's metadata (PKG-INFO) carries on."""
    if IN_SDIST:
        found = re.search(r"^Version:\s*(\S+)", (HERE / "PKG-INFO").read_text(encoding="utf-8"), re.M)
    else:
        text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
        found = re.search(r"project\(\s*adpcmdec_vorn\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("adpcmdec: the library's version is not found")
    return found.group(1)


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
            [str(p) for p in LIB_SOURCES],
            output_dir=self.build_temp,
            include_dirs=[str(p) for p in LIB_INCLUDES],
            # Compiled into the extension: neither library imports from or
            # exports a DLL.
            macros=[("ADPCMDEC_VORN_STATIC", None), ("ADPCMDEC_WAV_STATIC", None)],
            extra_postargs=UNIX_LIBRARY_FLAGS if unix else ["/std:c++20", "/O2", "/DNDEBUG"],
            depends=[str(p) for p in LIB_HEADERS],
        )
        ext.extra_objects = list(ext.extra_objects or []) + objects
        if unix:
            # The sample conversions are loops the compiler vectorizes at -O3.
            ext.extra_compile_args = list(ext.extra_compile_args or []) + ["-O3", "-g0"]
        if unix and sys.platform.startswith("linux"):
            # The extension exports its init function only, not the library's C API.
            script = Path(self.build_temp) / "exports.map"
            script.parent.mkdir(parents=True, exist_ok=True)
            script.write_text("{ global: PyInit__adpcmdec; local: *; };\n", encoding="utf-8")
            ext.extra_link_args = list(ext.extra_link_args or []) + [f"-Wl,--version-script={script}"]
        super().build_extension(ext)


class SdistWithLibrary(sdist):
    """Copies the library (library_files) into the sdist's library/, and the
    licence beside setup.py, so that the sdist builds without the checkout."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        licence = (HERE if IN_SDIST else ROOT) / "LICENSE"
        copies = [(p, Path(base_dir, "library", p.relative_to(ROOT))) for p in library_files()]
        for source, target in copies + [(licence, Path(base_dir, "LICENSE"))]:
            # Files already there (an sdist made from an sdist) are links to
            # the sources: copying onto them would empty them.
            if not target.exists():
                self.mkpath(str(target.parent))
                self.copy_file(str(source), str(target))


extension = Pybind11Extension(
    "adpcmdec._adpcmdec",
    sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.cpp")),
    include_dirs=[str(p) for p in LIB_INCLUDES] + [str(HERE / "src")],
    define_macros=[("ADPCMDEC_VORN_STATIC", None), ("ADPCMDEC_WAV_STATIC", None)],
    cxx_std=20,
    # The library's files too, so that a change there rebuilds the extension.
    depends=sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.h"))
    + [str(p) for p in LIB_SOURCES + LIB_HEADERS],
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
    cmdclass={"build_ext": BuildWithLibrary, "sdist": SdistWithLibrary},
    zip_safe=False,
)
