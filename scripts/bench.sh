#!/usr/bin/env bash
# Builds Звельта and its benchmarks in Release and runs them all: the store and the cipher
# (Google Benchmark, stores on a disk folder under /var/tmp), a key press until the clipboard
# holds the key (in process, offscreen), whole-process start-up to the first paint (time, CPU
# time, peak memory; for Звельта also a key sent at that paint until the picker answers it) against a bare Qt 6 dialog for a first start and stores of 10, 1,000 and
# 10,000 lists (private Xvfb, runs alternating, medians; also counted in instructions under
# callgrind), and what the key pad costs while it waits, on the bare server and under openbox, against a bare Qt window
# with one 100 ms timer and the same window retitled on each tick (wake-ups and CPU time), and the
# key pad's memory over 1,000 rounds of use. Prints
# a short table, each ratio with its spread over the pairs, and writes it to bench/results.csv.
# A figure that is the median of several runs names the runs far from it (at least twice or at
# most half of it, as their ratio to it), which the median alone would hide. Figures only:
# nothing here passes or fails on a time.
#   STARTUP_RUNS=N   start-up runs of each program (default 11)
#   CALLGRIND_RUNS=N start-ups of each counted in instructions (default 3)
#   IDLE_SECONDS=N   how long the key pad and the bare window wait side by side (default 60),
#                    counted in IDLE_WINDOWS equal windows (default 6), one ratio each
#   ZVELTA_BENCH_DIR folder for the measured stores (default /var/tmp; keep it off tmpfs)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$ROOT/build-bench
RUNS=${STARTUP_RUNS:-11}
IDLE_SECONDS=${IDLE_SECONDS:-60}
IDLE_WINDOWS=${IDLE_WINDOWS:-6}

scripts/install-deps.sh --test
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZVELTA_TESTS=OFF -DZVELTA_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target zvelta zvelta_store_bench zvelta_press_bench \
    zvelta_qt_floor zvelta_startup_probe zvelta_qt_idle_floor zvelta_seed zvelta_seal_bench \
    zvelta_growth_bench

IDLE_PASSWORD=Passw0rd
WORK=$(mktemp -d /tmp/zvelta-bench-XXXXXX)
mkdir -p "${ZVELTA_BENCH_DIR:-/var/tmp}"
DISK=$(mktemp -d "${ZVELTA_BENCH_DIR:-/var/tmp}/zvelta-bench-XXXXXX")
XVFB_PID=""
IDLE_PIDS=()
cleanup() {
    for pid in "${IDLE_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ -n "$XVFB_PID" ]]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK" "$DISK"
}
trap cleanup EXIT
export ZVELTA_BENCH_DIR=$DISK
export XDG_RUNTIME_DIR=$WORK/runtime
# What the program remembers of the lists it opened stays with the benchmark's stores.
export XDG_STATE_HOME=$WORK/state
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# --- Google Benchmark: the store, the cipher, the press ---
gbench() {
    local name=$1
    shift
    echo "running $name ..." >&2
    "$@" --benchmark_repetitions=3 --benchmark_display_aggregates_only=true \
        --benchmark_out="$WORK/$name.csv" --benchmark_out_format=csv >"$WORK/$name.log" 2>&1 ||
        { cat "$WORK/$name.log" >&2; echo "$name failed" >&2; exit 1; }
}
# (Google Benchmark's CSV wants the same counters in every run, so the one benchmark with
# counters of its own runs apart.)
gbench store "$BUILD/bench/zvelta_store_bench" --benchmark_filter=-PerWriteKey
gbench writes "$BUILD/bench/zvelta_store_bench" --benchmark_filter=PerWriteKey
gbench press "$BUILD/bench/zvelta_press_bench"
# The seal: one derivation (CPU ms of one core, wall ms, MiB) and the password check (ms).
echo "running seal ..." >&2
read -r seal_cpu seal_wall seal_mib seal_check < <("$BUILD/bench/zvelta_seal_bench" 9) ||
    { echo "seal bench failed" >&2; exit 1; }

