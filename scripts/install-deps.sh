#!/usr/bin/env bash
# Installs the Debian 12 packages the suite needs: "run" for building and running it,
# "test" for that plus everything the tests and benchmarks use. Quick when all are there.
set -euo pipefail
profile=${1:-run}

run_packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-charts-dev
  qt6-webengine-dev libqt6webenginecore6-bin qt6-pdf-dev libqt6svg6
  libsqlite3-dev libsodium-dev zlib1g-dev libvmime-dev libcurl4-openssl-dev libzip-dev
  shared-mime-info xdg-utils
  xvfb xauth x11-apps netpbm ppp
)
test_packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev libhyperscan-dev xz-utils
  python3 python3-pyftpdlib python3-aiosmtpd curl openssl unzip
  dovecot-core dovecot-pop3d
)

wanted=("${run_packages[@]}")
[ "$profile" = test ] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The news server needs its own install step (see the script).
if [ "$profile" = test ]; then
  bash "$(dirname "$0")/install-inn.sh"
fi
