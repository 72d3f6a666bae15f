"""tarvex-solve-mpi against tarvex-solve on one process grid.

Every case runs both programs on the same files: the solution file must be
the same bytes, and standard output, the program's lines on standard error
(each program names itself in them, the rest the same) and the exit status
the same. The grid (MPI_GRID, "ROWSxCOLUMNS") comes from
ctest; the block sizes are small, so that the orders of a few dozen spread
over every process of the grid with several blocks each.
"""

import os
import random
import re
import subprocess

import pytest

SOLVE = os.environ["TARVEX_SOLVE"]
SOLVE_MPI = os.environ["TARVEX_SOLVE_MPI"]
MPIEXEC = os.environ.get("MPIEXEC", "mpirun")
ROWS, COLUMNS = (int(v) for v in os.environ.get("MPI_GRID", "1x1").split("x"))
PROCESSES = ROWS * COLUMNS
# A run that does not end in this time has hung.
RUN_SECONDS = 120

# mpirun and its processes without a display: Open MPI's hardware discovery
# may open one, and a display that goes away (another suite's virtual X
# server) would end them.
MPI_ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
MPI_ENV["HWLOC_COMPONENTS"] = "-gl"


def mpirun_prefix():
    prefix = [MPIEXEC, "--oversubscribe", "-np", str(PROCESSES)]
    # Shared memory alone; containers often forbid the cross-memory attach
    # that Open MPI tries first.
    prefix += ["--mca", "btl", "self,vader", "--mca", "btl_vader_single_copy_mechanism", "none"]
    # A run that ends with a status other than 0 ends at once, without the
    # second's grace that mpirun otherwise gives the other processes.
    prefix += ["--mca", "odls_base_sigkill_timeout", "0"]
    if os.geteuid() == 0:
        prefix.append("--allow-run-as-root")
    return prefix


def program_lines(text):
    """The lines a program writes itself, without mpirun's own notices."""
    return [line for line in text.splitlines() if line.startswith("tarvex-solve")]


def as_solve(text):
    """tarvex-solve-mpi's lines with tarvex-solve's name where it names
    itself: the rest of each must be tarvex-solve's."""
    return re.sub(r"^tarvex-solve-mpi(?=[: ])", "tarvex-solve", text, flags=re.M)


def named_as_itself(text):
    """Whether every line tarvex-solve-mpi writes itself names it."""
    return all(line.startswith("tarvex-solve-mpi") for line in program_lines(text))


def seconds_free(text):
    """The report without what depends on the machine (the seconds, and the
    kernel set, which tarvex-solve chooses by measuring) and without the
    notice mpirun adds after a process that ends with a status other than 0
    (it begins with a line of dashes)."""
    lines = text.splitlines()
    if any(set(line) == {"-"} for line in lines):
        lines = lines[:next(i for i, line in enumerate(lines) if set(line) == {"-"})]
    return [line for line in lines if not line.startswith(("seconds:", "kernel set:"))]


def run_both(tmp_path, arguments, solutions, stdin=None, block=None):
    """Runs tarvex-solve and tarvex-solve-mpi; returns both outcomes."""
    outcomes = []
    grid = [SOLVE_MPI, "--grid", f"{ROWS}x{COLUMNS}"] + (["--block-size", str(block)] if block else [])
    for label, command in (("ref", [SOLVE]), ("mpi", mpirun_prefix() + grid)):
        args = [a.replace("{out}", label) for a in arguments]
        with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
            done = subprocess.run(command + args, cwd=tmp_path, stdin=source, capture_output=True, text=True, env=MPI_ENV,
                                  timeout=RUN_SECONDS)
        files = {}
        for name in solutions:
            path = tmp_path / name.replace("{out}", label)
            files[name] = path.read_bytes() if path.exists() else None
        outcomes.append((done, files))
    return outcomes


def assert_same(outcomes, report=False):
    (ref, ref_files), (mpi, mpi_files) = outcomes
    assert mpi.returncode == ref.returncode, mpi.stderr
    assert mpi_files == ref_files
    assert named_as_itself(mpi.stderr), mpi.stderr
    if report:
        assert seconds_free(mpi.stdout) == seconds_free(ref.stdout)
        assert seconds_free(as_solve(mpi.stderr)) == seconds_free(ref.stderr)
    else:
        assert mpi.stdout == ref.stdout
        assert program_lines(as_solve(mpi.stderr)) == program_lines(ref.stderr)


