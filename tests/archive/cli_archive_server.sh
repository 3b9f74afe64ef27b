#!/usr/bin/env bash
# Two stations (two data folders, two processes) feed one shared archive on a throwaway
# PostgreSQL cluster of this test's own: the server goes away while station A saves two
# tests and comes back; an archive sync killed in the middle of a test leaves nothing of it;
# after sync on both every test is on the server once and fetch gives each back byte for byte.
set -u
cli="${CLI:?}"
here=$(dirname "$0")
. "$here/../support/check.sh"
pg="$work/pg"
cluster() { bash "$here/pg_cluster.sh" "$@"; }
sql() { cluster psql "$pg" -d lab -tA -c "$1"; }
[ "$(id -u)" -eq 0 ] && chmod 755 "$work"   # the cluster runs as nobody below it
cluster start "$pg" >/dev/null || { echo "FAILED: no test cluster"; exit 1; }
trap 'cluster stop "$pg"; rm -rf "$work"' EXIT
port=$(cat "$pg/port")

# The lab's set-up as the README gives it: a database, its owner makes the tables once,
# the stations' role gets SELECT and INSERT and logs in with a password over TCP.
cluster psql "$pg" -c "CREATE ROLE lab_owner LOGIN" -c "CREATE DATABASE lab OWNER lab_owner" \
  -c "CREATE ROLE station LOGIN PASSWORD 'pa55-Wort'"
owner="postgresql://lab_owner@/lab?host=$pg&port=$port"
check "the owner's first connection makes the tables" bash -c "'$cli' archive list --url '$owner' --json >/dev/null"
sql "GRANT SELECT ON vanta_archive_schema TO station;
     GRANT SELECT, INSERT ON vanta_subjects, vanta_tests, vanta_repetitions TO station" >/dev/null
url="postgresql://station:pa55-Wort@127.0.0.1:$port/lab"

# Station A finds the server in its data folder, station B in the environment.
A="$work/A"; B="$work/B"
mkdir -p "$A/tests" "$B/tests"
echo "# the lab's archive" > "$A/archive-server.conf"
echo "$url" >> "$A/archive-server.conf"
for s in 1 2; do "$cli" demo "$A/tests/a$s.kvq" --seed $s >/dev/null; done
for s in 3 4; do "$cli" demo "$B/tests/b$s.kvq" --seed $s >/dev/null; done
cp "$A/tests/a1.kvq" "$B/tests/copy-of-a1.kvq"   # one test on both stations
"$cli" archive index "$A/tests" --data "$A" >/dev/null
"$cli" archive index "$B/tests" --data "$B" >/dev/null

"$cli" archive sync --data "$A" >"$work/syncA" 2>&1 & a=$!
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$B" >"$work/syncB" 2>&1 & b=$!
wait $a; sa=$?
wait $b; sb=$?
check "both stations sync at once: exit 0" [ $sa -eq 0 -a $sb -eq 0 ]
check "the test both hold is stored once" [ "$(sql 'SELECT count(*) FROM vanta_tests')" = 4 ]

# The server goes away; station A saves two more tests meanwhile.
cluster pause "$pg"
for s in 5 6; do "$cli" demo "$A/tests/a$s.kvq" --seed $s >/dev/null; done
"$cli" archive index "$A/tests" --data "$A" >/dev/null
"$cli" archive sync --data "$A" >"$work/out" 2>"$work/err"; status=$?
check "an unreachable server: exit 2" [ $status -eq 2 ]
check "with the reason" grep -q "cannot be reached" "$work/err"
check "the password is never printed" bash -c "! grep -q 'pa55-Wort' '$work/out' '$work/err'"
check "the URL is named without it" grep -q "station:\*\*\*@127.0.0.1" "$work/err"
"$cli" archive sync --data "$A" >"$work/out" 2>/dev/null
check "the outbox keeps both tests" grep -q "^0 sent, 0 already on the server, 2 waiting" "$work/out"
cluster resume "$pg"

