"""tarvex.solve against the project's plain method, bit for bit, on random
and adversarial systems; the dtypes and layouts it converts and the inputs
it refuses."""

import ast
import os
import pathlib
import subprocess
import sys
import warnings

import numpy as np
import pytest

import tarvex


def bits(x):
    return np.ascontiguousarray(x, dtype=np.float64).view(np.uint64)


def assert_same_bits(actual, expected):
    assert isinstance(actual, np.ndarray)
    assert actual.dtype == np.float64
    assert actual.shape == expected.shape
    np.testing.assert_array_equal(bits(actual), bits(expected))


def staircase(rng, n):
    # Column c is zero down to row n - 1 - c: every early pivot is exchanged
    # with a row far below; every fifth column has nothing to exchange.
    a = rng.uniform(-1, 1, (n, n))
    for c in range(n):
        a[: max(n - 1 - c, 0), c] = 0.0
    a[:, 2::5] = 0.0
    return a


def non_finite(rng, n):
    a = rng.uniform(-1, 1, (n, n))
    count = (n * n + 49) // 50
    a.flat[rng.choice(n * n, size=count)] = rng.choice([np.inf, -np.inf, np.nan], size=count)
    return a


KINDS = {
    "dense": lambda rng, n: rng.uniform(-1, 1, (n, n)),
    # Exact cancellations: zero pivots, exchanges and rows skipped later.
    "small integers": lambda rng, n: rng.integers(-2, 3, (n, n)).astype(np.float64),
    "staircase": staircase,
    "repeated rows": lambda rng, n: np.tile(rng.uniform(-1, 1, (1, n)), (n, 1)) * rng.integers(1, 3, (n, 1)),
    "non-finite": non_finite,
    "any exponent": lambda rng, n: rng.uniform(1, 2, (n, n)) * np.exp2(rng.integers(-1074, 1024, (n, n))),
    "signed zeros": lambda rng, n: rng.choice([0.0, -0.0, 1.0, -2.0], size=(n, n)),
}


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("n", [0, 1, 2, 7, 64, 131])
def test_solutions_match_the_plain_method_bit_for_bit(kind, n):
    rng = np.random.default_rng(n * 31 + len(kind))
    with np.errstate(all="ignore"):
        a = KINDS[kind](rng, n)
        b = KINDS[kind](rng, max(n, 1))[:n, :3] if n >= 3 else rng.uniform(-1, 1, (n, 3))
    expected = tarvex._reference_solve(a, b)
    # Several right-hand sides at once, and each alone.
    assert_same_bits(tarvex.solve(a, b), expected)
    for j in range(b.shape[1]):
        assert_same_bits(tarvex.solve(a, b[:, j]), expected[:, j])


def test_the_methods_own_examples():
    # The worked example; a zero pivot exchanged; n = 1 with its reciprocal;
    # a singular system: infinities, not an exception.
    assert_same_bits(tarvex.solve([[2, 1], [4, 3]], [3, 7]), np.array([1.0, 1.0]))
    assert_same_bits(tarvex.solve([[0, 1], [1, 1]], [2, 3]), np.array([1.0, 2.0]))
    assert_same_bits(tarvex.solve([[49]], [49]), np.array([0.9999999999999999]))
    assert_same_bits(tarvex.solve([[1, 1], [1, 1]], [1, 2]), np.array([-np.inf, np.inf]))
    # A tiny pivot is used as it is: x = (0, 1), where numpy.linalg.solve gives about (1, 1).
    assert_same_bits(tarvex.solve([[1e-20, 1], [1, 1]], [1, 2]), np.array([0.0, 1.0]))


def layouts(a):
    """The same numbers as a, in other layouts and byte orders."""
    big = np.zeros((2 * a.shape[0], 3 * a.shape[1]))
    big[::2, ::3] = a
    return {
        "Fortran order": np.asfortranarray(a),
        "transposed view": np.ascontiguousarray(a.T).T,
        "strided slice": big[::2, ::3],
        "big-endian": a.astype(">f8"),
        "read-only": np.frombuffer(a.tobytes(), dtype=np.float64).reshape(a.shape),
        "list": a.tolist(),
    }