def numbers(values, per_line):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(" ".join(values[i:i + per_line]))
    return "\n".join(lines) + "\n"


def system(n, element, seed=1):
    rng = random.Random(seed)
    a = [element(rng, i, j) for i in range(n) for j in range(n)]
    b = [repr(rng.uniform(-10, 10)) for _ in range(n)]
    return numbers(a, n), numbers(b, 1)


def dense(rng, i, j):
    return repr(rng.uniform(-1, 1))


def sparse_integers(rng, i, j):
    # Many exact zeros: zero pivots and exchanges at many steps, rows skipped.
    return "0" if rng.random() < 0.7 else str(rng.randint(-3, 3))


def zero_leading_columns(rng, i, j):
    # Column j is zero above row j + 3: every early pivot is exchanged with
    # a row far below, often on another process row.
    return "0" if i < j + 3 and j < 20 else repr(rng.uniform(-2, 2))


def ones(rng, i, j):
    return "1"


def zeros(rng, i, j):
    return "0"


def with_infinity(rng, i, j):
    return "1e999" if (i, j) == (7, 11) else repr(rng.uniform(-1, 1))


def infinities_meeting(rng, i, j):
    # Infinities of both signs meet: NaNs spread through the reduced rows.
    if (i, j) in ((3, 5), (9, 5)):
        return "1e400" if i == 3 else "-1e400"
    return repr(rng.uniform(-1, 1))


def outgrowing(rng, i, j):
    return repr(rng.choice([1e-300, 1e300, -1e300, 3.0]))


def tiny_pivots(rng, i, j):
    return "1e-300" if i == j else repr(rng.uniform(-1, 1))


def rows_apart(rng, i, j):
    # Rows at scales far apart: pivot rows chosen by size compare each
    # row's element with the product of its divisors, not as it stands.
    return repr(rng.uniform(-1, 1) * 10.0 ** ((i * 37) % 61 - 30))


def growth(rng, i, j):
    # Wilkinson's growth matrix: candidates of equal size on every process
    # row at each step, the lowest row taken.
    return "1" if i == j or j == 19 else ("-1" if i > j else "0")


MAGIC_4 = [[16, 2, 3, 13], [5, 11, 10, 8], [9, 7, 6, 12], [4, 14, 15, 1]]


def magic_square(rng, i, j):
    # Singular, but its pivots are about 1e-15 rather than zero.
    return str(MAGIC_4[i][j])


def hilbert(rng, i, j):
    return repr(1.0 / (i + j + 1))


def zero_pivot_after_tiny_pivot(rng, i, j):
    # The leading 3 x 3 block (1e-20 1 1 / 1 1 1 / 1 1 2) leaves an exactly
    # zero pivot at step 3 after the tiny one, nothing below it to exchange
    # with; the matrix is block triangular and far from singular.
    if i < 3 and j < 3:
        return ("1e-20", "1", "1", "1", "1", "1", "1", "1", "2")[3 * i + j]
    if j < 3:
        return "0"
    return repr(rng.uniform(-0.5, 0.5) + (4.0 if i == j else 0.0))


CASES = [
    # name, order, element, block size
    ("dense", 31, dense, 4),
    ("dense_default_block", 70, dense, 64),
    ("zero_pivots", 29, sparse_integers, 3),
    ("zero_pivots_block_1", 17, sparse_integers, 1),
    ("exchanges_across_processes", 33, zero_leading_columns, 5),
    ("singular", 13, ones, 2),
    ("all_zero", 11, zeros, 3),
    ("infinite_input", 19, with_infinity, 4),
    ("nan_from_infinities", 16, infinities_meeting, 3),
    ("overflow", 15, outgrowing, 2),
    ("tiny_pivots", 21, tiny_pivots, 4),
    ("rows_apart", 27, rows_apart, 3),
    ("growth", 20, growth, 3),
    # The condition estimate's warnings: singular to working precision,
    # ill-conditioned, and the method's breakdown on a solvable matrix.
    ("magic_square_4", 4, magic_square, 1),
    ("hilbert_10", 10, hilbert, 3),
    ("hilbert_12", 12, hilbert, 2),
    ("zero_pivot_after_tiny_pivot", 14, zero_pivot_after_tiny_pivot, 2),
]

