#!/usr/bin/env bash
# Regenerates every icon file from the one drawing in draw.py.
# Needs python3, png2icns (icnsutils) and icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
python3 "$here/draw.py" "$here" "$root/src/murmurlet/config/default_icon.inc"
png2icns "$here/icon.icns" "$here/32x32.png" "$here/128x128.png" "$here/128x128@2x.png" >/dev/null
icotool -c -o "$here/icon.ico" "$here/32x32.png" "$here/128x128.png" "$here/128x128@2x.png"