# Numbers, one a line, in: the runs at least twice or at most half their median, as "K of N at"
# their ratios to it; nothing when none is.
far_runs() {
    sort -g | awk '{ v[NR] = $1 }
        END {
            if (NR < 2) exit
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            if (m <= 0) exit
            for (i = 1; i <= NR; i++) {
                r = v[i] / m
                if (r >= 2 || r <= 0.5) far = far (n++ ? " " : "") sprintf("%.2fx", r)
            }
            if (n) printf "%d of %d at %s", n, NR, far
        }'
}

# One benchmark's figure from its runs: its time in milliseconds, its CPU time in milliseconds
# ("cpu"), its bytes per second as MB/s ("rate"), or one of its counters ("counter:NAME").
# figure FILE NAME [WHAT] prints the median over the repetitions, "error" when it did not run to
# the end; figure_far the repetitions far from it (far_runs).
figure() { benchmark_values "$1" "$2_median" "${3:-time}" | awk 'NR == 1 { print } END { if (!NR) print "error" }'; }
figure_far() { benchmark_values "$1" "$2" "${3:-time}" | far_runs; }
benchmark_values() {
    awk -F, -v want="\"$2\"" -v what="$3" '
        /^name,/ {
            for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }
            next
        }
        $1 == want && $9 != "true" {
            scale = $5 == "ns" ? 1e-6 : $5 == "us" ? 1e-3 : $5 == "s" ? 1e3 : 1
            if (what == "rate") printf "%.1f\n", $6 / 1e6
            else if (what == "cpu") printf "%.4g\n", $4 * scale
            else if (what ~ /^counter:/) printf "%.4g\n", $(column[substr(what, 9)])
            else printf "%.4g\n", $3 * scale
        }' "$WORK/$1.csv"
}

# --- Start-up under a private X server: Звельта and the bare Qt dialog in turn, until each has
# painted its first window (the list picker), for a first start (no store) and for stores of
# 10, 1,000 and 10,000 lists ---
source scripts/xvfb.sh
start_xvfb "$WORK" || exit 1
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

probe() {
    "$BUILD/bench/zvelta_startup_probe" "$@" 2>>"$WORK/probe.log" ||
        { cat "$WORK/probe.log" >&2; echo "start-up probe failed" >&2; exit 1; }
}
ZVELTA_TITLE="Выбор списка сеансовых ключей"
FLOOR_TITLE="Qt floor"
STORE_SIZES=(0 10 1000 10000) # 0: a first start, no store
for lists in "${STORE_SIZES[@]}"; do
    mkdir -p "$DISK/start-$lists"
    if ((lists > 0)); then
        echo "seeding a store of $lists lists ..." >&2
        "$BUILD/bench/zvelta_seed" --lists "$DISK/start-$lists/orvandeks/store.sqlite3" "$lists" \
            "$IDLE_PASSWORD" >/dev/null
    fi
done
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
                                      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
column_median() { cut -d' ' -f"$1" "$2" | median; }
# The lowest and highest of one column, "min–max".
column_range() { cut -d' ' -f"$1" "$2" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 }
                                                   END { printf "%g-%g", low, high }'; }
