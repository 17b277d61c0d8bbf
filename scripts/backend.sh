#!/usr/bin/env bash
# A throwaway backend for development and tests: a PostgreSQL cluster on loopback with the auth
# bootstrap and the migrations applied, and lumora-devserver in front of it.
#
#   scripts/backend.sh start [--state FILE] [--env-file FILE] [--devserver PATH]
#   scripts/backend.sh stop  [--state FILE]
#
# start prints the client's two settings and writes them as shell lines to the env file
# (default build/backend.env). Everything else lives in one folder under /tmp, named in the state
# file (default build/backend.state), which stop removes again. LUMORA_LLM_URL, LUMORA_LLM_KEY,
# LUMORA_LLM_MODEL and LUMORA_DEVSERVER_REQUIRE_EMAIL_CONFIRMATION are passed on to the devserver.
# Run as root, the cluster runs as the system user lumora-pg (created when missing), since
# PostgreSQL refuses to run as root.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${BUILD_DIR:-$repo/build}")
state_file=$build_dir/backend.state
env_file=$build_dir/backend.env
devserver=$build_dir/backend/devserver/lumora-devserver
pg_user=lumora-pg

die() { echo "backend.sh: $*" >&2; exit 1; }

command=${1:-}
[ $# -gt 0 ] && shift
while [ $# -gt 0 ]; do
  case $1 in
    --state) state_file=$(realpath -m "$2"); shift 2 ;;
    --env-file) env_file=$(realpath -m "$2"); shift 2 ;;
    --devserver) devserver=$(realpath -m "$2"); shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$pg_user" -- "$@"
  else
    "$@"
  fi
}

pg_bin_dir() {
  local dir
  for dir in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return 0  # bare `return` in an exit trap would pass on the failing status
    fi
  done
  die "no PostgreSQL server found under /usr/lib/postgresql (install postgresql-15)"
}

