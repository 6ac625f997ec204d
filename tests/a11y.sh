#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# The program as a screen reader meets it: on its own X server with a private D-Bus session and
# accessibility bus, read and driven through AT-SPI by tests/a11y.py. Ends by OK, which must end
# the program with status 0.
# Usage: a11y.sh PROGRAM
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/display.sh"
program=$1

fail()
{
    echo "FAIL [a11y]: $*" >&2
    exit 1
}
cleanup()
{
    [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
    stop_session
}
trap cleanup EXIT
trap 'exit 1' INT TERM

start_session || fail "the desktop session did not start"
# A session bus of our own, which knows this X server.
eval "$(dbus-launch --sh-syntax)" || fail "dbus-launch failed"
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus must be up before the program starts, and the X server must point to it.
# Qt's bridge tries the bus named by the root window's AT_SPI_BUS property first and keeps that
# connection even when it failed; the address from the session bus, when it comes, is then
# dropped, and the bridge logs "Error in contacting registry: Not connected to D-Bus server".
# The bus launcher is activated here (GetAddress answers once its bus accepts connections),
# and the property is checked to name that bus.
address=$(timeout 30 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress | tr -d ' ') || fail "the accessibility bus did not start"
[ -n "$address" ] || fail "the accessibility bus has no address"
for _ in $(seq 100); do
    property=$(xprop -root AT_SPI_BUS 2>/dev/null | sed -n 's/^AT_SPI_BUS(STRING) = "\(.*\)"$/\1/p')
    [ "$property" = "$address" ] && break
    sleep 0.1
done
[ "$property" = "$address" ] ||
    fail "the X server names the accessibility bus '$property', the session bus '$address'"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app "$program" ||
    fail "the window did not appear: $(head -c 2000 "$APP_ERR")"
say_where
/usr/bin/python3 "$here/a11y.py" "$APP_PID" || fail "see above; the program's stderr: $(head -c 2000 "$APP_ERR")"
wait_app_exit 15 || fail "still running 15 s after Press on 确 定"
[ "$APP_STATUS" = 0 ] || fail "Press on 确 定 ended the program with status $APP_STATUS"
[ ! -s "$APP_ERR" ] || fail "the program wrote to stderr: $(head -c 2000 "$APP_ERR")"
echo "PASS [a11y]"
