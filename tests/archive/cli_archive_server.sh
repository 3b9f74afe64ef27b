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
# The cluster's processes by id, for stopping them the way a hung server machine stops.
server_pids() { local pm; pm=$(head -n 1 "$pg/data/postmaster.pid"); echo "$pm" $(ps -o pid= --ppid "$pm"); }
trap 'kill -CONT $(server_pids) 2>/dev/null; cluster stop "$pg"; rm -rf "$work"' EXIT
port=$(cat "$pg/port")

# The lab's set-up as the README gives it: a database, its owner makes the tables once,
# the stations' role gets SELECT and INSERT and logs in with a password over TCP.
cluster psql "$pg" -c "CREATE ROLE lab_owner LOGIN" -c "CREATE DATABASE lab OWNER lab_owner" \
  -c "CREATE ROLE station LOGIN PASSWORD 'pa55-Wort'"
owner="postgresql://lab_owner@/lab?host=$pg&port=$port"
check "the owner's first connection makes the tables" bash -c "'$cli' archive list --url '$owner' --json >/dev/null"
sql "GRANT SELECT ON vanta_archive_schema TO station;
     GRANT SELECT, INSERT ON vanta_subjects, vanta_tests, vanta_repetitions TO station;
     GRANT UPDATE ON vanta_subjects TO station; GRANT UPDATE (subject_id, sides_swapped) ON vanta_tests TO station" >/dev/null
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

VANTA_STATION_NAME=station-A "$cli" archive sync --data "$A" >"$work/syncA" 2>&1 & a=$!
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$B" --station "station B" >"$work/syncB" 2>&1 & b=$!
wait $a; sa=$?
wait $b; sb=$?
check "both stations sync at once: exit 0" [ $sa -eq 0 -a $sb -eq 0 ]
check "the test both hold is stored once" [ "$(sql 'SELECT count(*) FROM vanta_tests')" = 4 ]
"$cli" archive list --url "$owner" >"$work/list"
check "list --url names each test's station" bash -c "grep -q '  station station-A\$' '$work/list' && grep -q '  station station B\$' '$work/list'"
check "the researchers' view names it too" [ "$(sql "SELECT count(DISTINCT station) FROM vanta_results")" = 2 ]

# Passwords in every form a connection string carries them: never printed, and a password
# on the command line is warned of once.
cluster psql "$pg" -c "CREATE ROLE at_user LOGIN PASSWORD 'pa@ss-secret'"
for u in "postgresql://at_user:pa@ss-secret@127.0.0.1:$port/nodb" \
         "POSTGRESQL://station:pa55-Wort@127.0.0.1:$port/nodb" \
         "Postgres://station@127.0.0.1:$port/nodb?%70assword=pa55-Wort" \
         "host=127.0.0.1 port=$port dbname=nodb user=station password = 'pa55-Wort'" \
         "host=127.0.0.1 port=$port dbname=nodb user=at_user password=pa@ss-secret"; do
  "$cli" archive list --url "$u" >"$work/out" 2>"$work/err"; status=$?
  check "a password in '$(echo "$u" | cut -c1-24)...': exit 2, the server's own reason" \
    bash -c "[ $status -eq 2 ] && grep -q 'nodb' '$work/err'"
  check "  and the password is never printed" bash -c "! grep -q -e 'pa55' -e 'ss-secret' -e 'pa@' '$work/out' '$work/err'"
  check "  the process list is warned of once" [ "$(grep -c 'other users of this computer in the process list' "$work/err")" = 1 ]
