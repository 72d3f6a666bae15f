"""The bash completion of tarvex-solve: complete -p names its function, and
the candidates for a few command lines are the options --help lists or the
files compgen gives, as the case asks."""

import os
import pathlib
import shutil
import subprocess

import pytest

SOLVE = pathlib.Path(os.environ["TARVEX_SOLVE"])
SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "completion" / "tarvex-solve"
BASH_COMPLETION = pathlib.Path("/usr/share/bash-completion/bash_completion")


def complete(words, folder, program_dir=SOLVE.parent, prelude=f"source '{SCRIPT}'"):
    """The candidates that bash offers for the command line "words", the
    last word being completed, in folder with program_dir first on PATH."""
    script = "\n".join([
        prelude,
        "COMP_WORDS=(" + " ".join("'" + w + "'" for w in words) + ")",
        f"COMP_CWORD={len(words) - 1}",
        'COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}',
        "_tarvex_solve tarvex-solve",
        'printf "%s\\n" "${COMPREPLY[@]}"',
    ])
    env = dict(os.environ, PATH=f"{program_dir}:{os.environ['PATH']}")
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=folder, env=env,
                            capture_output=True, text=True, timeout=60, check=True)
    return sorted(line for line in result.stdout.splitlines() if line)


def options_in_help(program):
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in help_text.splitlines():
        stripped = line.lstrip(" ")
        if stripped.startswith("-") and 0 < len(line) - len(stripped) <= 8:
            term = stripped.split("  ")[0]
            names.update(w.rstrip(",").split("=")[0] for w in term.split() if w.startswith("-"))
    return names


@pytest.fixture
def folder(tmp_path):
    for name in ("m.dat", "s.dat", "solution.dat", "other.txt", "name with spaces.dat"):
        (tmp_path / name).write_text("1\n")
    (tmp_path / "data").mkdir()
    return tmp_path


def test_complete_names_the_function():
    result = subprocess.run(["bash", "--norc", "-c", f"source '{SCRIPT}'; complete -p tarvex-solve"],
                            capture_output=True, text=True, timeout=60, check=True)
    assert result.stdout.strip() == "complete -F _tarvex_solve tarvex-solve"


def test_every_option_of_the_help_is_offered(folder):
    offered = complete(["tarvex-solve", "-"], folder)
    assert set(offered) == options_in_help(SOLVE)
    assert {"-n", "-m", "-c", "-s", "--matrix", "--column", "--solution", "--strict", "--report"} <= set(offered)


ALL_FILES = ["data", "m.dat", "name with spaces.dat", "other.txt", "s.dat", "solution.dat"]

CASES = {
    # name: (words, expected; None = the files compgen -f gives for the last word)
    "long option prefix": (["tarvex-solve", "--ma"], ["--matrix"]),
    "two long options": (["tarvex-solve", "--s"], ["--solution", "--strict"]),
    "option after files": (["tarvex-solve", "-m", "m.dat", "--rep"], ["--report"]),
    "two options after files": (["tarvex-solve", "-m", "m.dat", "--re"], ["--refine", "--report"]),
    "files after -m": (["tarvex-solve", "-m", ""], ALL_FILES),
    "files after -c with a prefix": (["tarvex-solve", "-c", "s"], ["s.dat", "solution.dat"]),
    "files after -s": (["tarvex-solve", "-n", "3", "-s", "o"], ["other.txt"]),
    "a name with spaces": (["tarvex-solve", "--matrix", "name"], ["name with spaces.dat"]),
    "files after --column=": (["tarvex-solve", "--column", "=", ""], ALL_FILES),
    "files after --solution=prefix": (["tarvex-solve", "--solution", "=", "so"], ["solution.dat"]),
    "no files after -n": (["tarvex-solve", "-n", ""], []),
    "forms after --inf-nan": (["tarvex-solve", "--inf-nan", ""], ["c", "original"]),
    "a form after --inf-nan with a prefix": (["tarvex-solve", "-m", "m.dat", "--inf-nan", "o"], ["original"]),
    "ways after --pivoting": (["tarvex-solve", "--pivoting", ""], ["method", "partial"]),
    "a way after --pivoting= with a prefix": (["tarvex-solve", "--pivoting", "=", "p"], ["partial"]),
    "nothing for an unknown prefix": (["tarvex-solve", "--x"], []),
}


@pytest.mark.parametrize("words, expected", CASES.values(), ids=CASES.keys())
def test_candidates(folder, words, expected):
    assert complete(words, folder) == expected


def test_an_option_added_to_the_help_is_offered(folder, tmp_path_factory):
    # The options come from the program's own --help, so a new one appears.
    bin_dir = tmp_path_factory.mktemp("bin")
    program = bin_dir / "tarvex-solve"
    program.write_text("#!/bin/sh\ncat <<'HELP'\nUsage: tarvex-solve [--inf-nan FORM]\n\n"
                       "  -n, --dimension N    the order\n      --inf-nan FORM       the forms\n"
                       "                       -x in a description is no option\nHELP\n")
    program.chmod(0o755)
    assert complete(["tarvex-solve", "--"], folder, program_dir=bin_dir) == ["--dimension", "--inf-nan"]
    assert complete(["tarvex-solve", "-"], folder, program_dir=bin_dir) == ["--dimension", "--inf-nan", "-n"]


@pytest.mark.skipif(not BASH_COMPLETION.exists(), reason="bash-completion is not installed")
def test_bash_completion_loads_it_from_the_installed_place(folder, tmp_path_factory):
    share = tmp_path_factory.mktemp("share")
    (share / "bash-completion" / "completions").mkdir(parents=True)
    shutil.copy(SCRIPT, share / "bash-completion" / "completions" / "tarvex-solve")
    prelude = (f"export XDG_DATA_DIRS='{share}'; source '{BASH_COMPLETION}'; "
               "_completion_loader tarvex-solve; complete -p tarvex-solve >&2")
    assert complete(["tarvex-solve", "--ma"], folder, prelude=prelude) == ["--matrix"]
