"""What solve() and run() say about how far x can be trusted, and the
remedy: pivot rows chosen by size and iterative refinement."""

import warnings

import numpy as np
import pytest

import tarvex


def hilbert(n):
    i = np.arange(n)
    return 1.0 / (i[:, None] + i[None, :] + 1)


def caught(call):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        value = call()
    return value, [str(w.message) for w in seen if issubclass(w.category, tarvex.ResultWarning)]


def test_ill_conditioned_system_warns_with_or_without_a_report():
    a = hilbert(10)
    b = a.sum(axis=1)
    _, said = caught(lambda: tarvex.solve(a, b))
    assert len(said) == 1
    assert said[0].startswith("x may be wrong from its 4th significant digit")
    (_, report), said_again = caught(lambda: tarvex.solve(a, b, report=True))
    assert said_again == said
    assert report.warnings == said
    assert report.condition == pytest.approx(1.72e13, rel=0.01)
    assert report.rcond == pytest.approx(1 / report.condition)
    assert 1e-6 < report.error_bound < 1e-2
    assert report.refinement_steps is None
    assert report.pivoting == "method"


def test_partial_pivoting_with_refinement_reaches_the_last_bit():
    a = hilbert(10)
    b = a.sum(axis=1)
    (x, report), said = caught(lambda: tarvex.solve(a, b, pivoting="partial", refine=True, report=True))
    assert said == []
    assert report.pivoting == "partial"
    assert report.refinement_steps >= 1
    assert report.error_bound <= 4e-16
    assert report.backward_error <= report.backward_error_before_refinement * 10
    # Without the options x is the method's, bit for bit as before.
    plain = tarvex.solve(a, b)
    np.testing.assert_array_equal(plain.view(np.uint64), tarvex._reference_solve(a, b).view(np.uint64))


def test_tiny_pivot_breaks_the_method_down_and_partial_pivoting_solves_it():
    a = np.array([[1e-20, 1, 1], [1, 1, 0], [1, 0, 1.0]])
    b = np.array([2, 2, 2.0])
    x, said = caught(lambda: tarvex.solve(a, b))
    assert np.isnan(x).all()
    assert len(said) == 1
    assert said[0].startswith("the method broke down:")
    assert 'pivoting="partial" (with refine=True) solves it' in said[0]
    x, said = caught(lambda: tarvex.solve(a, b, pivoting="partial", refine=True))
    assert said == []
    np.testing.assert_allclose(x, [1, 1, 1], rtol=1e-15)


@pytest.mark.parametrize(
    "a, b, said_first, remedy",
    [
        # x(1) = (1e30 - x(2)) / 1e-300: a pivot tiny beside its row, the
        # method's own cause; but pivot rows chosen by size divide row 1 by
        # its own 1e-300 too, and 1e30 / 1e-300 is beyond the range there as
        # well, so no remedy is named.
        pytest.param(
            [[1e-300, 1], [1, 1.0]],
            [1e30, 2.0],
            "the method broke down: the back substitution went beyond the double range after a pivot of 1e-300",
            False,
            id="tiny pivot",
        ),
        # Rows of subnormal numbers, of condition 8 once scaled: the
        # reciprocal of a pivot of 1e-310 is beyond the range whatever the
        # pivot rows, so no remedy is named.
        pytest.param(
            [[1e-310, 1e-310], [1e-310, 2e-310]],
            [2e-310, 3e-310],
            "the solution is not finite: the back substitution went beyond the double range",
            False,
            id="subnormal rows",
        ),
    ],
)
def test_back_substitution_beyond_the_range_names_no_remedy_that_fails_too(a, b, said_first, remedy):
    a, b = np.array(a), np.array(b)
    x, said = caught(lambda: tarvex.solve(a, b))
    assert not np.isfinite(x).all()
    assert len(said) == 1 and said[0].startswith(said_first)
    assert ('pivoting="partial"' in said[0]) == remedy
    if not remedy:
        x, _ = caught(lambda: tarvex.solve(a, b, pivoting="partial", refine=True))
        assert not np.isfinite(x).all()


def test_singular_to_working_precision():
    magic = np.array([[16, 2, 3, 13], [5, 11, 10, 8], [9, 7, 6, 12], [4, 14, 15, 1.0]])
    (_, report), said = caught(lambda: tarvex.solve(magic, magic.sum(axis=1), report=True))
    assert said[0].startswith("the matrix is singular to working precision")
    assert report.rcond < np.finfo(float).eps


def test_several_columns_each_refined_on_their_own():
    a = hilbert(8)
    b = np.stack([a.sum(axis=1), a[:, 0], np.arange(8.0)], axis=1)
    x, reports = tarvex.solve(a, b, pivoting="partial", refine=True, report=True)
    for j in range(3):
        alone, report = tarvex.solve(a, b[:, j], pivoting="partial", refine=True, report=True)
        np.testing.assert_array_equal(x[:, j].view(np.uint64), alone.view(np.uint64))
        assert reports[j].refinement_steps == report.refinement_steps


