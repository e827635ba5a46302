#!/bin/sh
# Runs a command on a private X display (Xvfb) managed by a real window manager
# (icewm), as on a user's desktop: windows get frames, and the manager decides
# where they go. Both end with the command. Exit 77 (skipped) when either is
# not installed; ./dev installs them.
set -u
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v icewm >/dev/null 2>&1; then
  echo "with_window_manager: needs Xvfb and icewm (./dev installs them)" >&2
  exit 77
fi

dir=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

script=with_window_manager
. "$(dirname "$0")/wait_for.sh"
display_known() { grep -q '^[0-9]' "$dir/display" 2>/dev/null; }
manager_running() { icesh check 2>/dev/null | grep -q '^Name:'; }

# Xvfb picks a free display and writes its number to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
wait_for Xvfb "$xvfb" "$dir/xvfb.log" display_known
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY

# The manager with its own defaults, not the user's settings.
HOME="$dir" icewm >"$dir/icewm.log" 2>&1 &
wm=$!
wait_for icewm "$wm" "$dir/icewm.log" manager_running

QT_QPA_PLATFORM=xcb "$@"
