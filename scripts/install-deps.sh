#!/bin/bash
# Installs the Debian packages that building, testing and running need, and
# only those that are missing; generates the zh_CN.UTF-8 locale for Wine.
set -euo pipefail

PACKAGES=(
  cmake make g++ libgtest-dev                    # native build and tests
  clang libclang-rt-14-dev                       # fuzzers (libFuzzer, sanitizers), the clang check
  clang-format                                   # the format check of the engine
  g++-mingw-w64-x86-64-posix                     # the Windows build
  wine64 xvfb fonts-wqy-zenhei fonts-wine locales  # running it
  fonts-arphic-uming                             # the Song face that stands in for 宋体
  imagemagick xdotool liblnk-utils               # screenshots, driving, shortcut checks
  openssl xxd                                    # an independent DES for the cipher checks
  mdbtools                                       # an independent Jet reader
  python3 python3-vobject khard                  # independent vCard readers (khard lists a folder), Python's csv
  unzip                                          # unpacks the release zip in its test
  default-jdk-headless libcommons-lang3-java libcommons-logging-java  # Jackcess, the index-key check
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# mdb-reader, the other independent reader, comes from the npm registry; a
# machine may already have Node.js from elsewhere, so look for the commands.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  sed -i -E 's/^# *(zh_CN\.UTF-8 UTF-8)$/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
