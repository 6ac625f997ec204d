# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# A desktop session for the real program: a virtual X server (optionally with a window manager)
# or a headless Wayland compositor, and the program in it, found by its window, looked at and
# used. Everything started here is stopped by stop_session.
# shellcheck shell=bash

# Where the program runs emulated (the 32-bit Windows build in a guest) everything takes some ten
# times longer: QUILLMARK_TIME_FACTOR says how much, and the tests' waits stretch by it.
SLOW=${QUILLMARK_TIME_FACTOR:-1}
# Under CTest, which says how long the test may take (QUILLMARK_TEST_TIMEOUT), no wait goes past
# that less a margin (stretched) for saying why and cleaning up: a test out of time fails with its
# own message, where CTest would kill it without one.
DEADLINE=$((SECONDS + ${QUILLMARK_TEST_TIMEOUT:-100000} - 15 * SLOW))
# How often a wait for the program to start looks at its window: every tenth of a second, SLOW
# times less often where emulated, as every look there takes the one processor from the program.
START_POLL=$((SLOW / 10)).$((SLOW % 10))

# Which display system start_session starts: x11 (Xvfb, and openbox unless told "bare") or
# wayland (a headless compositor, with the program as its native client): sway, or with
# COMPOSITOR=labwc the one Raspberry Pi OS runs.
SESSION_TYPE=${SESSION_TYPE:-x11}
COMPOSITOR=${COMPOSITOR:-sway}
# AS_DESKTOP=1 (labwc): the program is started as Raspberry Pi OS's desktop starts it, with
# XWayland beside the compositor: XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY and DISPLAY set,
# QT_QPA_PLATFORM not. Qt chooses: a Wayland client where its Wayland plugin is installed, an X11
# one through XWayland where not. APP_CLIENT says which the program is (x11 or wayland);
# EXPECT_CLIENT, where given, which it must be.
AS_DESKTOP=${AS_DESKTOP:-}
APP_CLIENT=$SESSION_TYPE

# Starts a virtual X server on a free display and exports DISPLAY; XVFB_PID is its process.
start_xvfb()
{
    local fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # At 96 DPI, as desktops have it: where the desktop sets no Xft.dpi, Qt 5 scales by the
    # screen's physical resolution, and Xvfb's own 100 DPI would make that 1.04.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t $((30 * SLOW)) display <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$display" ]; then
        echo "Xvfb did not start in $((30 * SLOW)) s" >&2
        return 1
    fi
    export DISPLAY=":$display"
    # On a busy machine the server may still refuse the first connections.
    within $((30 * SLOW)) eval 'xdotool getdisplaygeometry >/dev/null 2>&1' ||
        { echo "Xvfb does not accept connections after $((30 * SLOW)) s" >&2; return 1; }
    # A desktop's font resolution setting, where asked for (XFT_DPI=192: a 200% screen).
    [ -z "${XFT_DPI:-}" ] || echo "Xft.dpi: $XFT_DPI" | xrdb -merge
    # No key repeats: on a busy machine xdotool's release can come late enough for the server
    # to repeat the key.
    xset r off || { echo "xset could not turn key repeat off" >&2; return 1; }
}

