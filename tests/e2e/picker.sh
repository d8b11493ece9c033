#!/usr/bin/env bash
# The list picker of the real binary: "Отмена" ends the process and leaves the store untouched.
source "$(dirname "$0")/lib.sh"
start_x

start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
screenshot picker "$picker"
before=$(sha256sum "$STORE_FILE" | cut -d' ' -f1)
click_at "$picker" 252 70   # "Отмена"
status=$(wait_app_exit 10)
[[ "$status" == 0 ]] || fail "Отмена ended with status $status"
after=$(sha256sum "$STORE_FILE" | cut -d' ' -f1)
[[ "$before" == "$after" ]] || fail "Отмена changed the store"
echo "picker: ok"
