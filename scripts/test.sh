#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: the logic libraries under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite with its windows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)
# Lets the compiler cache serve a fresh clone in another folder: paths are taken relative to the
# clone, and the folder itself (which debug information would add to each entry) is left out.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVORAN_SANITIZE=ON \
  -DHALVORAN_WITH_FORMS=OFF -DHALVORAN_WITH_BENCH=OFF -DHALVORAN_WERROR=ON >/dev/null
cmake --build build-asan
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORAN_WERROR=ON >/dev/null
cmake --build build

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== logic libraries under sanitizers"
ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600
echo "== the whole suite"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600
