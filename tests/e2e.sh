#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# End-to-end: the built program in a real window, driven by real input and judged by its pixels
# and exit status. On X11 (the default): under a window manager (openbox) on a private virtual X
# server, with xdotool's pointer and keys. With SESSION_TYPE=wayland: as a native client of a
# private headless sway (or labwc, COMPOSITOR=labwc), with wtype's keys, which stand in for the
# pointer too.
# Usage: [SESSION_TYPE=wayland [COMPOSITOR=labwc]] e2e.sh PROGRAM CASE
set -uo pipefail
. "$(dirname "$0")/../scripts/display.sh"
. "$(dirname "$0")/../scripts/wine.sh"

program=$1
name=$2
fail()
{
    echo "FAIL [$name]: $*" >&2
    [ -n "${FAIL_LOG:-}" ] && [ -s "$FAIL_LOG" ] && cat "$FAIL_LOG" >&2
    exit 1
}
trap stop_session EXIT
trap 'exit 1' INT TERM

APP_TIMEOUT=$((60 * SLOW)) EXIT_TIMEOUT=$((15 * SLOW))

# Scaled by the toolkit, everything on screen grows by the factor, and so do the positions.
# E2E_SCALE says so where the toolkit scales by itself.
SCALE=${E2E_SCALE:-${QT_SCALE_FACTOR:-1}}
[[ $SCALE =~ ^[1-9]$ ]] || fail "QT_SCALE_FACTOR=$SCALE: only whole factors are supported here"
WIDTH=$((440 * SCALE)) HEIGHT=$((320 * SCALE))
# The sizes the window case asks for: larger, but within sway's 1024 x 768 screen, which it keeps
# a container inside (and within the part of labwc's 1280 x 720 that labwc_window looks at);
# smaller; and the fixed size again. labwc has a key binding for each.
BIG=$((WIDTH + 200 < 1024 ? WIDTH + 200 : 1024))x$((HEIGHT + 160 < 768 ? HEIGHT + 160 : 768))
SMALL=$((WIDTH / 2))x$((HEIGHT / 2))
LABWC_SIZES="$BIG $SMALL ${WIDTH}x$HEIGHT"

# editor_shot FILE: a picture of the editor's inside as it is on screen now.
editor_shot()
{
    window_picture | convert - -crop "$(editor_area)" +repage "$1"
}
editor_area()
{
    local w h x y
    read -r w h x y <<<"$(at editor_inside)"
    echo "${w}x$h+$x+$y"
}


# window_shot FILE: a picture of the window's own 440 x 320 (scaled), nothing beyond it.
window_shot()
{
    window_picture | convert - -crop "${WIDTH}x$HEIGHT+0+0" +repage "$1"
}

# settled_window_shot FILE: fails unless the window has its fixed size; then, once what it shows
# has settled, a picture of it to hold it to.
settled_window_shot()
{
    [ "$(window_size)" = "${WIDTH}x$HEIGHT" ] || fail "the window is $(window_size), not ${WIDTH}x$HEIGHT"
    settled_picture "$1" $((30 * SLOW)) "${WIDTH}x$HEIGHT+0+0" ||
        fail "the window did not settle in $((30 * SLOW)) s: $SETTLING"
}

# until_shot SECONDS TEST...: takes pictures of the editor into $shot until TEST holds on it.
until_shot()
{
    local seconds=$(($1 * SLOW))
    shift
    within "$seconds" shot_and editor_shot "$@"
}

# shot_and TAKE TEST...: a picture into $shot by TAKE, then TEST on it.
shot_and() { "$1" "$shot" && "${@:2}"; }

red_no_blue() { [ "$(pixels "$shot" '#FF0000')" -ge 100 ] && [ "$(pixels "$shot" '#0000FF')" -eq 0 ]; }
blue_no_red() { [ "$(pixels "$shot" '#0000FF')" -ge 100 ] && [ "$(pixels "$shot" '#FF0000')" -eq 0 ]; }
no_colour() { [ "$(pixels "$shot" '#FF0000')" -eq 0 ] && [ "$(pixels "$shot" '#0000FF')" -eq 0 ]; }
same_as() { [ "$(compare -metric AE "$shot" "$1" null: 2>&1)" = 0 ]; }
differs_from() { ! same_as "$1"; }
# where_differs A B: how many pixels of the two pictures differ, and the box around them.
where_differs()
{
    echo "$(compare -metric AE "$1" "$2" null: 2>&1) pixels in" \
        "$(convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info:)"
}
bolder_than() { [ "$(dark "$shot")" -ge $(($1 * 115 / 100)) ]; }

# close_window HOW: closes the window by ok, exit, esc or wm (the window manager's close).
close_window()
{
    case $1 in
    ok) use "确 定" ;;
    exit) use "退 出" ;;
    esc) key Escape ;;
    wm)
        if [ "$SESSION_TYPE" = x11 ]; then
            wmctrl -i -c "$WINDOW"
        elif [ "$COMPOSITOR" = labwc ]; then
            # labwc's own binding, which closes the window that has the keyboard.
            wtype -M alt -k F4 -m alt
        else
            swaymsg -q "[con_id=$WINDOW] kill"
        fi
        ;;
    esac
}

