#!/usr/bin/env bash
# Runs Corvane as a screen reader's user meets it: a private X display, a private session bus
# with its accessibility bus, the demo server, a HOME of its own, and then a client script that
# reads and drives the application over AT-SPI (run with the system python, which has pyatspi).
# usage: run-with-screen-reader.sh CORVANE DEMO_SERVER CLIENT.py [ARGS...]
# The run fails when the client fails or when Corvane is no longer running at the end.
set -euo pipefail
app=$1 demo=$2 client=$3
shift 3

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# A display of our own (the -displayfd answer is its number). While other X servers start at the
# same moment, the answer has been a display the application then could not reach; so a display
# is taken only once a client has really reached it, else another server is started.
display_ready=0
for attempt in 1 2 3; do
    exec {fd}<> >(:)
    Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    display=""
    read -r -t 30 -u "$fd" display || true
    exec {fd}<&-
    for _ in $(seq 50); do
        if [ -n "$display" ] && kill -0 "$xvfb_pid" 2>/dev/null && xdpyinfo -display ":$display" >/dev/null 2>&1; then
            display_ready=1
            break
        fi
        sleep 0.2
    done
    [ "$display_ready" = 1 ] && break
    kill "$xvfb_pid" 2>/dev/null || true
done
if [ "$display_ready" != 1 ]; then
    echo "No X display could be started"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$display"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)

port=$(free_port)
"$demo" --port "$port" >"$work/demo.log" 2>&1 &
pids+=($!)
export CORVANE_DEMO_URL="http://127.0.0.1:$port" CORVANE_DIRECTORY_HOST="127.0.0.1:$port"
export CORVANE_MUSIC_SEARCH_HOST="127.0.0.1:$port" CORVANE_MUSIC_LINK_HOST="127.0.0.1:$port"
export CORVANE_DEMO_PORT="$port"
export CORVANE_BONUS_MAIN_HOST="127.0.0.1:$port" CORVANE_BONUS_SECOND_HOST="127.0.0.1:$port"
export CORVANE_BONUS_DIRECTORY_HOST="127.0.0.1:$port" CORVANE_MAP_TILE_URL="http://127.0.0.1:$port/tiles/{z}/{x}/{y}.png"
# The demo directory's feeds lie around Chicago: "Local Scanner Feeds" looks from there.
export CORVANE_POSITIONING_SOURCE=none CORVANE_FIXED_POSITION=41.8781,-87.6298

export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export CORVANE_SETTINGS_FILE="$work/home/config/corvane/corvane.conf"
mkdir -p "$HOME"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export CORVANE_AUDIO_OUTPUT=null CORVANE_RESOURCES="$(dirname "$app")/resources"

# The client may prepare the user's files first (it is asked with --prepare).
/usr/bin/python3 "$client" --prepare "$@"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

status=0
/usr/bin/python3 "$client" "$@" || status=$?
if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid" && code=0 || code=$?
    echo "Corvane ended during the run (exit status $code)"
    tail -20 "$work/app.log"
    status=1
fi
exit "$status"
