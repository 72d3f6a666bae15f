#!/usr/bin/env bash
# The main dialog during a run of a few seconds, in a real X session under a
# window manager: the matrix file is a named pipe fed slowly. While the run
# lasts, the caption shows its progress as a percentage, the cursor over
# the dialog is the wait cursor, the program answers the window manager's
# ping, and a click on Run, Space, Enter and Escape are dropped: the run
# happens once, the dialog stays open. SIGTERM and SIGINT during a run end
# the program by that signal with the previous solution file whole. Skipped
# (exit 77) where a tool is missing.
# Usage: busy_window_test.sh TARVEX X_PROBE
set -uo pipefail
tarvex=$1
probe=$2
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

n=3000
mkdir "$work/run" && cd "$work/run" || exit 1
mkfifo m.dat || fail "cannot make a named pipe"
awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) print 1 }' >s.dat

"$tarvex" &
program=$!
pids+=($program)
main=$(window Tarvex) || exit 1
title() { xdotool getwindowname "$main" 2>/dev/null; }
# Waits up to $2 tenths of a second for the caption to match $1.
wait_title() {
    for _ in $(seq "$2"); do [[ $(title) =~ $1 ]] && return 0; sleep 0.1; done
    return 1
}

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
# From Close: six Tabs to the dimension field; five Shift+Tabs back to Run.
xdotool key --clearmodifiers Tab Tab Tab Tab Tab Tab ctrl+a
xdotool type --delay 20 "$n"
xdotool key --clearmodifiers shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab

# The pointer over Run: the template puts it at 5, 120 (35 x 15) in the
# dialog's 125 x 140 units.
read -r width height < <(xwininfo -id "$main" | sed -n 's/.*Width: *//p; s/.*Height: *//p' | tr '\n' ' ')
xdotool mousemove --window "$main" $((width * 225 / 1250)) $((height * 1275 / 1400))
sleep 0.3
arrow=$("$probe" cursor) || fail "cannot read the cursor"

# The identity matrix into the pipe, a tenth at a time with a pause after
# each: about 5 s.
feed() {
    awk -v n=$n 'BEGIN {
        z = ""; for (j = 0; j < n; j++) z = z "0 "
        for (i = 1; i <= n; i++) {
            print substr(z, 1, 2 * (i - 1)) "1 " substr(z, 1, 2 * (n - i))
            if (i % (n / 10) == 0) { fflush(); system("sleep 0.5") }
        }
    }' >m.dat &
    pids+=($!)
}
feed

xdotool key space
wait_title "^Tarvex - reading [0-9]+%$" 100 || fail "no progress in the caption during the run: \"$(title)\""
busy=$("$probe" cursor)
[ "$busy" != "$arrow" ] || fail "the cursor over the dialog during the run is the one before it: $busy"
case ${busy%% *} in
-|watch|wait|left_ptr_watch|progress) ;; # "-": a cursor without a name, drawn from the theme
*) fail "the cursor during the run is \"${busy%% *}\", not the wait cursor" ;;
esac
"$probe" ping "$main" || fail "the window manager's ping went unanswered during the run"
xdotool click 1
xdotool key space Return Escape
[[ $(title) == Tarvex ]] && fail "the run was over before the clicks and keys: make it slower"

wait_title "^Tarvex$" 300 || fail "the caption is \"$(title)\" 30 s on"
kill -0 "$program" 2>/dev/null || fail "the program ended: Escape during the run was not dropped"
[ "$(tr -d '\r' <solution.dat | sort | uniq -c | awk '{print $1, $2}')" = "$n 1" ] ||
    fail "solution.dat is not the $n ones of the run"
after=$("$probe" cursor)
[ "$after" = "$arrow" ] || fail "the cursor after the run is $after, before it was $arrow"

# A click or key kept for later would start a second run now, on a matrix
# file far too short: its caption or its message would show.
rm m.dat && echo 1 >m.dat
sleep 1
[[ $(title) == Tarvex ]] || fail "a second run started: \"$(title)\""
for w in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    [ "$w" = "$main" ] || fail "a window \"$(xdotool getwindowname "$w")\" opened after the run"
done
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key Escape
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "Escape after the run did not end the program"

# Stopped by a signal during a run, before the solution's first byte: the
# program ends by that signal and the previous solution file stays whole.
cp solution.dat previous.dat
for signal in TERM INT; do
    rm m.dat && mkfifo m.dat
    # With job control: a script's background jobs have SIGINT ignored
    # otherwise, and the program leaves an ignored signal ignored.
    set -m
    "$tarvex" &
    program=$!
    set +m
    pids+=($program)
    main=$(window Tarvex) || exit 1
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
    xdotool key --clearmodifiers Tab Tab Tab Tab Tab Tab ctrl+a
    xdotool type --delay 20 "$n"
    xdotool key --clearmodifiers shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
    feed
    xdotool key space
    wait_title "^Tarvex - reading [0-9]+%$" 100 || fail "no progress in the caption during run $signal: \"$(title)\""
    kill -s "$signal" "$program"
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program" 2>/dev/null && fail "SIG$signal during a run did not end the program within 10 s"
    wait "$program"
    status=$?
    expected=$((128 + $(kill -l "$signal")))
    [ "$status" = "$expected" ] || fail "SIG$signal during a run: status $status, not $expected"
    cmp -s solution.dat previous.dat || fail "SIG$signal during a run changed the solution file"
    [ "$(ls -A | sort | tr '\n' ' ')" = "m.dat previous.dat s.dat solution.dat " ] ||
        fail "SIG$signal during a run left: $(ls -A | tr '\n' ' ')"
done
echo "PASS: progress in the caption, the wait cursor, pings answered, input during the run dropped, signals"