# The method's elimination, and the same with pivot rows chosen by size:
# an exchange at most steps, the pivot found by a reduction down the
# process column, equal candidates on several processes.
PIVOTING = [("method", []), ("partial", ["--pivoting", "partial"])]
# Each of them with x refined: the double-double residuals from the
# matrix file read again (or the copy of a matrix from standard input),
# the corrections solved with the grid's factors.
REFINED = [("method_refined", ["--refine"]), ("partial_refined", ["--pivoting", "partial", "--refine"])]
METHODS = PIVOTING + REFINED


def small_diagonal(value):
    def element(rng, i, j):
        return value if i == j else repr(rng.uniform(-1, 1))
    return element


PARTIAL_REFINED = ["--pivoting", "partial", "--refine"]
REFINEMENT_CASES = [
    # name, order, element, block size, options
    ("small_pivots_rescued", 21, small_diagonal("1e-12"), 4, ["--refine"]),
    ("every_step_taken", 21, small_diagonal("1e-14"), 3, ["--refine"]),
    ("diverges_best_kept", 12, small_diagonal("1e-16"), 2, ["--refine"]),
    ("not_finite_nothing_refined", 21, tiny_pivots, 4, ["--refine"]),
    ("zero_pivot_after_tiny_pivot", 14, zero_pivot_after_tiny_pivot, 2, ["--refine"]),
    ("partial_dense", 31, dense, 4, PARTIAL_REFINED),
    ("partial_rows_apart", 27, rows_apart, 3, PARTIAL_REFINED),
    ("partial_zero_pivots", 29, sparse_integers, 3, PARTIAL_REFINED),
    ("partial_singular", 13, ones, 2, PARTIAL_REFINED),
    ("partial_infinite_input", 19, with_infinity, 4, PARTIAL_REFINED),
    ("partial_overflow", 15, outgrowing, 2, PARTIAL_REFINED),
    ("partial_hilbert_12", 12, hilbert, 2, PARTIAL_REFINED),
    ("partial_magic_square_4", 4, magic_square, 1, PARTIAL_REFINED),
]


@pytest.mark.parametrize("pivoting", [p[1] for p in PIVOTING], ids=[p[0] for p in PIVOTING])
@pytest.mark.parametrize("name,n,element,block", CASES, ids=[c[0] for c in CASES])
def test_same_solution(tmp_path, name, n, element, block, pivoting):
    a, b = system(n, element)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    arguments = ["-n", str(n), "-m", "m.dat", "-c", "s.dat", "-s", "x.{out}"] + pivoting
    assert_same(run_both(tmp_path, arguments, ["x.{out}"], block=block))


def assert_same_report_with(tmp_path, n, element, block, options, line_start):
    """Both programs' runs with --report on a system of the table, whose
    report (tarvex-solve's) has a line beginning with line_start."""
    a, b = system(n, element)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    arguments = ["-n", str(n), "-m", "m.dat", "-c", "s.dat", "-s", "x.{out}", "--report"] + options
    outcomes = run_both(tmp_path, arguments, ["x.{out}"], block=block)
    assert any(line.startswith(line_start) for line in outcomes[0][0].stderr.splitlines())
    assert_same(outcomes, report=True)


@pytest.mark.parametrize("name,n,element,block,options", REFINEMENT_CASES, ids=[c[0] for c in REFINEMENT_CASES])
def test_same_refined_solution(tmp_path, name, n, element, block, options):
    # The report tells the steps and the backward errors before and after.
    assert_same_report_with(tmp_path, n, element, block, options, "refinement: ")


@pytest.mark.parametrize("pivoting", [p[1] for p in METHODS], ids=[p[0] for p in METHODS])
def test_report_is_the_same(tmp_path, pivoting):
    a, b = system(26, sparse_integers, seed=4)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    assert_same(run_both(tmp_path, ["-n", "26", "-s", "x.{out}", "--report"] + pivoting, ["x.{out}"], block=3),
                report=True)


