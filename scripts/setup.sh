#!/bin/sh
# Installs what building and testing Kanrix needs on a Debian 12 machine.
# Does nothing for the parts that are already there; needs root for apt-get.
set -eu

need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for pkg in cmake ninja-build g++ make libgtest-dev libgmock-dev python3 \
           g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev \
           wine wine32:i386 xvfb xdotool fonts-ipafont-gothic locales \
           icoutils imagemagick; do
    have "$pkg" || need="$need $pkg"
done

if [ -n "$need" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends $need
fi

# Wine shows the Japanese texts only under a locale whose ANSI code page is 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