# Letters and digits only, so values need no quoting in a conninfo string or a shell line.
random_text() {
  local length=$1 text=""
  while [ ${#text} -lt "$length" ]; do
    text+=$(head -c 512 /dev/urandom | tr -dc 'A-Za-z0-9')
  done
  echo "${text:0:$length}"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_backend() {
  [ -f "$state_file" ] || return 0
  local run_dir
  run_dir=$(sed -n 's/^LUMORA_BACKEND_RUN_DIR=//p' "$state_file")
  if [ -n "$run_dir" ] && [ -d "$run_dir" ]; then
    if [ -f "$run_dir/devserver.pid" ]; then
      local pid
      pid=$(cat "$run_dir/devserver.pid")
      if kill "$pid" 2>/dev/null; then
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
      fi
    fi
    if [ -f "$run_dir/pg/data/postmaster.pid" ]; then
      local bin
      bin=$(pg_bin_dir)
      if ! as_pg "$bin/pg_ctl" -D "$run_dir/pg/data" -m fast -w -t 20 stop >/dev/null 2>&1; then
        kill -9 "$(head -1 "$run_dir/pg/data/postmaster.pid")" 2>/dev/null || true
      fi
    fi
    case $run_dir in
      */lumora-backend.*) rm -rf "$run_dir" ;;
    esac
  fi
  rm -f "$state_file"
}

# Any failure during start leaves nothing behind.
start_exit() {
  if [ "${started:-0}" != 1 ]; then
    echo "backend.sh: start failed" >&2
    tail -n 20 "$1/initdb.log" "$1/pg/postgres.log" "$1/devserver.log" >&2 2>/dev/null || true
    stop_backend
  fi
}

start_backend() {
  [ -x "$devserver" ] || die "no devserver at $devserver (build it first: make build)"
  stop_backend  # a backend left over from an earlier run with the same state file
  local bin
  bin=$(pg_bin_dir)

  local run_dir
  # Under /tmp, which the cluster's own user can always reach.
  run_dir=$(mktemp -d /tmp/lumora-backend.XXXXXX)
  mkdir -p "$(dirname "$state_file")" "$(dirname "$env_file")"
  echo "LUMORA_BACKEND_RUN_DIR=$run_dir" >"$state_file"
  started=0
  trap 'start_exit "${run_dir:-}"' EXIT

  if [ "$(id -u)" -eq 0 ]; then
    id -u "$pg_user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$pg_user"
    chmod 711 "$run_dir"
  fi
  mkdir -m 700 "$run_dir/pg"
  if [ "$(id -u)" -eq 0 ]; then chown "$pg_user:" "$run_dir/pg"; fi

  local superuser_password authenticator_password jwt_secret api_key
  superuser_password=$(random_text 32)
  authenticator_password=$(random_text 32)
  jwt_secret=$(random_text 48)
  # The hosted service's publishable-key form: prefix, 22 characters, underscore, 8 characters.
  api_key="sb_publishable_$(random_text 22)_$(random_text 8)"

  (umask 077; echo "$superuser_password" >"$run_dir/pg/pwfile")
  if [ "$(id -u)" -eq 0 ]; then chown "$pg_user:" "$run_dir/pg/pwfile"; fi
  as_pg "$bin/initdb" -D "$run_dir/pg/data" -U postgres -E UTF8 --no-locale --no-sync \
    --auth-local=peer --auth-host=scram-sha-256 --pwfile="$run_dir/pg/pwfile" >"$run_dir/initdb.log" 2>&1
  rm -f "$run_dir/pg/pwfile"

  local pg_port="" attempt
  for attempt in $(seq 20); do
    local candidate=$((20000 + RANDOM % 30000))
    port_in_use "$candidate" && continue
    if as_pg "$bin/pg_ctl" -D "$run_dir/pg/data" -l "$run_dir/pg/postgres.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $candidate -k $run_dir/pg -c timezone=UTC -c fsync=off \
            -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null 2>&1; then
      pg_port=$candidate
      break
    fi
  done
  [ -n "$pg_port" ] || { tail -n 20 "$run_dir/pg/postgres.log" >&2; die "PostgreSQL did not start"; }

  (umask 077; echo "127.0.0.1:$pg_port:*:postgres:$superuser_password" >"$run_dir/pgpass")
  export PGPASSFILE=$run_dir/pgpass PGHOST=127.0.0.1 PGPORT=$pg_port PGUSER=postgres PGDATABASE=postgres
  local psql=("$bin/psql" -X -q -v ON_ERROR_STOP=1)
  "${psql[@]}" --single-transaction -f "$repo/backend/devserver/sql/bootstrap.sql" >/dev/null
  "${psql[@]}" -v password="$authenticator_password" >/dev/null <<'SQL'
alter role authenticator password :'password';
SQL
  local migration
  for migration in "$repo"/backend/migrations/*.sql; do
    "${psql[@]}" --single-transaction -f "$migration" >/dev/null
  done

  # Everything a test may need, secrets included; readable by this user only.
  (umask 077; cat >"$run_dir/backend.private.env" <<EOF
LUMORA_DEVSERVER_HOST=127.0.0.1
LUMORA_DEVSERVER_PORT=0
LUMORA_DEVSERVER_DATABASE_URL=postgresql://authenticator:$authenticator_password@127.0.0.1:$pg_port/postgres
LUMORA_DEVSERVER_JWT_SECRET=$jwt_secret
LUMORA_DEVSERVER_PUBLISHABLE_KEY=$api_key
LUMORA_TEST_ADMIN_DATABASE_URL=postgresql://postgres:$superuser_password@127.0.0.1:$pg_port/postgres
EOF
  )

  (
    set -a
    # shellcheck disable=SC1091
    . "$run_dir/backend.private.env"
    set +a
    unset LUMORA_TEST_ADMIN_DATABASE_URL PGPASSFILE PGHOST PGPORT PGUSER PGDATABASE
    exec setsid "$devserver" --port-file "$run_dir/devserver.port"
  ) </dev/null >"$run_dir/devserver.log" 2>&1 &
  echo $! >"$run_dir/devserver.pid"

  local waited
  for waited in $(seq 150); do
    [ -s "$run_dir/devserver.port" ] && break
    kill -0 "$(cat "$run_dir/devserver.pid")" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$run_dir/devserver.port" ] || { cat "$run_dir/devserver.log" >&2; die "the devserver did not start"; }
  local url
  url="http://127.0.0.1:$(cat "$run_dir/devserver.port")"
  echo "LUMORA_BACKEND_URL=$url" >>"$run_dir/backend.private.env"

  (umask 077; printf 'LUMORA_BACKEND_URL=%s\nLUMORA_BACKEND_KEY=%s\n' "$url" "$api_key" >"$env_file")
  started=1
  trap - EXIT
  echo "LUMORA_BACKEND_URL=$url"
  echo "LUMORA_BACKEND_KEY=$api_key"
  echo "Written to $env_file; stop with: scripts/backend.sh stop"
}

case $command in
  start) start_backend ;;
  stop) stop_backend; rm -f "$env_file" ;;
  *) die "usage: backend.sh start|stop [--state FILE] [--env-file FILE] [--devserver PATH]" ;;
esac