# Each warning the estimate gives, and the checks of whether a matrix the
# method fails on is singular: pivot rows chosen by size, and where those
# too go beyond the double range, the classic elimination of the scaled rows.
REPORT_CASES = [c for c in CASES if c[0] in ("dense", "magic_square_4", "hilbert_10", "hilbert_12",
                                              "zero_pivot_after_tiny_pivot", "overflow", "tiny_pivots", "rows_apart",
                                              "growth", "singular")]


@pytest.mark.parametrize("pivoting", [p[1] for p in PIVOTING], ids=[p[0] for p in PIVOTING])
@pytest.mark.parametrize("name,n,element,block", REPORT_CASES, ids=[c[0] for c in REPORT_CASES])
def test_estimate_in_the_report_is_the_same(tmp_path, name, n, element, block, pivoting):
    assert_same_report_with(tmp_path, n, element, block, pivoting, "condition estimate")


# The method's breakdown on systems where whether pivot rows chosen by size
# solve it depends on b: the remedy is named only where they do (one matrix
# both ways), the grid solving each b with its own such factors.
BREAKDOWNS = [
    # name, matrix, column, remedy named
    ("overflow_solved_by_rows", "1e-10 1e300\n1 1\n", "1\n1\n", True),
    ("overflow_by_rows_too", "1e-10 1e300\n1 1\n", "1e300\n1\n", False),
    ("row_over_its_own_tiny_element", "1 1\n1e-300 1e10\n", "2\n1e10\n", False),
    ("back_substitution_by_rows_too", "1e-300 1\n1 1\n", "1e10\n2\n", False),
]
METHOD_ALONE = [("method", []), ("method_refined", ["--refine"])]


@pytest.mark.parametrize("options", [p[1] for p in METHOD_ALONE], ids=[p[0] for p in METHOD_ALONE])
@pytest.mark.parametrize("name,a,b,remedy", BREAKDOWNS, ids=[c[0] for c in BREAKDOWNS])
def test_breakdown_names_the_remedy_only_where_it_solves(tmp_path, name, a, b, remedy, options):
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    arguments = ["-n", "2", "-m", "m.dat", "-c", "s.dat", "-s", "x.{out}", "--report"] + options
    outcomes = run_both(tmp_path, arguments, ["x.{out}"], block=1)
    said = outcomes[0][0].stderr
    assert "the method broke down" in said
    assert ("--pivoting partial (with --refine) solves it" in said) == remedy
    assert_same(outcomes, report=True)


def test_factor_solves_agree_with_the_core():
    check = os.environ.get("TARVEX_FACTOR_SOLVES_CHECK")
    if not check:
        pytest.skip("TARVEX_FACTOR_SOLVES_CHECK names the check's program")
    done = subprocess.run(mpirun_prefix() + [check, f"{ROWS}x{COLUMNS}"], capture_output=True, text=True,
                          timeout=RUN_SECONDS, env=MPI_ENV)
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize("pivoting", [p[1] for p in METHODS], ids=[p[0] for p in METHODS])
def test_several_right_hand_sides(tmp_path, pivoting):
    a, b1 = system(24, dense, seed=2)
    _, b2 = system(24, sparse_integers, seed=3)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "b1").write_text(b1)
    (tmp_path / "b2").write_text(b2)
    assert_same(run_both(tmp_path, ["-n", "24", "-c", "b1", "-s", "x1.{out}", "-c", "b2", "-s", "x2.{out}"] + pivoting,
                         ["x1.{out}", "x2.{out}"], block=5))


def test_infinities_and_nans_in_either_form(tmp_path):
    # --inf-nan c in a text solution file, every bit in a .npy one.
    a, b = system(16, infinities_meeting, seed=8)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    arguments = ["-n", "16", "--inf-nan", "c", "-c", "s.dat", "-s", "x.{out}", "-c", "s.dat", "-s", "y.{out}.npy"]
    outcomes = run_both(tmp_path, arguments, ["x.{out}", "y.{out}.npy"], block=3)
    assert b"nan\r\n" in outcomes[0][1]["x.{out}"]
    assert_same(outcomes)


def test_order_from_the_column_file(tmp_path):
    a, b = system(18, dense, seed=5)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    assert_same(run_both(tmp_path, ["-s", "x.{out}"], ["x.{out}"]))


