"""The files NumPy users have: .npy and Matrix Market inputs against the
same system in text, .npy solution files, read_solution of every form an
infinity or NaN takes, DataFileError's errno and filename, and stacks of
systems against their single solves."""

import errno
import os

import numpy as np
import pytest

import tarvex

SPECIAL = {
    "1.#INF": 0x7FF0000000000000,
    "-1.#INF": 0xFFF0000000000000,
    "-1.#IND": 0xFFF8000000000000,
    "1.#QNAN": 0x7FF8000000000000,
    "-1.#QNAN": 0xFFF8000000000001,
    "1.#SNAN": 0x7FF0000000000001,
    "-1.#SNAN": 0xFFF0000000000001,
}


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.uint64)


def write_text(path, values):
    path.write_text("".join(repr(float(v)) + "\n" for v in np.ravel(values)))


@pytest.fixture
def system(tmp_path):
    rng = np.random.default_rng(7)
    n = 12
    a = rng.uniform(-1, 1, (n, n))
    b = rng.uniform(-1, 1, n)
    write_text(tmp_path / "m.dat", a)
    write_text(tmp_path / "s.dat", b)
    return tmp_path, a, b


@pytest.mark.parametrize(
    "convert",
    [
        pytest.param(lambda a: a, id="float64"),
        pytest.param(lambda a: a.astype(">f8"), id="float64_big_endian"),
        pytest.param(np.asfortranarray, id="fortran_order"),
    ],
)
def test_npy_inputs_solve_as_the_text_files(system, convert):
    folder, a, b = system
    np.save(folder / "a.npy", convert(a))
    np.save(folder / "b.npy", convert(b))
    text = tarvex.run(folder / "m.dat", folder / "s.dat", folder / "x.dat")
    other = tarvex.run(folder / "a.npy", folder / "b.npy", folder / "y.dat")
    assert np.float32(other).tobytes() == np.float32(text).tobytes()
    assert (folder / "y.dat").read_bytes() == (folder / "x.dat").read_bytes()


@pytest.mark.parametrize("dtype", ["float32", "float16", "int8", ">i4", "uint16", "int64", "bool"])
def test_npy_of_other_dtypes_converts_as_solve_does(tmp_path, dtype):
    rng = np.random.default_rng(2)
    a = (rng.uniform(-4, 4, (6, 6)) + 6 * np.eye(6)).astype(dtype)
    np.save(tmp_path / "a.npy", a)
    got = tarvex.read_matrix(tmp_path / "a.npy", 6)
    assert (bits(got) == bits(a.astype(np.float64))).all()


def test_npy_of_complex_numbers_is_refused_naming_the_file_and_kind(tmp_path):
    np.save(tmp_path / "a.npy", np.eye(2, dtype=complex))
    with pytest.raises(tarvex.DataFileError, match=r'matrix file ".*a\.npy" .*complex128') as caught:
        tarvex.read_matrix(tmp_path / "a.npy", 2)
    assert caught.value.filename == str(tmp_path / "a.npy")
    assert caught.value.errno is None


def test_matrix_market_inputs_solve_as_the_text_files(system):
    folder, a, b = system
    n = len(b)
    lines = ["%%MatrixMarket matrix coordinate real general", "% by hand", f"{n} {n} {n * n}"]
    lines += [f"{r + 1} {c + 1} {a[r, c]!r}" for c in range(n) for r in range(n)]
    (folder / "a.mtx").write_text("\n".join(lines) + "\n")
    column = ["%%MatrixMarket matrix array real general", f"{n} 1"] + [repr(v) for v in b]
    (folder / "b.mtx").write_text("\n".join(column) + "\n")
    tarvex.run(folder / "m.dat", folder / "s.dat", folder / "x.dat")
    tarvex.run(folder / "a.mtx", folder / "b.mtx", folder / "y.dat")
    assert (folder / "y.dat").read_bytes() == (folder / "x.dat").read_bytes()