# The runs of one column (of one file or several) far from their median.
column_far() { cat "${@:2}" | cut -d' ' -f"$1" | far_runs; }
# The ratio of each run to the bare run right after it, then their median: a load that drifts
# during the runs cancels out of each pair. The spread of the pairs' ratios, "min–max".
pair_ratios() {
    paste -d' ' <(cut -d' ' -f"$1" "$2") <(cut -d' ' -f"$1" "$3") |
        awk '{ if ($2 > 0) printf "%.4f\n", $1 / $2; else print "error" }'
}
paired_ratio() { pair_ratios "$@" | median | awk '{ printf "%.2f", $1 }'; }
paired_far() { pair_ratios "$@" | far_runs; }
spread() { pair_ratios "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 }
                                          END { printf "%.2f-%.2f", low, high }'; }
# The same start-ups counted in instructions under callgrind, up to the first paint: load on
# the machine hardly changes that count, so this ratio holds where the timings are noisy. It
# still varies by a few per cent from run to run (how the X events fall into the event loop's
# passes), so each is counted CALLGRIND_RUNS times (default 3) and the median taken. Callgrind
# runs a program some fifty times slower, so the key pad's timers (the title's 100 ms, the
# countdown's second) fire during a start that they never reach at full speed; what runs from
# an expired timer is left out of the count.
instructions() {
    local out=$WORK/callgrind.out
    rm -f "$out"
    probe --timeout 600 --signal-end "$1" valgrind --tool=callgrind --callgrind-out-file="$out" \
        --toggle-collect='QTimerInfoList::activateTimers()' --collect-atstart=yes "${@:2}" >/dev/null
    awk '/^summary:/ { print $2; exit }' "$out"
}
# Each probe line: ms to the first paint, peak kB, private kB, CPU ms, ms to the map; for
# Звельта also ms from a key sent at the first paint (Down in the picker) to the window's answer.
# A first run of each fills the caches (fontconfig's among them: a stale one is rebuilt by the
# first program to load fonts, which would count a scan of every font file).
XDG_DATA_HOME=$DISK/start-0 probe "$ZVELTA_TITLE" "$BUILD/app/zvelta" >/dev/null
probe "$FLOOR_TITLE" "$BUILD/bench/zvelta_qt_floor" >/dev/null
echo "counting start-up instructions (callgrind) ..." >&2
CALLGRIND_RUNS=${CALLGRIND_RUNS:-3}
: >"$WORK/floor-ir.txt"
for ((i = 0; i < CALLGRIND_RUNS; i++)); do
    instructions "$FLOOR_TITLE" "$BUILD/bench/zvelta_qt_floor" >>"$WORK/floor-ir.txt"
done
floor_ir=$(median <"$WORK/floor-ir.txt")
declare -A zvelta_ir
for lists in "${STORE_SIZES[@]}"; do
    export XDG_DATA_HOME=$DISK/start-$lists
    : >"$WORK/zvelta-ir-$lists.txt"
    for ((i = 0; i < CALLGRIND_RUNS; i++)); do
        instructions "$ZVELTA_TITLE" "$BUILD/app/zvelta" >>"$WORK/zvelta-ir-$lists.txt"
    done
    zvelta_ir[$lists]=$(median <"$WORK/zvelta-ir-$lists.txt")
done
# The spread of the counts: the lowest and highest of one program over the floor's median.
ir_spread() { sort -g "$1" | awk -v f="$floor_ir" 'NR == 1 { low = $1 } { high = $1 }
                                              END { printf "%.2f-%.2f", low / f, high / f }'; }
echo "running start-up, $RUNS runs each ..." >&2
for lists in "${STORE_SIZES[@]}"; do
    export XDG_DATA_HOME=$DISK/start-$lists
    probe "$ZVELTA_TITLE" "$BUILD/app/zvelta" >/dev/null # warms the caches
    probe "$FLOOR_TITLE" "$BUILD/bench/zvelta_qt_floor" >/dev/null
    : >"$WORK/zvelta-$lists.txt"
    : >"$WORK/floor-$lists.txt"
    for ((i = 0; i < RUNS; i++)); do
        probe --press "$ZVELTA_TITLE" "$BUILD/app/zvelta" >>"$WORK/zvelta-$lists.txt"
        probe "$FLOOR_TITLE" "$BUILD/bench/zvelta_qt_floor" >>"$WORK/floor-$lists.txt"
    done
done
# A start with a store must leave it as it was: the picker writes nothing.
for lists in "${STORE_SIZES[@]}"; do
    if ((lists == 0)) && [[ -e "$DISK/start-0/orvandeks/store.sqlite3" ]]; then
        echo "a first start that ended in the picker left a store behind" >&2
        exit 1
    fi
done

# --- Growth with use: the key pad's private memory and allocated bytes over 1,000 rounds of
# use after 100 rounds of warm-up, on the bare X server (a round: the list view with its
# drop-down opened and closed and the buttons again, a page change and back, the popup menu with
# its submenu, ten key presses, ten steps of the running title); and each part alone ---
echo "measuring growth with use ..." >&2
: >"$WORK/growth.txt"
for part in all view,popup page menu copy title; do
    read -r grown_rss grown_heap _ < <(QT_QPA_PLATFORM=xcb "$BUILD/bench/zvelta_growth_bench" 1000 100 \
        "$part" 2>>"$WORK/growth.log") || { cat "$WORK/growth.log" >&2; echo "growth bench failed" >&2; exit 1; }
    echo "$part $grown_rss $grown_heap" >>"$WORK/growth.txt"
done

# --- Idle: the key pad waiting (title every 100 ms, countdown every second) beside a bare Qt
# window with one 100 ms timer, and beside the same window giving itself a new title on each
# tick (what a running title costs at the least), all on the same X server at the same time ---
# A process's wake-ups: the context switches of all its threads; its CPU time: the run time of
# all its threads in ns (/proc/PID/task/*/schedstat, finer than the clock ticks of
# /proc/PID/stat, which count only a few over a minute of waiting).
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n + 0 }'; }
# Waits for a visible window of this process with this title and size; prints its id.
wait_for_window() {
    local pid=$1 title=$2 size=$3 id
    for ((i = 0; i < 200; i++)); do
        for id in $(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null || true); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: ${size}\$"; then
                echo "$id"
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "no window '$title' ($size) of process $pid" >&2
    exit 1
}
# measure_idle SESSION: the key pad (opened on a list through its picker and password dialog),
# the bare window and the retitled one, measured side by side in IDLE_WINDOWS windows; each line
# of $WORK/idle-SESSION-{zvelta,floor,titled}.txt: wake-ups and CPU ns of one window. The three
# programs are ended afterwards.
measure_idle() {
    local session=$1 zvelta_pid floor_pid titled_pid picker password zw zc fw fc tw tc
    echo "measuring the idle key pad ($session), $IDLE_SECONDS s ..." >&2
    "$BUILD/app/zvelta" >"$WORK/idle-$session.log" 2>&1 &
    zvelta_pid=$!
    IDLE_PIDS+=("$zvelta_pid")
    "$BUILD/bench/zvelta_qt_idle_floor" >/dev/null 2>&1 &
    floor_pid=$!
    IDLE_PIDS+=("$floor_pid")
    "$BUILD/bench/zvelta_qt_idle_floor" --title >/dev/null 2>&1 &
    titled_pid=$!
    IDLE_PIDS+=("$titled_pid")
    picker=$(wait_for_window "$zvelta_pid" "^$ZVELTA_TITLE\$" '.*')
    xdotool windowfocus --sync "$picker" 2>/dev/null || xdotool windowfocus "$picker"
    xdotool key Return
    password=$(wait_for_window "$zvelta_pid" "^Проверка доступа\$" '.*')
    xdotool windowfocus --sync "$password" 2>/dev/null || xdotool windowfocus "$password"
    xdotool type --delay 20 --window "$password" "$IDLE_PASSWORD"
    xdotool key Return
    wait_for_window "$zvelta_pid" '' 418x116 >/dev/null
    wait_for_window "$floor_pid" '^Qt idle floor$' 418x116 >/dev/null
    wait_for_window "$titled_pid" '' 418x116 >/dev/null
    sleep 2 # the key pad's fade-in and first paints are start-up, not waiting
    local z=$WORK/idle-$session-zvelta.txt f=$WORK/idle-$session-floor.txt t=$WORK/idle-$session-titled.txt
    : >"$z"
    : >"$f"
    : >"$t"
    local window_seconds
    window_seconds=$(awk -v s="$IDLE_SECONDS" -v n="$IDLE_WINDOWS" 'BEGIN { print s / n }')
    for ((i = 0; i < IDLE_WINDOWS; i++)); do
        zw=$(wakeups "$zvelta_pid") zc=$(cpu_ns "$zvelta_pid")
        fw=$(wakeups "$floor_pid") fc=$(cpu_ns "$floor_pid")
        tw=$(wakeups "$titled_pid") tc=$(cpu_ns "$titled_pid")
        sleep "$window_seconds"
        echo "$(($(wakeups "$zvelta_pid") - zw)) $(($(cpu_ns "$zvelta_pid") - zc))" >>"$z"
        echo "$(($(wakeups "$floor_pid") - fw)) $(($(cpu_ns "$floor_pid") - fc))" >>"$f"
        echo "$(($(wakeups "$titled_pid") - tw)) $(($(cpu_ns "$titled_pid") - tc))" >>"$t"
    done
    kill -0 "$zvelta_pid" 2>/dev/null ||
        { cat "$WORK/idle-$session.log" >&2; echo "the key pad ended while idle" >&2; exit 1; }
    local pid
    for pid in "$zvelta_pid" "$floor_pid" "$titled_pid"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
export XDG_DATA_HOME=$DISK/idle
"$BUILD/bench/zvelta_seed" "$XDG_DATA_HOME/orvandeks/store.sqlite3" "Список" "$IDLE_PASSWORD" \
    1=first >/dev/null
# On the bare server first (no window manager: the title goes to WM_NAME), then under a window
# manager that shows _NET_WM_NAME, as desktops have (the start-up figures above want a bare
# server: the probe looks for the program's window among the root's children).
measure_idle bare
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
IDLE_PIDS+=("$!")
for ((i = 0; i < 200; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
xprop -root _NET_SUPPORTED | grep -q _NET_WM_NAME ||
    { cat "$WORK/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }
measure_idle openbox
# Per minute: the sums over all windows scaled to 60 s.
per_minute() { awk -v c="$1" -v s="$IDLE_SECONDS" '{ n += $c } END { printf "%.0f", n * 60 / s }' "$2"; }

# --- The table ---
CSV=$ROOT/bench/results.csv
echo "group,figure,value,spread,unit,goal,verdict,far runs" >"$CSV"
# row GROUP FIGURE VALUE UNIT [GOAL LIMIT [SPREAD [FAR]]]: a goal is met when VALUE <= LIMIT;
# SPREAD is the lowest and highest ratio of the pairs the value is the median of, FAR the runs
# far from the median (far_runs). No field may hold a comma.
row() {
    local verdict="" field
    for field in "$@"; do
        [[ "$field" != *,* ]] || { echo "a comma in the benchmark row '$*'" >&2; exit 1; }
    done
    if [[ -n "${6:-}" ]]; then
        if [[ "$3" == error ]]; then
            verdict="not measured"
        elif awk -v v="$3" -v l="$6" 'BEGIN { exit !(v <= l) }'; then
            verdict="met"
        else
            verdict="MISSED"
        fi
    fi
    echo "$1,$2,$3,${7:-},$4,${5:-},$verdict,${8:-}" >>"$CSV"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "error" || b == "error" || b == 0) print "error"; else printf "%.2f", a / b }'; }

mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
millions() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }
# The start-up runs of the bare dialog (not its instruction counts, floor-ir.txt).
floors=()
for lists in "${STORE_SIZES[@]}"; do floors+=("$WORK/floor-$lists.txt"); done
row startup "bare Qt dialog to first paint" "$(column_median 1 <(cat "${floors[@]}"))" ms "" "" "" \
    "$(column_far 1 "${floors[@]}")"
row startup "bare Qt dialog mapped" "$(column_median 5 <(cat "${floors[@]}"))" ms "" "" "" \
    "$(column_far 5 "${floors[@]}")"
row startup "bare Qt CPU time to first paint" "$(column_median 4 <(cat "${floors[@]}"))" ms "" "" "" \
    "$(column_far 4 "${floors[@]}")"
row startup "bare Qt instructions to first paint" "$(millions "$floor_ir")" M "" "" "" \
    "$(far_runs <"$WORK/floor-ir.txt")"
row startup "bare Qt peak RSS at first paint" "$(mib "$(column_median 2 <(cat "${floors[@]}"))")" MiB \
    "" "" "" "$(column_far 2 "${floors[@]}")"
row startup "bare Qt private memory" "$(mib "$(column_median 3 <(cat "${floors[@]}"))")" MiB "" "" "" \
    "$(column_far 3 "${floors[@]}")"
for lists in "${STORE_SIZES[@]}"; do
    # The goals: a first start and 10 lists within 1.10x (memory 1.08x), 1,000 lists within
    # 1.15x (memory 1.10x), 10,000 within 1.5x (memory 1.10x).
    case $lists in
    0) case_name="first start" goal=1.10 memory_goal=1.08 ;;
    10) case_name="10 lists" goal=1.10 memory_goal=1.08 ;;
    1000) case_name="1000 lists" goal=1.15 memory_goal=1.10 ;;
    10000) case_name="10000 lists" goal=1.5 memory_goal=1.10 ;;
    esac
    z=$WORK/zvelta-$lists.txt f=$WORK/floor-$lists.txt ir=$WORK/zvelta-ir-$lists.txt
    row startup "zvelta to first paint ($case_name)" "$(column_median 1 "$z")" ms "" "" "" \
        "$(column_far 1 "$z")"
    row startup "  mapped ($case_name)" "$(column_median 5 "$z")" ms "" "" "" "$(column_far 5 "$z")"
    row startup "  time ratio of pairs ($case_name)" "$(paired_ratio 1 "$z" "$f")" x \
        "<= $goal" "$goal" "$(spread 1 "$z" "$f")" "$(paired_far 1 "$z" "$f")"
    row startup "  CPU time to first paint ($case_name)" "$(column_median 4 "$z")" ms "" "" "" \
        "$(column_far 4 "$z")"
    row startup "  CPU ratio of pairs ($case_name)" "$(paired_ratio 4 "$z" "$f")" x \
        "<= $goal" "$goal" "$(spread 4 "$z" "$f")" "$(paired_far 4 "$z" "$f")"
    row startup "  instructions to first paint ($case_name)" "$(millions "${zvelta_ir[$lists]}")" M \
        "" "" "" "$(far_runs <"$ir")"
    row startup "  instruction ratio of medians ($case_name)" \
        "$(ratio "${zvelta_ir[$lists]}" "$floor_ir")" x "<= $goal" "$goal" "$(ir_spread "$ir")" \
        "$(far_runs <"$ir")"
    row startup "  peak RSS at first paint ($case_name)" "$(mib "$(column_median 2 "$z")")" MiB \
        "" "" "" "$(column_far 2 "$z")"
    row startup "  peak memory ratio of pairs ($case_name)" "$(paired_ratio 2 "$z" "$f")" x \
        "<= $memory_goal" "$memory_goal" "$(spread 2 "$z" "$f")" "$(paired_far 2 "$z" "$f")"
    row startup "  private memory ($case_name)" "$(mib "$(column_median 3 "$z")")" MiB "" "" "" \
        "$(column_far 3 "$z")"
    row startup "  key at first paint answered after ($case_name)" "$(column_median 6 "$z")" ms \
        "<= 50 ms" 50 "$(column_range 6 "$z")" "$(column_far 6 "$z")"
    awk '{ printf "%.1f\n", $1 + $6 }' "$z" >"$WORK/answered-$lists.txt"
    row startup "  first answered key ($case_name)" "$(column_median 1 "$WORK/answered-$lists.txt")" \
        ms "" "" "$(column_range 1 "$WORK/answered-$lists.txt")" \
        "$(column_far 1 "$WORK/answered-$lists.txt")"
