#!/usr/bin/env bash
# The running program holds passwords and keys in clear, so it makes itself not dumpable: no
# core file, and no other process of the same user may read its memory. Seen from outside: its
# core size limit is 0, and the kernel hands its /proc files to root instead of the user it
# runs as (the sign of a process that is not dumpable; /proc/PID/status has no field for it).
source "$(dirname "$0")/lib.sh"
start_x

NOBODY=65534
if [[ $(id -u) != 0 ]]; then
    echo "SKIP: running the program as another user needs root"
    exit 0
fi
PICKER="Выбор списка сеансовых ключей"

# Run as another user than root, so that the owner of its /proc files tells.
chmod 0755 "$E2E_ROOT"
mkdir -p "$XDG_DATA_HOME"
chown "$NOBODY:$NOBODY" "$XDG_DATA_HOME"
ulimit -c unlimited
share_binary_with_others
setpriv --reuid="$NOBODY" --regid="$NOBODY" --clear-groups -- "$ZVELTA_FOR_OTHERS" >"$APP_LOG" 2>&1 &
APP_PID=$!
STARTED_PIDS+=("$APP_PID")
picker=$(wait_window "$PICKER" 20)

owner=$(stat -c %u:%g "/proc/$APP_PID/status")
core=$(awk '/^Max core file size/ { print $5, $6 }' "/proc/$APP_PID/limits")
echo "process: /proc/$APP_PID/status owned by $owner; core size limit (soft hard): $core"
[[ "$owner" == 0:0 ]] || fail "the process is dumpable: its /proc files belong to $owner"
[[ "$core" == "0 0" ]] || fail "the core size limit is '$core', not 0"

click_at "$picker" 252 70 # "Отмена"
expect_clean_exit 10 "Отмена"
echo "process: ok"
