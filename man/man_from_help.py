#!/usr/bin/env python3
"""Writes a manual page from a template and, where given, a program's --help.

    man_from_help.py --template T.1.in --output T.1 --version V --date D [--program P]

The template is roff with @VERSION@, @DATE@ and, for a program, a line
@HELP@, which becomes the sections made from `P --help`: SYNOPSIS from its
"Usage:" line, DESCRIPTION from its paragraphs of prose, OPTIONS from its
option list, and one section for each paragraph headed by a line that ends
in a colon ("Exit status:" becomes EXIT STATUS). So the page says what
--help says, word for word, and cannot drift from it. Beside OUTPUT it also
writes OUTPUT.gz, compressed without a name or time stamp so that the same
input gives the same bytes.

The help text is read as GNU programs write it: an option list is a
paragraph of indented lines whose terms ("-n, --dimension N") are followed
by two or more spaces and the description; a description goes on in lines
indented to where it began.
"""

import argparse
import gzip
import re
import subprocess
import sys

# term, two or more spaces, description; the term has no double space.
DEFINITION = re.compile(r"^( +)(\S(?:\S| (?! ))*)  +(\S.*)$")


def roff_text(text):
    """Plain text as roff input: backslashes and dashes escaped."""
    return text.replace("\\", "\\e").replace("-", "\\-")


def roff_line(text):
    """One line of roff input, safe from being read as a request."""
    text = roff_text(text)
    return "\\&" + text if text[:1] in (".", "'") else text


def roff_term(term):
    """An option's names in bold, its value names in italics; brackets,
    commas and "..." around them stay plain."""
    words = []
    for word in term.split(" "):
        before, name, after = re.match(r"^(\[*)(.*?)((?:\]|,|\.\.\.)*)$", word).groups()
        if name.startswith("-"):
            option, equals, value = name.partition("=")
            formatted = "\\fB" + roff_text(option) + "\\fR"
            if equals:
                formatted += "=\\fI" + roff_text(value) + "\\fR"
        elif name and name.upper() == name and any(c.isalpha() for c in name):
            formatted = "\\fI" + roff_text(name) + "\\fR"
        else:
            formatted = roff_text(name)
        words.append(roff_text(before) + formatted + roff_text(after))
    return " ".join(words)


def paragraphs(lines):
    """The text cut at its blank lines, each paragraph a list of lines."""
    block = []
    for line in lines:
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


def definitions(lines):
    """(term, description lines) for a definition list, or None if it is not one."""
    first = DEFINITION.match(lines[0])
    if not first:
        return None
    column = len(lines[0]) - len(first.group(3))
    items = []
    for line in lines:
        indent = len(line) - len(line.lstrip(" "))
        if indent == 0:
            return None
        match = DEFINITION.match(line)
        if indent < column and match:
            items.append((match.group(2), [match.group(3)]))
        elif indent < column:
            items.append((line.strip(), []))  # a long term, its description below
        elif items:
            items[-1][1].append(line.strip())
        else:
            return None
    return items


def section_title(heading):
    """A heading line as a section title and an opening sentence: "Warnings
    (on standard error):" gives WARNINGS and "On standard error."."""
    heading = heading.rstrip(":").strip()
    title, _, rest = heading.partition(" (")
    sentence = ""
    if rest.endswith(")"):
        rest = rest[:-1]
        sentence = rest[:1].upper() + rest[1:] + "."
    return title.upper(), sentence


def help_sections(help_text):
    """The roff sections made from a --help text."""
    lines = help_text.splitlines()
    if not lines or not lines[0].startswith("Usage: "):
        raise ValueError('the help text does not start with "Usage: "')
    # The usage line, and those indented below it that go on with it.
    end = 1
    while end < len(lines) and lines[end].startswith(" ") and lines[end].strip():
        end += 1
    usage = " ".join(line.strip() for line in lines[:end])[len("Usage: "):]
    blocks = [[]] + list(paragraphs(lines[end:]))
    program, _, arguments = usage.partition(" ")
    synopsis = [".SH SYNOPSIS", ".B " + roff_text(program)]
    if arguments:
        synopsis.append(roff_term(arguments))

    description = [".SH DESCRIPTION"]
    options = [".SH OPTIONS"]
    headed = []
    for block in blocks[1:]:
        items = definitions(block)
        if items and all(term.startswith("-") for term, _ in items):
            for term, text in items:
                options += [".TP", roff_term(term)] + [roff_line(line) for line in text]
        elif block[0][:1] != " " and block[0].endswith(":") and len(block) > 1:
            title, sentence = section_title(block[0])
            headed += [".SH " + title]
            if sentence:
                headed += [roff_line(sentence)]
            body = block[1:]
            items = definitions(body)
            if items:
                for term, text in items:
                    # Options under a heading of their own ("Options:") as above.
                    name = roff_term(term) if term.startswith("-") else ".B " + roff_text(term)
                    headed += [".TP", name] + [roff_line(line) for line in text]
            else:
                headed += [".PP"] + [roff_line(line.strip()) for line in body]
        else:
            if len(description) > 1:
                description.append(".PP")
            description += [roff_line(line.strip()) for line in block]
    sections = synopsis + (description if len(description) > 1 else [])
    sections += (options if len(options) > 1 else []) + headed
    return "\n".join(sections)


def run(program, argument):
    result = subprocess.run([program, argument], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"man_from_help.py: {program} {argument} failed with status {result.returncode}: {result.stderr}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--program", help="the program whose --help the page shows")
    options = parser.parse_args()

    with open(options.template, encoding="utf-8") as f:
        page = f.read()
    page = page.replace("@VERSION@", options.version).replace("@DATE@", options.date)
    if options.program:
        if "\n@HELP@\n" not in page:
            sys.exit(f"man_from_help.py: {options.template} has no line @HELP@")
        try:
            sections = help_sections(run(options.program, "--help"))
        except ValueError as error:
            sys.exit(f"man_from_help.py: {options.program} --help: {error}")
        page = page.replace("\n@HELP@\n", "\n" + sections + "\n")
    with open(options.output, "w", encoding="utf-8") as f:
        f.write(page)
    with open(options.output + ".gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
            f.write(page.encode("utf-8"))


if __name__ == "__main__":
    main()
