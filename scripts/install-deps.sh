#!/usr/bin/env bash
# Installs the Debian 12 packages the suite needs: "run" for building and running it,
# "test" for that plus everything the tests and benchmarks use. Quick when all are there.
set -euo pipefail
profile=${1:-run}

run_packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev libsodium-dev zlib1g-dev libvmime-dev
  xvfb xauth x11-apps ppp
)
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev libhyperscan-dev
  dovecot-core dovecot-pop3d openssl
)

wanted=("${run_packages[@]}")
[ "$profile" = test ] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