# A sync killed in the middle of a test: the test's row is written, its repetitions wait
# behind a lock another session holds; the sync dies there.
"$cli" demo "$B/tests/b7.kvq" --seed 7 --samples 5000 >/dev/null
"$cli" archive index "$B/tests" --data "$B" >/dev/null
cluster psql "$pg" -d lab -c "BEGIN; LOCK TABLE vanta_repetitions IN EXCLUSIVE MODE; SELECT pg_sleep(60)" \
  >/dev/null 2>&1 & locker=$!
until [ "$(sql "SELECT count(*) FROM pg_locks WHERE relation = 'vanta_repetitions'::regclass AND mode = 'ExclusiveLock' AND granted")" = 1 ]; do sleep 0.1; done
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$B" >/dev/null 2>&1 & syncer=$!
waited=0
until [ "$(sql "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE 'INSERT INTO vanta_repetitions%'")" = 1 ] || [ $waited -gt 300 ]; do
  sleep 0.1; waited=$((waited + 1))
done
check "the sync is in the middle of a test" [ $waited -le 300 ]
kill -9 $syncer; wait $syncer 2>/dev/null
sql "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(60)%' AND pid <> pg_backend_pid()" >/dev/null
wait $locker 2>/dev/null
# The server ends the dead connection's transaction; until then its row is invisible anyway.
check "nothing of the killed test is on the server" [ "$(sql 'SELECT count(*) FROM vanta_tests')" = 4 ]

"$cli" archive sync --data "$A" >"$work/out" 2>&1; sa=$?
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$B" >>"$work/out" 2>&1; sb=$?
check "after the server is back, sync on both: exit 0" [ $sa -eq 0 -a $sb -eq 0 ]
check "a second sync has nothing to send" bash -c "'$cli' archive sync --data '$A' | grep -qx 'Archive: up to date'"

# Every test once, whole, and back byte for byte.
files=("$A"/tests/*.kvq "$B"/tests/*.kvq)
expected=$(sha256sum "${files[@]}" | cut -d' ' -f1 | sort -u)
stored=$(sql "SELECT sha256 FROM vanta_tests ORDER BY 1")
check "every test is on the server exactly once" [ "$expected" = "$stored" ]
check "every test with all its repetitions" [ "$(sql "SELECT count(*) FROM vanta_tests t WHERE repetition_count <> (SELECT count(*) FROM vanta_repetitions r WHERE r.sha256 = t.sha256)")" = 0 ]
fetched_ok=1
for f in "${files[@]}"; do
  sha=$(sha256sum "$f" | cut -d' ' -f1)
  rm -f "$work/back.kvq"; "$cli" archive fetch "$sha" --url "$url" --out "$work/back.kvq" && cmp -s "$f" "$work/back.kvq" || fetched_ok=0
done
check "fetch gives each test back byte for byte" [ $fetched_ok -eq 1 ]
check "list --url names the tests the server holds" bash -c \
  "[ \$('$cli' archive list --url '$url' --json | grep -o '\"sha256\"' | wc -l) -eq $(echo "$expected" | wc -l) ]"
check "fetch of a test the server does not hold: exit 2" bash -c \
  "! '$cli' archive fetch $(printf 'a%.0s' $(seq 64)) --url '$url' --out '$work/none.kvq' 2>/dev/null && [ ! -e '$work/none.kvq' ]"

# A database of another program is refused and left as it was.
cluster psql "$pg" -c "CREATE DATABASE other" && cluster psql "$pg" -d other -c "CREATE TABLE patients (id int)"
"$cli" archive list --url "postgresql://postgres@/other?host=$pg&port=$port" >/dev/null 2>"$work/err"; status=$?
check "a foreign database: exit 2 with the reason" bash -c "[ $status -eq 2 ] && grep -q 'another program' '$work/err'"
check "and nothing made in it" [ "$(cluster psql "$pg" -d other -tA -c "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")" = 1 ]
finish
