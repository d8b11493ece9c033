#!/usr/bin/env bash
# Takes the README's picture of the key pad's open menu (docs/menu.png) from the real binary on
# a private Xvfb, with a seeded list: the key pad and its menu, cut out of the screen.
# Usage: scripts/docs-pictures.sh BUILD_DIR (a build with ZVELTA_TESTS=ON, for zvelta_seed)
set -euo pipefail
BUILD=$(cd "${1:?build directory}" && pwd)
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
export ZVELTA=$BUILD/app/zvelta SEED=$BUILD/tests/zvelta_seed
source "$SOURCE/tests/e2e/lib.sh"
start_x

PASSWORD=Passw0rd
"$SEED" "$STORE_FILE" "Рабочий" "$PASSWORD" 1=first 2=second 7=seven || fail "could not seed"
start_and_open "$PASSWORD"
sleep 0.5
click_at "$pad" "${PAD_SURFACE[@]}" 3
sleep 0.8

# The smallest rectangle around every visible window of the program (the key pad, the menu).
read -r left top right bottom < <(
    for id in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name '' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        echo "$X $Y $((X + WIDTH)) $((Y + HEIGHT))"
    done | awk 'NR == 1 || $1 < l { l = $1 } NR == 1 || $2 < t { t = $2 }
                NR == 1 || $3 > r { r = $3 } NR == 1 || $4 > b { b = $4 }
                END { print l, t, r, b }')
margin=8
import -window root "$E2E_ROOT/screen.png"
convert "$E2E_ROOT/screen.png" \
    -crop "$((right - left + 2 * margin))x$((bottom - top + 2 * margin))+$((left - margin))+$((top - margin))" \
    +repage -strip "$SOURCE/docs/menu.png"
echo "docs/menu.png: $((right - left + 2 * margin))x$((bottom - top + 2 * margin))"
xdotool key Escape
kill "$APP_PID"
wait_app_exit 10
