#!/usr/bin/env bash
# Installs, builds, lays out a program folder and starts Halvoran in it.
# HALVORAN_PROGRAM_FOLDER chooses the folder (default: ./program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHALVORAN_WITH_TESTS=OFF -DHALVORAN_WITH_BENCH=OFF >/dev/null
cmake --build build-run

folder=${HALVORAN_PROGRAM_FOLDER:-$PWD/program}
bash scripts/layout.sh build-run "$folder"

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  if [ ! -e /tmp/.X77-lock ]; then
    Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    sleep 1
  fi
  echo "No display: Halvoran runs on the virtual display $DISPLAY."
  echo "To see it, take a picture: xwd -root -display $DISPLAY -out screen.xwd (then open it"
  echo "with any image viewer, or: convert screen.xwd screen.png)"
  echo "(or connect a VNC viewer after: x11vnc -display $DISPLAY)"
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
echo "Starting $folder/Halvoran"
exec "$folder/Halvoran"
