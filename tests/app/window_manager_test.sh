#!/usr/bin/env bash
# The dialogs in a real X session under a window manager (Xvfb and openbox),
# driven with xdotool: the main dialog's frame, title bar included, is
# centred in the work area, Shift+F10 opens the program's window menu, its
# About entry opens the About box centred over the dialog, and Escape closes
# both. Skipped (exit 77) where Xvfb, openbox or xdotool is missing.
# Usage: window_manager_test.sh TARVEX
set -uo pipefail
tarvex=$1
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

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