def test_unused_numbers_are_told(tmp_path):
    a, b = system(14, dense, seed=6)
    (tmp_path / "m.dat").write_text(a + "5\n")
    (tmp_path / "s.dat").write_text(b + "7\n")
    assert_same(run_both(tmp_path, ["-n", "14", "-s", "x.{out}"], ["x.{out}"]))


# From standard input A is kept as read: the residual, and where the method
# breaks down the check of whether A is singular, take it from there.
@pytest.mark.parametrize("n,element", [(12, dense), (14, zero_pivot_after_tiny_pivot)],
                         ids=["dense", "zero_pivot_after_tiny_pivot"])
def test_matrix_from_standard_input(tmp_path, n, element):
    a, b = system(n, element, seed=7)
    (tmp_path / "m.txt").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    assert_same(run_both(tmp_path, ["-n", str(n), "-m", "-", "-s", "x.{out}"], ["x.{out}"], stdin=tmp_path / "m.txt",
                         block=2))


@pytest.mark.parametrize("options", [p[1] for p in REFINED], ids=[p[0] for p in REFINED])
def test_refined_near_the_bottom_of_the_range(tmp_path, options):
    # b and A x about 1e-300: the iteration runs on x and b scaled up by a
    # power of two, each residual of the scaled x and b.
    a, _ = system(17, small_diagonal("1e-9"), seed=9)
    rng = random.Random(9)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(numbers([repr(rng.uniform(-1, 1) * 1e-300) for _ in range(17)], 1))
    outcomes = run_both(tmp_path, ["-n", "17", "-s", "x.{out}", "--report"] + options, ["x.{out}"], block=3)
    assert any(line.startswith("refinement: ") for line in outcomes[0][0].stderr.splitlines())
    assert_same(outcomes, report=True)


@pytest.mark.parametrize("options", [p[1] for p in REFINED], ids=[p[0] for p in REFINED])
def test_refined_from_standard_input(tmp_path, options):
    # A read from a pipe cannot be read again: each residual takes the copy
    # the grid keeps of its blocks.
    a, b = system(12, small_diagonal("1e-10"), seed=7)
    (tmp_path / "m.txt").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    assert_same(run_both(tmp_path, ["-n", "12", "-m", "-", "-s", "x.{out}", "--report"] + options, ["x.{out}"],
                         stdin=tmp_path / "m.txt", block=2), report=True)


def last_process_element(n, block):
    """Row and column of an element in the last process's blocks."""
    return (ROWS - 1) * block + 1, (COLUMNS - 1) * block + 1


