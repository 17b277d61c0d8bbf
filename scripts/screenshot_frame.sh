#!/usr/bin/env bash
# PNGs of the main window on a virtual display, in the light and the dark theme, at the desktop size
# (1200x800) and at a compact width (700x800), with the compact navigation drawer open and the Settings
# view at both widths: scripts/screenshot_frame.sh [out-dir] (default /tmp/shots).
# Each theme starts the real editor over a fresh home, so the first start's sample script is open.
set -euo pipefail
out=${1:-/tmp/shots}
bin=$(realpath "${LUMORA_BIN:-build/src/lumora}")
mkdir -p "$out"

shoot() { # theme
  local theme=$1 home
  home=$(mktemp -d)
  mkdir -p "$home/data" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  printf '[General]\ntheme=%s\n' "$theme" > "$home/data/settings.ini"
  LUMORA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
    xvfb-run -a -s "-screen 0 1200x800x24" bash -c '
      set -e
      "$0" >/dev/null 2>&1 & pid=$!
      wid=""
      for _ in $(seq 50); do
        wid=$(xdotool search --onlyvisible --name "^Lumora$" 2>/dev/null | head -1) && [ -n "$wid" ] && break
        sleep 0.2
      done
      [ -n "$wid" ] || { echo "no window" >&2; kill $pid; exit 1; }
      sleep 2
      xdotool windowmove "$wid" 0 0 windowsize "$wid" 1200 800
      sleep 1
      import -window "$wid" "$1/frame-$2-desktop.png"
      xdotool windowsize "$wid" 700 800
      sleep 1
      import -window "$wid" "$1/frame-$2-compact.png"
      # The navigation drawer over the compact layout, then the Settings view at the desktop size.
      xdotool mousemove --window "$wid" 28 50 click 1
      sleep 1
      import -window "$wid" "$1/frame-$2-compact-drawer.png"
      xdotool mousemove --window "$wid" 650 400 click 1
      xdotool windowsize "$wid" 1200 800
      sleep 1
      xdotool mousemove --window "$wid" 65 158 click 1
      sleep 1
      import -window "$wid" "$1/frame-$2-settings.png"
      xdotool windowsize "$wid" 700 800
      sleep 1
      import -window "$wid" "$1/frame-$2-settings-compact.png"
      kill $pid
      wait $pid 2>/dev/null || true
    ' "$bin" "$out" "$theme"
  rm -rf "$home"
}

for theme in light dark; do
  shoot "$theme"
done
ls "$out"/frame-*.png