# where_stuck: where each thread of the program waits, for a failure's message.
where_stuck()
{
    local task left=$((DEADLINE - SECONDS - 3))
    [ -n "${APP_PID:-}" ] || { echo "(no process: it was not started)"; return 0; }
    [ -d "/proc/$APP_PID" ] || { echo "(it ended meanwhile)"; return 0; }
    # Under Wine the process is the waiter, cmd: the program's threads are another process's.
    [ -z "${APP_EXIT_FILE:-}" ] || { echo "(not told under Wine)"; return 0; }
    # Whether the program had set its exit guard's handler (SigCgt holds SIGALRM, 0x2000), and
    # each thread's blocked signals, by the id gdb gives as LWP: the timer's signal gets through
    # unless all of them block it. Under an emulator, the signal state is the emulator's.
    if [ -z "${QUILLMARK_LAUNCHER:-}" ]; then
        echo "$(grep -E '^(SigPnd|ShdPnd|SigCgt)' "/proc/$APP_PID/status" 2>/dev/null | tr '\n\t' '  ')"
        for task in "/proc/$APP_PID"/task/*; do
            echo "${task##*/} $(cat "$task/comm" 2>/dev/null) $(grep '^SigBlk' "$task/status" 2>/dev/null | tr '\t' ' ')"
        done
    fi
    command -v gdb >/dev/null || { echo "(no threads told: gdb is not installed here)"; return 0; }
    # Within what is left of the test's time, so that its failure is still said.
    [ "$left" -le $((30 * SLOW)) ] || left=$((30 * SLOW))
    [ "$left" -ge 3 ] || { echo "(not told: the test's time is up)"; return 0; }
    [ -z "${QUILLMARK_LAUNCHER:-}" ] || echo "(the emulator's threads: one for each of the program's, and its own)"
    local out rc=0
    out=$(timeout -k 2 "$((left - 2))" gdb -p "$APP_PID" -batch -ex 'thread apply all -ascending bt 30' \
        2>"$XDG_RUNTIME_DIR/gdb.err") || rc=$?
    grep -E '^(#|Thread|\(More)' <<<"$out" | head -n 400 || true
    if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
        # A gdb killed while attached may leave the program stopped.
        kill -CONT "$APP_PID" 2>/dev/null
        echo "(gdb ran out of its $((left - 2)) s)"
    elif ! grep -q '^Thread' <<<"$out"; then
        echo "(gdb told no threads: status $rc: $(tail -n 1 "$XDG_RUNTIME_DIR/gdb.err" 2>/dev/null))"
    fi
}

# no_window [WHICH]: fails a start whose window did not come, with the program's stderr and
# where its threads wait: a start that hangs told from a slow one.
no_window()
{
    fail "${1:+$1: }the window did not appear: $(head -c 2000 "$(own_stderr)"); its threads: $(where_stuck)"
}

# Closes the window the way given (or by Esc) and checks the program ends well and quietly.
close_and_check()
{
    close_window "${1:-esc}"
    wait_app_exit "$EXIT_TIMEOUT" ||
        fail "still running $EXIT_TIMEOUT s after closing by ${1:-esc}; its threads: $(where_stuck)"
    [ "$APP_STATUS" = 0 ] || fail "closing by ${1:-esc} ended the program with status $APP_STATUS, not 0; its stderr: $(head -c 4000 "$(own_stderr)")"
    [ ! -s "$(own_stderr)" ] || fail "the program wrote to stderr: $(head -c 2000 "$(own_stderr)")"
    # Its whole report now: no key taken twice, the last ones included.
    all_keys_once
}

# own_stderr: a file with what the program wrote to stderr, less what the harness asked it to
# report and what the compositor made it say.
own_stderr()
{
    # Newer sway (1.10) sends a keymap of format 0 while one of wtype's short-lived virtual
    # keyboards goes and the next comes, and Qt logs it: the compositor's line and the toolkit's,
    # not the program's.
    # Started as a desktop starts it, without Qt's Wayland plugin, Qt says that it falls back to
    # XWayland: the toolkit's line.
    local fallback=()
    [ "${EXPECT_CLIENT:-}" != x11 ] || fallback=(-e '^qt\.qpa\.plugin: Could not find the Qt platform plugin "wayland" in ""$')
    grep -a -v -E -e "$REPORT_LINES" -e '^qt\.qpa\.wayland: unknown keymap format: 0$' "${fallback[@]}" "$APP_ERR" \
        >"$XDG_RUNTIME_DIR/stderr.own"
    echo "$XDG_RUNTIME_DIR/stderr.own"
}

