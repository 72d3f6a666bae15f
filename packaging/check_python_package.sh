#!/usr/bin/env bash
# The Python package as a user without a package index installs it: a wheel
# made by `python3 -m build --wheel` (its isolated build environment given
# setuptools and wheel from Debian's wheels in /usr/share/python-wheels),
# then `pip install --no-build-isolation .` into a fresh virtual environment
# that sees Debian's NumPy (--system-site-packages). The module is imported and solves
# from outside the source tree, only the package tarvex/ (extension, stubs,
# py.typed) was installed, and it is uninstalled again.
# Both builds reuse the configured build folder BUILD (TARVEX_CMAKE_BUILD_DIR)
# instead of compiling the library once more.
#   check_python_package.sh BUILD
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"
PYTHON=/usr/bin/python3 # Debian's, whose NumPy the environment sees

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export TARVEX_CMAKE_BUILD_DIR="$BUILD" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1

echo "-- python3 -m build --wheel (setuptools and wheel from /usr/share/python-wheels)"
(cd "$ROOT" && PIP_FIND_LINKS=/usr/share/python-wheels "$PYTHON" -m build --wheel --outdir "$work/dist" . \
    >"$work/build.log" 2>&1) \
    || { tail -n 30 "$work/build.log"; fail "the wheel was not built"; }
wheel=("$work"/dist/tarvex-*.whl)
[ -f "${wheel[0]}" ] || fail "no wheel in $work/dist"
listing=$("$PYTHON" -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "${wheel[0]}")
grep -qx 'tarvex/__init__\.cpython-.*\.so' <<<"$listing" || fail "the wheel has no extension: $listing"
grep -qx 'tarvex/__init__\.pyi' <<<"$listing" || fail "the wheel has no stubs"
grep -qx 'tarvex/py\.typed' <<<"$listing" || fail "the wheel has no py.typed"
others=$(grep -v -e '^tarvex/' -e '^tarvex-[^/]*\.dist-info/' <<<"$listing" || true)
[ -z "$others" ] || fail "the wheel holds more than the module: $others"
echo "   $(basename "${wheel[0]}"): $(wc -l <<<"$listing") files, the package tarvex/ and its metadata"

echo "-- pip install --no-build-isolation . (a venv with --system-site-packages)"
"$PYTHON" -m venv --system-site-packages "$work/venv"
(cd "$ROOT" && "$work/venv/bin/pip" install --no-build-isolation . >"$work/pip.log" 2>&1) \
    || { tail -n 30 "$work/pip.log"; fail "pip install failed"; }
files=$("$work/venv/bin/pip" show -f tarvex | sed -n 's/^  //p')
others=$(grep -v -e '^tarvex/' -e '^tarvex-[^/]*\.dist-info/' <<<"$files" || true)
[ -z "$others" ] || fail "pip installed more than the module: $others"
[ ! -e "$work/venv/bin/tarvex-solve" ] || fail "a program was installed into the environment"

out=$(cd "$work" && env -u PYTHONPATH "$work/venv/bin/python" -c '
import pathlib, sys, tarvex
package = pathlib.Path(tarvex.__file__).parent
assert package.is_relative_to(sys.prefix), tarvex.__file__
assert (package / "py.typed").is_file() and (package / "__init__.pyi").is_file()
print(tarvex.__version__, tarvex.solve([[2, 1], [4, 3]], [3, 7]).tolist())')
[ "$out" = "$(sed -n 's/^project(Tarvex VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt") [1.0, 1.0]" ] \
    || fail "the installed module gave: $out"
echo "   imported from the environment: $out"

"$work/venv/bin/pip" uninstall -y tarvex >/dev/null
if (cd "$work" && env -u PYTHONPATH "$work/venv/bin/python" -c 'import tarvex' 2>/dev/null); then
    fail "tarvex is still importable after pip uninstall"
fi
echo "   uninstalled"