# Starts the session SESSION_TYPE says; gives the toolkit a private runtime folder.
start_session()
{
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    # A desktop session has a UTF-8 locale; a new system's shell may have none, and Qt 6 then
    # says so on stderr.
    [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LANG=C.UTF-8
    if [ "$SESSION_TYPE" = wayland ]; then
        "start_$COMPOSITOR" || return 1
        if [ -n "$AS_DESKTOP" ]; then
            [ "$COMPOSITOR" = labwc ] || { echo "AS_DESKTOP is labwc's (COMPOSITOR=labwc)" >&2; return 1; }
            # As labwc's session on Raspberry Pi OS has them; a GNOME desktop named here would
            # keep Qt 5 off Wayland.
            export DISPLAY=$LABWC_X_DISPLAY XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=labwc:wlroots
            unset QT_QPA_PLATFORM XDG_SESSION_DESKTOP
        else
            export QT_QPA_PLATFORM=wayland
        fi
        # A keyboard that exists before the first key: one made together with its key reaches
        # the program as already pressed, and nothing happens.
        wtype -s 86400000 &
        WTYPE_PID=$!
        return 0
    fi
    start_xvfb || return 1
    [ "${1:-}" = bare ] && return 0
    # The program starts once openbox has started, as a desktop session's programs do (its
    # --startup command runs then, before its event loop). openbox announces itself (wmctrl -m)
    # earlier: under load, programs started on that sign were now and then never taken, their
    # windows left unmapped with no WM_STATE.
    openbox --sm-disable --startup "touch $(printf %q "$XDG_RUNTIME_DIR/openbox.started")" \
        >"$XDG_RUNTIME_DIR/openbox.err" 2>&1 &
    OPENBOX_PID=$!
    within $((30 * SLOW)) eval '[ -e "$XDG_RUNTIME_DIR/openbox.started" ] || ! kill -0 "$OPENBOX_PID" 2>/dev/null' || true
    [ -e "$XDG_RUNTIME_DIR/openbox.started" ] && wmctrl -m >/dev/null 2>&1 && return 0
    local rc=0
    if ! kill -0 "$OPENBOX_PID" 2>/dev/null; then
        wait "$OPENBOX_PID" || rc=$?
        echo "openbox ended with status $rc: $(cat "$XDG_RUNTIME_DIR/openbox.err")" >&2
    elif [ -e "$XDG_RUNTIME_DIR/openbox.started" ]; then
        echo "openbox started, but wmctrl -m does not see it" >&2
    else
        echo "openbox did not finish starting in $((30 * SLOW)) s: $(tail -n 5 "$XDG_RUNTIME_DIR/openbox.err")" >&2
    fi
    return 1
}

# Starts a headless sway of our own with one 1024 x 768 output, no borders and no XWayland, and
# points the tools at it (WAYLAND_DISPLAY, SWAYSOCK); SWAY_PID is its process.
# No key repeats: on Wayland the program repeats a key itself until it sees the key let go, so a
# busy machine can make one tap two.
# sway refuses to run as root, so root runs it as nobody, in a runtime folder of its own.
start_sway()
{
    local as=()
    SWAY_DIR=$(mktemp -d)
    printf '%s\n' 'xwayland disable' 'output HEADLESS-1 resolution 1024x768 position 0 0' \
        'default_border none' 'default_floating_border none' 'input type:keyboard repeat_rate 0' \
        >"$SWAY_DIR/config"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody:nogroup "$SWAY_DIR"
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    env -i PATH=/usr/bin:/bin HOME="$SWAY_DIR" XDG_RUNTIME_DIR="$SWAY_DIR" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${as[@]}" sway -c "$SWAY_DIR/config" \
        >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
    SWAY_PID=$!
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    within $((30 * SLOW)) eval 'sway_answers || ! kill -0 "$SWAY_PID" 2>/dev/null' || true
    if sway_answers; then
        export WAYLAND_DISPLAY SWAYSOCK
        return 0
    fi
    echo "sway did not start in $((30 * SLOW)) s: $(tail -n 5 "$XDG_RUNTIME_DIR/sway.log")" >&2
    return 1
}

# sway_answers: whether sway's sockets are there (into WAYLAND_DISPLAY and SWAYSOCK) and it
# answers on its own.
sway_answers()
{
    WAYLAND_DISPLAY=$(find "$SWAY_DIR" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
    SWAYSOCK=$(find "$SWAY_DIR" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
    [ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ] && SWAYSOCK=$SWAYSOCK swaymsg -t get_outputs >/dev/null 2>&1
}

# Where labwc puts every window ("x y"): it has no interface that says where a window is.
LABWC_AT="200 150"
# Starts a headless labwc of our own, as start_sway does sway: one output (wlroots' headless
# 1280 x 720), no key repeats, and no decorations on either side, so that a window shows just
# its surface at LABWC_AT; the pointer waits in the far corner. What the window manager asks of a
# window comes from its key bindings, which a virtual keyboard reaches: Alt+F4 closes (labwc's
# own), Super+F1, F2, ... resize to each size LABWC_SIZES lists ("WIDTHxHEIGHT ..."). LABWC_PID is
# its process.
start_labwc()
{
    local size binds= i=0
    LABWC_DIR=$(mktemp -d)
    for size in ${LABWC_SIZES:-}; do
        binds+="<keybind key=\"W-F$((i += 1))\"><action name=\"ResizeTo\" width=\"${size%x*}\" height=\"${size#*x}\"/></keybind>"
    done
    # What labwc gives the programs it starts: the X display of its XWayland, where there is one.
    # shellcheck disable=SC2016
    echo 'echo "${DISPLAY:-}" >"$HOME/x-display"' >"$LABWC_DIR/autostart"
    cat >"$LABWC_DIR/rc.xml" <<EOF
<?xml version="1.0"?>
<labwc_config>
  <keyboard><default/><repeatRate>0</repeatRate>$binds</keyboard>
  <windowRules>
    <windowRule identifier="*" serverDecoration="no"><action name="MoveTo" x="${LABWC_AT% *}" y="${LABWC_AT#* }"/></windowRule>
  </windowRules>
</labwc_config>
EOF
    env -i PATH=/usr/bin:/bin HOME="$LABWC_DIR" XDG_RUNTIME_DIR="$LABWC_DIR" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 labwc -C "$LABWC_DIR" >"$XDG_RUNTIME_DIR/labwc.log" 2>&1 &
    LABWC_PID=$!
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    within $((30 * SLOW)) eval 'labwc_answers || ! kill -0 "$LABWC_PID" 2>/dev/null' || true
    if labwc_answers; then
        export WAYLAND_DISPLAY
        wlrctl pointer move 100000 100000 || { echo "the pointer could not be moved out of the way" >&2; return 1; }
        [ -z "$AS_DESKTOP" ] && return 0
        within $((30 * SLOW)) eval '{ read -r LABWC_X_DISPLAY <"$LABWC_DIR/x-display"; } 2>/dev/null && [ -n "$LABWC_X_DISPLAY" ]' &&
            return 0
        echo "labwc started no XWayland within $((30 * SLOW)) s (is Xwayland installed?)" >&2
        return 1
    fi
    echo "labwc did not start in $((30 * SLOW)) s: $(tail -n 5 "$XDG_RUNTIME_DIR/labwc.log")" >&2
    return 1
}
# labwc_answers: whether labwc's socket is there (into WAYLAND_DISPLAY) and it gives a picture.
labwc_answers()
{
    WAYLAND_DISPLAY=$(find "$LABWC_DIR" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
    [ -n "$WAYLAND_DISPLAY" ] && WAYLAND_DISPLAY=$WAYLAND_DISPLAY grim -g '0,0 1x1' - >/dev/null 2>&1
}
# labwc_window: "x y width height" of what the screen shows at the window's place: the box around
# all that is not background, the pointer's corner left out.
labwc_window()
{
    grim -t ppm - | screen_box
}
# screen_box: the same box, of the screen's picture on standard input.
screen_box()
{
    convert - -crop 1200x680+0+0 -format '%@' info: | awk -F '[x+]' '$1 > 1 && $2 > 1 {print $3, $4, $1, $2}'
}
# set_title: the last title the program set, from its protocol log (APP_ERR).
set_title()
{
    sed -n 's/.*xdg_toplevel[@#][0-9]*\.set_title("\(.*\)")$/\1/p' "${APP_ERR:-/dev/null}" | tail -n 1
}
# labwc_title: the program's title (from its protocol log, or XWayland's window), where labwc has
# a window of that title (wlrctl asks it through the foreign-toplevel protocol, which tells titles
# and app_ids, but no places, sizes or ids).
labwc_title()
{
    local title
    if [ "$APP_CLIENT" = x11 ]; then
        title=$(xdotool getwindowname "$WINDOW" 2>/dev/null)
    else
        title=$(set_title)
    fi
    [ -n "$title" ] && wlrctl toplevel find "title:$title" && echo "$title"
}
# labwc_resize SIZE: what labwc does on its binding for SIZE, one of LABWC_SIZES.
labwc_resize()
{
    local size i=0
    for size in ${LABWC_SIZES:-}; do
        i=$((i + 1))
        [ "$size" = "$1" ] && { wtype -M logo -k "F$i" -m logo; return; }
    done
    echo "labwc has no binding for $1: LABWC_SIZES is '${LABWC_SIZES:-}'" >&2
    return 1
}

stop_session()
{
    local pid
    # Wine's desktop, where scripts/wine.sh kept one, may close with the session.
    ! declare -F wine_desktop_end >/dev/null || wine_desktop_end
    for pid in ${APP_PID:-} ${XEV_PID:-} ${OPENBOX_PID:-} ${XVFB_PID:-} ${WTYPE_PID:-} ${SWAY_PID:-} ${LABWC_PID:-}; do
        # sway often crashes on its way out when headless: its status says nothing.
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    APP_PID= APP_EXIT_FILE= XEV_PID= OPENBOX_PID= XVFB_PID= WTYPE_PID= SWAY_PID= LABWC_PID=
    [ -n "${XDG_RUNTIME_DIR:-}" ] && rm -rf "$XDG_RUNTIME_DIR"
    [ -n "${SWAY_DIR:-}" ] && rm -rf "$SWAY_DIR"
    [ -n "${LABWC_DIR:-}" ] && rm -rf "$LABWC_DIR"
    return 0
}

# sway_field PID FILTER: what sway's tree says of the visible window of process PID: a jq filter
# on its node (.app_id, .shell, or a string made of its fields).
sway_field()
{
    swaymsg -t get_tree 2>/dev/null | jq -r --argjson pid "$1" 'first(.. | objects |
        select(.pid? == $pid and .type? != null and .visible? == true)) | '"$2"
}

# sway_drawn: whether the screen shows nothing of the window outside the container sway's tree
# has for it, or its surface (where a smaller container does not clip it). The tree changes as
# soon as sway asks for a size; the screen once the program commits to it, or, where none comes
# (Qt 5 commits nothing when its fixed size stays), once sway stops waiting: a picture taken
# between shows the old place's content at the new one. The background is the corner's colour:
# sway centres a floating window, and clears the screen to black (older sway to grey).
sway_drawn()
{
    local x y w h sx sy sw sh _ screen=$XDG_RUNTIME_DIR/screen.png
    read -r x y w h <<<"$(sway_field "$APP_PID" '"\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"')"
    read -r _ sx sy sw sh _ <<<"$(sway_window "$APP_PID")"
    [ -n "$h" ] && [ -n "$sh" ] && grim "$screen" &&
        [ "$(convert "$screen" -fill "$(convert "$screen" -format '%[pixel:p{0,0}]' info:)" \
            -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" \
            -draw "rectangle $sx,$sy $((sx + sw - 1)),$((sy + sh - 1))" -format '%k' info:)" = 1 ]
}

# sway_window PID: "id x y width height name" of the window of process PID, as sway has it: the
# surface's own size, and where its content starts on the output. sway centres a floating
# surface smaller than its container (which a resize sizes as asked) inside it.
sway_window()
{
    sway_field "$1" '(if .type == "floating_con" then 1 else 0 end) as $centred |
        (.rect.x + .window_rect.x + $centred * ([0, .window_rect.width - .geometry.width] | max / 2 | floor)) as $x |
        (.rect.y + .window_rect.y + $centred * ([0, .window_rect.height - .geometry.height] | max / 2 | floor)) as $y |
        "\(.id) \($x) \($y) \(.geometry.width) \(.geometry.height) \(.name)"'
}

# find_window PID SECONDS: leaves in WINDOW the id of the visible window of process PID whose
# title starts with Quillmark. Fails when the process ends first or after SECONDS.
find_window()
{
    local POLL=$START_POLL
    WINDOW=
    within "$2" window_or_end "$1" && [ -n "$WINDOW" ]
}

# window_or_end PID: true once the window of process PID is found (into WINDOW) or PID ended.
window_or_end()
{
    local found
    if [ -n "$AS_DESKTOP" ] && [ -z "$APP_CLIENT" ]; then
        # Which plugin Qt took, once it has loaded one.
        grep -q 'platforms/libqxcb' "/proc/$1/maps" 2>/dev/null && APP_CLIENT=x11
        grep -q 'platforms/libqwayland' "/proc/$1/maps" 2>/dev/null && APP_CLIENT=wayland
    fi
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        if [ "$APP_CLIENT" = x11 ]; then
            WINDOW=$(xdotool search --onlyvisible --pid "$1" --name '^Quillmark' 2>/dev/null | head -n 1)
            [ -n "$WINDOW" ] && [ -n "$(labwc_title)" ] && [ -n "$(labwc_window)" ] || WINDOW=
        elif [ "$APP_CLIENT" = wayland ]; then
            found=$(labwc_title)
            [[ $found == Quillmark* ]] && [ -n "$(labwc_window)" ] && WINDOW=$found
        fi
    elif [ "$SESSION_TYPE" = wayland ]; then
        found=$(sway_window "$1")
        [[ $found == *" Quillmark"* ]] && WINDOW=${found%% *}
    else
        # Not one "search --sync": xdotool dies of the X error when a window it is looking
        # at goes away meanwhile, as Wine's short-lived start-up windows do. So ask again.
        # Started by a waiter (APP_EXIT_FILE), the program is another process: its title tells.
        local pid=(--pid "$1")
        [ -z "${APP_EXIT_FILE:-}" ] || pid=()
        WINDOW=$(xdotool search --onlyvisible "${pid[@]}" --name '^Quillmark' 2>/dev/null | head -n 1)
    fi
    [ -n "$WINDOW" ] || ! kill -0 "$1" 2>/dev/null
}

# window_picture: a PNG of what the window shows now, its own area only, on standard output.
window_picture()
{
    if [ "$SESSION_TYPE" = wayland ]; then
        local id x y w h _
        if [ "$COMPOSITOR" = labwc ]; then
            read -r x y w h <<<"$(labwc_window)"
        else
            read -r id x y w h _ <<<"$(sway_window "$APP_PID")"
        fi
        grim -g "$x,$y ${w}x$h" -
    else
        import -window "$WINDOW" png:-
    fi
}

# settled_picture FILE SECONDS [AREA]: a PNG of what the window shows (of AREA, WxH+X+Y) into
# FILE, once it has settled. Where the program reports (REPORTS): it has taken all the display
# system sent it (caught_up) and flushed all it marked, two pictures are the same, and it has
# taken all that came meanwhile and painted nothing since before the first. Where it cannot
# report (under Wine): two pictures SLOW seconds apart the same. Fails after SECONDS; SETTLING
# then says what was still going on.
settled_picture()
{
    SETTLING=
    if [ -n "${REPORTS:-}" ]; then
        within "$2" same_unpainted "$1" "${3:-}"
    else
        picture_into "$1" "${3:-}" && within "$2" same_again "$1" "${3:-}"
    fi
}
# picture_into FILE [AREA]: a PNG of what the window shows now (of AREA, WxH+X+Y) into FILE.
picture_into() { window_picture | convert - ${2:+-crop "$2" +repage} "$1"; }
same_unpainted()
{
    local painted
    SETTLING="no picture of the window could be taken"
    # Counted before the round trip: what was logged before the Shift was taken is painted by
    # then, as the program paints on the thread that takes its events.
    painted=$(reported "$DIRTY|$FLUSHED")
    caught_up || return 1
    idle || { SETTLING="it had not flushed all it marked (on Wayland: or had not repainted since it was last given something)"; return 1; }
    [ "$SESSION_TYPE" != wayland ] || [ "$COMPOSITOR" != sway ] || sway_drawn ||
        { SETTLING="sway had not yet drawn the window where its tree has it"; return 1; }
    picture_into "$1.before.png" "$2" && picture_into "$1" "$2" || return 1
    [ "$(compare -metric AE "$1" "$1.before.png" null: 2>&1)" = 0 ] ||
        { SETTLING="two pictures differed in $(compare -metric AE "$1" "$1.before.png" null: 2>&1) pixels"; return 1; }
    caught_up && [ "$(reported "$DIRTY|$FLUSHED")" = "$painted" ] ||
        { SETTLING="it painted while the pictures were taken"; return 1; }
}
same_again()
{
    mv "$1" "$1.before.png"
    sleep "$SLOW"
    picture_into "$1" "$2" &&
        [ "$(compare -metric AE "$1" "$1.before.png" null: 2>&1)" = 0 ] ||
        { SETTLING="two pictures $SLOW s apart differed"; return 1; }
}

# What a native program reports of itself, asked for through QT_LOGGING_RULES (REPORT_RULES) and
# on Wayland WAYLAND_DEBUG, on its stderr: each event the toolkit takes from the X server, each
# Wayland message, and each region it marks for repainting and flushes to the screen. Its own
# output is what is left without these lines (REPORT_LINES): those of just these shapes.
REPORT_RULES='qt.qpa.events.debug=true;qt.widgets.painting.info=true'
# A Wayland message as libwayland logs it: "[  123.456] " then, since 1.23, the queue's name
# in braces, " -> " for a request, and the object as interface@id (interface#id since 1.23).
WAYLAND_EVENT='^\[ *[0-9]+\.[0-9]+\] (\{[^}]*\} )?'
WAYLAND_REQUEST="$WAYLAND_EVENT -> "
WAYLAND_LINE="$WAYLAND_EVENT( -> |discarded )?"
REPORT_LINES='^qt\.qpa\.events: Event \| |^qt\.widgets\.painting: (Marking|Sending|Syncing|Painting|Drawing|Flushing) '"|$WAYLAND_LINE"'[][A-Za-z_0-9]+[@#][-0-9]+\.[][A-Za-z_0-9 ]+\(.*\)$'
DIRTY='^qt\.widgets\.painting: Marking .* dirty with '
# A region exposed again is synced to the screen without a "Flushing" line in Qt 6.
FLUSHED='^qt\.widgets\.painting: (Flushing |Syncing Q)'
KEY_TAKEN_X11='^qt\.qpa\.events: Event \| XCB_KEY_PRESS\('
FOCUS_TAKEN_X11='^qt\.qpa\.events: Event \| XCB_FOCUS_IN\('
# An X11 client of XWayland, whose keys come from the compositor's virtual keyboards: what it was
# given last and must have painted after.
GIVEN_X11="$KEY_TAKEN_X11|$FOCUS_TAKEN_X11"
KEY_TAKEN_WAYLAND=$WAYLAND_EVENT'wl_keyboard[@#][0-9]+\.key\([0-9]+, [0-9]+, [0-9]+, 1\)$'
FOCUS_TAKEN_WAYLAND=$WAYLAND_EVENT'wl_keyboard[@#][0-9]+\.enter\('
CONFIGURE_ACKED=$WAYLAND_REQUEST'xdg_surface[@#][0-9]+\.ack_configure\('
CONFIGURE_SENT=$WAYLAND_EVENT'xdg_surface[@#][0-9]+\.configure\('
TOPLEVEL_CONFIGURE=$WAYLAND_EVENT'xdg_toplevel[@#][0-9]+\.configure\('
# On Wayland what the program was given last and must have painted after: a key, the focus, a
# configure.
GIVEN_WAYLAND="$KEY_TAKEN_WAYLAND|$FOCUS_TAKEN_WAYLAND|$CONFIGURE_ACKED"

# reported PATTERN: how many lines of the program's report match the extended regex PATTERN.
reported()
{
    local n
    n=$(grep -a -c -E "$1" "${APP_ERR:-/dev/null}" 2>/dev/null)
    echo "${n:-0}"
}

# idle: whether the program has flushed to the screen all it marked for repainting; on Wayland,
# and flushed since it was last given something (a key, the focus, a configure): it handles
# what a message brings only after it has logged the message, and every message the cases wait
# for repaints something.
idle()
{
    local last=$FLUSHED
    [ "$SESSION_TYPE" = wayland ] && [ "$APP_CLIENT" = wayland ] && last="$FLUSHED|$GIVEN_WAYLAND"
    [ "$SESSION_TYPE" = wayland ] && [ "$APP_CLIENT" = x11 ] && last="$FLUSHED|$GIVEN_X11"
    grep -a -E "$DIRTY|$last" "${APP_ERR:-/dev/null}" | tail -n 1 | grep -q -E "$FLUSHED"
}

# caught_up: waits until the program has taken all the display system has sent it so far. On
# X11 that is a key that does nothing (Shift), taken after them, as a client takes its events in
# the order sent. Not on Wayland, where each wtype keyboard costs the program a new keymap and a
# focus out and in, and so a repaint: there the cases wait for the message each request brings
# (a configure acknowledged, a key, the keyboard's focus), and idle for a repaint after it.
caught_up()
{
    [ "$SESSION_TYPE" = wayland ] || key Shift_L
}

# window_title, window_size ("WIDTHxHEIGHT"): as the display system has them.
window_title()
{
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        labwc_title
    elif [ "$SESSION_TYPE" = wayland ]; then
        sway_window "$APP_PID" | cut -d ' ' -f 6-
    else
        xdotool getwindowname "$WINDOW"
    fi
}
window_size()
{
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        labwc_window | awk '{print $3 "x" $4}'
    elif [ "$SESSION_TYPE" = wayland ]; then
        sway_window "$APP_PID" | awk '{print $4 "x" $5}'
    else
        xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ {print $2}'
    fi
}

# start_app PROGRAM [ARGS...]: starts it with stderr kept in APP_ERR, and waits until its
# window is mapped and painted (APP_TIMEOUT seconds at most for each); WINDOW is its id. Where it
# does not come, says on stderr what there was (seen). A program built for another architecture
# runs under the emulator QUILLMARK_LAUNCHER names (qemu).
start_app()
{
    local launcher=()
    [ -z "${QUILLMARK_LAUNCHER:-}" ] || read -ra launcher <<<"$QUILLMARK_LAUNCHER"
    APP_ERR=$XDG_RUNTIME_DIR/stderr
    KEYS_SENT=0
    APP_CLIENT=$SESSION_TYPE
    [ -z "$AS_DESKTOP" ] || APP_CLIENT=
    # Each protocol message, where the program reports (REPORTS) on Wayland.
    [ -n "${REPORTS:-}" ] && [ "$SESSION_TYPE" = wayland ] && launcher=(env WAYLAND_DEBUG=client "${launcher[@]}")
    "${launcher[@]}" "$@" 2>"$APP_ERR" &
    APP_PID=$!
    find_window "$APP_PID" "${APP_TIMEOUT:-30}" && until_painted "${APP_TIMEOUT:-30}" || { seen >&2; return 1; }
}
# seen: what there was when the program's window did not come, one "seen: " line each, so that
# a start that hung is told from a slow one, and the program's part from the session's. Each
# command that asks the display is bounded; windows' states are skipped once the test's time is
# nearly up.
seen()
{
    local tree w state wm lines
    if [ -n "${WINDOW:-}" ]; then echo "seen: its window $WINDOW, never painted"; else echo "seen: no window of it"; fi
    kill -0 "${APP_PID:-0}" 2>/dev/null || echo "seen: it had ended"
    if [ -n "${DISPLAY:-}" ]; then
        if tree=$(timeout 5 xwininfo -root -tree 2>/dev/null); then
            grep -E '^ +0x[0-9a-f]+ "' <<<"$tree" | head -n 20 | sed 's/^ *0x/seen: X window 0x/' || true
        else
            echo "seen: no list of X windows (xwininfo failed)"
        fi
        # X lists a window never mapped, or one no window manager took (it sets WM_STATE), the
        # same as a shown one.
        for w in $(grep -oE '^ +0x[0-9a-f]+ "Quillmark' <<<"$tree" | awk '{print $1}' | head -n 5); do
            [ "$SECONDS" -lt "$DEADLINE" ] || { echo "seen: (the test's time is nearly up: no more windows' states)"; break; }
            state=$(timeout 5 xwininfo -id "$w" -stats -children 2>/dev/null | awk '/Map State:/ {m = $3}
                /Parent window id:/ {p = $4 ($0 ~ /the root window/ ? " (the root)" : "")} END {if (m) print m ", parent " p}') || true
            wm=$(timeout 5 xprop -id "$w" WM_STATE 2>/dev/null | awk '/window state:/ {s = $3} /not found/ {s = "none"}
                END {if (s) print s}') || true
            echo "seen: Quillmark window $w: ${state:-its state not read (gone, or xwininfo failed)}; WM_STATE: ${wm:-not read}"
        done
    fi
    # The last events and repaints it reported: how far its start got.
    if [ -n "${REPORTS:-}" ] && [ -n "${APP_ERR:-}" ]; then
        if [ ! -r "$APP_ERR" ]; then
            echo "seen: no report: $APP_ERR is missing or unreadable"
        else
            lines=$(reported "$REPORT_LINES")
            [ "$lines" != 0 ] || lines=
            echo "seen: its report lines (events, repaints, Wayland messages): ${lines:-none}${lines:+; the last:}"
            grep -a -E "$REPORT_LINES" "$APP_ERR" | tail -n 3 | cut -c1-200 | sed 's/^/seen:   /' || true
        fi
    fi
    # Under labwc, how the window's three checks stand now (its title, labwc's window of that
    # title, something on the screen): X can list the window mapped while one of them fails.
    if [ "${SESSION_TYPE:-}" = wayland ] && [ "${COMPOSITOR:-}" = labwc ] && [ "$SECONDS" -ge "$DEADLINE" ]; then
        echo "seen: (the test's time is nearly up: labwc's checks skipped)"
    elif [ "${SESSION_TYPE:-}" = wayland ] && [ "${COMPOSITOR:-}" = labwc ]; then
        local title box rc=0
        case ${APP_CLIENT:-} in
        x11)
            title=$(timeout 5 xdotool search --onlyvisible --pid "${APP_PID:-0}" --name '^Quillmark' getwindowname 2>/dev/null) || true
            echo "seen: an X11 client; its visible window named Quillmark...: ${title:-none}"
            [ -n "$title" ] || echo "seen: its X windows' names: $(timeout 5 xdotool search --pid "${APP_PID:-0}" getwindowname %@ 2>/dev/null | paste -sd '|')"
            ;;
        wayland)
            title=$(set_title 2>/dev/null) || true
            echo "seen: a Wayland client; the title it set: ${title:-none in its protocol log}"
            [ -n "$title" ] || [ -n "${REPORTS:-}" ] || echo "seen: (its protocol log is off: REPORTS is not set)"
            ;;
        *) echo "seen: Qt had loaded no platform plugin yet: none of the three checks ran" ;;
        esac
        if [ -n "${title:-}" ]; then
            timeout 5 wlrctl toplevel find "title:$title" 2>/dev/null || rc=$?
            case $rc in
            0) echo "seen: labwc has a window of that title" ;;
            1) echo "seen: labwc has no window of that title (or wlrctl could not reach it)" ;;
            124) echo "seen: labwc did not answer wlrctl in 5 s" ;;
            *) echo "seen: wlrctl failed (status $rc)" ;;
            esac
        fi
        if [ -n "${APP_CLIENT:-}" ]; then
            # labwc_window's picture, bounded: a compositor that does not answer is what may be wrong.
            box=$(timeout 10 grim -t ppm - 2>/dev/null | screen_box 2>/dev/null) || true
            echo "seen: on the screen (x y width height): ${box:-nothing but the background, or no picture}"
        fi
    fi
    # The session's own display server and window manager or compositor, by their ids (other
    # tests' may run beside); Wine's by name: a test's own shell has the program's path among its
    # arguments.
    ps -eo pid=,etime=,time=,stat=,comm=,args= | awk -v p="${APP_PID:-0}" \
        -v s=" ${XVFB_PID:-} ${OPENBOX_PID:-} ${SWAY_PID:-} ${LABWC_PID:-} " '$1 == p {print; next}
        index(s, " " $1 " ") {print; next} tolower($5) ~ /wine|\.exe$/ {w = w $0 "\n"} END {printf "%s", w}' |
        head -n 40 | sed 's/^ */seen: process /' || true
}

