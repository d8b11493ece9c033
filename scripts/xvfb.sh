# A private X server for the end-to-end scripts (tests/e2e/lib.sh) and the benchmarks
# (scripts/bench.sh). Source it, then call start_xvfb.

# start_xvfb FOLDER: starts Xvfb (1280 x 800, 24 bits) on a free display, exports DISPLAY and
# sets XVFB_PID, the server's own process id, so that the caller stops that server and never
# another script's. Returns once the display answers a client; returns 1 with the reason on
# stderr when it does not. The server's output goes to FOLDER/xvfb.log.
# -noreset: by default the server resets whenever its last client leaves (every xdotool call),
# and a program that connects during such a reset is turned away.
start_xvfb() {
    local folder=$1 display answers="" i
    local displayfd=$folder/displayfd
    rm -f "$displayfd" # from a server started before
    mkfifo "$displayfd"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$displayfd" \
        2>"$folder/xvfb.log" &
    XVFB_PID=$!
    if ! read -r -t 10 display <"$displayfd"; then
        echo "Xvfb did not start: $(cat "$folder/xvfb.log")" >&2
        return 1
    fi
    export DISPLAY=:$display
    # The display is named once the server listens; wait until it also answers a client.
    for ((i = 0; i < 100; i++)); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && answers=yes && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [[ -z "$answers" ]]; then
        echo "Xvfb on $DISPLAY does not answer: $(cat "$folder/xvfb.log")" >&2
        return 1
    fi
}
