#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server in a folder of its own, for the tests, the benchmarks and for
# trying the program out: it listens on a Unix socket in that folder only (no network port), lets
# in its one role `vantorel` without a password, and goes with the folder.
#   bash scripts/pgserver.sh start DIR [--durable]   prints the connection string to the server
#   bash scripts/pgserver.sh stop DIR                 stops it and removes DIR
#   bash scripts/pgserver.sh conninfo DIR             prints the connection string again
# Without --durable the server skips flushing to disk (fsync off), which makes the tests' many
# small databases cheap; the benchmarks ask for --durable, as a real server runs.
# The server refuses to run as root, so under root it runs as the system's `postgres` user (made
# by Debian's postgresql-common), or as `nobody` when there is none.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
usage() {
    echo "usage: $0 start DIR [--durable] | stop DIR | conninfo DIR" >&2
    exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=$2

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    getent passwd postgres >/dev/null || owner=nobody
    as_owner=(runuser -u "$owner" --)
fi

conninfo() {
    echo "host=$(cd "$dir" && pwd) user=vantorel dbname=postgres"
}

stop() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
}

case "$action" in
start)
    durable=off
    [ "${3:-}" = "--durable" ] && durable=on
    [ -x "$bin/initdb" ] || {
        echo "$bin/initdb is missing: install postgresql-15 (bash scripts/setup.sh)" >&2
        exit 1
    }
    # A server left running by an earlier run that was killed goes first.
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ ${#as_owner[@]} -gt 0 ]; then chown "$owner" "$dir"; fi
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U vantorel --auth=trust -E UTF8 --no-locale \
        >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -k $(cd "$dir" && pwd) -c fsync=$durable \
            -c synchronous_commit=$durable -c full_page_writes=$durable -c max_connections=200" \
        start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    conninfo
    ;;
stop)
    stop
    rm -rf "$dir"
    ;;
conninfo)
    conninfo
    ;;
*)
    usage
    ;;
esac
