#!/bin/sh
# Runs Kanrix.exe under Wine against the stand-in set on COM1, presses OK on
# every box, and prints each box, what the set received and answered, and the
# exit code, which it exits with.
# Usage: scripts/run-kanrix.sh [PORT CMD1 PARAM1 [CMD2 PARAM2] ...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

sh "$top/scripts/setup.sh"
[ -f "$top/build/CMakeCache.txt" ] || cmake -S "$top" -B "$top/build" -G Ninja
cmake --build "$top/build"

[ $# -gt 0 ] || set -- COM1 POWR 1 VOLM 20
export KANRIX_EXE="$top/build/win32/Kanrix.exe" KANRIX_STANDIN="$top/build/standin/aquos-standin"
exec /usr/bin/python3 "$top/winerig/kanrix_rig.py" demo "$@"
