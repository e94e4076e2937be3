#!/bin/sh
# Runs the system for a person to try: a node launcher that hands telnet
# callers to our sample doors, or (LOCAL=1) one node in this terminal.
set -e
BUILD=${BUILD:-build}
./scripts/install-deps.sh demo
if [ -n "$LOCAL" ]; then
    # Local mode: the host takes this terminal's keyboard and screen (COM handle 0),
    # the DOS session runs headless behind it. Door: FOSSDOOR.BAT, or DOOR=screen.
    export ZEMB_PIPEDIR=$(mktemp -d)
    trap 'kill $vdm 2>/dev/null || true; rm -rf "$ZEMB_PIPEDIR"' EXIT
    trap 'exit 130' INT TERM
    if [ "$DOOR" = screen ]; then dos="ZEMBDOOR 01 SCRNDOOR.COM"; else dos="ZEMBPORT 01 FOSSDOOR.BAT"; fi
    "$BUILD/zembvdm" --dir "$BUILD/dos" -- $dos >/dev/null 2>&1 &
    vdm=$!
    status=0
    "$BUILD/zembhost" 01 0 -log="$BUILD/ZEMBHOST.LOG" || status=$?
    exit $status
fi
exec "$BUILD/zembnode" ${PORT:+--listen 127.0.0.1:$PORT}