done
while read -r part grown_rss grown_heap; do
    case $part in
    all) what="a round of use" ;;
    view,popup) what="the list view and its drop-down" ;;
    page) what="a page change" ;;
    menu) what="the popup menu" ;;
    copy) what="ten key presses" ;;
    title) what="ten running-title steps" ;;
    esac
    row growth "private memory over 1000 rounds: $what" "$grown_rss" kB "<= 64 kB" 64
    row growth "  allocated bytes over 1000 rounds: $what" "$grown_heap" kB
done <"$WORK/growth.txt"
# The idle figures are sums over the windows; their far runs are the windows'. The goals to the
# retitled window hold on the bare server as under a window manager.
for session in bare openbox; do
    z=$WORK/idle-$session-zvelta.txt f=$WORK/idle-$session-floor.txt t=$WORK/idle-$session-titled.txt
    cpu_per_minute() { per_minute 2 "$1" | awk '{ printf "%.1f", $1 / 1e6 }'; }
    row idle "zvelta wake-ups per minute ($session)" "$(per_minute 1 "$z")" /min "" "" "" \
        "$(column_far 1 "$z")"
    row idle "  bare Qt window wake-ups per minute ($session)" "$(per_minute 1 "$f")" /min "" "" "" \
        "$(column_far 1 "$f")"
    row idle "  running-title window wake-ups per minute ($session)" "$(per_minute 1 "$t")" /min \
        "" "" "" "$(column_far 1 "$t")"
    row idle "  wake-up ratio (paired windows) ($session)" "$(paired_ratio 1 "$z" "$f")" x "<= 1.2" \
        1.2 "$(spread 1 "$z" "$f")" "$(paired_far 1 "$z" "$f")"
    row idle "  wake-up ratio to the titled window ($session)" "$(paired_ratio 1 "$z" "$t")" x \
        "<= 0.7" 0.7 "$(spread 1 "$z" "$t")" "$(paired_far 1 "$z" "$t")"
    row idle "  zvelta CPU time per minute ($session)" "$(cpu_per_minute "$z")" ms "" "" "" \
        "$(column_far 2 "$z")"
    row idle "  bare Qt window CPU time per minute ($session)" "$(cpu_per_minute "$f")" ms "" "" "" \
        "$(column_far 2 "$f")"
    row idle "  running-title window CPU time per minute ($session)" "$(cpu_per_minute "$t")" ms \
        "" "" "" "$(column_far 2 "$t")"
    row idle "  CPU ratio (paired windows) ($session)" "$(paired_ratio 2 "$z" "$f")" x "<= 1.2" 1.2 \
        "$(spread 2 "$z" "$f")" "$(paired_far 2 "$z" "$f")"
    row idle "  CPU ratio to the titled window ($session)" "$(paired_ratio 2 "$z" "$t")" x "<= 0.9" \
        0.9 "$(spread 2 "$z" "$t")" "$(paired_far 2 "$z" "$t")"