# say_where: where this test judges, read from what runs: the display server or compositor and
# its version, the Qt the program loaded and its platform plugin, the emulator it runs under. One
# line each, "where: WHAT: ...", which scripts/test gathers from every test's output.
say_where()
{
    local maps=/proc/${APP_PID:-none}/maps core plugin exe server
    if [ "$SESSION_TYPE" = wayland ] && [ "$COMPOSITOR" = labwc ]; then
        echo "where: display: Wayland, $(labwc --version)"
    elif [ "$SESSION_TYPE" = wayland ]; then
        echo "where: display: Wayland, sway $(swaymsg -t get_version 2>/dev/null | jq -r .human_readable)"
    else
        # The release number as the X.Org server makes it: 12101007 is 1.21.1.7.
        server=$(xdpyinfo 2>/dev/null | awk -F ': *' '/^vendor string:/ {v = $2} /^vendor release number:/ {r = $2}
            END {printf "%s %d.%d.%d.%d", v, r / 10000000, r / 100000 % 100, r / 1000 % 100, r % 1000}')
        echo "where: display: X11, $server${OPENBOX_PID:+, openbox $(openbox --version | awk 'NR == 1 {print $2}')}"
    fi
    if [ -n "${QUILLMARK_LAUNCHER:-}" ] && [ -n "${APP_PID:-}" ]; then
        exe=$(readlink "/proc/$APP_PID/exe")
        [ -z "$exe" ] || echo "where: emulator: $("$exe" --version | head -n 1)"
    fi
    # A native program maps Qt's libraries from their files, under qemu too.
    core=$(grep -o -m 1 '/[^ ]*/libQt[56]Core\.so[^ ]*$' "$maps" 2>/dev/null)
    plugin=$(grep -o -m 1 'platforms/libq[^ /]*\.so$' "$maps" 2>/dev/null)
    [ -z "$core" ] ||
        echo "where: Qt: ${core##*.so.} for $(basename "$(dirname "$core")"), platform plugin ${plugin:-none}"
}

# until_painted SECONDS: waits until the window, mapped, is painted: a picture shows more than
# the blank background.
until_painted()
{
    local POLL=$START_POLL
    within "$1" painted
}
painted() { [ "$(window_picture | convert - -format '%k' info:)" -gt 2 ]; }

# wait_app_exit SECONDS: waits for the program to end, leaving its exit status in APP_STATUS:
# where it was started by a waiter that writes it into APP_EXIT_FILE (wine_start), that one.
# Fails when it is still running after SECONDS.
wait_app_exit()
{
    local code=
    within "$1" eval '! kill -0 "$APP_PID" 2>/dev/null' || return 1
    APP_STATUS=0
    wait "$APP_PID" || APP_STATUS=$?
    if [ -n "${APP_EXIT_FILE:-}" ]; then
        { read -r code _ <"$APP_EXIT_FILE"; } 2>/dev/null || true
        APP_STATUS=${code:-"unknown: its waiter ended with status $APP_STATUS and wrote none"}
        # The waiter has seen the program end; its window goes with its X connection, and must
        # not be taken for the next one's.
        within "$1" eval '! xwininfo -id "$WINDOW" >/dev/null 2>&1' ||
            APP_STATUS="$APP_STATUS, but its window was still there after $1 s"
    fi
    APP_PID= APP_EXIT_FILE=
}

# within SECONDS COMMAND...: tries COMMAND every POLL seconds (a tenth by default) until it
# succeeds; fails once SECONDS have gone by, or the test's time is up (DEADLINE). Counted in
# time, not in tries: where one try takes seconds (emulated, on a busy machine), a count of tries
# made a wait of a minute last a quarter of an hour.
within()
{
    local end=$((SECONDS + $1))
    shift
    [ "$end" -le "$DEADLINE" ] || end=$DEADLINE
    until "$@"; do
        if [ "$SECONDS" -ge "$end" ]; then
            [ "$SECONDS" -lt "$DEADLINE" ] || echo "(the test's ${QUILLMARK_TEST_TIMEOUT:-} s are nearly up)" >&2
            return 1
        fi
        sleep "${POLL:-0.1}"
    done
}

# dark FILE [AREA]: how many pixels (of AREA, WxH+X+Y) are closer to black than to white: the
# ink of the text.
dark()
{
    convert "$1" ${2:+-crop "$2" +repage} -colorspace gray -threshold 50% -format '%[fx:round(w*h*(1-mean))]' info:
}

# pixels FILE COLOUR: how many pixels of exactly that colour (#RRGGBB) the picture holds.
pixels()
{
    convert "$1" -format %c histogram:info:- | awk -v c="$2" 'toupper($0) ~ c" " {n += $1} END {print n + 0}'
}

# Where a user clicks each control inside the fixed 440 x 320 window: the check box and radio
# button indicators, and the middle of each push button; and the editor's inside, below its frame
# (width, height, left, top), where the text's pixels are judged. One table for each style the
# program is tested in: Fusion, Qt's own on a Linux desktop without settings; and Windows, which
# the Windows build uses under Wine. All in device-independent pixels: SCALE multiplies them.
declare -A CONTROL_AT_fusion=(
    [editor]="220 175" [editor_inside]="412 194 14 78"
    [粗体]="17 25" [斜体]="158 25" [下划线]="300 25"
    [黑色]="17 56" [红色]="158 56" [蓝色]="300 56"
    [确 定]="50 295" [清 除]="137 295" [退 出]="388 295"
)
declare -A CONTROL_AT_windows=(
    [editor]="220 170" [editor_inside]="412 210 14 66"
    [粗体]="17 20" [斜体]="158 20" [下划线]="300 20"
    [黑色]="17 46" [红色]="158 46" [蓝色]="300 46"
    [确 定]="48 296" [清 除]="129 296" [退 出]="391 296"
)
STYLE=fusion
SCALE=1

# at NAME: where NAME is, in the window's device pixels: "x y", or "width height left top".
at()
{
    local -n table=CONTROL_AT_$STYLE
    local n out=()
    for n in ${table[$1]}; do out+=($((n * SCALE))); done
    echo "${out[*]}"
}

KEY_TIMEOUT=$((10 * SLOW))
# key KEY...: presses each key (X's names, and shift+Tab) on the program's window, one by one,
# and where the program reports the keys it takes (REPORTS) waits until it has taken each, and
# fails where it took more key presses than were sent it (KEYS_SENT): a key goes out at once, and where the program is slow to take it (a busy machine, a
# sanitizer build) the keys pile up unseen, and a wait for what they do begins too early. Where
# it cannot report (Wine), what each key does stands in: every case waits for it (a picture, the
# program's end) before it goes on. On Wayland each key comes from a virtual keyboard of its own,
# and each such keyboard costs the program a new keymap and a focus out and in: under load a
# second or more a key.
key()
{
    local k n presses
    for k in "$@"; do
        if [ "$SESSION_TYPE" != wayland ]; then
            xdotool windowactivate --sync "$WINDOW" key "$k"
        elif [ "$k" = shift+Tab ]; then
            # What a real keyboard's keymap makes of Shift+Tab; wtype's own keymap knows only Tab,
            # which the editor would take as a tab to type.
            wtype -M shift -k ISO_Left_Tab -m shift
        else
            wtype -k "$k"
        fi
        follow_focus "$k"
        [ -n "${REPORTS:-}" ] || continue
        # X11 presses each modifier of shift+Tab as a key too; on Wayland they are a state.
        presses=${k//[^+]/}
        [ "$SESSION_TYPE" = wayland ] && presses=
        KEYS_SENT=$((KEYS_SENT + ${#presses} + 1))
        within "$KEY_TIMEOUT" eval '[ "$(keys_taken)" -ge "$KEYS_SENT" ]' ||
            fail "the program did not take $k within $KEY_TIMEOUT s (it took $(keys_taken) of the $KEYS_SENT key presses sent; the focus should be on ${FOCUS_CHAIN[FOCUS]})"
        all_keys_once "$k"
    done
}

# all_keys_once [LAST]: fails where the program has taken more key presses than were sent it.
# On Wayland the program repeats a held key itself, unseen: there it fails unless the compositor
# told it not to (a repeat rate of 0).
all_keys_once()
{
    local n
    [ -n "${REPORTS:-}" ] || return 0
    n=$(keys_taken)
    [ "$n" -le "$KEYS_SENT" ] || fail "the program took $n key presses, $KEYS_SENT were sent${1:+ (the last: $1)}"
    [ "$APP_CLIENT" = wayland ] || return 0
    n=$(grep -a -o -E "${WAYLAND_EVENT}wl_keyboard[@#][0-9]+\.repeat_info\([0-9]+" "$APP_ERR" | grep -o -E '[0-9]+$' | sort -u)
    [ "$n" = 0 ] || fail "the compositor's key repeat rates for the program: '${n//$'\n'/ }', not only 0"
}

# keys_taken: how many key presses the program has taken so far.
keys_taken()
{
    if [ "$APP_CLIENT" = wayland ]; then
        reported "$KEY_TAKEN_WAYLAND"
    else
        reported "$KEY_TAKEN_X11"
    fi
}

# use LABEL...: works each control as a user does: a click with the real pointer on X11; on
# Wayland, where no pointer device can be made here, with the keyboard.
use()
{
    local label
    for label in "$@"; do
        if [ "$SESSION_TYPE" = wayland ]; then
            use_by_keyboard "$label"
        else
            # shellcheck disable=SC2046
            xdotool mousemove --window "$WINDOW" $(at "$label") click 1
        fi
    done
}

# The dialog's focus chain, Tab going right and Shift+Tab left, round. In the editor Tab types a
# tab, so only Shift+Tab leaves it. The three colours are one stop: Tab lands on the one that had
# the focus last (before any had it: the first going right, the last going left), whether chosen
# or not; an arrow key moves the focus to the next one and chooses it, Space chooses the focused
# one. FOCUS, RADIO (the focused colour) and COLOUR (the chosen one) follow the keys pressed.
FOCUS_CHAIN=(粗体 斜体 下划线 colour editor "确 定" "清 除" "退 出")
COLOURS=(黑色 红色 蓝色)
FOCUS=0 RADIO= COLOUR=0

# follow_focus KEY: where the focus and the chosen colour are after KEY.
follow_focus()
{
    local n=${#FOCUS_CHAIN[@]}
    case $1 in
    Tab)
        [ "${FOCUS_CHAIN[FOCUS]}" = editor ] && return 0
        FOCUS=$(((FOCUS + 1) % n))
        [ "${FOCUS_CHAIN[FOCUS]}" = colour ] && RADIO=${RADIO:-0}
        ;;
    shift+Tab)
        FOCUS=$(((FOCUS + n - 1) % n))
        [ "${FOCUS_CHAIN[FOCUS]}" = colour ] && RADIO=${RADIO:-2}
        ;;
    Right | Left)
        [ "${FOCUS_CHAIN[FOCUS]}" = colour ] || return 0
        if [ "$1" = Right ] && [ "$RADIO" -lt 2 ]; then
            RADIO=$((RADIO + 1)) && COLOUR=$RADIO
        elif [ "$1" = Left ] && [ "$RADIO" -gt 0 ]; then
            RADIO=$((RADIO - 1)) && COLOUR=$RADIO
        fi
        ;;
    space)
        [ "${FOCUS_CHAIN[FOCUS]}" = colour ] && COLOUR=$RADIO
        [ "${FOCUS_CHAIN[FOCUS]}" = "清 除" ] && COLOUR=0
        ;;
    esac
    return 0
}

# use_by_keyboard LABEL: Tab (never out of the editor) or Shift+Tab to the control, then Space;
# for a colour the arrow keys.
use_by_keyboard()
{
    local target=$1 stop i n=${#FOCUS_CHAIN[@]} editor=4
    stop=$target
    [[ " ${COLOURS[*]} " == *" $target "* ]] && stop=colour
    for i in "${!FOCUS_CHAIN[@]}"; do [ "${FOCUS_CHAIN[i]}" = "$stop" ] && break; done
    if [ "$FOCUS" -lt "$i" ] && ! { [ "$FOCUS" -le $editor ] && [ $editor -lt "$i" ]; }; then
        while [ "$FOCUS" -ne "$i" ]; do key Tab; done
    else
        while [ "$FOCUS" -ne "$i" ]; do key shift+Tab; done
    fi
    if [ "$stop" = colour ]; then
        for i in "${!COLOURS[@]}"; do [ "${COLOURS[i]}" = "$target" ] && break; done
        while [ "$RADIO" -lt "$i" ]; do key Right; done
        while [ "$RADIO" -gt "$i" ]; do key Left; done
        [ "$COLOUR" = "$i" ] || key space
    elif [ "$stop" != editor ]; then
        key space
    fi
}
