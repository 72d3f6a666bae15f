#!/usr/bin/env python3
"""README.md and docs/*.md: every link to a section names a heading of its
file, every link to a file of the repository names one that exists, and
README's contents list every section after it.
Usage: markdown_links_test.py SOURCE_ROOT"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
failures = []


def anchor(heading):
    # GitHub's: lower case, punctuation other than - and _ dropped, spaces to -.
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def sections(path):
    in_code = False
    found = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_code = not in_code
        elif not in_code and re.match(r"#{1,6} ", line):
            level = len(line) - len(line.lstrip("#"))
            found.append((level, line[level:].strip()))
    return found


def links(path):
    in_code = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.startswith("```"):
            in_code = not in_code
        elif not in_code:
            for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`]*`", "", line)):
                yield number, target


pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
for page in pages:
    for number, target in links(page):
        if re.match(r"[a-z]+:", target):
            continue  # another site
        file_part, _, section = target.partition("#")
        linked = (page.parent / file_part).resolve() if file_part else page
        where = f"{page.relative_to(root)}:{number}: {target}"
        if not linked.exists():
            failures.append(f"{where}: no file {file_part}")
        elif section and linked.suffix == ".md":
            if section not in {anchor(text) for _, text in sections(linked)}:
                failures.append(f"{where}: no section #{section} in {linked.relative_to(root)}")

readme = root / "README.md"
text = readme.read_text(encoding="utf-8")
contents = re.search(r"^## Contents\n(.*?)(?=^## )", text, re.S | re.M)
if contents is None:
    failures.append("README.md: no Contents section")
else:
    listed = set(re.findall(r"\]\(#([^)]+)\)", contents.group(1)))
    headings = [heading for level, heading in sections(readme) if level == 2]
    # The sections after the list itself.
    for heading in headings[headings.index("Contents") + 1:]:
        if anchor(heading) not in listed:
            failures.append(f"README.md: the section \"{heading}\" is not in its Contents")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