done
# bench_row GROUP FIGURE FILE BENCHMARK UNIT [GOAL LIMIT [WHAT]]: a Google Benchmark figure, the
# median of its repetitions, with the repetitions far from it.
bench_row() {
    row "$1" "$2" "$(figure "$3" "$4" "${8:-time}")" "$5" "${6:-}" "${7:-}" "" \
        "$(figure_far "$3" "$4" "${8:-time}")"
}
for lists in 1 100 10000; do
    bench_row store "ReadList ($lists lists)" store "BM_ReadList/lists:$lists" ms "<= 0.2 ms" 0.2
done
for lists in 1 100 10000; do
    bench_row store "ReadAccessValues ($lists lists)" store "BM_ReadAccessValues/lists:$lists" ms
done
for lists in 1 100 10000; do
    if [[ $lists == 10000 ]]; then
        bench_row store "ListNames ($lists lists)" store "BM_ListNames/lists:$lists" ms "<= 20 ms" 20
        # The reading thread's own CPU time: what a loaded machine adds to the time above while
        # the thread waits for a core is left out.
        bench_row store "  ListNames CPU time ($lists lists)" store "BM_ListNames/lists:$lists" ms \
            "<= 20 ms" 20 cpu
    else
        bench_row store "ListNames ($lists lists)" store "BM_ListNames/lists:$lists" ms
    fi
