"""The manual pages: rendered without a warning, and tarvex-solve(1) (and,
in an MPI build, tarvex-solve-mpi(1)) saying what the program's --help says,
paragraph by paragraph, word for word."""

import gzip
import os
import pathlib
import re
import subprocess
import sys

import pytest

SOLVE = os.environ["TARVEX_SOLVE"]
# The programs whose pages come from their --help.
PROGRAMS = {"tarvex-solve": SOLVE}
if os.environ.get("TARVEX_SOLVE_MPI"):
    PROGRAMS["tarvex-solve-mpi"] = os.environ["TARVEX_SOLVE_MPI"]
# An MPI program started alone runs as one process: without a display for
# Open MPI's hardware discovery to open.
PROGRAM_ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
PROGRAM_ENV["HWLOC_COMPONENTS"] = "-gl"
MAN_DIR = pathlib.Path(os.environ["TARVEX_MAN_DIR"])  # the build's written pages
SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2] / "man"
GENERATOR = SOURCE_DIR / "man_from_help.py"
PAGES = sorted(p.name for p in MAN_DIR.glob("*.1.gz"))


def render(page, warnings=False):
    """The page as man shows it in a terminal of 80 columns, with no
    hyphenation or justification, so that its words are the source's."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
    command = ["man", "--nh", "--nj", "-l", str(page)]
    if warnings:
        command.insert(1, "--warnings")
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=60, check=True)


def words(text):
    """The words of a text, lower case, without the punctuation around them;
    "Exit status:" and the section title EXIT STATUS give the same."""
    result = []
    for word in text.split():
        word = word.strip("()[],.;:").lower().replace("\u2010", "-").replace("\u2212", "-")
        if word:
            result.append(word)
    return result


def contains(haystack, needle):
    n = len(needle)
    return any(haystack[i : i + n] == needle for i in range(len(haystack) - n + 1))


def help_paragraphs(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60, check=True,
                          env=PROGRAM_ENV).stdout
    paragraphs = [p for p in re.split(r"\n\s*\n", text) if p.strip()]
    assert paragraphs and paragraphs[0].startswith("Usage: ")
    # The usage line (the synopsis) and the text after it (the description).
    usage, _, rest = paragraphs[0][len("Usage: ") :].partition("\n")
    return [usage] + ([rest] if rest.strip() else []) + paragraphs[1:]


def generate(program, output, template="tarvex-solve"):
    subprocess.run(
        [sys.executable, str(GENERATOR), "--template", str(SOURCE_DIR / f"{template}.1.in"), "--output",
         str(output), "--version", "0", "--date", "2000-01-01", "--program", str(program)],
        check=True, timeout=60, env=PROGRAM_ENV)


def test_every_program_has_its_page():
    # tarvex(1) where the dialog is built.
    assert sorted(set(PAGES) - {"tarvex.1.gz"}) == sorted(f"{name}.1.gz" for name in PROGRAMS)


@pytest.mark.parametrize("page", PAGES)
def test_page_renders_without_warnings(page):
    rendered = render(MAN_DIR / page, warnings=True)
    assert rendered.stderr == ""
    assert "SEE ALSO" in rendered.stdout


@pytest.mark.parametrize("name", PROGRAMS)
def test_every_paragraph_of_the_help_is_on_the_page_word_for_word(name):
    page = words(render(MAN_DIR / f"{name}.1.gz").stdout)
    for paragraph in help_paragraphs(PROGRAMS[name]):
        assert contains(page, words(paragraph)), paragraph


@pytest.mark.parametrize("name", PROGRAMS)
def test_page_is_what_the_program_says_now(tmp_path, name):
    # The page in the build is the one the program's --help gives today
    # (but for the version and date on its title line).
    built = gzip.decompress((MAN_DIR / f"{name}.1.gz").read_bytes()).decode()
    generate(PROGRAMS[name], tmp_path / "now.1", name)
    title = re.compile(r"^\.TH .*$", re.M)
    assert title.sub("", built) == title.sub("", (tmp_path / "now.1").read_text())
    assert re.search(r"^\.SH OPTIONS$", built, re.M) and re.search(r"^\.SH EXIT STATUS$", built, re.M)


HELP_WITH_NEW_OPTIONS = """\
Usage: tarvex-solve [-n N] [--inf-nan FORM]
Solves the system.

  -n, --dimension N         the order
      --inf-nan FORM        how infinities and NaNs are written: c or
                            the original forms
      --a-very-long-option-name=VALUE
                            a description below its term

Exit status:
  0    success
  2    a wrong command line
"""


def test_an_option_added_to_the_help_appears_on_the_page(tmp_path):
    program = tmp_path / "tarvex-solve"
    program.write_text("#!/bin/sh\ncat <<'HELP'\n" + HELP_WITH_NEW_OPTIONS + "HELP\n")
    program.chmod(0o755)
    output = tmp_path / "tarvex-solve.1"
    generate(program, output)
    text = output.read_text()
    assert ".TP\n\\fB\\-\\-inf\\-nan\\fR \\fIFORM\\fR\n" in text
    assert ".TP\n\\fB\\-\\-a\\-very\\-long\\-option\\-name\\fR=\\fIVALUE\\fR\na description below its term\n" in text
    rendered = render(output.with_suffix(".1.gz"), warnings=True)
    assert rendered.stderr == ""
    page = words(rendered.stdout)
    for paragraph in help_paragraphs(program):
        assert contains(page, words(paragraph)), paragraph


def test_options_under_a_heading_of_their_own(tmp_path):
    program = tmp_path / "tarvex-solve"
    program.write_text("#!/bin/sh\ncat <<'HELP'\nUsage: tarvex-solve [OPTION]...\nSolves.\n\n"
                       "Options:\n  -n, --dimension=N   the order\n      --strict        end with status 3\nHELP\n")
    program.chmod(0o755)
    generate(program, tmp_path / "x.1")
    text = (tmp_path / "x.1").read_text()
    assert text.count(".SH OPTIONS\n") == 1
    assert ".TP\n\\fB\\-n\\fR, \\fB\\-\\-dimension\\fR=\\fIN\\fR\nthe order\n" in text
    assert render(tmp_path / "x.1.gz", warnings=True).stderr == ""


def test_a_help_without_a_usage_line_is_refused(tmp_path):
    program = tmp_path / "tarvex-solve"
    program.write_text("#!/bin/sh\necho 'tarvex-solve: options'\n")
    program.chmod(0o755)
    with pytest.raises(subprocess.CalledProcessError):
        generate(program, tmp_path / "x.1")
