#!/usr/bin/env bash
# Tries out several clerks on one server: sets up and builds Vantorel, starts a throwaway
# PostgreSQL server in a temporary folder (scripts/pgserver.sh), fills a database there with the
# sample records, and starts two copies of the program side by side on it. A record one copy
# changes shows in the other's grid; a record one copy edits is locked for the other. The server
# and its folder go when both copies are closed (or with Ctrl+C).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

dir=$(mktemp -d /tmp/vantorel-try-XXXXXX)
chmod 755 "$dir"
trap 'bash scripts/pgserver.sh stop "$dir"' EXIT
server=$(bash scripts/pgserver.sh start "$dir")
psql "$server" -q -c "CREATE DATABASE attendance"
database="${server/dbname=postgres/dbname=attendance}"
build/bin/vantorel-tables sample "$database"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display to show the two programs on; run this from a desktop session." >&2
    exit 1
fi
echo "Two copies of Vantorel on: $database"
VANTOREL_DATABASE="$database" build/bin/vantorel &
first=$!
VANTOREL_DATABASE="$database" build/bin/vantorel &
second=$!
wait $first $second || true
