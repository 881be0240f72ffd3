#!/usr/bin/env bash
# Runs the demo release against a throwaway PostgreSQL cluster: the demo product at 1.0.2.0, a
# machine configuration naming the cluster's data directory and its pg_ctl commands, then the
# release in the terminal face (or the window, where a display exists and someone is at the
# keyboard): checks, backup, update to 1.0.4.0. Prints the installed version before and after
# and removes the cluster.
#
#   scripts/run-demo.sh           the demo release; succeeds when it ends at 1.0.4.0
#   scripts/run-demo.sh --fail    a release with a broken step; succeeds when the run fails, the
#                                 database is restored and stays at 1.0.2.0
#
# BUILD_DIR (default: build) is the build folder of scripts/build-and-test.sh. Without a
# terminal on standard input the release runs unattended (TARVEL_RUN=yes).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
fail=no
case "${1:-}" in
  "") ;;
  --fail) fail=yes ;;
  *) echo "usage: $0 [--fail]" >&2; exit 2 ;;
esac

runner="$build/apps/tarvel/tarvel"
pack="$build/apps/tarvel-pack/tarvel-pack"
release="$build/demo/velmora-1.0.4.0"
for file in "$runner" "$pack" "$release"; do
  [ -x "$file" ] || { echo "missing $file: build first (scripts/build-and-test.sh)" >&2; exit 2; }
done

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$bindir" ] || bindir=$(dirname "$(command -v pg_ctl)")

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-demo-XXXXXX")
data="$work/data"
sock="$work/sock"
mkdir -m 0700 "$sock"

# PostgreSQL refuses to run as root: the server then runs as the postgres account.
as_server=()
if [ "$(id -u)" = 0 ]; then
  as_server=(runuser -u postgres --)
  chown postgres: "$work" "$sock"
  chmod 0755 "$work"
fi
pg_ctl_cmd="${as_server[*]:+${as_server[*]} }$bindir/pg_ctl -D $data"

server_running=no
cleanup() {
  if [ "$server_running" = yes ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Throwaway PostgreSQL cluster in $work"
admin_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s\n' "$admin_password" > "$work/pwfile"
[ "$(id -u)" = 0 ] && chown postgres: "$work/pwfile"
"${as_server[@]}" "$bindir/initdb" -D "$data" -U postgres --auth=scram-sha-256 \
  --pwfile="$work/pwfile" -E UTF8 --locale=C.UTF-8 >/dev/null
rm -f "$work/pwfile"
cat >> "$data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$sock'
port = 5432
CONF
"${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$work/server.log" -w start >/dev/null
server_running=yes

export PGHOST="$sock" PGPORT=5432
psql_admin() { PGPASSWORD="$admin_password" psql -X -q -v ON_ERROR_STOP=1 -U postgres "$@"; }
psql_owner() { PGPASSWORD=Velmora-Pass1 PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 -U velmora -d velmora "$@"; }

echo "== The demo product at 1.0.2.0"
psql_admin -d postgres -c "create role velmora login password 'Velmora-Pass1'" \
  -c "create database velmora owner velmora"
psql_owner -c "create schema authorization velmora" \
  -c "create table dict_messages (constraint_name varchar(128) primary key, error_message varchar(2000) not null)"
for file in "$root"/demo/sql/*.sql; do
  psql_owner -f "$file" >/dev/null
done
installed() {
  # A failed run may leave the server stopped; the version is read all the same.
  if ! "${as_server[@]}" "$bindir/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$work/server.log" -w start >/dev/null 2>&1 ||
      { echo "(the server does not start)"; return; }
  fi
  psql_owner -At -c "select setting_value from dict_setting where setting_id = 'PROGRAM_VERSION'" ||
    echo "(not readable)"
}

if [ "$fail" = yes ]; then
  echo "== A release with a broken step"
  cp -r "$build/demo/update" "$work/update"
  printf '%s\n' "insert into pupil_phone_missing (id) values (1);" \
    > "$work/update/Upd1.0.4.0/990_broken_step.sql"
  release="$work/velmora-broken"
  "$pack" --runner "$runner" --params "$build/demo/PatchParams.ini" \
    --update-folder "$work/update" --service-scripts "$root/demo/service" \
    --verifier "$build/demo/Verifier.so" \
    --product-name "Школа Velmora" --file-version 1.0.4.0 --output "$release" >/dev/null
fi

cat > "$work/InstalledComponents.ini" <<CONF
[SERVER]
PATH=$data
[SERVICE]
Name=tarvel-demo
Start=$pg_ctl_cmd -l $work/server.log -w start
Stop=$pg_ctl_cmd -m fast -w stop
Status=$pg_ctl_cmd status
CONF
mkdir "$work/errors"

before=$(installed)
echo "== Installed version before: $before"
# psql's sessions above end with psql, but their server processes may still be leaving, and the
# release refuses to run while the product's user has other sessions.
for _ in $(seq 1 100); do
  [ "$(psql_admin -At -d postgres -c "select count(*) from pg_stat_activity where usename = 'velmora'")" = 0 ] &&
    break
  sleep 0.1
done
export TARVEL_MACHINE_CONFIG="$work/InstalledComponents.ini" PGDATABASE=velmora
if [ ! -t 0 ]; then
  export TARVEL_RUN=yes TARVEL_ERROR_DIR="$work/errors"
fi
set +e
"$release"
code=$?
set -e
after=$(installed)
echo "== The release ended with exit code $code"
echo "== Installed version after: $after"

if [ "$fail" = yes ]; then
  ls "$work/errors" | sed 's/^/== Saved for technical support: /'
  if [ "$after" = "$before" ] && { [ -t 0 ] || [ "$code" = 3 ]; }; then
    echo "== The failed run was restored: the database is back at $after"
    exit 0
  fi
  echo "== The failed run was NOT restored" >&2
  exit 1
fi
if [ "$after" = 1.0.4.0 ] && { [ -t 0 ] || [ "$code" = 0 ]; }; then
  echo "== The demo product was updated to $after"
  exit 0
fi
echo "== The update did not reach 1.0.4.0" >&2
exit 1