sway_resize() { swaymsg -q "[con_id=$WINDOW] resize set ${1/x/ }"; }

# watch_configures: from now on the window's ConfigureNotify events go to $XDG_RUNTIME_DIR/xev,
# among them the answers a window manager owes to every configure request (ICCCM 4.1.5: a
# synthetic one, also when it changes nothing), and its property changes, in the order the X
# server made them.
watch_configures()
{
    # Also for OwnerGrabButton, which no one else asks for on the window: the X server says
    # when xev listens, by the events someone wants of the window.
    xev -id "$WINDOW" -event structure -event property -event owner_grab_button >"$XDG_RUNTIME_DIR/xev" 2>&1 &
    XEV_PID=$!
    rm -f "$XDG_RUNTIME_DIR/marked"
    within $((10 * SLOW)) eval 'xwininfo -id "$WINDOW" -events | grep -q -w OwnerGrabButton' ||
        fail "xev does not listen to the window after $((10 * SLOW)) s"
}
# Extended regular expressions, for grep -E and awk alike.
ANSWER='^ConfigureNotify event, .* synthetic YES' MARK='\(_NET_WM_STATE\), .* state PropertyNewValue'
wm_answers() { grep -a -E -c "$ANSWER" "$XDG_RUNTIME_DIR/xev"; }
# openbox sets _NET_WM_STATE anew for every state message, also one that changes nothing: a mark
# in the same stream after all it sent for what came before the message.
wm_marks() { grep -a -E -c "$MARK" "$XDG_RUNTIME_DIR/xev"; }
wm_mark() { wmctrl -i -r "$WINDOW" -b remove,demands_attention; }
# answers_at_mark N: how many answers came before the Nth mark.
answers_at_mark()
{
    answer=$ANSWER mark=$MARK awk -v n="$1" '$0 ~ ENVIRON["answer"] {a++}
        $0 ~ ENVIRON["mark"] && ++m == n {print a + 0; exit}' "$XDG_RUNTIME_DIR/xev"
}

# answer_to REQUEST: makes the request (a command), and says the window's size ("WIDTHxHEIGHT")
# once the window system has dealt with it. X11: the window manager's first answer after it,
# which comes after it has dealt with it, as it deals with requests in order; a raise is answered
# also where a request is not (openbox ignores a _NET_MOVERESIZE_WINDOW it refuses). Its mark
# after both says the answers to them are in, none left to be taken for the next request's; an
# answer or a state change that came after the last mark fails the next request. Wayland
# (SIZE, the size asked): the size of the window's container, once the program has acknowledged
# the configure of that size sent after the request; one of another size may still come from an
# earlier request. labwc has no container to ask: there the configure of the size asked,
# acknowledged, is all its answer, and the size asked is said. Says on stderr which wait ran out
# (ANSWER_WAIT seconds each) or what came instead.
ANSWER_WAIT=$((30 * SLOW))
answer_to()
{
    local before serial marks answered marked
    if [ "$SESSION_TYPE" = wayland ]; then
        before=$(wc -l <"$APP_ERR")
        $1 >&2 || { echo "'$1' failed" >&2; return 1; }
        within "$ANSWER_WAIT" eval 'serial=$(configure_after '"$before $2"')' ||
            { echo "after '$1' the program got no configure of $2 in $ANSWER_WAIT s" >&2; return 1; }
        # A client acknowledges only the newest of the configures it has: one as new or newer.
        within "$ANSWER_WAIT" eval 'acked_since "$serial"' ||
            { echo "after '$1' the program did not acknowledge configure $serial in $ANSWER_WAIT s" >&2; return 1; }
        if [ "$COMPOSITOR" = labwc ]; then echo "$2"; else container_size; fi
        return
    fi
    before=$(wm_answers) marks=$(wm_marks)
    if [ -f "$XDG_RUNTIME_DIR/marked" ] && [ "$before $marks" != "$(cat "$XDG_RUNTIME_DIR/marked")" ]; then
        read -r answered marked <"$XDG_RUNTIME_DIR/marked"
        echo "before '$1': $((before - answered)) answers and $((marks - marked)) _NET_WM_STATE changes" \
            "came after the window manager's last mark (late answers, or another client's requests)" >&2
        return 1
    fi
    { $1 && xdotool windowraise "$WINDOW" && wm_mark; } >&2 ||
        { echo "'$1' or the raise or mark after it failed" >&2; return 1; }
    within "$ANSWER_WAIT" eval '[ "$(wm_marks)" -gt '"$marks"' ]' ||
        { echo "after '$1' the window manager did not set its mark in $ANSWER_WAIT s" >&2; return 1; }
    answered=$(answers_at_mark $((marks + 1)))
    [[ $answered =~ ^[0-9]+$ ]] || { echo "after '$1' no mark $((marks + 1)) in xev's report" >&2; return 1; }
    echo "$answered $((marks + 1))" >"$XDG_RUNTIME_DIR/marked"
    [ "$answered" -gt "$before" ] ||
        { echo "between '$1' and the window manager's mark after it, no answer to it or to the raise" >&2; return 1; }
    grep -a -E -A1 "$ANSWER" "$XDG_RUNTIME_DIR/xev" | grep -a -v '^--$' |
        sed -n "$((before * 2 + 2))"'s/.* width \([0-9]*\), height \([0-9]*\),.*/\1x\2/p'
}