done
for lists in 1 100 10000; do
    bench_row store "WriteKey ($lists lists)" store "BM_WriteKey/lists:$lists" ms
    bench_row store "WriteAllValues ($lists lists)" store "BM_WriteAllValues/lists:$lists" ms
done
# The ratio from the benchmark that runs the two writes in turn on the same list.
for lists in 1 100 10000; do
    bench_row store "WriteAllValues / WriteKey ($lists lists)" writes \
        "BM_WriteAllValuesPerWriteKey/lists:$lists/iterations:60/manual_time" x "<= 1.5" 1.5 \
        counter:ratio
done
for lists in 1 100 10000; do
    bench_row store "open store ($lists lists)" store "BM_OpenStore/lists:$lists" ms
done
bench_row cipher "encrypt 255 bytes" store BM_Encrypt/bytes:255 ms
bench_row cipher "encrypt throughput" store BM_Encrypt/bytes:65536 MB/s "" "" rate
bench_row cipher "decrypt throughput" store BM_Decrypt/bytes:65536 MB/s "" "" rate
# A guess must cost an attacker at least 0.25 s of one core and 64 MiB (goals shown, judged by
# the reader: row judges only upper limits); the check stays within 0.6 s. The seal benchmark
# prints medians of its own.
row seal "one derivation: CPU time of one core (cost per guess)" "$seal_cpu" ms ">= 250 ms"
row seal "one derivation: memory" "$seal_mib" MiB ">= 64 MiB"
row seal "one derivation: wall time" "$seal_wall" ms
row seal "password check (Enter to keys opened)" "$seal_check" ms "<= 600 ms" 600
# The size of sealed lists: the stores of the start-up figures (key 1 set in each list), and a
# store of lists of forty 16-byte keys, per list and per record.
sealed_size_rows() {
    local record per_list lists
    read -r record per_list < <("$BUILD/bench/zvelta_seal_bench" --sizes "$DISK") ||
        { echo "seal sizes failed" >&2; exit 1; }
    for lists in 10 1000 10000; do
        local bytes
        bytes=$(stat -c %s "$DISK/start-$lists/orvandeks/store.sqlite3")
        if ((lists == 10000)); then
            row seal "store of $lists sealed lists" "$(awk -v b="$bytes" 'BEGIN { printf "%.2f", b / 1e6 }')" \
                MB "<= 20 MB" 20
        else
            row seal "store of $lists sealed lists" "$(awk -v b="$bytes" 'BEGIN { printf "%.3f", b / 1e6 }')" MB
        fi
    done
    row seal "record of forty 16-byte keys" "$record" bytes
    row seal "store per list of forty 16-byte keys" "$per_list" bytes "<= 1536 bytes" 1536
}
sealed_size_rows
bench_row press "press to clipboard (handler)" press BM_PressToClipboard_Handler/manual_time ms \
    "<= 2 ms" 2
bench_row press "press to clipboard (button click)" press BM_PressToClipboard_Click/manual_time ms \
    "<= 2 ms" 2

echo
echo "Звельта benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F, '{ printf "%-7s %-54s %10s %-11s %-5s %-10s %-12s %s\n", $1, $2, $3, $4, $5, $6, $7, $8 }' "$CSV"
echo
echo "written to bench/results.csv"
