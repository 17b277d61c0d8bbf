#!/usr/bin/env bash
# Starts the editor on a virtual display, waits, presses the given keys (then types $TYPE_TEXT if set)
# and saves a PNG of the screen: scripts/screenshot.sh out.png [seconds] [xdotool keys...]
set -euo pipefail
out=${1:-/tmp/lumora.png}
wait=${2:-3}
shift 2 || true
bin=${LUMORA_BIN:-build/src/lumora}
xvfb-run -a -s "-screen 0 1400x900x24" bash -c "
  $bin & pid=\$!
  sleep $wait
  for k in $*; do xdotool key --delay 30 \$k; done
  [ -n \"\${TYPE_TEXT:-}\" ] && xdotool type --delay 20 \"\$TYPE_TEXT\"
  sleep 1
  xwd -root -silent | convert xwd:- '$out'
  kill \$pid
"
echo "$out"
