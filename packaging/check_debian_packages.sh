#!/usr/bin/env bash
# The Debian packages tarvex, libtarvex-dev and python3-tarvex (and, from an
# MPI build, tarvex-mpi, linted and looked into but not installed): made by
# CPack from the build folder BUILD (its install, nothing compiled again), checked
# by lintian (no errors), installed with apt into this machine, used from
# outside the source tree as a user would (tarvex-solve on examples/, its
# manual page and completion, the example library consumer built with
# pkg-config, "import tarvex" in Debian's python3), and removed again.
# Needs root (or sudo): it installs into /usr.
#   check_debian_packages.sh BUILD
set -euo pipefail
export LC_ALL=C.UTF-8
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "$1" && pwd)"
PACKAGES=(tarvex libtarvex-dev python3-tarvex)

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600)
work=$(mktemp -d)
installed=0
cleanup() {
    if ((installed)); then
        "${apt[@]}" purge "${PACKAGES[@]}" >/dev/null || echo "could not remove ${PACKAGES[*]}" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "-- cpack -G DEB in $BUILD"
rm -f "$BUILD"/*.deb
(cd "$BUILD" && cpack -G DEB >"$work/cpack.log" 2>&1) || { tail -n 30 "$work/cpack.log"; fail "cpack failed"; }
debs=()
for package in "${PACKAGES[@]}"; do
    deb=("$BUILD"/"${package}"_*.deb)
    [ -f "${deb[0]}" ] || fail "cpack made no package $package"
    debs+=("${deb[0]}")
done
# An MPI build also makes tarvex-mpi, which holds tarvex-solve-mpi alone:
# the programs' package must not need Open MPI.
linted=("${debs[@]}")
mpi_deb=("$BUILD"/tarvex-mpi_*.deb)
if [ -f "${mpi_deb[0]}" ]; then
    linted+=("${mpi_deb[0]}")
    mpi_files=$(dpkg-deb -c "${mpi_deb[0]}")
    grep -q '\./usr/bin/tarvex-solve-mpi$' <<<"$mpi_files" || fail "tarvex-mpi has no tarvex-solve-mpi"
    grep -q '\./usr/share/man/man1/tarvex-solve-mpi\.1\.gz$' <<<"$mpi_files" || fail "tarvex-mpi has no manual page"
fi
if grep -q 'tarvex-solve-mpi' <<<"$(dpkg-deb -c "${debs[0]}")"; then fail "the package tarvex holds tarvex-solve-mpi"; fi
if dpkg-deb -f "${debs[0]}" Depends | grep -qi mpi; then
    fail "the package tarvex depends on MPI: $(dpkg-deb -f "${debs[0]}" Depends)"
fi
ls -l "${linted[@]}" | awk '{print "   " $5 " bytes  " $NF}'

echo "-- lintian"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "${linted[@]}" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/   /' || true
((lintian_status == 0)) || fail "lintian reports errors (status $lintian_status)"
# Every program has its manual page.
if grep -q 'no-manual-page' "$work/lintian.log"; then fail "lintian finds a program without a manual page"; fi

# One check at a time on a machine: another's install or removal of the same
# packages would change what this one looks at.
exec 9>"${TMPDIR:-/tmp}/tarvex-debian-packages.lock"
flock -w 900 9 || fail "another check of the Debian packages holds the machine"

echo "-- apt-get install ${debs[*]##*/}"
for package in "${PACKAGES[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        echo "   $package was installed before: it is replaced, and removed at the end"
    fi
done
installed=1
"${apt[@]}" install --no-install-recommends "${debs[@]}" >"$work/apt.log" 2>&1 \
    || { tail -n 30 "$work/apt.log"; fail "apt-get install failed"; }

cd "$work"
cp "$ROOT/examples/m.dat" "$ROOT/examples/s.dat" .
[ "$(command -v tarvex-solve)" = /usr/bin/tarvex-solve ] || fail "tarvex-solve is not /usr/bin/tarvex-solve"
installed_out=$(env -i PATH=/usr/bin:/bin /usr/bin/tarvex-solve -n 3 -s installed.dat)
built_out=$("$BUILD/cli/tarvex-solve" -n 3 -s built.dat)
[ "$installed_out" = "$built_out" ] || fail "installed tarvex-solve printed $installed_out, the build's $built_out"
cmp installed.dat built.dat || fail "the installed tarvex-solve wrote another solution"
echo "   /usr/bin/tarvex-solve on examples/: discrepancy $installed_out, the build's solution file"
[ -x /usr/bin/tarvex ] || fail "no /usr/bin/tarvex"

warnings=$(man --warnings tarvex-solve 2>&1 >/dev/null; man --warnings tarvex 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"
[ "$(man -w tarvex-solve)" = /usr/share/man/man1/tarvex-solve.1.gz ] || fail "man finds $(man -w tarvex-solve)"
echo "   man tarvex-solve, man tarvex: no warnings"
if [ -f /usr/share/bash-completion/bash_completion ]; then
    loaded=$(bash --norc -c 'source /usr/share/bash-completion/bash_completion
        _completion_loader tarvex-solve; complete -p tarvex-solve')
    [ "$loaded" = "complete -F _tarvex_solve tarvex-solve" ] || fail "bash-completion loads: $loaded"
    echo "   bash-completion loads the completion of tarvex-solve"
fi

g++ -std=c++20 -o consumer "$ROOT/examples/library/solve_example.cpp" $(pkg-config --cflags --libs tarvex)
./consumer m.dat s.dat consumer.dat 3 >/dev/null || fail "the consumer built against libtarvex-dev failed"
cmp consumer.dat built.dat || fail "the consumer wrote another solution"
echo "   examples/library built with pkg-config against /usr: the same solution"

out=$(env -u PYTHONPATH /usr/bin/python3 -c 'import tarvex; print(tarvex.__file__, tarvex.solve([[2, 1], [4, 3]], [3, 7]).tolist())')
[[ "$out" == "/usr/lib/python3/dist-packages/tarvex/"*" [1.0, 1.0]" ]] || fail "python3 -c 'import tarvex' gave: $out"
echo "   python3 -c 'import tarvex': $out"

"${apt[@]}" purge "${PACKAGES[@]}" >/dev/null
installed=0
for path in /usr/bin/tarvex-solve /usr/bin/tarvex /usr/lib/python3/dist-packages/tarvex /usr/include/tarvex; do
    [ ! -e "$path" ] || fail "$path is still there after removal"
done
echo "   removed again"
