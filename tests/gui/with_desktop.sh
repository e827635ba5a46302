#!/bin/sh
# Runs a command on a desktop of its own: a private X display (Xvfb), a private
# D-Bus session bus, dunst as the notification server and trayer as the
# XEmbed tray host. dunst's context menu is answered by a script that picks
# the entry named in $LINNET_PICK_ACTION, as a user picking it would. All end
# with the command. Exit 77 (skipped) when a part is not installed; ./dev
# installs them.
set -u
for tool in Xvfb dbus-run-session dbus-send dunst dunstctl trayer xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_desktop: needs $tool (./dev installs it)" >&2
    exit 77
  fi
done

if [ "${LINNET_DESKTOP_BUS:-}" = "" ]; then
  # Once more inside a bus of its own.
  LINNET_DESKTOP_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

dir=$(mktemp -d)
xvfb=""
dunst=""
tray=""
cleanup() {
  for pid in $tray $dunst $xvfb; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

script=with_desktop
. "$(dirname "$0")/wait_for.sh"
display_known() { grep -q '^[0-9]' "$dir/display" 2>/dev/null; }
# Asked of the bus itself: asking dunst would start one by D-Bus activation.
dunst_running() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
    grep -q 'boolean true'
}
tray_running() { xdotool search --class trayer >/dev/null 2>&1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
wait_for Xvfb "$xvfb" "$dir/xvfb.log" display_known
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY

# The context menu's chooser: the first entry whose label is the wanted action.
cat >"$dir/pick" <<'PICK'
#!/bin/sh
grep -m 1 "^#${LINNET_PICK_ACTION:-Pick up} ("
PICK
chmod +x "$dir/pick"
cat >"$dir/dunstrc" <<CONFIG
[global]
    dmenu = $dir/pick
CONFIG
HOME="$dir" dunst -config "$dir/dunstrc" >"$dir/dunst.log" 2>&1 &
dunst=$!
wait_for dunst "$dunst" "$dir/dunst.log" dunst_running

HOME="$dir" trayer --edge top --align right --widthtype pixel --width 120 \
  --heighttype pixel --height 32 >"$dir/trayer.log" 2>&1 &
tray=$!
wait_for trayer "$tray" "$dir/trayer.log" tray_running

QT_QPA_PLATFORM=xcb "$@"
