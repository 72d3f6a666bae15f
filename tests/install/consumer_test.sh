#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the example consumer
# against it, once with find_package(Tarvex) and once with pkg-config; both
# must print the solutions from memory and write the solution file that
# tarvex-solve writes. Then compiles each installed header alone, with only
# the prefix's include folder on the path, and imports the installed Python
# module (when PYTHON is given) from the prefix alone.
#   consumer_test.sh SOURCE BUILD CMAKE CXX PKG_CONFIG [PYTHON]
set -euo pipefail
export LC_ALL=C # printf reads the discrepancies with the point
source_dir=$1 build_dir=$2 cmake=$3 cxx=$4 pkg_config=$5 python=${6:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

expected_memory='x = (1, 1), discrepancy 0
x = (1, -1), discrepancy 0'

# The same job as tarvex-solve on the example system.
"$build_dir/cli/tarvex-solve" -n 3 -m "$source_dir/examples/m.dat" -c "$source_dir/examples/s.dat" \
    -s "$work/expected.dat" >"$work/expected.out"
expected_discrepancy=$(cat "$work/expected.out")

check() { # label program
    local label=$1 program=$2
    local out
    out=$("$program") || fail "$label: the program failed"
    [ "$out" = "$expected_memory" ] || fail "$label printed:"$'\n'"$out"
    out=$("$program" "$source_dir/examples/m.dat" "$source_dir/examples/s.dat" "$work/$label.dat" 3) \
        || fail "$label: the run on files failed"
    cmp "$work/expected.dat" "$work/$label.dat" || fail "$label: the solution file differs from tarvex-solve's"
    # The discrepancy, as tarvex-solve prints it rounded to 6 digits.
    discrepancy=${out##*"$label.dat: discrepancy "}
    [ "$(printf '%.5e' "$discrepancy")" = "$(printf '%.5e' "${expected_discrepancy/e-0/e-}")" ] \
        || fail "$label: discrepancy $discrepancy, tarvex-solve printed $expected_discrepancy"
    if "$program" "$work/missing.dat" "$source_dir/examples/s.dat" "$work/x.dat" 3 2>"$work/err"; then
        fail "$label: a missing matrix file was reported as success"
    fi
    grep -q 'missing.dat' "$work/err" || fail "$label: the message does not name the file: $(cat "$work/err")"
    echo "$label: ok (tarvex-solve printed $expected_discrepancy)"
}

# find_package(Tarvex)
"$cmake" -S "$source_dir/examples/library" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$work/with-cmake" >/dev/null
check cmake "$work/with-cmake/solve_example"

# pkg-config, the flags of tarvex.pc alone
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" "$pkg_config" --cflags --libs tarvex)
"$cxx" -std=c++20 -o "$work/with-pkg-config" "$source_dir/examples/library/solve_example.cpp" $flags
check pkg-config "$work/with-pkg-config"

# Each installed header alone: it includes nothing that is not installed.
while IFS= read -r header; do
    name=${header#"$prefix/include/"}
    echo "#include <$name>" | "$cxx" -std=c++20 -fsyntax-only -I"$prefix/include" -x c++ - \
        || fail "the installed header $name does not compile alone"
done < <(find "$prefix/include" -name '*.h')
echo "headers: ok"

if [ -n "$python" ]; then
    # The package tarvex/: the extension as its __init__, the stubs and py.typed beside it.
    module=$(find "$prefix" -path '*/tarvex/__init__*.so')
    [ -n "$module" ] || fail "no Python module was installed"
    [ -f "$(dirname "$module")/__init__.pyi" ] || fail "the type stubs are not beside the module"
    [ -f "$(dirname "$module")/py.typed" ] || fail "py.typed is not beside the module"
    out=$(cd "$work" && PYTHONPATH="$(dirname "$(dirname "$module")")" "$python" -c \
        'import tarvex; print(tarvex.__file__.startswith("'"$prefix"'"), tarvex.solve([[2, 1], [4, 3]], [3, 7]).tolist())')
    [ "$out" = "True [1.0, 1.0]" ] || fail "the installed module gave: $out"
    # Only the plain install: Debian's folder is the python3-tarvex package's alone.
    if find "$prefix" -path '*dist-packages*' | grep -q .; then fail "a plain install wrote dist-packages"; fi
    echo "python: ok"
fi