def test_layouts_and_byte_orders_give_the_same_bits():
    rng = np.random.default_rng(5)
    a = rng.uniform(-1, 1, (9, 9))
    b = rng.uniform(-1, 1, (9, 2))
    expected = tarvex.solve(a, b)
    for name, same_a in layouts(a).items():
        for other_name, same_b in layouts(b).items():
            assert_same_bits(tarvex.solve(same_a, same_b), expected), (name, other_name)


@pytest.mark.parametrize("dtype", [np.float32, np.float16, np.int64, np.int8, np.uint16, np.bool_])
def test_other_real_dtypes_are_converted_to_float64(dtype):
    rng = np.random.default_rng(6)
    a = (rng.uniform(-3, 3, (6, 6)) + 4 * np.eye(6)).astype(dtype)
    b = rng.uniform(0, 3, 6).astype(dtype)
    assert_same_bits(tarvex.solve(a, b), tarvex.solve(a.astype(np.float64), b.astype(np.float64)))


def test_inputs_are_left_unchanged_and_x_is_a_new_array():
    rng = np.random.default_rng(7)
    a = rng.uniform(-1, 1, (12, 12))
    b = rng.uniform(-1, 1, 12)
    a_before, b_before = a.copy(), b.copy()
    x = tarvex.solve(a, b)
    assert_same_bits(a, a_before)
    assert_same_bits(b, b_before)
    assert not np.shares_memory(x, a) and not np.shares_memory(x, b)
    assert x.flags.writeable and x.flags.c_contiguous


def test_a_column_block_keeps_its_shape():
    rng = np.random.default_rng(8)
    a = rng.uniform(-1, 1, (5, 5))
    b = rng.uniform(-1, 1, 5)
    assert_same_bits(tarvex.solve(a, b[:, None]), tarvex.solve(a, b)[:, None])
    assert tarvex.solve(a, np.zeros((5, 0))).shape == (5, 0)
    assert tarvex.solve(np.zeros((0, 0)), np.zeros(0)).shape == (0,)


@pytest.mark.parametrize(
    "a, b, error, words",
    [
        ([[1 + 2j]], [1.0], TypeError, "complex"),
        ([[1.0]], [1j], TypeError, "complex"),
        (np.ones((2, 2), dtype=np.longdouble), np.ones(2), TypeError, "wider than float64"),
        ([["1", "2"], ["3", "4"]], [1, 2], TypeError, "real numbers"),
        (np.array([[None]]), [1.0], TypeError, "real numbers"),
        (np.array(["2020-01-01"], dtype="datetime64[D]").reshape(1, 1), [1.0], TypeError, "real numbers"),
        ([1.0, 2.0], [1.0, 2.0], ValueError, "square"),
        (np.ones((2, 3)), np.ones(2), ValueError, "(2, 3)"),
        (np.ones((2, 2, 3)), np.ones(2), ValueError, "square"),
        (np.ones((3, 3)), np.ones(2), ValueError, "(2,)"),
        (np.ones((3, 3)), np.ones((3, 2, 1)), ValueError, "(n, k)"),
        (np.ones((1, 1)), 1.0, ValueError, "()"),
    ],
)
def test_refused_inputs_say_what_is_wrong(a, b, error, words):
    if isinstance(a, np.ndarray) and a.dtype == np.longdouble and np.dtype(np.longdouble).itemsize <= 8:
        pytest.skip("long double is float64 here")
    with pytest.raises(error) as caught:
        tarvex.solve(a, b)
    assert words in str(caught.value)


