#!/usr/bin/env bash
# Starts the editor against the development backend: the one `make backend` left running when it still
# answers, else a fresh one (an empty database: accounts of an earlier backend are gone with it).
#   scripts/run_online.sh            (make run-online)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${BUILD_DIR:-$repo/build}")
env_file=$build_dir/backend.env

answers() {
  [ -f "$env_file" ] || return 1
  local url
  url=$(sed -n 's/^LUMORA_BACKEND_URL=//p' "$env_file")
  # Bash's own TCP redirection: no HTTP client needed to see that the port still listens.
  local hostport=${url#http://}
  (exec 3<>"/dev/tcp/${hostport%:*}/${hostport##*:}") 2>/dev/null
}

if answers; then
  echo "Using the development backend of $env_file"
else
  BUILD_DIR=$build_dir bash "$repo/scripts/backend.sh" start
fi

set -a
# shellcheck disable=SC1090
. "$env_file"
set +a
echo "Lumora talks to $LUMORA_BACKEND_URL; links of confirmation and recovery e-mails are printed in the"
echo "backend's devserver.log (see $build_dir/backend.state)."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build_dir/src/lumora" "$@"
fi
echo "No display found: starting Lumora under xvfb-run (a virtual display)."
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build_dir/src/lumora" "$@"