container_size() { sway_field "$APP_PID" '"\(.rect.width)x\(.rect.height)"'; }

# back_to_fixed RESTORE FIXED: makes the request RESTORE, so that the next request starts from
# the window's fixed size FIXED, and whether the window system has it at that size. On Wayland
# sway's container and surface (labwc's surface): sway sizes the container to the surface again
# by itself when the program commits its own size (Qt 6 does at once), and then owes no configure
# to a request for the size it has. labwc reports nothing of it either, and its surface never
# left the fixed size: there the request is made and not waited for. A configure of this request
# that comes late is told from the next one's by its size (answer_to).
back_to_fixed()
{
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        $1 && [ "$(window_size)" = "$2" ]
    elif [ "$SESSION_TYPE" = wayland ]; then
        $1 && within "$ANSWER_WAIT" eval '[ "$(container_size)" = '"$2"' ] && [ "$(window_size)" = '"$2"' ]'
    else
        [ "$(answer_to "$1")" = "$2" ]
    fi
}

# configure_after LINE SIZE: the serial of the first configure of SIZE ("WIDTHxHEIGHT") the
# program got after line LINE of its report; fails while there is none. The size comes in the
# toplevel's configure, the serial in the surface's that closes it.
configure_after()
{
    # The patterns through the environment: awk -v would take their backslashes as escapes.
    top=$TOPLEVEL_CONFIGURE sent=$CONFIGURE_SENT awk -v after="$1" -v size="$2" 'NR <= after {next}
        $0 ~ ENVIRON["top"] {s = $0; sub(/.*\(/, "", s); split(s, a, ", "); sized = a[1] "x" a[2] == size; next}
        sized && $0 ~ ENVIRON["sent"] {sub(/.*\(/, ""); sub(/\).*/, ""); print; found = 1; exit}
        END {exit !found}' "$APP_ERR"
}
# acked_since SERIAL: whether the program has acknowledged a configure of SERIAL or later.
acked_since()
{
    acked=$CONFIGURE_ACKED awk -v serial="$1" '$0 ~ ENVIRON["acked"] {
        sub(/.*\(/, ""); sub(/\).*/, ""); if ($0 + 0 >= serial + 0) {found = 1; exit}} END {exit !found}' "$APP_ERR"
}

