#!/usr/bin/env bash
# Starts Halvoran from a laid-out program folder (scripts/run.sh makes one). On a folder that was
# never set up, Halvoran first opens the set-up wizard; when the wizard has finished, Halvoran is
# started again here and shows its splash and login.
# Usage: scripts/start.sh FOLDER [address]
set -euo pipefail
folder=$(cd "$1" && pwd)
shift
# The programs find their data beside themselves; a HALVORAN_HOME left from elsewhere would
# send them to another folder.
export HALVORAN_HOME="$folder"

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  if [ ! -e /tmp/.X77-lock ]; then
    Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    sleep 1
  fi
  echo "No display: Halvoran runs on the virtual display $DISPLAY."
  echo "To see it, take a picture of the screen:"
  echo "  xwd -root -display $DISPLAY | xwdtopnm | pnmtopng > screen.png"
  echo "To stop the virtual display when you are done:"
  echo "  kill \$(cat /tmp/.X77-lock)"
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

# True while this folder's wizard runs; it is found by its program file, so no other program
# of that name is mistaken for it.
wizard_running() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$folder/HSetupW" ] && return 0
  done
  return 1
}

if [ ! -e "$folder/brindell.bdl" ]; then
  echo "First start: the set-up wizard opens. Halvoran starts when it has finished."
  "$folder/Halvoran" "$@"
  while wizard_running; do
    sleep 1
  done
  if [ ! -e "$folder/brindell.bdl" ]; then
    echo "The set-up wizard ended without setting Halvoran up; run this command again to" >&2
    echo "start it again." >&2
    exit 1
  fi
fi
echo "Starting $folder/Halvoran"
exec "$folder/Halvoran" "$@"
