#!/bin/sh
# nalo as a user meets it: a real X server (Xvfb) with a window manager (openbox), the
# window driven by keyboard and mouse through xdotool, pictures of the screen left in
# PICTURES for a person to look at. Each case says PASS or FAIL; the script fails when one
# case does.
# Usage: tests/app/desktop_session.sh NALO VOLUME PICTURES
#   NALO the program, VOLUME the OS/2 sample JFS image, as it is or xz-compressed (its
#   "Holiday picture.png" has extended attributes), PICTURES a folder for the screenshots.
set -u
nalo=$1
volume=$2
pictures=$3
for tool in Xvfb openbox xdotool import; do
    command -v $tool >/dev/null || { echo "desktop_session: $tool is needed" >&2; exit 77; }
done
mkdir -p "$pictures"
work=$(mktemp -d)
chmod 700 "$work"
case $volume in
*.xz) xz -dc "$volume" >"$work/volume.img" && volume=$work/volume.img ;;
esac
# A sanitizer build of nalo: the desktop libraries' own leaks are not nalo's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")/../.." && pwd)/tools/nalo_screenshot.lsan"
failures=0
# A display number of its own: several test runs may share the machine.
display_number=$((100 + $$ % 400))
while [ -e /tmp/.X$display_number-lock ]; do display_number=$((display_number + 1)); done
export DISPLAY=:$display_number
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
nalo_pid=
cleanup() {
    [ -n "$nalo_pid" ] && kill -9 "$nalo_pid" 2>/dev/null
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 0.5

verdict() {  # NAME, then 0 for a pass
    if [ "$2" -eq 0 ]; then echo "PASS $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

# nalo with a profile of its own; arguments go to nalo.
start_nalo() {
    profile=$work/profile-$1
    shift
    mkdir -p "$profile"
    XDG_CONFIG_HOME=$profile XDG_DATA_HOME=$profile XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb \
        LC_ALL=${NALO_LANG:-C.UTF-8} LANG=${NALO_LANG:-C.UTF-8} "$nalo" "$@" >"$work/nalo.log" 2>&1 &
    nalo_pid=$!
}

# The id of nalo's visible window whose title matches PATTERN, waiting up to 20 s for it.
window_of() {
    for _ in $(seq 200); do
        for id in $(xdotool search --onlyvisible --pid "$nalo_pid" --name '.' 2>/dev/null); do
            xdotool getwindowname "$id" 2>/dev/null | grep -Eq "$1" && { echo "$id"; return 0; }
        done
        kill -0 "$nalo_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

visible_windows() { xdotool search --onlyvisible --pid "$nalo_pid" --name '.' 2>/dev/null | wc -l; }

# Whether nalo has ended within TENTHS tenths of a second.
ends_within() {
    for _ in $(seq "$1"); do
        kill -0 "$nalo_pid" 2>/dev/null || { wait "$nalo_pid" 2>/dev/null; nalo_pid=; return 0; }
        sleep 0.1
    done
    return 1
}

press() {  # WINDOW KEYS...
    window=$1
    shift
    xdotool windowactivate --sync "$window" >/dev/null 2>&1
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}

shot() { import -window root "$pictures/$1.png" 2>/dev/null; }

settled_list() {  # the main window, once the scan has ended and the list is filled
    main=$(window_of '^Nalo') || return 1
    sleep 1.5
    echo "$main"
}

# 1 and 2: with both viewers open, Ctrl+X in the main window ends the process within a
# second, and the file viewer's place and font are kept; the same when the viewers are
# closed first.
viewers_then_exit() {  # ORDER: window-first or viewers-first
    start_nalo "$1" --view "Holiday picture.png" "$volume"
    main=$(settled_list) || { verdict "viewers open ($1)" 1; return; }
    viewer=$(window_of '^View deleted file') && ea=$(window_of '^Extended attributes')
    verdict "both viewers open ($1)" $?
    shot "viewers-$1"
    if [ "$1" = viewers-first ]; then
        press "$ea" alt+F4
        press "$viewer" alt+F4
        sleep 0.5
    fi
    press "$main" ctrl+x
    ends_within 10
    verdict "the process ends within a second of Ctrl+X ($1)" $?
    grep -q '^ViewPos=' "$work/profile-$1/Nalo/Nalo.ini" 2>/dev/null
    verdict "the file viewer's place is kept ($1)" $?
    [ -n "$nalo_pid" ] && kill -9 "$nalo_pid" 2>/dev/null
    nalo_pid=
}
viewers_then_exit window-first
viewers_then_exit viewers-first

# 3: a file opened from the list by keyboard (Enter) and by a double-click.
start_nalo keyboard "$volume"
if main=$(settled_list); then
    shot list
    before=$(visible_windows)
    press "$main" Home Return
    sleep 1
    [ "$(visible_windows)" -gt "$before" ]
    verdict "Enter opens the file viewer" $?
    shot enter-viewer
    viewer=$(window_of '^View deleted file') && press "$viewer" alt+F4
    sleep 0.5
    before=$(visible_windows)
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The first row of the list lies about 90 pixels below the window's top edge.
    xdotool mousemove --sync $((X + 200)) $((Y + 94)) click --repeat 2 --delay 80 1
    sleep 1
    [ "$(visible_windows)" -gt "$before" ]
    verdict "a double-click opens the file viewer" $?
    press "$main" ctrl+x
    ends_within 20
    verdict "Ctrl+X ends the process" $?
else
    verdict "the window opens on the volume" 1
fi

# 4: the German window, for a person to look at.
NALO_LANG=de_DE.UTF-8 start_nalo german --view "Holiday picture.png" "$volume"
if main=$(settled_list); then
    # The viewers open when the scan has ended.
    for _ in $(seq 100); do [ "$(visible_windows)" -ge 3 ] && break; sleep 0.1; done
    sleep 0.5
    shot german
    press "$main" ctrl+x
    ends_within 20
fi

echo "desktop_session: $failures failed; pictures in $pictures"
[ "$failures" -eq 0 ]
