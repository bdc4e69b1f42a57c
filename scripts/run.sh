#!/usr/bin/env bash
# Installs, builds, lays out a program folder and starts Halvoran in it. On a folder that was
# never set up, Halvoran first opens the set-up wizard; when the wizard has finished, Halvoran is
# started again here and shows its splash and login.
# HALVORAN_PROGRAM_FOLDER chooses the folder (default: ./program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHALVORAN_WITH_TESTS=OFF -DHALVORAN_WITH_BENCH=OFF >/dev/null
cmake --build build-run

folder=${HALVORAN_PROGRAM_FOLDER:-$PWD/program}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
bash scripts/layout.sh build-run "$folder"
exec bash scripts/start.sh "$folder" "$@"