def test_a_solution_named_npy_is_the_text_solution_for_numpy(system):
    folder, a, b = system
    tarvex.run(folder / "m.dat", folder / "s.dat", folder / "x.dat")
    tarvex.run(folder / "m.dat", folder / "s.dat", folder / "x.npy")
    x = np.load(folder / "x.npy")
    assert x.dtype == np.float64 and x.shape == b.shape
    # Every bit of x, where the text has 15 digits.
    assert (bits(x) == bits(tarvex.solve(a, b))).all()
    assert (tarvex.read_solution(folder / "x.dat") == np.array([float(f"{v:.15g}") for v in x])).all()
    assert (bits(tarvex.read_solution(folder / "x.npy")) == bits(x)).all()


def test_read_solution_reads_every_special_form_back_to_its_text(tmp_path):
    text = "".join(form + "\r\n" for form in SPECIAL) + "0\r\n-1.25\r\n9.99999999999997e-311\r\n1.23456789012346e+017\r\n"
    (tmp_path / "x.dat").write_bytes(text.encode())
    x = tarvex.read_solution(tmp_path / "x.dat")
    assert x.dtype == np.float64 and x.shape == (len(SPECIAL) + 4,)
    assert list(bits(x[: len(SPECIAL)])) == list(SPECIAL.values())
    assert x[len(SPECIAL) + 2] == 1e-310  # a subnormal value, kept
    # Written again, every value gives its text.
    tarvex.write_solution(tmp_path / "y.dat", x)
    assert (tmp_path / "y.dat").read_bytes() == text.encode()


def test_read_solution_reads_what_write_solution_writes(tmp_path):
    rng = np.random.default_rng(5)
    x = np.concatenate([rng.standard_normal(50) * 10.0 ** rng.integers(-300, 300, 50), [np.inf, -np.inf, np.nan]])
    x[-1] = np.float64(-np.nan) if np.signbit(-np.nan) else -x[-1]
    tarvex.write_solution(tmp_path / "x.dat", x)
    back = tarvex.read_solution(tmp_path / "x.dat")
    assert (back[:50] == np.array([float(f"{v:.15g}") for v in x[:50]])).all()
    tarvex.write_solution(tmp_path / "y.dat", back)
    assert (tmp_path / "y.dat").read_bytes() == (tmp_path / "x.dat").read_bytes()


def test_read_solution_reads_the_c_forms(tmp_path):
    (tmp_path / "x.dat").write_text("inf\n-inf\nnan\n2\n")
    x = tarvex.read_solution(tmp_path / "x.dat")
    assert np.isposinf(x[0]) and np.isneginf(x[1]) and np.isnan(x[2]) and x[3] == 2


def test_inf_nan_c_writes_what_numpy_reads_back(system):
    folder, a, b = system
    x = np.array([np.inf, -np.inf, np.nan, 0.5])
    tarvex.write_solution(folder / "x.dat", x, inf_nan="c")
    assert (folder / "x.dat").read_bytes() == b"inf\r\n-inf\r\nnan\r\n0.5\r\n"
    back = np.loadtxt(folder / "x.dat")
    assert np.isposinf(back[0]) and np.isneginf(back[1]) and np.isnan(back[2]) and back[3] == 0.5
    (folder / "z.dat").write_text("0 0\n0 0\n")
    (folder / "one.dat").write_text("1 1\n")
    with pytest.warns(tarvex.ResultWarning):
        tarvex.run(folder / "z.dat", folder / "one.dat", folder / "y.dat", inf_nan="c")
    assert set((folder / "y.dat").read_text().split()) <= {"inf", "-inf", "nan"}
    with pytest.raises(ValueError, match="inf_nan"):
        tarvex.write_solution(folder / "x.dat", x, inf_nan="C99")


def test_read_solution_refuses_text_that_is_no_number(tmp_path):
    (tmp_path / "x.dat").write_text("1\n2\nabc\n")
    with pytest.raises(tarvex.DataFileError, match=r'solution file .* holds text that is not a number at line 3: "abc"'):
        tarvex.read_solution(tmp_path / "x.dat")


def test_a_missing_file_is_a_file_not_found_error(tmp_path):
    for call in (
        lambda: tarvex.read_solution(tmp_path / "none.dat"),
        lambda: tarvex.read_matrix(tmp_path / "none.dat", 2),
        lambda: tarvex.run(tmp_path / "none.dat", tmp_path / "none.dat", tmp_path / "x.dat"),
    ):
        with pytest.raises(FileNotFoundError) as caught:
            call()
        assert isinstance(caught.value, tarvex.DataFileError)
        assert caught.value.errno == errno.ENOENT
        assert caught.value.filename == str(tmp_path / "none.dat")
        assert str(caught.value).startswith("Cannot open the ")


