# Sourced by the scripts that start a desktop for tests (with_window_manager.sh,
# with_desktop.sh); they set $script to their name.
#
# wait_for NAME PID LOG COMMAND...: polls COMMAND for ten seconds while PID
# lives; on failure shows LOG and exits 1.
wait_for() {
  name=$1 pid=$2 log=$3
  shift 3
  i=0
  until "$@"; do
    i=$((i + 1))
    if [ "$i" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "$script: $name did not start" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}