READ_FAILURES = [
    ("not_a_number_on_the_last_process", lambda a, n: a, True),
    ("matrix_too_short", lambda a, n: " ".join(a.split()[: n * n - 5]) + "\n", False),
    ("leftover_text", lambda a, n: a.replace(a.split()[40], a.split()[40] + "x", 1), False),
    ("content_end_byte", lambda a, n: a[: len(a) // 2] + "\x1a" + a[len(a) // 2:], False),
]


@pytest.mark.parametrize("name,damage,on_last", READ_FAILURES, ids=[c[0] for c in READ_FAILURES])
def test_a_failing_read_ends_every_process_with_the_message(tmp_path, name, damage, on_last):
    n, block = 12, 2
    a, b = system(n, dense, seed=8)
    if on_last:
        words = a.split()
        r, c = last_process_element(n, block)
        words[r * n + c] = "abc"
        a = numbers(words, n)
    else:
        a = damage(a, n)
    (tmp_path / "m.dat").write_text(a)
    (tmp_path / "s.dat").write_text(b)
    (tmp_path / "x.ref").write_text("kept\n")
    (tmp_path / "x.mpi").write_text("kept\n")
    ref = subprocess.run([SOLVE, "-n", str(n), "-s", "x.ref"], cwd=tmp_path, capture_output=True, text=True,
                         timeout=RUN_SECONDS)
    mpi = subprocess.run(mpirun_prefix() + [SOLVE_MPI, "--block-size", str(block), "-n", str(n), "-s", "x.mpi"],
                         cwd=tmp_path, capture_output=True, text=True, timeout=RUN_SECONDS, env=MPI_ENV)
    assert ref.returncode == 1
    assert mpi.returncode == 1
    assert named_as_itself(mpi.stderr), mpi.stderr
    assert program_lines(as_solve(mpi.stderr)) == program_lines(ref.stderr)
    assert (tmp_path / "x.mpi").read_text() == "kept\n"


def test_missing_column_file(tmp_path):
    a, _ = system(9, dense)
    (tmp_path / "m.dat").write_text(a)
    assert_same(run_both(tmp_path, ["-n", "9", "-c", "absent.dat", "-s", "x.{out}"], ["x.{out}"]))


@pytest.mark.parametrize("arguments", [["--grid", "0x2"], ["--grid", "3"], ["--block-size", "0"], ["--grid"]],
                         ids=["zero_rows", "no_x", "zero_block", "no_value"])
def test_grid_options_refused(tmp_path, arguments):
    done = subprocess.run(mpirun_prefix() + [SOLVE_MPI] + arguments, cwd=tmp_path, capture_output=True, text=True,
                          timeout=RUN_SECONDS, env=MPI_ENV)
    assert done.returncode == 2
    assert program_lines(done.stderr)[0].startswith("tarvex-solve-mpi: ")


def test_help_version_and_usage_name_it_and_its_options(tmp_path):
    def run(command, *arguments):
        return subprocess.run(command + list(arguments), cwd=tmp_path, capture_output=True, text=True,
                              timeout=RUN_SECONDS, env=MPI_ENV)
    mpi = mpirun_prefix() + [SOLVE_MPI]
    # --help: tarvex-solve's, every line, under its own usage line with the
    # grid's options, which it lists among the others.
    ref_help, mpi_help = run([SOLVE], "--help"), run(mpi, "--help")
    assert mpi_help.returncode == 0
    ref_lines, mpi_lines = ref_help.stdout.splitlines(), mpi_help.stdout.splitlines()
    own = " [-g ROWSxCOLUMNS] [--block-size NB]"
    assert mpi_lines[0] == ref_lines[0].replace("Usage: tarvex-solve", "Usage: tarvex-solve-mpi", 1) + own
    assert all(line in mpi_lines for line in ref_lines[1:])
    options = [m.group(1) for m in (re.match(r"^  (?:-\w, |    )(--[\w-]+)", line) for line in mpi_lines) if m]
    assert options.index("--refine") < options.index("--grid") < options.index("--block-size") < options.index("--help")
    # --version, and a wrong command line, as tarvex-solve's under its name.
    ref_version, mpi_version = run([SOLVE], "--version"), run(mpi, "--version")
    assert mpi_version.stdout == ref_version.stdout.replace("tarvex-solve", "tarvex-solve-mpi", 1)
    for wrong in (["--no-such-option"], ["--grid", "0x1"]):
        done = run(mpi, *wrong)
        assert done.returncode == 2
        lines = [line for line in done.stderr.splitlines() if line.startswith(("tarvex", "Usage", "Try"))]
        assert lines[0].startswith("tarvex-solve-mpi: ")
        assert lines[1:] == [mpi_lines[0], "Try 'tarvex-solve-mpi --help' for more."]


def test_a_run_that_cannot_fit_says_so_before_reading(tmp_path):
    # A and the right-hand side spread over the grid: 8 n^2 bytes in all on
    # this machine, no copy (the residual reads the file again). The files
    # are missing: nothing is read before the check.
    env = dict(MPI_ENV, TARVEX_AVAILABLE_MEMORY="23100000000")
    (tmp_path / "solution.dat").write_text("kept\n")
    done = subprocess.run(mpirun_prefix() + [SOLVE_MPI, "-n", "60000"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=RUN_SECONDS, env=env)
    assert done.returncode == 1
    assert program_lines(done.stderr) == [
        "tarvex-solve-mpi: order 60000 needs 28.8 GB for A and its copy; this machine has 23.1 GB available"]
    assert (tmp_path / "solution.dat").read_text() == "kept\n"


def test_grid_that_does_not_fit_the_processes(tmp_path):
    done = subprocess.run(mpirun_prefix() + [SOLVE_MPI, "--grid", f"{PROCESSES + 1}x1"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=RUN_SECONDS, env=MPI_ENV)
    assert done.returncode == 2
    assert f"needs {PROCESSES + 1} processes, and this run has {PROCESSES}" in done.stderr
