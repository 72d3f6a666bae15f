"""tarvex.run, read_matrix, read_column and write_solution against the
tarvex-solve program on the same files: the same solution bytes, the same
discrepancy, the same messages and warnings."""

import os
import pathlib
import subprocess
import warnings

import numpy as np
import pytest

import tarvex

SOLVE = os.environ.get("TARVEX_SOLVE")


def program(*arguments, cwd):
    """tarvex-solve's exit status, standard output and standard error."""
    if not SOLVE:
        pytest.skip("TARVEX_SOLVE does not name tarvex-solve")
    done = subprocess.run([SOLVE, *arguments], cwd=cwd, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def write_numbers(path, values, per_line):
    values = list(values)
    lines = [" ".join(repr(float(v)) for v in values[i : i + per_line]) for i in range(0, len(values), per_line)]
    path.write_text("\n".join(lines) + "\n")


@pytest.fixture
def system(tmp_path):
    """An order-40 system with exchanges, in files, and its arrays."""
    rng = np.random.default_rng(3)
    n = 40
    a = rng.integers(-2, 3, (n, n)).astype(np.float64) + rng.uniform(-1, 1, (n, n)) * (rng.uniform(size=(n, n)) < 0.5)
    a[0, 0] = 0.0
    b = rng.uniform(-10, 10, (n, 3))
    write_numbers(tmp_path / "m.dat", a.ravel(), n)
    for j in range(3):
        write_numbers(tmp_path / f"b{j}.dat", b[:, j], 1)
    return tmp_path, a, b


def test_solve_on_the_files_numbers_writes_the_programs_solution(system):
    folder, a, b = system
    status, out, err = program("-n", "40", "-m", "m.dat", "-c", "b0.dat", "-s", "x.dat", cwd=folder)
    assert status == 0, err
    # The numbers as the program reads them are the arrays' own.
    np.testing.assert_array_equal(tarvex.read_matrix(folder / "m.dat", 40), a)
    np.testing.assert_array_equal(tarvex.read_column(folder / "b0.dat", 40), b[:, 0])
    tarvex.write_solution(folder / "y.dat", tarvex.solve(a, b[:, 0]))
    assert (folder / "y.dat").read_bytes() == (folder / "x.dat").read_bytes()


@pytest.mark.parametrize("order", [None, 40])
def test_run_does_what_the_program_does(system, order):
    folder, _, _ = system
    n = [] if order is None else ["-n", str(order)]
    status, out, _ = program(*n, "-m", "m.dat", "-c", "b1.dat", "-s", "x.dat", cwd=folder)
    assert status == 0
    discrepancy = tarvex.run(folder / "m.dat", str(folder / "b1.dat"), os.fsencode(folder / "y.dat"), n=order)
    assert isinstance(discrepancy, float)
    assert float(out) == pytest.approx(discrepancy, rel=1e-5)
    assert np.float32(discrepancy) == discrepancy  # the program's float
    assert (folder / "y.dat").read_bytes() == (folder / "x.dat").read_bytes()


def test_run_with_several_columns_gives_each_the_solution_of_a_run_alone(system):
    folder, _, _ = system
    columns = [folder / f"b{j}.dat" for j in range(3)]
    together = [folder / f"x{j}.dat" for j in range(3)]
    discrepancies, reports = tarvex.run(folder / "m.dat", columns, together, report=True)
    assert len(discrepancies) == len(reports) == 3
    for j in range(3):
        alone = tarvex.run(folder / "m.dat", columns[j], folder / "alone.dat")
        assert discrepancies[j] == alone
        assert together[j].read_bytes() == (folder / "alone.dat").read_bytes()
        assert reports[j].order == 40 and reports[j].exchanges >= 1


def message(err):
    """The program's message, without its name."""
    first = err.splitlines()[0]
    assert first.startswith("tarvex-solve: ")
    return first[len("tarvex-solve: ") :]


@pytest.mark.parametrize(
    "matrix, column, order",
    [
        ("1 2 3\n", "1 2\n", 2),           # the matrix file ends early
        ("1 2,5 3 4\n", "1 2\n", 2),        # a decimal comma
        ("1 2 3 4 5\n", "1 2\n", None),     # without -n, not the square of the column's count
        ("1 0 0 1\n", "1 x\n", 2),          # text that is not a number in the column file
    ],
)
def test_file_errors_raise_data_file_error_with_the_programs_message(tmp_path, monkeypatch, matrix, column, order):
    (tmp_path / "m.dat").write_text(matrix)
    (tmp_path / "s.dat").write_text(column)
    (tmp_path / "x.dat").write_text("previous")
    n = [] if order is None else ["-n", str(order)]
    status, _, err = program(*n, "-s", "x.dat", cwd=tmp_path)
    assert status == 1
    monkeypatch.chdir(tmp_path)  # relative names, as the program saw them
    with pytest.raises(tarvex.DataFileError) as caught:
        tarvex.run("m.dat", "s.dat", "x.dat", n=order)
    assert isinstance(caught.value, OSError)
    # Python names its own argument where the program names its option.
    assert str(caught.value) == message(err).replace("without -n", "with n=None")
    assert "-n" not in str(caught.value)
    assert (tmp_path / "x.dat").read_text() == "previous"


def test_the_single_file_functions_raise_the_runs_messages(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "m.dat").write_text("1 2 3\n")
    (tmp_path / "s.dat").write_text("1 two\n")
    with pytest.raises(tarvex.DataFileError, match=r'^The matrix file "m.dat" in the folder .* ends early at row 2, column 2'):
        tarvex.read_matrix("m.dat", 2)
    with pytest.raises(tarvex.DataFileError, match=r'^The column file "s.dat" .* holds text that is not a number at element 2'):
        tarvex.read_column("s.dat", 2)
    with pytest.raises(tarvex.DataFileError, match=r"^Cannot open the matrix file \"none.dat\""):
        tarvex.read_matrix("none.dat", 1)
    with pytest.raises(tarvex.DataFileError, match=r"^Cannot (write|create|replace) the solution file"):
        tarvex.write_solution(tmp_path, [1.0])
    with pytest.raises(ValueError, match="0 to 1048576"):
        tarvex.read_column("s.dat", 1048577)
    # Past the dialog's 10000 the order is the file's to fill.
    with pytest.raises(tarvex.DataFileError, match="it holds 3 numbers and order 10001 needs 10001"):
        tarvex.read_column("m.dat", 10001)
    with pytest.raises(ValueError, match="null byte"):
        tarvex.read_matrix("m.dat\0other", 1)
    with pytest.raises(ValueError, match=r"\(2, 1\)"):
        tarvex.write_solution("x.dat", np.ones((2, 1)))
    assert not (tmp_path / "x.dat").exists()


def test_write_solution_writes_the_programs_forms(tmp_path):
    tarvex.write_solution(pathlib.Path(tmp_path / "x.dat"), [1.0, 0.5, np.inf, -np.inf, 1 / 3, 1e-5, -0.0])
    assert (tmp_path / "x.dat").read_bytes() == b"1\r\n0.5\r\n1.#INF\r\n-1.#INF\r\n0.333333333333333\r\n1e-005\r\n0\r\n"


def test_run_issues_the_programs_warnings(tmp_path, monkeypatch):
    (tmp_path / "m.dat").write_text("1 1\n1 1\n")
    (tmp_path / "s.dat").write_text("1 2\n")
    status, _, err = program("-n", "2", cwd=tmp_path)
    assert status == 3
    monkeypatch.chdir(tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        discrepancy, report = tarvex.run("m.dat", "s.dat", "y.dat", n=2, report=True)
    assert np.isnan(discrepancy)
    assert [w.category for w in caught] == [tarvex.ResultWarning]
    assert caught[0].filename == __file__  # shown at the call of run
    assert "tarvex-solve: warning: " + str(caught[0].message) == err.strip()
    assert report.first_zero_pivot == 1 and not report.solution_finite
    assert (tmp_path / "y.dat").read_bytes() == (tmp_path / "solution.dat").read_bytes()


def test_run_words_its_own_argument(tmp_path, monkeypatch):
    (tmp_path / "m.dat").write_text("2 0 0 2 9\n")
    (tmp_path / "s.dat").write_text("2 4 6\n")
    monkeypatch.chdir(tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _, report = tarvex.run("m.dat", "s.dat", "x.dat", n=2, report=True)
    texts = [str(w.message) for w in caught]
    assert texts == ['the matrix file "m.dat" holds more than the 4 numbers that order 2 uses; is n right?',
                     'the column file "s.dat" holds more than the 2 numbers that order 2 uses; is n right?']
    assert report.warnings == texts
    with pytest.raises(tarvex.DataFileError, match=r": with n=None the order is the column file's count, 3, "):
        tarvex.run("m.dat", "s.dat", "x.dat")


REPORT_FIELDS = ("order", "exchanges", "zero_pivots", "first_zero_pivot", "smallest_pivot", "smallest_pivot_step",
                 "growth", "backward_error", "discrepancy", "solution_finite", "kernels", "warnings")


def test_each_columns_report_is_that_of_its_column_alone():
    # Columns of different eta: 0 for b = (0, 0), 0.252 for b = (1, 2).
    a = [[1e-20, 1], [1, 1]]
    b = np.array([[0.0, 1.0], [0.0, 2.0]])
    _, reports = tarvex.solve(a, b, report=True)
    assert len(reports) == 2
    for j in range(2):
        _, alone = tarvex.solve(a, b[:, j], report=True)
        for field in REPORT_FIELDS:
            assert getattr(reports[j], field) == getattr(alone, field), (j, field)
    assert reports[0].backward_error == 0 and reports[1].backward_error > 0.25


def test_solve_reports_what_the_elimination_met():
    x, report = tarvex.solve([[1e-20, 1], [1, 1]], [1, 2], report=True)
    assert report.smallest_pivot == 1e-20 and report.smallest_pivot_step == 0
    assert report.backward_error > 1e-8
    assert report.warnings and "inaccurate" in report.warnings[0]
    _, reports = tarvex.solve([[0, 1], [1, 1]], [[2, np.inf], [3, 1]], report=True)
    assert [r.exchanges for r in reports] == [1, 1]
    assert reports[0].warnings == [] and reports[0].backward_error == 0
    assert reports[1].warnings == ["b[0, 1] is inf"]
    _, report = tarvex.solve([[1, np.nan], [1, 1]], [1, 2], report=True)
    assert report.warnings == ["a[0, 1] is nan"]
    assert "order=2" in repr(report)
    assert report.kernels.split("-")[0] in ("plain", "avx2", "avx512")


@pytest.mark.parametrize(
    "column, solution, said",
    [
        ("s.dat", "m.dat", 'the solution file "m.dat" is the matrix file "m.dat"'),
        ("s.dat", "./s.dat", 'the solution file "./s.dat" is the column file "s.dat"'),
        (["s.dat", "s.dat"], ["x.dat", "x.dat"], 'the solution file "x.dat" is given twice'),
        (["s.dat", "s.dat"], ["new.dat", "./new.dat"], 'the solution files "new.dat" and "./new.dat" are one file'),
        (["s.dat", "s.dat"], ["x.dat", "link.dat"], 'the solution files "x.dat" and "link.dat" are one file'),
    ],
)
def test_run_refuses_solution_files_that_would_lose_data(tmp_path, monkeypatch, column, solution, said):
    # As tarvex-solve refuses them (status 2), before anything is read or written.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "m.dat").write_text("2 0 0 2\n")
    (tmp_path / "s.dat").write_text("2 4\n")
    (tmp_path / "x.dat").write_text("previous")
    os.symlink("x.dat", tmp_path / "link.dat")
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    with pytest.raises(ValueError) as caught:
        tarvex.run("m.dat", column, solution)
    assert str(caught.value) == said
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before
    if SOLVE:
        pairs = [a for c, s in zip(*(([column], [solution]) if isinstance(column, str) else (column, solution)))
                 for a in ("-c", c, "-s", s)]
        status, _, err = program(*pairs, cwd=tmp_path)
        assert status == 2
        assert err.splitlines()[0] == "tarvex-solve: " + said
