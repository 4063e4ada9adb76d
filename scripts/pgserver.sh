#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server in a folder of its own, for the tests, the benchmarks and for
# trying the program out: it listens on a Unix socket in that folder only (no network port), lets
# in its one role `vantorel` without a password (or, with --password, with that one only), and
# goes with the folder.
#   bash scripts/pgserver.sh start DIR [--durable] [--password PW]
#                                                     makes and starts it; prints the connection
#                                                     string (without the password)
#   bash scripts/pgserver.sh stop DIR                 stops it and removes DIR
#   bash scripts/pgserver.sh halt DIR                 stops it as an administrator would (its
#                                                     sessions are ended), keeping DIR
#   bash scripts/pgserver.sh resume DIR               starts a halted server again, as it was
#   bash scripts/pgserver.sh restart DIR              halt and resume
#   bash scripts/pgserver.sh conninfo DIR             prints the connection string again
#   bash scripts/pgserver.sh crash DIR                stops it at once, as when its machine
#                                                     fails, keeping DIR
#   bash scripts/pgserver.sh standby DIR PRIMARY_DIR  makes and starts in DIR a standby that
#                                                     streams the running server of PRIMARY_DIR
#                                                     (one started without --password); prints
#                                                     its connection string
#   bash scripts/pgserver.sh promote DIR              makes the standby of DIR the server that
#                                                     takes writes, returning once it takes them
# Without --durable the server skips flushing to disk (fsync off), which makes the tests' many
# small databases cheap; the benchmarks ask for --durable, as a real server runs.
# The server refuses to run as root, so under root it runs as the system's `postgres` user (made
# by Debian's postgresql-common), or as `nobody` when there is none.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
usage() {
    echo "usage: $0 start DIR [--durable] [--password PW] | stop DIR | halt DIR | resume DIR |" \
        "restart DIR | conninfo DIR | crash DIR | standby DIR PRIMARY_DIR | promote DIR" >&2
    exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=$2
shift 2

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

# Starts the server of an existing folder, with the settings that start wrote into it.
run() {
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
        >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
}

case "$action" in
start)
    durable=off
    password=
    while [ $# -gt 0 ]; do
        case "$1" in
        --durable) durable=on ;;
        --password)
            [ $# -ge 2 ] || usage
            password=$2
            shift
            ;;
        *) usage ;;
        esac
        shift
    done
    [ -x "$bin/initdb" ] || {
        echo "$bin/initdb is missing: install postgresql-15 (bash scripts/setup.sh)" >&2
        exit 1
    }
    # A server left running by an earlier run that was killed goes first.
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ ${#as_owner[@]} -gt 0 ]; then chown "$owner" "$dir"; fi
    auth=(--auth=trust)
    if [ -n "$password" ]; then
        # The password reaches initdb through a file that only the server's user reads, and is
        # gone once the role has it.
        (umask 077 && printf '%s\n' "$password" >"$dir/password")
        if [ ${#as_owner[@]} -gt 0 ]; then chown "$owner" "$dir/password"; fi
        auth=(--auth=scram-sha-256 "--pwfile=$dir/password")
    fi
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U vantorel "${auth[@]}" -E UTF8 --no-locale \
        >"$dir/initdb.log" 2>&1 || {
        rm -f "$dir/password"
        cat "$dir/initdb.log" >&2
        exit 1
    }
    rm -f "$dir/password"
    # Kept in the folder's configuration, so that a resumed server runs as this one did.
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$(cd "$dir" && pwd)'
fsync = $durable
synchronous_commit = $durable
full_page_writes = $durable
max_connections = 200
# Whatever a standby needs from its primary (initdb's pg_hba.conf lets replication in through
# the socket already, as it lets in the role).
wal_level = replica
max_wal_senders = 10
CONF
    run
    conninfo
    ;;
standby)
    [ $# -eq 1 ] || usage
    primary=$(cd "$1" && pwd)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ ${#as_owner[@]} -gt 0 ]; then chown "$owner" "$dir"; fi
    # The standby runs with its primary's settings; those of a server that skips flushing need
    # no flushed copy either.
    sync=()
    if grep -q '^fsync = off' "$primary/data/postgresql.conf"; then sync=(--no-sync); fi
    "${as_owner[@]}" "$bin/pg_basebackup" -D "$dir/data" -h "$primary" -U vantorel -w \
        --write-recovery-conf --wal-method=stream --checkpoint=fast "${sync[@]}" \
        >"$dir/basebackup.log" 2>&1 || {
        cat "$dir/basebackup.log" >&2
        exit 1
    }
    echo "unix_socket_directories = '$(cd "$dir" && pwd)'" >>"$dir/data/postgresql.conf"
    run
    conninfo
    ;;
promote)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -w -t 60 promote >/dev/null
    # pg_ctl returns when recovery has ended; sessions that write are let in a moment later.
    for _ in $(seq 600); do
        if "$bin/psql" -X -w -q -c '' \
            "$(conninfo) target_session_attrs=read-write" >/dev/null 2>&1; then
            exit 0
        fi
        sleep 0.1
    done
    echo "$0: the server of $dir takes no writes after its promotion" >&2
    exit 1
    ;;
crash)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null
    ;;
stop)
    stop
    rm -rf "$dir"
    ;;
halt)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    ;;
resume)
    run
    ;;
restart)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    run
    ;;
conninfo)
    conninfo
    ;;
*)
    usage
    ;;
esac