done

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
until [ "$(sql "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE 'COPY%vanta_repetitions%'")" = 1 ] || [ $waited -gt 300 ]; do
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
check "fetch into a folder that is not there ends with the system's reason" bash -c \
  "err=\$('$cli' archive fetch $sha --url '$url' --out '$work/no/such/x.kvq' 2>&1 | grep -v '^Warning'; exit \${PIPESTATUS[0]}); [ \$? -eq 2 ] &&
   [ \"\$err\" = 'File Save Error: $work/no/such/x.kvq: No such file or directory' ]"
check "fetch of a test the server does not hold: exit 2" bash -c \
  "! '$cli' archive fetch $(printf 'a%.0s' $(seq 64)) --url '$url' --out '$work/none.kvq' 2>/dev/null && [ ! -e '$work/none.kvq' ]"

# History and profile through the server: the same numbers as the index of a station that
# holds every one of those files (the paths aside: a test's path is where it was indexed).
"$cli" archive index "$A/tests" "$B/tests" --data "$work/all" >/dev/null
nofiles() { jq -S 'walk(if type == "object" then del(.file) else . end)' "$1"; }
for cmd in history profile; do
  "$cli" $cmd --subject "demo subj" --url "$url" --json >"$work/$cmd-server.json" 2>"$work/err"; status=$?
  "$cli" $cmd --subject "demo subj" --data "$work/all" --json >"$work/$cmd-local.json"
  check "$cmd --url: exit 0" [ $status -eq 0 ]
  check "  equal to $cmd over the same files" [ "$(nofiles "$work/$cmd-server.json")" = "$(nofiles "$work/$cmd-local.json")" ]
done
check "history --url holds the tests of both stations" [ "$(jq '.tests | length' "$work/history-server.json")" = 7 ]
check "history --url by the whole name in another case: the same" \
  [ "$("$cli" history --subject "DEMO subject" --url "$url" --json)" = "$(cat "$work/history-server.json")" ]
check "history --url of a subject the server does not hold: exit 2" bash -c \
  "! '$cli' history --subject nobody --url '$url' >/dev/null 2>'$work/err' && grep -q 'No indexed test of this subject.' '$work/err'"

# The researchers' view: each named column of each repetition is the value analyse --json
# gives for that test.
f="$A/tests/a2.kvq"; sha=$(sha256sum "$f" | cut -d' ' -f1)
"$cli" analyse "$f" --json >"$work/a2.json"
cols=""; keys=""
for kind in mean peak; do
  for q in "force n" "power w" "velocity deg_s" "position deg" "torque nm"; do
    set -- $q; k=0
    for ph in all acc dec; do
      cols="$cols${cols:+, }${kind}_$1_${ph}_$2"
      keys="$keys ${kind^}$(echo "All Acceleration Deceleration" | cut -d' ' -f$((k + 1))):$(( $(echo "force power velocity position torque" | tr ' ' '\n' | grep -nx "$1" | cut -d: -f1) - 1 ))"
      k=$((k + 1))
    done
  done
done
reps=$(jq '.repetitionCount' "$work/a2.json")
view_ok=1
for n in $(seq 1 "$reps"); do
  row=$(sql "SELECT $cols, side, load_kg, radius_cm FROM vanta_results WHERE sha256 = '$sha' AND repetition = $n" | tr '|' ' ')
  [ -n "$row" ] || view_ok=0
  expected=""
  for key in $keys; do
    expected="$expected $(jq ".repetitions[$((n - 1))].results.${key%%:*}[${key##*:}]" "$work/a2.json")"
  done
  direction=$(jq ".repetitions[$((n - 1))].direction" "$work/a2.json")
  side=$([ "$direction" = 1 ] && echo right || echo left)
  expected="$expected $side $(jq ".repetitions[$((n - 1))].loadMass, .repetitions[$((n - 1))].radius" "$work/a2.json" | tr '\n' ' ')"
  awk -v a="$row" -v b="$expected" 'BEGIN { n = split(a, x, " "); m = split(b, y, " "); if (n != m || n != 33) exit 1;
    for (i = 1; i <= n; i++) { if (x[i] ~ /^[a-z]+$/) { if (x[i] != y[i]) exit 1 } else {
      d = x[i] - y[i]; if (d < 0) d = -d; s = y[i] < 0 ? -y[i] : y[i]; if (d > 1e-6 * s + 1e-30) exit 1 } } }' || view_ok=0
done
check "vanta_results: every named column of every repetition is analyse --json's value" [ $view_ok -eq 1 ]
# The study's body columns from the server are the test file's (analyse --json's), in the
# CSV and in the view.
"$cli" archive list --url "$url" --csv >"$work/list.csv"
check "list --csv --url and the view: body mass, sex and height are the test file's" \
  python3 - "$work/list.csv" "$work/a2.json" "$sha" "$(sql "SELECT DISTINCT body_mass_kg, sex, height_cm FROM vanta_results WHERE sha256 = '$sha'")" <<'PY'
import csv, json, sys
rows = [r for r in csv.DictReader(open(sys.argv[1])) if r["sha256"] == sys.argv[3]]
s = json.load(open(sys.argv[2]))["subject"]
body = (str(s["weight"]), {0: "female", 1: "male"}[s["sex"]], str(s["height"]))
assert rows and all((r["body_mass_kg"], r["sex"], r["height_cm"]) == body for r in rows), (rows[:1], body)
assert sys.argv[4] == "|".join(body), (sys.argv[4], body)
PY

# A server that stops answering in the middle of a sync (its processes stopped, as on a
# hung machine): the sync ends with exit 2 within a minute, and the test waits.
"$cli" demo "$B/tests/b9.kvq" --seed 9 >/dev/null
"$cli" archive index "$B/tests" --data "$B" >/dev/null
cluster psql "$pg" -d lab -c "BEGIN; LOCK TABLE vanta_tests IN EXCLUSIVE MODE; SELECT pg_sleep(300)" \
  >/dev/null 2>&1 & locker=$!
until [ "$(sql "SELECT count(*) FROM pg_locks WHERE relation = 'vanta_tests'::regclass AND mode = 'ExclusiveLock' AND granted")" = 1 ]; do sleep 0.1; done
VANTA_ARCHIVE_URL="$url" timeout -s KILL 150 "$cli" archive sync --data "$B" >"$work/out" 2>"$work/err" & syncer=$!
waited=0
until [ "$(sql "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query LIKE 'INSERT INTO vanta_tests%'")" = 1 ] || [ $waited -gt 300 ]; do
  sleep 0.1; waited=$((waited + 1))
done
check "the sync waits on the server" [ $waited -le 300 ]
kill -STOP $(server_pids)
stopped=$(date +%s)
wait $syncer; status=$?
took=$(( $(date +%s) - stopped ))
kill -CONT $(server_pids)
check "a silent server ends the sync: exit 2 (after $took s)" [ $status -eq 2 ]
check "  within 60 s" [ $took -le 60 ]
check "  saying so" grep -q "stopped answering" "$work/err"
sql "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(300)%' AND pid <> pg_backend_pid()" >/dev/null
wait $locker 2>/dev/null
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$B" >"$work/out" 2>&1; status=$?
check "  the test waited in the outbox and goes up once the server answers" \
  bash -c "[ $status -eq 0 ] && grep -q '^1 sent, 0 already on the server, 0 waiting' '$work/out'"

# A coach's read-only role, granted as the README gives it: list and fetch work, a sync is
# refused in plain words and its tests stay in the outbox.
cluster psql "$pg" -c "CREATE ROLE coach LOGIN PASSWORD 'c0ach'" -c "GRANT pg_read_all_data TO coach"
coach="postgresql://coach@127.0.0.1:$port/lab"
C="$work/C"; mkdir -p "$C/tests"
"$cli" demo "$C/tests/c1.kvq" --seed 11 >/dev/null
"$cli" archive index "$C/tests" --data "$C" >/dev/null
export PGPASSFILE="$work/pgpass"
echo "127.0.0.1:$port:lab:coach:c0ach" > "$PGPASSFILE"; chmod 600 "$PGPASSFILE"
"$cli" archive sync --data "$C" --url "$coach" >"$work/out" 2>"$work/err"; status=$?
check "a read-only role's sync: exit 2, permission denied" bash -c "[ $status -eq 2 ] && grep -q 'permission denied' '$work/err'"
"$cli" archive sync --data "$C" --url "$coach" >"$work/out" 2>/dev/null
check "  the outbox as it was" grep -q "^0 sent, 0 already on the server, 1 waiting" "$work/out"
check "  list works as the coach" bash -c "'$cli' archive list --url '$coach' | grep -q '^$(sql 'SELECT count(*) FROM vanta_tests') tests\$'"
sha=$(sha256sum "$A/tests/a1.kvq" | cut -d' ' -f1)
check "  fetch works as the coach" bash -c "'$cli' archive fetch $sha --url '$coach' --out '$work/coach.kvq' && cmp -s '$A/tests/a1.kvq' '$work/coach.kvq'"
check "  history --url works as the coach" bash -c "'$cli' history --subject demo --url '$coach' --json | jq -e '.tests | length > 0' >/dev/null"
"$cli" subjects add "Coach Typed" --data "$C" --url "$coach" >"$work/out" 2>"$work/err"; status=$?
check "  subjects add as the coach: exit 2, said as a refusal" bash -c \
  "[ $status -eq 2 ] && grep -q 'permission denied' '$work/err' && ! grep -q 'on the lab.s archive now' '$work/out'"
check "  profile --url works as the coach" bash -c "'$cli' profile --subject demo --url '$coach' --json | jq -e '.sides' >/dev/null"
unset PGPASSFILE

# A database of another program is refused and left as it was.
cluster psql "$pg" -c "CREATE DATABASE other" && cluster psql "$pg" -d other -c "CREATE TABLE patients (id int)"
"$cli" archive list --url "postgresql://postgres@/other?host=$pg&port=$port" >/dev/null 2>"$work/err"; status=$?
check "a foreign database: exit 2 with the reason" bash -c "[ $status -eq 2 ] && grep -q 'another program' '$work/err'"
check "and nothing made in it" [ "$(cluster psql "$pg" -d other -tA -c "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")" = 1 ]
# One athlete added on two stations: the second takes the id the first gave the lab (the
# name found in any case, without accents); her test indexed on the second station before
# its register knew her counts among her tests there.
X="$work/X"; Y="$work/Y"
"$cli" demo "$work/ana-early.kvq" --subject "Ana Kovač" --seed 5 >/dev/null
"$cli" archive index "$work/ana-early.kvq" --data "$Y" >/dev/null
idx=$("$cli" subjects add "Ana Kovač" --sex female --data "$X" --url "$url" | cut -d' ' -f1)
"$cli" subjects add "ANA  KOVAČ" --data "$Y" --url "$url" >"$work/added" 2>"$work/err"; status=$?
check "subjects add on the second station takes the lab's id and spelling" \
  bash -c "[ $status -eq 0 ] && [ -n '$idx' ] && grep -q '^$idx  Ana Kovač  (the lab.s id, and the lab.s spelling of the name)\$' '$work/added'"
# A name that is hers only without its accents may be someone else's: asked, never taken.
Z="$work/Z"
"$cli" subjects add "Ana Kovac" --data "$Z" --url "$url" >"$work/added" 2>"$work/err"; status=$?
check "an accent variant: exit 2 naming the lab's subject, nothing added" \
  bash -c "[ $status -eq 2 ] && grep -q '$idx  Ana Kovač' '$work/err' && ! [ -s '$work/added' ]"
check "  --lab-id takes the given id" bash -c \
  "'$cli' subjects add 'Ana Kovac' --lab-id $idx --data '$Z' --url '$url' | grep -q '^$idx  Ana Kovač '"
other=$("$cli" subjects add "Ana Kovac" --another --data "$work/Z2" --url "$url" | cut -d' ' -f1)
check "  --another a new id" bash -c "[ -n '$other' ] && [ '$other' != '$idx' ]"
# A rename at one station reaches the lab and stays there when another station syncs the
# spelling it had before.
"$cli" subjects rename "$idx" "Ana Kovač-Horvat" --data "$X" --url "$url" >/dev/null
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$Y" >/dev/null 2>&1
check "a rename at one station survives another station's sync" \
  [ "$(sql "SELECT name FROM vanta_subjects WHERE id = '$idx'")" = "Ana Kovač-Horvat" ]
check "  her test indexed before counts in subjects list --data" \
  bash -c "'$cli' subjects list --data '$Y' --json | grep -q '{\"id\": \"$idx\", \"name\": \"Ana Kovač\", \"tests\": 1}'"
check "  a name the register holds is refused: exit 2" bash -c \
  "! '$cli' subjects add 'Ana Kovač' --data '$Y' --url '$url' >/dev/null 2>'$work/err' && grep -q 'already holds' '$work/err'"
# Two ids of one person on the lab's archive: subjects list shows both, a merge makes one.
id1=11111111-1111-4111-8111-111111111111; id2=22222222-2222-4222-8222-222222222222
sql "INSERT INTO vanta_subjects (id, name, name_key) VALUES ('$id1', 'Jan Novak', 'jan novak'), ('$id2', 'Jan Novák', 'jan novak');
     UPDATE vanta_tests SET subject_id = '$id1' WHERE sha256 = (SELECT min(sha256) FROM vanta_tests);
     UPDATE vanta_tests SET subject_id = '$id2' WHERE sha256 = (SELECT max(sha256) FROM vanta_tests)" >/dev/null
"$cli" subjects list --url "$owner" --json >"$work/subjects"
check "subjects list --url: each id with its test" grep -q "{\"id\": \"$id2\", \"name\": \"Jan Novák\", \"tests\": 1}" "$work/subjects"
mkdir -p "$work/M"
check "subjects merge on the archive" "$cli" subjects merge $id1 $id2 --url "$owner" --data "$work/M"
"$cli" subjects list --url "$owner" --json >"$work/subjects"
check "  one subject with both tests, the merged id named with it" grep -q "{\"id\": \"$id1\", \"name\": \"Jan Novak\", \"tests\": 2, \"mergedIds\": \[\"$id2\"\]}" "$work/subjects"
check "  the view counts her once, under her kept id and her name now" [ "$(sql "SELECT count(DISTINCT subject_id) || ' ' || count(DISTINCT recorded_subject_id) || ' ' || min(athlete) || ' ' || min(subject_id::text) FROM vanta_results WHERE recorded_subject_id IN ('$id1', '$id2')")" = "1 2 Jan Novak $id1" ]
check "  history by her name answers with one athlete" bash -c \
  "'$cli' history --subject 'jan nov' --url '$owner' --json | jq -e '.tests | length == 2' >/dev/null"
# A new station meeting her name takes the kept id, never the one merged away.
check "  a new station adopts the kept id" bash -c \
  "'$cli' subjects add 'Jan Novák' --lab-id $id1 --data '$work/N' --url '$owner' >/dev/null && '$cli' subjects add 'Jan Novak' --data '$work/N2' --url '$owner' | grep -q '^$id1 '"
# A test indexed with the wrong sides setting: a second station that holds it with the
# other setting is told so by its sync; archive sides corrects it at the first station and
# the next sync takes the correction to the server.
C="$work/sides-C"; D="$work/sides-D"; mkdir -p "$C/tests" "$D/tests"
"$cli" demo "$C/tests/c1.kvq" --seed 21 --subject "Cara Lind" >/dev/null
"$cli" demo "$C/tests/c2.kvq" --seed 22 --subject "Cara Lind" >/dev/null
cp "$C/tests/c1.kvq" "$D/tests/c1.kvq"
c1=$(sha256sum "$C/tests/c1.kvq" | cut -d' ' -f1)
"$cli" archive index "$C/tests" --data "$C" --sides normal >/dev/null
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$C" >/dev/null 2>&1
"$cli" archive index "$D/tests" --data "$D" --sides swapped >/dev/null
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$D" >"$work/out" 2>&1
check "a sync that finds the server's sides setting different says so" \
  grep -q "^1 tests on the server have another sides setting than this station's" "$work/out"
check "  and leaves the server's as it was" [ "$(sql "SELECT sides_swapped FROM vanta_tests WHERE sha256 = '$c1'")" = f ]
"$cli" archive sides swapped "$C/tests/c1.kvq" --data "$C" >"$work/out"
check "archive sides corrects the test in the index" bash -c \
  "grep -q '^1 test now swapped' '$work/out' && '$cli' archive list --data '$C' --json | grep -q '\"side\": \"right\"}, {\"number\": 2, \"direction\": 1'"
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$C" >"$work/out" 2>&1; status=$?
flag=$(sql "SELECT sides_swapped FROM vanta_tests WHERE sha256 = '$c1'")
check "  and the next sync takes it to the server" bash -c \
  "[ $status -eq 0 ] && grep -q '^1 tests on the server take this station' '$work/out' && [ '$flag' = t ]"
check "  the other test's flag as it was" \
  [ "$(sql "SELECT count(*) FROM vanta_tests WHERE sha256 <> '$c1' AND sides_swapped AND path LIKE '$C/%'")" = 0 ]
VANTA_ARCHIVE_URL="$url" "$cli" archive sync --data "$C" >"$work/out" 2>&1
check "  once: the sync after it is up to date" grep -q "^Archive: up to date" "$work/out"
# Withdrawing a test is explicit: not by a station's role; by the lab's owner with a reason,
# which takes it out of lists and the view, keeps it with who, when and why, and restore
# brings it back.
"$cli" archive withdraw "$c1" --reason "another athlete's test" --url "$url" >"$work/out" 2>"$work/err"; status=$?
check "a station's role may not withdraw a test" bash -c "[ $status -eq 2 ] && grep -q 'may not withdraw tests' '$work/err'"
in_view() { sql "SELECT count(*) FROM vanta_results WHERE sha256 = '$c1'"; }
check "  it stays in the view" [ "$(in_view)" -gt 0 ]
in_history() { "$cli" history --subject "Cara Lind" --url "$owner" --data "$work/M" --json | grep -c "$C/tests/c1.kvq"; }
check "  and in the history" [ "$(in_history)" = 1 ]
"$cli" archive withdraw "$c1" --reason "another athlete's test" --url "$owner" >"$work/out" 2>&1; status=$?
check "the owner withdraws it" bash -c "[ $status -eq 0 ] && grep -q '^1 withdrawn, 0 withdrawn before' '$work/out'"
check "  it leaves the view" [ "$(in_view)" = 0 ]
check "  and archive list" bash -c "! '$cli' archive list --url '$owner' --json | grep -q '$c1'"
check "  and history --url" [ "$(in_history)" = 0 ]
"$cli" archive list --url "$owner" --withdrawn >"$work/out" 2>&1
check "  archive list --withdrawn shows it with who and why" bash -c \
  "grep -q '$C/tests/c1.kvq' '$work/out' && grep -q \"withdrawn .* by lab_owner: another athlete's test\" '$work/out'"
"$cli" archive restore "$c1" --url "$owner" >"$work/out" 2>&1; status=$?
check "restore brings it back" bash -c "[ $status -eq 0 ] && grep -q '^Restored $c1' '$work/out'"
check "  into the history" [ "$(in_history)" = 1 ]
check "  into the view and the list" bash -c "[ $(in_view) -gt 0 ] && '$cli' archive list --url '$owner' --json | grep -q '$c1'"
finish
