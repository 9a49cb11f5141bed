#!/bin/sh
# Builds everything and runs every test, unit and end to end. Installs what
# a fresh Debian 12 machine is missing first.
set -eu
cd "$(dirname "$0")/.."

sh scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure "$@"