def test_a_solution_that_cannot_be_written_carries_errno_and_filename(system):
    folder, a, b = system
    os.mkdir(folder / "x.dat")
    with pytest.raises(tarvex.DataFileError) as caught:
        tarvex.run(folder / "m.dat", folder / "s.dat", folder / "x.dat")
    assert not isinstance(caught.value, FileNotFoundError)
    assert caught.value.errno == errno.EISDIR
    assert caught.value.filename == str(folder / "x.dat")


def test_a_stack_of_1000_systems_is_bit_for_bit_1000_single_solves():
    rng = np.random.default_rng(11)
    a = rng.uniform(-1, 1, (1000, 8, 8))
    a[::7, 0, 0] = 0.0  # some need a row exchange
    b = rng.uniform(-1, 1, (1000, 8))
    x = tarvex.solve(a, b)
    assert x.shape == (1000, 8)
    single = np.array([tarvex.solve(a[i], b[i]) for i in range(1000)])
    assert (bits(x) == bits(single)).all()


def test_stacks_broadcast_and_take_several_right_hand_sides_like_numpy():
    rng = np.random.default_rng(4)
    a = rng.uniform(-1, 1, (3, 1, 5, 5)) + 5 * np.eye(5)
    b = rng.uniform(-1, 1, (1, 4, 5, 2))
    x = tarvex.solve(a, b)
    assert x.shape == np.linalg.solve(a, b).shape == (3, 4, 5, 2)
    for i in range(3):
        for j in range(4):
            assert (bits(x[i, j]) == bits(tarvex.solve(a[i, 0], b[0, j]))).all()
    vectors = tarvex.solve(a[:, 0], rng.uniform(-1, 1, (3, 5)))
    assert vectors.shape == (3, 5)
    x, reports = tarvex.solve(a[:, 0], b[0, :3], report=True)
    assert len(reports) == 3 and all(len(r) == 2 for r in reports)
    assert tarvex.solve(np.zeros((0, 2, 2)), np.zeros((0, 2))).shape == (0, 2)


# The message says what b may be for that a: for a stack of a's, b of
# shape (n,) is refused (as numpy.linalg.solve did up to 1.24), and (n, k)
# is a stack of vectors when it has one dimension fewer than a.
STACK_OF_N = "(..., 3, k) of 3 dimensions or more"
WRONG_STACKS = {
    "a_not_square": ((2, 3, 4), (2, 3), "a must be a stack of square matrices"),
    "vectors_of_another_length": ((2, 3, 3), (2, 4), "b must be of shape (2, 3), a vector for each system"),
    "one_vector_for_the_stack": ((2, 3, 3), (3,), "b must be of shape (2, 3), a vector"),
    "one_vector_for_a_deeper_stack": ((4, 2, 3, 3), (3,), "(4, 2, 3), a vector"),
    "matrices_of_another_order": ((2, 3, 3), (2, 4, 1), STACK_OF_N),
    "two_dimensions_are_vectors": ((2, 3, 3), (3, 1), STACK_OF_N + ", k right-hand sides"),
    "matrices_for_a_deeper_stack": ((4, 2, 3, 3), (4, 2, 1), "(..., 3, k) of 2 dimensions, or 4 or more"),
    "matrices_for_a_deeper_still": ((1, 1, 1, 3, 3), (2, 3), "(..., 3, k) of 2 or 3 dimensions, or 5 or more"),
    "stacks_that_do_not_broadcast": ((2, 3, 3), (3, 3, 1), "do not broadcast together"),
}


@pytest.mark.parametrize("a_shape, b_shape, says", WRONG_STACKS.values(), ids=WRONG_STACKS.keys())
def test_stacks_of_wrong_shapes_are_refused(a_shape, b_shape, says):
    with pytest.raises(ValueError) as refused:
        tarvex.solve(np.ones(a_shape), np.ones(b_shape))
    assert says in str(refused.value)
    # Not "(..., 3)", which (3,) itself is.
    assert "(..., 3)" not in str(refused.value)
