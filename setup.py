"""Builds the Python package tarvex with the project's own CMake build.

setuptools calls build_ext for the one extension; here that configures the
CMake project for the module alone (no dialog, no tests), builds the target
tarvex_python and installs the CMake component "python" (the package
tarvex/: the extension as its __init__, the stubs __init__.pyi and py.typed)
into setuptools' build folder, from which the wheel is made. Nothing else of
the project (programs, headers, icons) goes into a Python environment.

TARVEX_CMAKE_BUILD_DIR names an existing, configured build folder to build
the module in instead of a fresh one (the test script reuses its Release
build); the module built there must be for this interpreter.
TARVEX_JOBS sets the number of compile jobs (default: the processor count).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    """The version in CMakeLists.txt's project(), the one source of it."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*Tarvex\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt: no project(Tarvex VERSION ...) found")
    return match.group(1)


class CMakeExtension(Extension):
    """An extension that CMake builds: no sources for setuptools to compile."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("cmake is needed to build tarvex (Debian package cmake)")
        jobs = os.environ.get("TARVEX_JOBS") or str(os.cpu_count() or 2)
        reused = os.environ.get("TARVEX_CMAKE_BUILD_DIR")
        if reused:
            build_dir = pathlib.Path(reused).resolve()
            if not (build_dir / "CMakeCache.txt").is_file():
                raise RuntimeError(f"TARVEX_CMAKE_BUILD_DIR={reused}: not a configured CMake build folder")
        else:
            build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
            build_dir.mkdir(parents=True, exist_ok=True)
            self.spawn([
                cmake, "-S", str(ROOT), "-B", str(build_dir),
                "-DCMAKE_BUILD_TYPE=Release",
                "-DTARVEX_BUILD_GUI=OFF",
                "-DTARVEX_BUILD_TESTS=OFF",
                "-DTARVEX_BUILD_BENCH=OFF",
                "-DTARVEX_BUILD_PYTHON=ON",
                f"-DPython3_EXECUTABLE={sys.executable}",
            ])
        self.spawn([cmake, "--build", str(build_dir), "--target", "tarvex_python", "-j", jobs])

        # The component goes to a staging prefix first: where its files lie
        # below the prefix is the build's setting (TARVEX_PYTHON_INSTALL_DIR).
        with tempfile.TemporaryDirectory() as staging:
            self.spawn([cmake, "--install", str(build_dir), "--component", "python", "--prefix", staging])
            suffix = sysconfig.get_config_var("EXT_SUFFIX")
            modules = list(pathlib.Path(staging).glob(f"**/tarvex/__init__{suffix}"))
            if len(modules) != 1:
                found = [str(p.relative_to(staging)) for p in pathlib.Path(staging).rglob("*") if p.is_file()]
                raise RuntimeError(
                    f"the CMake build in {build_dir} installed no module tarvex/__init__{suffix} for "
                    f"{sys.executable} (installed: {found or 'nothing'}); pybind11-dev and python3-dev "
                    "are needed, and a reused build folder must be configured for this interpreter")
            package = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
            if package.exists():
                shutil.rmtree(package)
            shutil.copytree(modules[0].parent, package)


# setuptools wants the folder for its metadata to exist.
(ROOT / "build-python").mkdir(exist_ok=True)

setup(
    version=project_version(),
    ext_modules=[CMakeExtension("tarvex.__init__")],
    cmdclass={"build_ext": CMakeBuild},
    # Away from build/, the CMake build's own folder.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