@pytest.mark.parametrize(
    "a, b",
    [
        pytest.param([[1.0, 1.0], [1.0, 1.0]], [1.0, 2.0], id="one system"),
        pytest.param([[1.0, 1.0], [1.0, 1.0]], [[1.0, 3.0], [2.0, 4.0]], id="several columns"),
        pytest.param([[[2.0, 0.0], [0.0, 2.0]], [[1.0, 1.0], [1.0, 1.0]]], [[1.0, 2.0], [1.0, 2.0]], id="stack"),
    ],
)
def test_warnings_are_shown_at_the_call_of_solve(a, b):
    def solve():  # a frame of the caller's own between the test and solve
        return tarvex.solve(np.array(a), np.array(b))

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        solve()
    assert caught and all(w.category is tarvex.ResultWarning for w in caught)
    assert {(w.filename, w.lineno) for w in caught} == {(__file__, solve.__code__.co_firstlineno + 1)}


def test_module_describes_itself_and_its_stubs_name_what_it_has():
    assert tarvex.__version__.count(".") >= 2
    assert "exactly zero" in tarvex.__doc__ and "numpy.linalg.solve" in tarvex.__doc__
    assert issubclass(tarvex.DataFileError, OSError)
    assert issubclass(tarvex.ResultWarning, RuntimeWarning)
    names = {name for name in vars(tarvex) if not name.startswith("__")}
    for name in names:
        assert getattr(tarvex, name).__doc__, name
    # The stubs beside the module declare exactly its names, and py.typed says
    # that type checkers may take them.
    assert pathlib.Path(tarvex.__file__).with_name("py.typed").is_file()
    stubs = ast.parse(pathlib.Path(tarvex.__file__).with_name("__init__.pyi").read_text())
    declared = {
        node.name if not isinstance(node, ast.AnnAssign) else node.target.id
        for node in stubs.body
        if isinstance(node, (ast.FunctionDef, ast.ClassDef, ast.AnnAssign))
    }
    assert declared - {"__version__"} == names


PEAK_SCRIPT = r"""
import resource, sys
import numpy as np
import tarvex
n, systems = int(sys.argv[1]), int(sys.argv[3])
stack = tuple(int(extent) for extent in sys.argv[2].split(",") if extent)
# Made in place, with no temporary of n^2 that would raise the peak first.
a = np.random.default_rng(5).standard_normal(stack + (n, n))
a[..., np.arange(n), np.arange(n)] += n
b = np.broadcast_to(a.sum(axis=-1), (systems, n)) if stack else a.sum(axis=-1)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
x, report = tarvex.solve(a, b, report=True, refine=True)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
assert np.allclose(x, 1.0)
print((after - before) * 1024)
"""


def peak_growth(n, stack=(), systems=1, threads=2):
    """How much solve raises the peak of a process that holds a (of shape
    stack + (n, n)) and b, in bytes."""
    done = subprocess.run([sys.executable, "-c", PEAK_SCRIPT, str(n), ",".join(map(str, stack)), str(systems)],
                          capture_output=True, text=True, env={**os.environ, "OMP_NUM_THREADS": str(threads)})
    assert done.returncode == 0, done.stderr
    return int(done.stdout)


def test_solve_holds_one_copy_of_a_beside_the_callers():
    """The elimination works in the module's one copy of a; the residuals of
    the report and of refinement read the caller's array, so the peak grows
    by 8 n^2 bytes and a band, not by two copies."""
    n = 3000
    growth = peak_growth(n)
    copy = 8 * n * n
    assert growth < copy + copy // 2, (growth, copy)


# (a's stack, systems solved) on one thread, a system at a time: a stack,
# and one matrix broadcast against several b.
STACKS = {"stack": ((2,), 2), "matrix_broadcast_to_the_stack": ((1,), 3)}


@pytest.mark.parametrize("stack, systems", STACKS.values(), ids=STACKS.keys())
def test_a_stack_holds_one_copy_of_the_system_it_solves(stack, systems):
    """Each system's matrix is read from the caller's array where it lies
    (a broadcast stack is not made whole) into the one copy its elimination
    works in: the peak grows as for one system alone, not by another copy."""
    n = 2000
    alone = peak_growth(n, threads=1)
    growth = peak_growth(n, stack, systems, threads=1)
    copy = 8 * n * n
    assert growth < alone + copy // 2, (growth, alone, copy)
