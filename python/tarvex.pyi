"""Exact solutions of dense linear systems by Tarvex's one fixed method."""

import os
from typing import List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Array = npt.NDArray[np.float64]

class DataFileError(OSError):
    """A data file that cannot be opened, read or written, or holds what the
    order does not fit; str() is the message, which names the file and what
    is wrong. errno is that of the system call that failed (None when the
    file's content is at fault), filename the file's name."""
    errno: Optional[int]  # type: ignore[assignment]
    filename: Optional[str]

class DataFileNotFoundError(DataFileError, FileNotFoundError):
    """A DataFileError for a missing data file: also a FileNotFoundError."""

class ResultWarning(RuntimeWarning):
    """Issued by run() and solve() for each warning tarvex-solve prints."""

class Report:
    """What a solve or a run found out about its answer."""
    @property
    def order(self) -> int: ...
    @property
    def exchanges(self) -> int: ...
    @property
    def zero_pivots(self) -> int: ...
    @property
    def first_zero_pivot(self) -> Optional[int]: ...
    @property
    def smallest_pivot(self) -> Optional[float]: ...
    @property
    def smallest_pivot_step(self) -> Optional[int]: ...
    @property
    def growth(self) -> float: ...
    @property
    def backward_error(self) -> float: ...
    @property
    def discrepancy(self) -> float: ...
    @property
    def solution_finite(self) -> bool: ...
    @property
    def kernels(self) -> str: ...
    @property
    def pivoting(self) -> str: ...
    @property
    def condition(self) -> Optional[float]: ...
    @property
    def rcond(self) -> Optional[float]: ...
    @property
    def error_bound(self) -> Optional[float]: ...
    @property
    def refinement_steps(self) -> Optional[int]: ...
    @property
    def backward_error_before_refinement(self) -> Optional[float]: ...
    @property
    def warnings(self) -> List[str]: ...

@overload
def solve(
    a: npt.ArrayLike,
    b: npt.ArrayLike,
    report: Literal[False] = ...,
    pivoting: Literal["method", "partial"] = ...,
    refine: bool = ...,
) -> _Array:
    """Solves a x = b by the method; b is (n,) or (n, k). Returns x as a new
    float64 array, bit for bit what tarvex-solve computes. Stacks as
    numpy.linalg.solve takes them: a (..., n, n), b (..., n) or (..., n, k),
    each system bit for bit as alone."""
@overload
def solve(
    a: npt.ArrayLike,
    b: npt.ArrayLike,
    report: Literal[True],
    pivoting: Literal["method", "partial"] = ...,
    refine: bool = ...,
) -> Tuple[_Array, Union[Report, List[Report], List[Union[Report, List[Report]]]]]:
    """Solves a x = b and returns (x, report): one Report for a 1-D b, one per
    column for a 2-D b; for a stack, a list of those, one per system in C
    order."""
def _reference_solve(a: npt.ArrayLike, b: npt.ArrayLike) -> _Array:
    """solve(a, b) by the plain transcription of the method, for tests."""
def read_matrix(path: _Path, n: int) -> _Array:
    """The n x n matrix file, read as tarvex-solve reads it."""
def read_column(path: _Path, n: int) -> _Array:
    """The n-element column file, read as tarvex-solve reads it."""
def write_solution(path: _Path, x: npt.ArrayLike, inf_nan: Literal["original", "c"] = ...) -> None:
    """Writes x to the solution file as tarvex-solve writes it (a .npy file
    for a name ending in .npy)."""
def read_solution(path: _Path) -> _Array:
    """The solution file read back as a float64 array, the original forms of
    infinities and NaNs (1.#INF, -1.#IND, 1.#QNAN, ...) and C's included."""
@overload
def run(
    matrix: _Path,
    column: _Path,
    solution: _Path,
    n: Optional[int] = ...,
    report: Literal[False] = ...,
    pivoting: Literal["method", "partial"] = ...,
    refine: bool = ...,
    inf_nan: Literal["original", "c"] = ...,
) -> float:
    """Does what tarvex-solve does; returns the discrepancy."""
@overload
def run(
    matrix: _Path,
    column: _Path,
    solution: _Path,
    n: Optional[int] = ...,
    *,
    report: Literal[True],
    pivoting: Literal["method", "partial"] = ...,
    refine: bool = ...,
    inf_nan: Literal["original", "c"] = ...,
) -> Tuple[float, Report]:
    """Does what tarvex-solve does; returns (discrepancy, report)."""
@overload
def run(
    matrix: _Path,
    column: Sequence[_Path],
    solution: Sequence[_Path],
    n: Optional[int] = ...,
    report: Literal[False] = ...,
    pivoting: Literal["method", "partial"] = ...,
    refine: bool = ...,
    inf_nan: Literal["original", "c"] = ...,
) -> List[float]:
    """Several right-hand sides with one elimination; returns the discrepancies."""
@overload
def run(
    matrix: _Path,
    column: Sequence[_Path],
    solution: Sequence[_Path],
    n: Optional[int] = ...,
    *,
    report: Literal[True],
    pivoting: Literal["method", "partial"] = ...,
    refine: bool = ...,
    inf_nan: Literal["original", "c"] = ...,
) -> Tuple[List[float], List[Report]]:
    """Several right-hand sides; returns (discrepancies, reports)."""
