#!/usr/bin/env bash
# Installs the INN 2 news server that the news tests start from a temporary folder.
# The package's own configuration step refuses a host name without a domain and leaves the
# package half-configured; it is finished here with a copy of inn.conf that names a domain.
# Safe to run again: it does nothing once the package is configured.
set -euo pipefail

installed() {
  [ "$(dpkg-query -W -f='${Status}' inn2 2>/dev/null || true)" = "install ok installed" ]
}
installed && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

status=$(dpkg-query -W -f='${Status}' inn2 2>/dev/null || true)
if [ "${status#install ok }" = "$status" ] || [ "$status" = "install ok not-installed" ]; then
  echo "Installing: inn2"
  "${sudo_cmd[@]}" apt-get update -qq
  # Expected to fail on the configuration step when the host name has no domain.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends inn2 \
    || echo "inn2: finishing its configuration with a domain set"
fi
installed && exit 0

if [ ! -f /etc/news/inn.conf ]; then
  echo "inn2 was not unpacked; see apt-get's messages above" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
conf=$work/inn.conf
if grep -Eq '^[[:space:]]*domain:[[:space:]]*[^[:space:]]' /etc/news/inn.conf; then
  cp /etc/news/inn.conf "$conf"
else
  grep -Ev '^[[:space:]]*domain:' /etc/news/inn.conf >"$conf"
  printf 'domain: localdomain\n' >>"$conf"
fi
chmod 644 "$conf"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" env INNCONF="$conf" dpkg --configure inn2
installed
