#!/usr/bin/env bash
# Installs what Vantorel needs to build, run and test on Debian 12, and the packages named as
# arguments (scripts/fuzz.sh adds clang), in one apt-get run; does nothing when all is there.
#   bash scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libfontconfig-dev
    libsqlite3-dev sqlite3 libxlsxwriter-dev libxlsxwriter4 libpq-dev libpq5 postgresql-15
    postgresql-client-15
    fonts-noto-cjk fonts-liberation
    xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick poppler-utils dbus-bin dbus-daemon
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
