"""Solves of order 2000 from several Python threads at once: each gives the
bits it gives alone, and the interpreter runs other threads meanwhile."""

import threading
import time

import numpy as np

import tarvex

N = 2000


def system(seed):
    rng = np.random.default_rng(seed)
    return rng.uniform(-1, 1, (N, N)), rng.uniform(-1, 1, (N, 2))


def test_solves_from_several_threads_at_once_give_their_own_bits():
    systems = [system(seed) for seed in range(4)]
    alone = [tarvex.solve(a, b) for a, b in systems]
    results = [None] * len(systems)
    errors = []

    def work(i):
        try:
            a, b = systems[i]
            results[i] = tarvex.solve(a, b if i % 2 else b[:, 0])
        except BaseException as error:  # reported below, on the test's thread
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(systems))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for i, x in enumerate(results):
        expected = alone[i] if i % 2 else alone[i][:, 0]
        np.testing.assert_array_equal(x.view(np.uint64), expected.view(np.uint64))


def test_the_interpreter_runs_other_threads_during_a_solve():
    # A larger order, so that the solve outlasts a scheduler's delay in
    # waking this thread on a machine whose cores the solve keeps busy.
    rng = np.random.default_rng(9)
    a, b = rng.uniform(-1, 1, (3000, 3000)), rng.uniform(-1, 1, 3000)
    begin = time.monotonic()
    tarvex.solve(a, b)
    alone = time.monotonic() - begin

    started = threading.Event()
    done = threading.Event()

    def solve():
        started.set()
        tarvex.solve(a, b)
        done.set()

    # This thread sleeps for a moment once the solve has begun. Were the
    # interpreter lock held during the solve, it could not wake before the
    # solve had ended; released, it wakes while the solve goes on.
    solver = threading.Thread(target=solve)
    solver.start()
    started.wait()
    asleep = time.monotonic()
    time.sleep(0.001)
    woke = time.monotonic() - asleep
    still_solving = not done.is_set()
    solver.join()
    assert still_solving
    assert woke < alone / 2
