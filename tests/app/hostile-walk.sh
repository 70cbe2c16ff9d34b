#!/usr/bin/env bash
# Walks the real program through a hostile server's answers (see hostile_server.py and
# hostile_walk.py): a private X display with a window manager, a private session bus with its
# accessibility bus, the demo server behind the hostile one, a fake xdg-open/xdg-email first on
# PATH that logs what it is asked to open, and a private HOME per case. Takes a few minutes and a
# display, so it is run by hand, not by ctest:
#   tests/app/hostile-walk.sh [BUILD_DIR] [CASE...]
# Screenshots, logs and one result file per case are left in $HW_OUT (default: a new temp folder).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true
app="$PWD/$build/bin/corvane"
demo="$PWD/$build/bin/corvane-demo-server"
[ -x "$app" ] && [ -x "$demo" ] || { echo "needs $app and $demo"; exit 2; }

out=${HW_OUT:-$(mktemp -d /tmp/corvane-hostile-walk.XXXXXX)}
mkdir -p "$out"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

exec {fd}<> >(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$fd" display
exec {fd}<&-
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/atspi.log" 2>&1 &
pids+=($!)
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
fi

# The desktop's openers: log their arguments, open nothing, and say so (exit 3: "no program").
fake="$out/fake-bin"
mkdir -p "$fake"
export HW_DESKTOP_LOG="$out/desktop-calls.log"
: >"$HW_DESKTOP_LOG"
for tool in xdg-open xdg-email gio kde-open kfmclient gnome-open exo-open; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 3\n' "$tool" "$HW_DESKTOP_LOG" >"$fake/$tool"
    chmod +x "$fake/$tool"
done
export PATH="$fake:$PATH"

demo_port=$(free_port)
"$demo" --port "$demo_port" >"$out/demo.log" 2>&1 &
pids+=($!)
hostile_port=$(free_port)
python3 tests/app/hostile_server.py --port "$hostile_port" --demo-port "$demo_port" \
    --audio "$PWD/$build/testaudio/tone16k.mp3" >"$out/hostile.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "hostile server on" "$out/hostile.log" 2>/dev/null && break; sleep 0.2; done

h="127.0.0.1:$hostile_port"
export CORVANE_DEMO_URL="http://$h" CORVANE_DIRECTORY_HOST="$h" CORVANE_MUSIC_SEARCH_HOST="$h"
export CORVANE_MUSIC_LINK_HOST="$h" CORVANE_BONUS_MAIN_HOST="$h" CORVANE_BONUS_SECOND_HOST="$h"
export CORVANE_BONUS_DIRECTORY_HOST="$h" CORVANE_MAP_TILE_URL="http://$h/tiles/{z}/{x}/{y}.png"
export CORVANE_POSITIONING_SOURCE=none CORVANE_FIXED_POSITION=41.8781,-87.6298
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export CORVANE_AUDIO_OUTPUT=null CORVANE_RESOURCES="$PWD/$build/bin/resources"
export HW_APP="$app" HW_OUT="$out" HW_HOSTILE_PORT="$hostile_port" HW_DEMO_PORT="$demo_port"
mkdir -p /tmp/corvane-hostile
printf '[Desktop Entry]\nType=Application\nName=evil\nExec=touch /tmp/corvane-hostile/ran\n' \
    >/tmp/corvane-hostile/evil.desktop

echo "hostile walk: results in $out"
/usr/bin/python3 tests/app/hostile_walk.py "$@"