case_window()
{
    local request requests restore asked answer visible fixed=${WIDTH}x$HEIGHT shot=$XDG_RUNTIME_DIR/after.png
    local big=$BIG small=$SMALL title
    settled_window_shot "$XDG_RUNTIME_DIR/window.png"
    title=$(window_title)
    [ "$title" = "Quillmark V2.0 By:Kestrune" ] || fail "the title is '$title'"

    # Larger and smaller, each through the program and through the window manager, each from the
    # fixed size and judged on its own: a window that took one request must not hide behind the
    # next. Each one "SIZE COMMAND...".
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        requests=("$big labwc_resize $big" "$small labwc_resize $small")
        restore="labwc_resize $fixed"
    elif [ "$SESSION_TYPE" = wayland ]; then
        # sway floats a window whose least and greatest sizes are the same, and tiles all others.
        [ "$(sway_field "$APP_PID" .type)" = floating_con ] ||
            fail "sway tiles the window: the program does not tell it that its size is fixed"
        requests=("$big sway_resize $big" "$small sway_resize $small")
        restore="sway_resize $fixed"
    else
        requests=("$big xdotool windowsize $WINDOW ${big/x/ }" "$big wmctrl -i -r $WINDOW -e 0,-1,-1,${big/x/,}"
            "$small xdotool windowsize $WINDOW ${small/x/ }" "$small wmctrl -i -r $WINDOW -e 0,-1,-1,${small/x/,}")
        restore="xdotool windowsize $WINDOW ${fixed/x/ }"
        watch_configures
    fi
    for request in "${requests[@]}"; do
        asked=${request%% *} request=${request#* }
        answer=$(answer_to "$request" "$asked") || fail "no answer to '$request'"
        # A native X11 window keeps its size. sway sizes its container as asked, and under Wine
        # the window manager the X window: the program's window inside must keep its size and
        # layout, judged by what shows of it.
        if [ "$answer" != "$fixed" ]; then
            { [ "$STYLE" = windows ] || [ "$SESSION_TYPE" = wayland ]; } && [ "$answer" = "$asked" ] ||
                fail "'$request' made the window $answer"
        fi
        visible=$((${answer%x*} < WIDTH ? ${answer%x*} : WIDTH))x$((${answer#*x} < HEIGHT ? ${answer#*x} : HEIGHT))+0+0
        settled_picture "$shot" $((30 * SLOW)) "$visible" ||
            fail "after '$request' the window did not settle in $((30 * SLOW)) s: $SETTLING"
        # Under Wine the X window's size is the window manager's, whatever the program does:
        # there only the pictures judge.
        [ "$STYLE" = windows ] || [ "$(window_size)" = "$fixed" ] ||
            fail "after '$request' the window is $(window_size), not $fixed"
        convert "$XDG_RUNTIME_DIR/window.png" -crop "$visible" +repage "$XDG_RUNTIME_DIR/before.png"
        same_as "$XDG_RUNTIME_DIR/before.png" ||
            fail "after '$request' the dialog looks different: $(where_differs "$shot" "$XDG_RUNTIME_DIR/before.png")"
        # answer_to has said on stderr where the window system gave no answer.
        [ "$answer" = "$fixed" ] || back_to_fixed "$restore" "$fixed" ||
            fail "'$restore' did not bring the window back to $fixed: it is $(window_size)${SWAYSOCK:+, its container $(container_size)}"
    done
    close_and_check
}

# With fonts twice as large (QT_FONT_DPI=192) the toolkit scales the whole window, and the layout
# must still hold every control inside it: nothing may reach the window's edges, as a control
# pushed out of the fixed window would.
case_font_dpi()
{
    settled_window_shot "$XDG_RUNTIME_DIR/window.png"
    edges_clear "$XDG_RUNTIME_DIR/window.png" "$WIDTH" "$HEIGHT" 6 || fail "something reaches the window's edge at $EDGE"
    close_and_check
}

# edges_clear FILE WIDTH HEIGHT STRIP: whether the strips of STRIP pixels along the picture's four
# edges are each of one colour; EDGE names the first that is not.
edges_clear()
{
    local w=$2 h=$3 n=$4
    for EDGE in "${w}x$n+0+0" "${w}x$n+0+$((h - n))" "${n}x$h+0+0" "${n}x$h+$((w - n))+0"; do
        [ "$(convert "$1" -crop "$EDGE" +repage -format %k info:)" = 1 ] || return 1
    done
}

# The desktop matches the window to the program's entry, and through it to its name and icon:
# by the app_id on Wayland, by WM_CLASS (the entry's StartupWMClass) on X11. The entry's own id
# and the AppStream launchable must name the same.
case_desktop_id()
{
    local packaging entry id launchable wm_class actual
    packaging=$(dirname "$0")/../packaging
    entry=$(find "$packaging" -name '*.desktop')
    [ "$(wc -l <<<"$entry")" = 1 ] || fail "not one desktop entry in packaging/: $entry"
    id=$(basename "$entry" .desktop)
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$packaging/$id.metainfo.xml")
    [ "$launchable" = "$id.desktop" ] || fail "AppStream launches '$launchable', the entry is $id.desktop"
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        wlrctl toplevel find "app_id:$id" ||
            fail "labwc has no window of app_id $id, the entry's id; the program set: $(grep -a -o 'set_app_id(.*)' "$APP_ERR")"
    elif [ "$SESSION_TYPE" = wayland ]; then
        actual=$(sway_field "$APP_PID" .app_id)
        [ "$actual" = "$id" ] || fail "the window's app_id is '$actual', the entry's id $id"
    else
        wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
        actual=$(xprop -id "$WINDOW" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
        [ -n "$wm_class" ] || fail "$id.desktop has no StartupWMClass"
        [ "$actual" = "$wm_class" ] || fail "the window's WM_CLASS is '$actual', the entry's StartupWMClass '$wm_class'"
    fi
    close_and_check
}

# At a Windows display setting of WINE_DPI (120 is 125%, 192 is 200%) the toolkit scales the
# whole window: 440 x 320 device-independent pixels, the sample text still on one line, nothing
# pushed against the window's edges.
case_dpi()
{
    local dpi=${WINE_DPI:-96} w h ink line
    w=$(((440 * dpi + 48) / 96)) h=$(((320 * dpi + 48) / 96))
    within $((10 * SLOW)) eval '[ "$(window_size)" = "${w}x$h" ]' || fail "at $dpi DPI the window is $(window_size), not ${w}x$h"
    settled_picture "$XDG_RUNTIME_DIR/window.png" $((30 * SLOW)) "${w}x$h+0+0" ||
        fail "at $dpi DPI the window did not settle in $((30 * SLOW)) s: $SETTLING"
    edges_clear "$XDG_RUNTIME_DIR/window.png" "$w" "$h" 4 || fail "at $dpi DPI something reaches the window's edge at $EDGE"
    # The ink of the sample text inside the editor, 20 points high: one line is 20 * dpi / 72
    # pixels, two would be twice that.
    read -r w h x y <<<"$(at editor_inside)"
    ink=$(convert "$XDG_RUNTIME_DIR/window.png" -crop "$((w * dpi / 96))x$((h * dpi / 96))+$((x * dpi / 96))+$((y * dpi / 96))" \
        +repage -colorspace gray -threshold 50% -trim -format %h info:)
    line=$((20 * dpi / 72))
    [ "$ink" -ge $((line / 2)) ] || fail "at $dpi DPI the editor shows no text"
    [ "$ink" -le $((line * 3 / 2)) ] || fail "at $dpi DPI the sample text takes $ink pixels of height: more than one line of $line"
    close_and_check
}

case_unknown_arguments()
{
    close_and_check
}

case_close_ok() { close_and_check ok; }
case_close_exit() { close_and_check exit; }
case_close_esc() { close_and_check esc; }
case_close_wm() { close_and_check wm; }

client_name()
{
    case $1 in
    x11) echo "an X11 client of XWayland" ;;
    wayland) echo "a Wayland client" ;;
    *) echo "a client of neither (no platform plugin of Qt's found loaded)" ;;
    esac
}

# Every way of closing it, each time a new program that shows at its size first: OK, Exit, Esc,
# the window manager's close.
case_every_close()
{
    local how first=1
    for how in ok exit esc wm; do
        if [ -z "$first" ]; then
            start_program || no_window
            until_focused
            FOCUS=0 RADIO= COLOUR=0
        fi
        first=
        [ -z "${EXPECT_CLIENT:-}" ] || [ "$APP_CLIENT" = "$EXPECT_CLIENT" ] ||
            fail "start $how: the program is $(client_name "$APP_CLIENT"), not $(client_name "$EXPECT_CLIENT")"
        settled_window_shot "$XDG_RUNTIME_DIR/window.png"
        close_and_check "$how"
        echo "closed by $how: status 0, $(client_name "$APP_CLIENT")"
    done
}

# Closed by the window manager again and again, right after it shows, each time a new program:
# every one must end, with status 0 and nothing on stderr. CLOSES says how many times; what is
# counted is how many did not end.
case_closes()
{
    local i stayed=0 late=0 slowest=0 took closed closes=${CLOSES:-25}
    for i in $(seq "$closes"); do
        [ "$i" = 1 ] || start_program || no_window "start $i"
        # labwc's close goes to the window that has the keyboard.
        [ "$i" = 1 ] || [ "$COMPOSITOR" != labwc ] || until_focused
        closed=$(date +%s%N)
        close_window wm
        if wait_app_exit "$EXIT_TIMEOUT"; then
            took=$((($(date +%s%N) - closed) / 1000000))
            [ "$took" -le "$slowest" ] || slowest=$took
            [ "$took" -lt 4000 ] || late=$((late + 1))
        else
            stayed=$((stayed + 1))
            echo "close $i: still running $EXIT_TIMEOUT s after; its threads: $(where_stuck)" >&2
            kill -9 "$APP_PID"
            wait "$APP_PID" 2>/dev/null
            APP_PID=
            continue
        fi
        [ "$APP_STATUS" = 0 ] || fail "close $i ended the program with status $APP_STATUS"
        [ ! -s "$(own_stderr)" ] || fail "start $i wrote to stderr: $(head -c 2000 "$(own_stderr)")"
    done
    # A close or teardown that hangs is ended by the program's own guard 5 s after the window
    # began to hide.
    echo "closed $closes times: $stayed did not end; $late took 4 s or more to end; the slowest took $slowest ms"
    [ "$stayed" = 0 ] || fail "$stayed of $closes closes left the program running"
}

case_colours()
{
    editor_shot "$shot"
    no_colour || fail "the text is coloured before any colour was chosen"
    use 红色
    until_shot 10 red_no_blue || fail "after 红色: $(pixels "$shot" '#FF0000') red and $(pixels "$shot" '#0000FF') blue pixels"
    use 蓝色
    until_shot 10 blue_no_red || fail "after 蓝色: $(pixels "$shot" '#0000FF') blue and $(pixels "$shot" '#FF0000') red pixels"
    use 黑色
    until_shot 10 no_colour || fail "after 黑色 the text is still coloured"
    close_and_check
}

case_bold()
{
    local before
    editor_shot "$shot"
    before=$(dark "$shot")
    [ "$before" -gt 500 ] || fail "the editor shows no text ($before dark pixels)"
    use 粗体
    until_shot 10 bolder_than "$before" || fail "bold: $(dark "$shot") dark pixels, $before before"
    use 粗体
    until_shot 10 same_as_start || fail "unticking 粗体 did not bring the text back"
    close_and_check
}

case_clear()
{
    use 粗体 斜体 下划线 红色
    until_shot 10 red_no_blue || fail "styling did not show"
    use "清 除"
    until_shot 10 same_as_start || fail "after 清 除 the text is not black and plain again ($(pixels "$shot" '#FF0000') red pixels, $(dark "$shot") dark against $(dark "$start"))"
    close_and_check
}

# Focus starts on 粗体; Tab moves along the check boxes and on to the chosen colour, where the
# arrow keys move the choice. The result must look exactly like the same choices made by mouse.
case_keyboard()
{
    local before
    before=$(dark "$start")
    key space
    until_shot 10 bolder_than "$before" || fail "Space on 粗体 did not make the text bold"
    cp "$shot" "$XDG_RUNTIME_DIR/bold.png"
    key Tab space
    until_shot 10 differs_from "$XDG_RUNTIME_DIR/bold.png" || fail "Tab, Space did not make it italic"
    cp "$shot" "$XDG_RUNTIME_DIR/italic.png"
    key Tab space
    until_shot 10 differs_from "$XDG_RUNTIME_DIR/italic.png" || fail "Tab, Space did not underline it"
    key Tab Right
    until_shot 10 red_no_blue || fail "Tab, Right did not choose red"
    cp "$shot" "$XDG_RUNTIME_DIR/keyboard.png"
    window_shot "$XDG_RUNTIME_DIR/keyboard-window.png"
    key Right
    until_shot 10 blue_no_red || fail "Right did not move the choice on to blue"
    key Left
    until_shot 10 red_no_blue || fail "Left did not move the choice back to red"

    use "清 除"
    until_shot 10 same_as_start || fail "清 除 did not bring the text back"
    use 粗体 斜体 下划线 红色
    until_shot 10 same_as "$XDG_RUNTIME_DIR/keyboard.png" ||
        fail "the same styling by keyboard and by mouse looks different: $(where_differs "$shot" "$XDG_RUNTIME_DIR/keyboard.png"); $(controls_differing "$XDG_RUNTIME_DIR/keyboard-window.png")"
    close_and_check
}

# Typed into by keyboard: Tab along to the editor, the letters typed show (more ink), Backspace
# takes them away again, and Shift+Tab leaves it (where Tab would type a tab).
case_typing()
{
    local before typed
    before=$(dark "$start")
    use_by_keyboard editor
    key q u i l l shift+Tab
    settled_picture "$shot" $((30 * SLOW)) "$(editor_area)" || fail "the editor did not settle: $SETTLING"
    typed=$(dark "$shot")
    [ "$typed" -ge $((before + 100 * SCALE * SCALE)) ] ||
        fail "the letters typed into the editor do not show: $typed dark pixels, $before before"
    key Tab BackSpace BackSpace BackSpace BackSpace BackSpace shift+Tab
    until_shot 10 same_as_start || fail "Backspace did not take the typed letters away: $(where_differs "$shot" "$start")"
    close_and_check
}

# controls_differing BEFORE: which check boxes and colours look different now than in the window
# picture BEFORE, by name.
controls_differing()
{
    local now=$XDG_RUNTIME_DIR/now.png label x y box names=()
    # On X11 the pointer rests on the last control clicked, which the style draws lit.
    [ "$SESSION_TYPE" = wayland ] || xdotool mousemove 1023 767
    settled_picture "$now" $((10 * SLOW)) "${WIDTH}x$HEIGHT+0+0"
    for label in 粗体 斜体 下划线 黑色 红色 蓝色; do
        read -r x y <<<"$(at "$label")"
        box=$((16 * SCALE))x$((16 * SCALE))+$((x - 8 * SCALE))+$((y - 8 * SCALE))
        [ "$(compare -metric AE "$1[$box]" "$now[$box]" null: 2>&1)" = 0 ] || names+=("$label")
    done
    if [ ${#names[@]} -gt 0 ]; then
        echo "the controls that differ: ${names[*]}"
    else
        echo "every check box and colour looks the same"
    fi
}

# A whole session under valgrind's memcheck: every style control, Clear, typing, and Esc. Fails
# on any error and on any definitely lost block that tests/valgrind.supp does not excuse.
case_memcheck()
{
    use 粗体 斜体 下划线 红色 蓝色 黑色 蓝色
    until_shot 60 blue_no_red || fail "the styling did not show"
    use "清 除"
    until_shot 60 same_as_start || fail "清 除 did not bring the text back"
    use editor
    key shift+q u i l l m a r k shift+Tab
    settled_picture "$shot" 60 "$(editor_area)" || fail "the editor did not settle: $SETTLING"
    [ "$(dark "$shot")" -ge $(($(dark "$start") + 100)) ] || fail "typing did not show"
    close_and_check esc
    grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|suppressed:' "$FAIL_LOG"
}

same_as_start() { same_as "$start"; }

declare -F "case_$name" >/dev/null || fail "no such case"
launcher=()
args=()
REPORTS=
if [[ $program == *.exe ]]; then
    # The Windows build, under Wine; its Qt finds plugins beside the program, as on a user's
    # machine, when nothing of the build's own Qt is reachable from the current drive.
    STYLE=windows
    launcher=("$(wine_for "$program")")
    if ! wine_can_run "$program"; then
        echo "SKIP: Wine cannot run $(file -b "$program" | cut -d, -f1) on this machine"
        exit 77
    fi
    # The server's end waited for, bounded: the next test's programs would come to a server on
    # its way out, and be killed with it.
    trap 'stop_session; wineserver -k 2>/dev/null
        timeout $((60 * SLOW)) wineserver -w 2>/dev/null
        [ $? != 124 ] || { echo "FAIL [$name]: Wine'"'"'s server did not end within $((60 * SLOW)) s" >&2; exit 1; }' EXIT
    # A display setting is the prefix's own: this case gets a prefix of its own.
    [ -z "${WINE_DPI:-}" ] || export WINEPREFIX=$WINEPREFIX-dpi-$WINE_DPI
fi
start_session || fail "the desktop session did not start"
if [[ $program == *.exe ]]; then
    # Once the display is there: the first Wine process ties Wine's desktop to it, and the
    # program comes in the same session.
    if [ -n "${WINE_DPI:-}" ]; then
        make_wine_prefix "$program" && keep_wine_session && set_wine_dpi "$program" "$WINE_DPI" ||
            fail "no prefix at $WINE_DPI DPI"
    fi
    cd "$WINEPREFIX/drive_c" 2>/dev/null || cd /
else
    # A native program reports the events it takes and its repaints: the harness waits for
    # those, not for time.
    export QT_LOGGING_RULES="${QT_LOGGING_RULES:+$QT_LOGGING_RULES;}$REPORT_RULES"
    REPORTS=1
fi
shot=$XDG_RUNTIME_DIR/editor.png
start=$XDG_RUNTIME_DIR/start.png
[ "$name" = unknown_arguments ] && args=(--no-such-option -x stray)
if [ "$name" = memcheck ]; then
    FAIL_LOG=$XDG_RUNTIME_DIR/valgrind.log
    launcher=(valgrind --log-file="$FAIL_LOG" --error-exitcode=42 --leak-check=full
        --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40
        --child-silent-after-fork=yes --suppressions="$(dirname "$0")/valgrind.supp")
    # The program draws no OpenGL; without this Qt loads Mesa's GLX driver, whose dlopen trips
    # a false "invalid read" inside the dynamic loader under this valgrind.
    export QT_XCB_GL_INTEGRATION=none
    APP_TIMEOUT=180 EXIT_TIMEOUT=180 KEY_TIMEOUT=60
fi
# start_program: the program under test with its arguments, as this test runs it; under Wine
# through a waiter that keeps its exit code.
start_program()
{
    if [ "$STYLE" = windows ]; then
        wine_start "${launcher[@]}" "$program" "${args[@]}"
    else
        start_app "${launcher[@]}" "$program" "${args[@]}"
    fi
}
start_program || no_window
[ -z "${EXPECT_CLIENT:-}" ] || [ "$APP_CLIENT" = "$EXPECT_CLIENT" ] ||
    fail "started as a desktop starts it, the program is $(client_name "$APP_CLIENT"), not $(client_name "$EXPECT_CLIENT")"
if [ "$SESSION_TYPE" = wayland ] && [ "$APP_CLIENT" = wayland ]; then
    # A native client: an xdg-shell surface drawn by Qt's own Wayland plugin, not through X.
    if [ "$COMPOSITOR" = labwc ]; then
        grep -a -q -E "${WAYLAND_REQUEST}xdg_surface[@#][0-9]+\.get_toplevel\(" "$APP_ERR" ||
            fail "the program made no xdg-shell toplevel"
    else
        shell=$(sway_field "$APP_PID" .shell)
        [ "$shell" = xdg_shell ] || fail "the window's shell is '$shell', not xdg_shell"
    fi
    grep -q 'libqwayland-' "/proc/$APP_PID/maps" || fail "the program did not load Qt's Wayland plugin"
    ! grep -q 'libqxcb' "/proc/$APP_PID/maps" || fail "the program loaded Qt's X11 plugin"
fi
say_where
[[ $program != *.exe ]] || wine_where "$program"
# A compositor gives a new window the keyboard: only then does the program draw the focus it has,
# and take keys.
until_focused()
{
    local taken=$FOCUS_TAKEN_WAYLAND
    [ "$APP_CLIENT" = x11 ] && taken=$FOCUS_TAKEN_X11
    [ -z "$REPORTS" ] || [ "$SESSION_TYPE" != wayland ] ||
        within "$APP_TIMEOUT" eval '[ "$(reported "$taken")" -gt 0 ]' ||
        fail "the program did not get the keyboard's focus within $APP_TIMEOUT s"
}
until_focused
# What every case starts from, and some come back to: the editor once it has settled.
settled_picture "$start" $((30 * SLOW)) "$(editor_area)" || fail "the editor did not settle in $((30 * SLOW)) s: $SETTLING"
"case_$name"
echo "PASS [$name]"
