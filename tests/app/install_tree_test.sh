#!/usr/bin/env bash
# The desktop files of an installed tree as desktops and software centres
# read them: installs the build into a fresh prefix, then checks the desktop
# entry with desktop-file-validate (hints count as failures), the AppStream
# metainfo with appstreamcli (offline) and the icons in the hicolor theme.
# Usage: install_tree_test.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

entry=$share/applications/tarvex.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Icon=tarvex' "$entry" || fail "the desktop entry does not name the icon tarvex"

metainfo=("$share"/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no metainfo in $share/metainfo"
appstreamcli validate --no-net --pedantic "${metainfo[@]}" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
grep -q '<launchable type="desktop-id">tarvex.desktop</launchable>' "${metainfo[@]}" ||
    fail "the metainfo does not launch tarvex.desktop"
grep -q '<screenshot type="default">' "${metainfo[@]}" || fail "the metainfo has no screenshot"

[ -f "$share/icons/hicolor/scalable/apps/tarvex.svg" ] || fail "no scalable icon"
# Each PNG: its size, and for the large ones an alpha channel with a fully
# transparent corner (the 16 and 32 px pictures are the window's own, opaque).
python3 - "$share/icons/hicolor" <<'PY' || status=1
import struct, sys, zlib
root = sys.argv[1]
for size, transparent in [(16, False), (32, False), (48, True), (64, True), (128, True), (256, True)]:
    path = f"{root}/{size}x{size}/apps/tarvex.png"
    try:
        data = open(path, "rb").read()
    except OSError as error:
        print(f"FAIL: {path}: {error}", file=sys.stderr); sys.exit(1)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if (width, height) != (size, size):
        print(f"FAIL: {path} is {width} x {height}", file=sys.stderr); sys.exit(1)
    if not transparent:
        continue
    if (depth, colour) != (8, 6):
        print(f"FAIL: {path} is not 8-bit RGBA", file=sys.stderr); sys.exit(1)
    chunks, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks += data[at + 8:at + 8 + length]
        at += 12 + length
    first_row = zlib.decompress(chunks)[:1 + 4 * width]
    # On the first row every filter leaves the first pixel as it is.
    if first_row[4] != 0:
        print(f"FAIL: {path}: the top-left corner is not transparent", file=sys.stderr); sys.exit(1)
PY
exit $status