def test_run_takes_the_options(tmp_path):
    a = np.array([[1e-20, 1], [1, 1.0]])
    (tmp_path / "m.dat").write_text("1e-20 1\n1 1\n")
    (tmp_path / "s.dat").write_text("1 2\n")
    solution = tmp_path / "x.dat"
    (value, report), said = caught(
        lambda: tarvex.run(tmp_path / "m.dat", tmp_path / "s.dat", solution, pivoting="partial", refine=True, report=True)
    )
    assert said == []
    assert report.pivoting == "partial"
    assert solution.read_bytes() == b"1\r\n1\r\n"
    with pytest.raises(ValueError, match="pivoting"):
        tarvex.run(tmp_path / "m.dat", tmp_path / "s.dat", solution, pivoting="full")
    with pytest.raises(ValueError, match="pivoting"):
        tarvex.solve(a, [1, 2], pivoting="rook")


def growth_matrix(n):
    a = np.eye(n) - np.tril(np.ones((n, n)), -1)
    a[:, -1] = 1
    return a


# The elimination's failure on a matrix that is not singular: each says so
# and names what is left to try, in the module's words.
@pytest.mark.parametrize(
    "a, b, options, starts, says",
    [
        pytest.param(
            np.array([[1e-10, 1e300], [1, 1.0]]), np.array([1, 1.0]), {},
            "the method broke down: the elimination went beyond the double range after a pivot of 1e-310",
            'pivoting="partial" (with refine=True) solves it', id="overflow-after-a-tiny-pivot"),
        pytest.param(
            np.array([[1e-170, 1e10], [1, 1.0]]), np.array([1e10, 2.0]), {},
            "x may be wrong from its 1st significant digit",
            'the method failed, not the problem; pivoting="partial" (with refine=True) solves it',
            id="tiny-pivot-beside-a-large-row"),
        pytest.param(
            growth_matrix(60), growth_matrix(60).sum(axis=1), {"pivoting": "partial"},
            "the solution is inaccurate", "grew the elements by 5.76e+017; refine=True solves it",
            id="growth-by-rows"),
    ],
)
def test_the_elimination_failing_names_what_is_left(a, b, options, starts, says):
    (_, report), said = caught(lambda: tarvex.solve(a, b, report=True, **options))
    assert said[0].startswith(starts)
    assert any(says in s for s in said), said
    assert not any("--" in s for s in said)
    # The condition is the matrix's, finite, whichever factors held.
    assert 1 <= report.condition < 100
    assert report.rcond == pytest.approx(1 / report.condition)


# A row whose largest element is subnormal, 1e-310: x = (1, 1) is exact and
# the rows scaled to a largest element of 1 have condition 4, whichever
# options solve it.
@pytest.mark.parametrize(
    "options",
    [{}, {"refine": True}, {"pivoting": "partial"}, {"pivoting": "partial", "refine": True}],
    ids=["method", "method-refined", "partial", "partial-refined"],
)
def test_a_row_of_subnormal_elements_is_not_singular(options):
    a = np.array([[2, 1e-310], [1e-310, 1e-310]])
    (x, report), said = caught(lambda: tarvex.solve(a, a @ np.ones(2), report=True, **options))
    assert said == []
    np.testing.assert_array_equal(x, [1.0, 1.0])
    assert report.condition == 4
    assert report.rcond == 0.25


def exact_solution(a, b):
    """A x = b solved in rationals, rounded to double."""
    from fractions import Fraction

    n = len(b)
    m = [[Fraction(float(v)) for v in row] + [Fraction(float(c))] for row, c in zip(a, b)]
    for k in range(n):
        p = next(i for i in range(k, n) if m[i][k] != 0)
        m[k], m[p] = m[p], m[k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            m[i] = [u - f * v for u, v in zip(m[i], m[k])]
    x = [Fraction(0)] * n
    for i in reversed(range(n)):
        x[i] = (m[i][n] - sum(m[i][j] * x[j] for j in range(i + 1, n))) / m[i][i]
    return np.array([float(v) for v in x])


# x near 1e-300: the residuals are subnormal, and refinement still lands on
# the exact solution rounded, as it does for the same system near 1.
@pytest.mark.parametrize("scale", [1.0, 1e-300, 2.0**-1000], ids=["near-1", "near-1e-300", "near-2^-1000"])
@pytest.mark.parametrize("pivoting", ["method", "partial"])
def test_refinement_near_the_bottom_of_the_range_lands_on_the_rounded_solution(scale, pivoting):
    a = hilbert(10)
    b = a.sum(axis=1) * scale
    x, report = tarvex.solve(a, b, pivoting=pivoting, refine=True, report=True)
    np.testing.assert_array_equal(x, exact_solution(a, b))
    assert not any("diverged" in w for w in report.warnings)
