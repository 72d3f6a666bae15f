#!/usr/bin/env bash
# scripts/check_format in repositories made for each case: only lines changed
# since the base count, only C++ files are looked at, and a clone without the
# base (shallow) or a tree without git passes with a word instead of failing.
# Usage: check_format_test.sh SOURCE_ROOT      (status 77: no clang-format 14)
set -euo pipefail

SOURCE="$1"
if ! clang-format-14 --version >/dev/null 2>&1 || ! command -v clang-format-diff-14 >/dev/null; then
    echo "clang-format-14 and clang-format-diff-14 are not installed"
    exit 77
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK" XDG_CONFIG_HOME="$WORK" GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.com
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.com
failures=0

# A repository whose base commit holds the format, the script and a file
# that does not follow the format, with the base recorded in a commit after it.
make_repository() {
    local repo="$1"
    mkdir -p "$repo/scripts" "$repo/core"
    cp "$SOURCE/.clang-format" "$repo/"
    cp "$SOURCE/scripts/check_format" "$repo/scripts/"
    {
        printf '// Old code, written before the layout was adopted: it keeps its look\n'
        printf '// until a change touches it.\n'
        for i in 1 2 3 4 5 6; do printf 'int Table%d[] = {%d, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};\n' $i $i; done
        printf 'int Old( int a )\n{\n    return a;\n}\n\nint Kept(int b)\n{\n    b += 3;\n    return 1;\n}\n'
    } > "$repo/core/old.cpp"
    printf '{"rows": [1,2]}\n' > "$repo/core/table.json"
    git -C "$repo" init -q
    git -C "$repo" add -A
    git -C "$repo" commit -qm base
    git -C "$repo" rev-parse HEAD > "$repo/.clang-format-base"
    git -C "$repo" add -A
    git -C "$repo" commit -qm "the base recorded"
}

# expect NAME STATUS TEXT REPOSITORY [ARGUMENTS...]: the check there ends with
# STATUS and its output holds TEXT.
expect() {
    local name="$1" want="$2" text="$3" repo="$4"
    shift 4
    local status=0 output
    output="$(bash "$repo/scripts/check_format" "$@" 2>&1)" || status=$?
    if [ "$status" != "$want" ] || [[ "$output" != *"$text"* ]]; then
        echo "FAIL $name: status $status (expected $want), output:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

R="$WORK/repo"
make_repository "$R"
expect "nothing changed" 0 "follow .clang-format" "$R"

# A change that follows the format, in a file whose old lines do not: the
# old lines are not looked at. The line is longer than other layouts allow.
sed -i 's/return 1;/return b + b * 2 + b * 3 + b * 4 + b * 5 + b * 6 + b * 7 + b * 8 + b * 9 + b * 10 + b * 11;/' \
    "$R/core/old.cpp"
expect "formatted change beside old unformatted lines" 0 "follow .clang-format" "$R"


# A file moved since the base brings only its changed lines, and a symbolic
# link to a C++ file is no C++ text of its own.
git -C "$R" mv core/old.cpp core/moved.cpp
printf 'int  Linked ;\n' > "$R/linked.txt"
ln -s ../linked.txt "$R/core/link.cpp"
git -C "$R" add core/link.cpp
git -C "$R" config diff.renames false
expect "moved file and symbolic link" 0 "follow .clang-format" "$R"
git -C "$R" config --unset diff.renames
git -C "$R" rm -q --cached core/link.cpp
rm "$R/core/link.cpp" "$R/linked.txt"
git -C "$R" mv core/moved.cpp core/old.cpp

printf 'int New( int b ) { return b; }\n' > "$R/core/new.cpp"
git -C "$R" add core/new.cpp
expect "unformatted new file" 1 "scripts/check_format --fix" "$R"
expect "unformatted new file: the diff" 1 "+int New(int b) { return b; }" "$R"
# A clone's own diff settings change nothing of what is read.
git -C "$R" config diff.noprefix true
git -C "$R" config color.diff always
git -C "$R" config diff.relative true
expect "unformatted new file, other diff settings" 1 "+int New(int b) { return b; }" "$R"
git -C "$R" config --unset diff.noprefix
git -C "$R" config --unset color.diff
git -C "$R" config --unset diff.relative
git -C "$R" rm -qf core/new.cpp

# The command the failure names formats the lines, after which the check passes.
sed -i 's/b += 3;/b  +=  3 ;/' "$R/core/old.cpp"
fix="$(bash "$R/scripts/check_format" 2>&1 | sed -n 's/^To format them in place, run:  //p')" || true
(cd "$WORK" && eval "$fix" >/dev/null)
expect "after the command it names" 0 "follow .clang-format" "$R"
if grep -q 'int Old( int a )' "$R/core/old.cpp"; then :; else
    echo "FAIL the command it names changed a line that was not changed"
    failures=$((failures + 1))
fi

# Files that are not C++ are not clang-format's here, whatever they hold.
printf '{"rows" :[1,2,3]}\n' > "$R/core/table.json"
printf '\x00\x01binary\xff\n' > "$R/core/data.bin"
printf 'text  with   spaces\n' > "$R/notes.txt"
git -C "$R" add -A
expect "JSON, binary and text files" 0 "follow .clang-format" "$R"
git -C "$R" commit -qm "other files"

# Without the base commit: says so, passes, and with --skip-status gives 77.
printf 'int Shallow( ) ;\n' >> "$R/core/old.cpp"
git -C "$R" commit -qam "unformatted after the base"
git clone -q --depth 1 "file://$R" "$WORK/shallow"
expect "shallow clone" 0 "shallow clone" "$WORK/shallow"
expect "shallow clone, for ctest" 77 "not checked" "$WORK/shallow" --skip-status
expect "full clone of the same" 1 "do not follow .clang-format" "$R"

# A base that no clone could hold.
git clone -q "file://$R" "$WORK/other"
echo 0123456789abcdef0123456789abcdef01234567 > "$WORK/other/.clang-format-base"
expect "unknown base commit" 0 "is not in this clone" "$WORK/other"

# A tree without git (an unpacked archive).
mkdir "$WORK/archive"
cp -r "$R/scripts" "$R/.clang-format" "$R/.clang-format-base" "$WORK/archive/"
expect "no git checkout" 77 "not a git checkout" "$WORK/archive" --skip-status

# No base recorded is a fault of the repository, not a reason to pass.
: > "$WORK/archive/.clang-format-base"
expect "no base recorded" 1 "names no commit" "$WORK/archive"

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
