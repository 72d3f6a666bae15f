"""tarvex.run with its matrix and column through named pipes that one
producer fills in any order: all of A then b, b then A, a row of A and an
element of b in turn. The solution must be byte for byte that of the run on
regular files. The pipes hold far less than A, so a run that read one file
while the producer wrote the other would wait for ever: the run goes on a
thread of its own and the test fails when it has not ended in time, and the
producer gives up when no reader opens its pipe."""

import os
import threading
import time

import pytest

import tarvex

N = 400
STUCK = 30.0


def row(i):
    return " ".join("4" if j == i else "1" if j in (i + 1, i - 2) else "0" for j in range(N)) + "\n"


def element(i):
    return f"{i % 7}\n"


def open_for_writing(path):
    """The pipe's write end, without waiting for ever for its reader."""
    until = time.monotonic() + STUCK
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            os.set_blocking(fd, True)
            return fd
        except OSError:
            if time.monotonic() > until:
                return None
            time.sleep(0.005)


def write_all(fd, text):
    """False once the reader has gone."""
    data = memoryview(text.encode())
    try:
        while data:
            data = data[os.write(fd, data) :]
        return True
    except OSError:
        return False


def produce(folder, order):
    m, s = folder / "m.fifo", folder / "s.fifo"
    if order == "in turn":
        fm, fs = open_for_writing(m), open_for_writing(s)
        for i in range(N):
            if fm is None or fs is None or not write_all(fm, row(i)) or not write_all(fs, element(i)):
                break
        for fd in (fm, fs):
            if fd is not None:
                os.close(fd)
        return
    for path in (m, s) if order == "matrix then column" else (s, m):
        fd = open_for_writing(path)
        if fd is None:
            return
        write_all(fd, "".join(row(i) if path == m else element(i) for i in range(N)))
        os.close(fd)


@pytest.mark.parametrize("order", ["matrix then column", "column then matrix", "in turn"])
@pytest.mark.parametrize("n", [None, N])
def test_run_reads_pipes_in_any_order(tmp_path, order, n):
    (tmp_path / "m.dat").write_text("".join(row(i) for i in range(N)))
    (tmp_path / "s.dat").write_text("".join(element(i) for i in range(N)))
    expected = tarvex.run(tmp_path / "m.dat", tmp_path / "s.dat", tmp_path / "x.dat", n=n)
    os.mkfifo(tmp_path / "m.fifo")
    os.mkfifo(tmp_path / "s.fifo")
    result = {}

    def run():
        try:
            result["discrepancy"] = tarvex.run(tmp_path / "m.fifo", tmp_path / "s.fifo", tmp_path / "y.dat", n=n)
        except Exception as error:  # reported below
            result["error"] = error

    runner = threading.Thread(target=run, daemon=True)
    producer = threading.Thread(target=produce, args=(tmp_path, order), daemon=True)
    runner.start()
    producer.start()
    runner.join(STUCK)
    assert not runner.is_alive(), "the run waited on one pipe while the producer filled the other"
    producer.join(STUCK)
    assert "error" not in result, result.get("error")
    assert result["discrepancy"] == expected
    assert (tmp_path / "y.dat").read_bytes() == (tmp_path / "x.dat").read_bytes()
