#!/usr/bin/env bash
# The dialogs in a real X session under a window manager (Xvfb and openbox),
# driven with xdotool: the main dialog's frame, title bar included, is
# centred in the work area, Shift+F10 opens the program's window menu, its
# About entry opens the About box centred over the dialog, and Escape closes
# both. Skipped (exit 77) where Xvfb, openbox or xdotool is missing.
# Usage: window_manager_test.sh TARVEX
set -uo pipefail
tarvex=$1
for tool in Xvfb openbox xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
exec 3>&-
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR

# openbox announces itself, then publishes the work area; the dialog is
# placed in that area, so the test starts only once it is there. That can
# take seconds where the tests run side by side on a busy machine: up to
# 20 s, and once more with a new openbox if the first one ended meanwhile. A
# window manager that never came is said so, not taken for a misplaced
# dialog.
have_work_area() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= *[0-9]'; }
for attempt in 1 2; do
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    pids+=($wm)
    for _ in $(seq 400); do have_work_area && break; kill -0 "$wm" 2>/dev/null || break; sleep 0.05; done
    have_work_area && break
    echo "openbox (attempt $attempt) published no work area:"
    cat "$work/openbox.log"
    kill -0 "$wm" 2>/dev/null && break # still running: a second one would not take over
done
have_work_area || { echo "FAIL: no window manager came up"; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }

# The visible window of that title, once it has settled.
window() {
    local id=""
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break
        sleep 0.05
    done
    [ -n "$id" ] || fail "no window \"$1\" (is the program still running?)"
    echo "$id"
}

# The centre of a window's frame, twice over so that halves stay integers.
frame_centre2() {
    local x y w h left right top bottom
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    echo "$((2 * (x - left) + left + w + right)) $((2 * (y - top) + top + h + bottom))"
}

near() { # two doubled centres within a pixel
    local dx=$(($1 - $3)) dy=$(($2 - $4))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2))
}

# Waits up to 10 s for window $1's frame centre to come near ($2, $3): the
# program centres it once more when its frame is known, and on a busy machine
# that may take a while. Prints the centre it last saw.
settled_centre2() {
    local cx cy
    for _ in $(seq 200); do
        read -r cx cy < <(frame_centre2 "$1")
        near "$cx" "$cy" "$2" "$3" && break
        sleep 0.05
    done
    echo "$cx $cy"
}

cd "$work" && "$tarvex" &
program=$!
pids+=($program)
main=$(window Tarvex) || exit 1
read -r area_x area_y area_w area_h < <(xprop -root _NET_WORKAREA | sed 's/.*= *//; s/,//g' | cut -d' ' -f1-4)
read -r mx my < <(settled_centre2 "$main" $((2 * area_x + area_w)) $((2 * area_y + area_h)))
near "$mx" "$my" $((2 * area_x + area_w)) $((2 * area_y + area_h)) ||
    fail "main dialog's frame centre ($mx, $my)/2 is not the work area's ($((2 * area_x + area_w)), $((2 * area_y + area_h)))/2"

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key --clearmodifiers shift+F10
sleep 0.5
xdotool key Up Return # the last entry: About
about=$(window "About Tarvex") || exit 1
read -r ax ay < <(settled_centre2 "$about" "$mx" "$my")
near "$ax" "$ay" "$mx" "$my" || fail "About box's frame centre ($ax, $ay)/2 is not the dialog's ($mx, $my)/2"

xdotool key Escape
for _ in $(seq 100); do xdotool search --onlyvisible --name '^About Tarvex$' >/dev/null 2>&1 || break; sleep 0.05; done
xdotool search --onlyvisible --name '^About Tarvex$' >/dev/null 2>&1 && fail "Escape did not close the About box"
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key Escape
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "Escape did not end the program"
echo "PASS: centred under openbox; Shift+F10, About and Escape work"
