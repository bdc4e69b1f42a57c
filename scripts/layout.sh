#!/usr/bin/env bash
# Lays out a program folder from a build: the two programs, help, data and tmp.
set -euo pipefail
build=$1 folder=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$folder/tmp"
chmod 700 "$folder/tmp"
install -m 755 "$build/bin/Halvoran" "$build/bin/HSetupW" "$folder/"
rm -rf "$folder/help" "$folder/data"
cp -r "$root/help" "$folder/help"
cp -r "$root/data" "$folder/data"
