# Sourced by the tests that run the program in a real X session: a virtual
# X server (Xvfb) of its own with openbox as the window manager, and what
# those tests share. Skips the test (exit 77) where a tool is missing.
# After sourcing: DISPLAY is set, $work is a scratch folder, pids+=(...)
# registers processes to end on exit, and fail/window are defined.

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
