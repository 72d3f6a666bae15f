# What a NumPy user writes for the same job: read both files, solve, write x
# with 15 significant digits.
#   python3 numpy_solve.py n matrix-file column-file solution-file
import sys

import numpy as np

n = int(sys.argv[1])
a = np.loadtxt(sys.argv[2]).reshape(n, n)
b = np.loadtxt(sys.argv[3]).reshape(n)
x = np.linalg.solve(a, b)
np.savetxt(sys.argv[4], x, fmt="%.15g")
r = a @ x - b
print(float(r @ r))
