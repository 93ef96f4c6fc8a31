#!/usr/bin/env bash
# The tray end to end, in the real application inside a desktop session of its own
# (tests/with-session.sh): once with a StatusNotifierItem host (the test watcher) driven over
# D-Bus the way a panel drives it, once with an XEmbed system tray (trayer) clicked with the
# pointer. Screenshots land in $LUMVO_TEST_ARTIFACTS (default bench/out).
# Usage: tests/e2e/tray_e2e.sh <folder with lumvo-desktop and status-notifier-test-watcher>
set -euo pipefail

bin=$(cd "$1" && pwd)
artifacts=${LUMVO_TEST_ARTIFACTS:-$(cd "$(dirname "$0")/../.." && pwd)/bench/out}
mkdir -p "$artifacts"
work=$(mktemp -d -t lumvo-tray-e2e.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
passes=0
check() { # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
    echo "ok: $what"
  else
    failures=$((failures + 1))
    echo "FAILED: $what${last_position:+ (last position $last_position)}" >&2
  fi
}

# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

item_name() { echo "org.kde.StatusNotifierItem-$app_pid-1"; }
name_owned() {
  gdbus call --session --timeout 10 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
activate() {
  gdbus call --session --timeout 10 --dest "$(item_name)" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.Activate "$1" "$2" >/dev/null
}

# The X window with this exact title and instance name, mapped or not.
x_window() {
  local tree
  tree=$(xwininfo -root -tree)
  awk -v want="\"$1\": (\"$2\" " 'index($0, want) && !found {print $1; found = 1}' <<<"$tree"
}
# One of the application's windows by its title.
window_id() { x_window "$1" lumvo-desktop; }
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_hidden() { ! is_viewable "$1"; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$(($1))" ]]; }
# at <window> <x> <y>: the window's top-left corner is there (the window manager places a
# shown window a moment after it is mapped, so callers poll).
at() {
  read -r gx gy _ < <(geometry "$1")
  [[ $gx == "$2" && $gy == "$3" ]] && return 0
  last_position="$gx,$gy"
  return 1
}
# "x y width height" of a window in root coordinates.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

start_app() {
  "$bin/lumvo-desktop" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 30 name_owned "$(item_name)" || { cat "$work/app.log"; echo "no tray item" >&2; exit 1; }
  wait_for 30 eval '[[ -n $(window_id Lumvo) ]]' || { echo "no popover window" >&2; exit 1; }
  main=$(window_id Lumvo)
  wait_for 10 is_viewable "$main" || { echo "popover not shown at start" >&2; exit 1; }
}

# The menu as a panel reads it: "<id> <label or type>" per entry, in order.
menu_entries() {
  gdbus call --session --timeout 10 --dest "$(item_name)" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
    grep -o -E "\(([0-9]+), \{[^}]*\}" |
    sed -E "s/^\(([0-9]+), \{(.*)\}$/\1 \2/" |
    sed -E "s/^([0-9]+) .*'label': <'([^']*)'>.*/\1 \2/; s/^([0-9]+) .*'type': <'separator'>.*/\1 separator/" |
    tail -n +2
}
menu_click() {
  gdbus call --session --timeout 10 --dest "$(item_name)" --object-path /MenuBar \
    --method com.canonical.dbusmenu.Event "$1" clicked '<0>' 0 >/dev/null
}

echo "== StatusNotifierItem host"
# Another application's window, to move the focus to.
xmessage -name other-window -title other-window -geometry +600+600 "another window" 2>/dev/null &
pids+=($!)
wait_for 10 eval '[[ -n $(x_window other-window other-window) ]]'
other=$(x_window other-window other-window)
"$bin/status-notifier-test-watcher" --icon-png "$artifacts/tray-sni-icon.png" >"$work/watcher.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q watching "$work/watcher.log"
start_app
check "the item registers with the watcher" wait_for 10 grep -q "registered $(item_name)" "$work/watcher.log"
check "the host reads the icon in its own colours" wait_for 10 grep -q "icon saved" "$work/watcher.log"

# The popover starts visible; the first click hides it.
activate 1500 10
check "Activate hides the visible popover" wait_for 5 is_hidden "$main"

activate 1500 10
check "Activate shows the hidden popover" wait_for 5 is_viewable "$main"
read -r _ _ w h < <(geometry "$main")
# The host gives only the point: a 24-pixel icon centred on it, so the popover's top edge
# is 12 + 4 pixels below the point and its centre on the point's column.
check "the popover hangs 4 px below the icon, centred on it" \
  wait_for 3 at "$main" $((1500 - w / 2)) $((10 - 12 + 24 + 4))
check "the popover has the focus" wait_for 5 is_active "$main"

activate 1500 10
check "a second Activate hides it" wait_for 5 is_hidden "$main"

activate 100 10
wait_for 5 is_viewable "$main"
check "near the left edge the popover stays inside the screen" wait_for 3 at "$main" 0 26

sleep 0.6 # past the guard period of the opening click
timeout 10 xdotool windowactivate --sync "$other" || true
check "the popover hides when another window takes the focus" wait_for 5 is_hidden "$main"

mapfile -t entries < <(menu_entries)
labels=$(printf '%s\n' "${entries[@]}" | cut -d' ' -f2-)
check "the menu reads Settings..., a separator, Quit" \
  test "$labels" == $'Settings...\nseparator\nQuit'
settings_id=$(printf '%s\n' "${entries[@]}" | awk '$2 == "Settings..." {print $1}')
quit_id=$(printf '%s\n' "${entries[@]}" | awk '$2 == "Quit" {print $1}')

settings=$(window_id Settings)
check "the settings window starts hidden" is_hidden "$settings"
menu_click "$settings_id"
check "Settings... shows the settings window" wait_for 5 is_viewable "$settings"
check "and gives it the focus" wait_for 5 is_active "$settings"
import -window root "$artifacts/tray-sni-settings.png"

menu_click "$quit_id"
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
status=timeout
if wait_for 20 exited; then
  status=0
  wait "$app_pid" || status=$?
fi
check "Quit ends the process with status 0 (status $status)" test "$status" == 0

echo "== XEmbed system tray"
kill "${pids[1]}" 2>/dev/null # the watcher: without one the icon goes to the XEmbed tray
trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
  --SetPartialStrut true --transparent false --tint 0x303848 >/dev/null 2>&1 &
pids+=($!)
wait_for 10 eval '[[ -n $(x_window panel panel) ]]'
start_app
# The status icon is the application's window embedded in the tray's panel.
icon_window() {
  xwininfo -tree -id "$(x_window panel panel)" | awk '/\("lumvo-desktop" / {print $1; exit}'
}
check "the icon is embedded in the XEmbed tray" wait_for 10 eval '[[ -n $(icon_window) ]]'
read -r ix iy iw ih < <(geometry "$(icon_window)")
click_icon() { xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click "$1"; }

click_icon 1
check "a left click hides the visible popover" wait_for 5 is_hidden "$main"
click_icon 1
check "a left click shows it again" wait_for 5 is_viewable "$main"
read -r _ _ w h < <(geometry "$main")
screen_width=$(xwininfo -root | awk '/^ *Width:/ {print $NF}')
expected_x=$((ix + iw / 2 - w / 2))
((expected_x > screen_width - w)) && expected_x=$((screen_width - w))
check "the popover hangs 4 px below the icon ($ix,$iy ${iw}x$ih), inside the screen" \
  wait_for 3 at "$main" "$expected_x" $((iy + ih + 4))
check "the popover has the focus" wait_for 5 is_active "$main"
sleep 0.3
import -window root "$artifacts/tray-xembed-popover.png"

click_icon 1
check "a second left click hides the popover" wait_for 5 is_hidden "$main"

# A shown GtkMenu is a mapped popup-menu window of the application's own process.
menu_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$app_pid" 2>/dev/null); do
    if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_POPUP_MENU'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
menu_shown() { menu_window >/dev/null; }
menu_closed() { ! menu_shown; }

check "no menu is shown before the right click" menu_closed
click_icon 3
check "a right click opens the menu" wait_for 5 menu_shown
sleep 0.3
import -window root -crop 480x160+$((screen_width - 480))+0 "$artifacts/tray-xembed-menu.png"
check "a right click leaves the popover hidden" is_hidden "$main"
xdotool key Escape
check "Escape closes the menu again" wait_for 5 menu_closed

echo "$passes passed, $failures failed"
((failures == 0))
