"""Exact solutions of dense linear systems by Tarvex's one fixed method."""

from os import PathLike
from typing import Union

import numpy as np
import numpy.typing as npt

__version__: str

class DataFileError(OSError):
    """A data file that cannot be opened, read or written, or holds what the
    order does not fit; the message names the file and what is wrong."""

def solve(a: npt.ArrayLike, b: npt.ArrayLike) -> npt.NDArray[np.float64]:
    """Solves a x = b by the method; b is (n,) or (n, k). Returns x as a new
    float64 array, bit for bit what tarvex-solve computes."""

def _reference_solve(a: npt.ArrayLike, b: npt.ArrayLike) -> npt.NDArray[np.float64]:
    """solve(a, b) by the plain transcription of the method, for tests."""
