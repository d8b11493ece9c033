#!/usr/bin/env bash
# Qt's own texts in the real binary are Russian, whatever the locale: the context menu of the
# password field (Qt's, not the program's) offers "Копировать" and "Вставить", read as a screen
# reader reads them, through AT-SPI on a private session bus. The same reader hears the picker's
# box as "Список ключей", whatever list it shows.
source "$(dirname "$0")/lib.sh"
[[ -x "$SEED" ]] || fail "the seeding tool zvelta_seed is needed as the second argument"
[[ -r /usr/share/qt6/translations/qtbase_ru.qm ]] ||
    fail "Qt's Russian catalogue is missing (qt6-translations-l10n, scripts/install-deps.sh)"
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
[[ -x "$BUS_LAUNCHER" ]] || fail "at-spi2-core is not installed (scripts/install-deps.sh --test)"
PYTHON=/usr/bin/python3 # the system's, which has pyatspi
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"
start_x

# A private session bus with the accessibility bus on it; Qt then reports its widgets there.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
    { read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$address'; BUS_PID=$pid"; })"
trap 'kill "$BUS_PID" 2>/dev/null || true; cleanup' EXIT
"$BUS_LAUNCHER" --launch-immediately >"$E2E_ROOT/atspi.log" 2>&1 &
STARTED_PIDS+=("$!")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# An English locale, the one the report came from.
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=en

PASSWORD=Passw0rd
"$SEED" "$STORE_FILE" "Рабочий список" "$PASSWORD" 1=first || fail "could not seed the store"

# Prints what the reader finds in the program's accessible tree: "ROLE|NAME" per line, for the
# objects of the given roles (names as pyatspi gives them, e.g. "menu item", "combo box").
read_tree() {
    "$PYTHON" - "$APP_PID" "$@" <<'EOF'
import sys, pyatspi
pid, roles = int(sys.argv[1]), set(sys.argv[2:])
def walk(node, depth=0):
    if node is None or depth > 30:
        return
    try:
        role = node.getRoleName()
        if role in roles:
            print(f"{role}|{node.name}")
        for child in node:
            walk(child, depth + 1)
    except Exception:
        pass
desktop = pyatspi.Registry.getDesktop(0)
for app in desktop:
    try:
        if app is not None and app.get_process_id() == pid:
            walk(app)
    except Exception:
        pass
EOF
}

# Waits until the reader's tree holds this "ROLE|NAME" line; prints the tree's lines of that role.
wait_heard() { wait_until --app "'$1' in the accessible tree" 10 heard "$1"; }
heard() {
    local tree
    tree=$(read_tree "${1%%|*}")
    seen=$(echo $tree)
    grep -qxF "$1" <<<"$tree"
}

# Qt keeps popup menus out of the tree under the application (they come and go); a screen
# reader meets them as they show. This listener prints the items of each menu shown, as
# "menu item|TEXT" lines (the shortcut, after a tab, left off).
MENUS=$E2E_ROOT/menus.log
"$PYTHON" - >"$MENUS" 2>&1 <<'EOF' &
import pyatspi
def shown(event):
    try:
        if event.detail1 and event.source.getRoleName() in ("popup menu", "menu"):
            for item in event.source:
                print(f"{item.getRoleName()}|{item.name.split(chr(9))[0]}", flush=True)
    except Exception:
        pass
pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
print("listening", flush=True)
pyatspi.Registry.start()
EOF
STARTED_PIDS+=("$!")
wait_until "the AT-SPI listener to start" 5 grep -qx listening "$MENUS"

start_app
picker=$(wait_window "Выбор списка сеансовых ключей")
wait_heard "combo box|Список ключей"
echo "translation: the picker's box is heard as 'Список ключей'"
press_enter "$picker" # the seeded list, chosen already

password=$(wait_window "Проверка доступа" 20)
focus_window "$password"
click_at "$password" 180 20 3 # a right click in the password field
menu_heard() {
    seen=$(grep '^menu item|' "$MENUS" | cut -d'|' -f2 | paste -sd, || true)
    grep -qx 'menu item|Копировать' "$MENUS" && grep -qx 'menu item|Вставить' "$MENUS"
}
wait_until --app "the password field's context menu to offer Копировать and Вставить" 10 menu_heard
screenshot password-context-menu
items=$(grep '^menu item|' "$MENUS" | cut -d'|' -f2 | paste -sd, || true)
grep -qxE 'menu item\|(Copy|Paste|Select All)' "$MENUS" && fail "English items in the context menu: $items"
echo "translation: the password field's context menu: $items"
xdotool key Escape
kill "$APP_PID"
wait_app_exit 10
echo "translation: ok"
