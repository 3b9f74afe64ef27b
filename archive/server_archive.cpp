#include "archive/server_archive.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/name_folding.h"

namespace vanta::archive {

namespace {

// What the version table calls this station's tables: a database whose version table
// names another program is not ours to touch.
constexpr const char* kProgram = "vantacheck archive";

// Any one number for the lock that lets only one station at a time create or upgrade the
// tables; a second one waits and then finds them made.
constexpr long long kSchemaLock = 0x56414e5441; // "VANTA"

// Layout 1. The checks let the server itself refuse a file whose bytes are not the ones
// its key names, and a repetition without its 30 results. The subject key is the name
// folded as the register folds it, so a search finds "Novák" by "novak" on the server too.
const char* const kCreateVersion1[] = {
    "CREATE TABLE vanta_archive_schema ("
    "  program text NOT NULL,"
    "  version integer NOT NULL)",
    "CREATE TABLE vanta_subjects ("
    "  id uuid PRIMARY KEY,"
    "  name text NOT NULL)",
    "CREATE TABLE vanta_tests ("
    "  sha256 text PRIMARY KEY CHECK (sha256 ~ '^[0-9a-f]{64}$'),"
    "  bytes bytea%s NOT NULL,"
    "  size bigint NOT NULL,"
    "  path text NOT NULL,"
    "  modified bigint NOT NULL,"
    "  subject text NOT NULL,"
    "  subject_key text NOT NULL,"
    "  subject_id uuid REFERENCES vanta_subjects (id),"
    "  test_time bigint NOT NULL,"
    "  repetition_count integer NOT NULL,"
    "  uploaded timestamptz NOT NULL DEFAULT now(),"
    "  CHECK (octet_length(bytes) = size),"
    "  CHECK (encode(sha256(bytes), 'hex') = sha256))",
    "CREATE INDEX vanta_tests_time ON vanta_tests (test_time)",
    "CREATE INDEX vanta_tests_subject_id ON vanta_tests (subject_id)",
    "CREATE TABLE vanta_repetitions ("
    "  sha256 text NOT NULL REFERENCES vanta_tests (sha256),"
    "  number integer NOT NULL,"
    "  direction integer NOT NULL,"
    "  load double precision NOT NULL,"
    "  radius double precision NOT NULL,"
    "  sample_count integer NOT NULL,"
    "  velocity_peak_index integer NOT NULL,"
    "  results real[] NOT NULL CHECK (cardinality(results) = 30),"
    "  PRIMARY KEY (sha256, number))",
};

// The tables of every layout this station has written, for telling a fresh database
// from one that holds another program's tables.
const char* const kOurTables[] = {"vanta_archive_schema", "vanta_subjects", "vanta_tests", "vanta_repetitions"};

// Layout 2: each test names the station that sent it (NULL for tests sent before stations
// named themselves); the subject's tests are found by index in time order, by id and by
// folded name, for the history and profile of one subject; and the researchers' view.
const char* const kUpgradeTo2[] = {
    "ALTER TABLE vanta_tests ADD COLUMN station text",
    "CREATE INDEX vanta_tests_subject_id_time ON vanta_tests (subject_id, test_time)",
    "DROP INDEX IF EXISTS vanta_tests_subject_id",
    "CREATE INDEX vanta_tests_subject_key_time ON vanta_tests (subject_key, test_time)",
};

// Layout 3: the subjects table is the lab's register. Its name key (the name folded as the
// register folds it) lets a station find a subject another station added before it makes
// an id of its own; the key of names already there is filled in by the upgrading station.
const char* const kUpgradeTo3[] = {
    "ALTER TABLE vanta_subjects ADD COLUMN name_key text, ADD COLUMN sex integer, "
    "  ADD COLUMN height integer, ADD COLUMN weight integer, ADD COLUMN comments text, "
    "  ADD COLUMN merged_into uuid REFERENCES vanta_subjects (id)",
    "CREATE INDEX vanta_subjects_name_key ON vanta_subjects (name_key)",
    "CREATE INDEX vanta_subjects_merged_into ON vanta_subjects (merged_into)",
};

// Layout 4: whether the sending station had left and right swapped when it indexed the
// test (NULL: not known, sent before stations said so), and the subject's body as the file
// holds it, at the test's own time. The view's side then names the side as that station
// did; a test sent before gives the body the lab's register holds now.
const char* const kUpgradeTo4[] = {
    "ALTER TABLE vanta_tests ADD COLUMN sides_swapped boolean, ADD COLUMN weight integer, "
    "  ADD COLUMN sex integer, ADD COLUMN height integer",
};

// The researchers' view. From layout 4 its side is the recording station's and the flag
// follows at the end (a view replaced in place keeps its columns and may only add more).
std::string resultsViewStatement(int layout) {
    const char* side = layout >= 4 ? "CASE r.direction * CASE WHEN t.sides_swapped THEN -1 ELSE 1 END "
                                     "WHEN 1 THEN 'right' WHEN -1 THEN 'left' END AS side, "
                                   : "CASE r.direction WHEN 1 THEN 'right' WHEN -1 THEN 'left' END AS side, ";
    std::string sql = std::string(layout >= 4 ? "CREATE OR REPLACE VIEW" : "CREATE VIEW") +
                      " vanta_results AS SELECT "
                      "t.subject, t.subject_id, to_timestamp(t.test_time) AS test_time, t.station, " +
                      side +
                      "r.load AS load_kg, r.radius AS radius_cm, r.number AS repetition, r.direction, "
                      "r.sample_count, t.sha256";
    for (const ResultColumnName& c : resultColumnNames())
        sql += ", r.results[" + std::to_string(c.row * kResultColumnCount + c.column + 1) + "] AS " + c.name;
    if (layout < 4) return sql + " FROM vanta_tests t JOIN vanta_repetitions r ON r.sha256 = t.sha256";
    return sql +
           ", t.sides_swapped, coalesce(t.weight, s.weight) AS body_mass_kg, "
           "CASE coalesce(t.sex, s.sex) WHEN 0 THEN 'female' WHEN 1 THEN 'male' END AS sex, "
           "coalesce(t.height, s.height) AS height_cm "
           "FROM vanta_tests t JOIN vanta_repetitions r ON r.sha256 = t.sha256 "
           "LEFT JOIN vanta_subjects s ON s.id = t.subject_id";
}


std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// float32 results go out with 9 digits, which brings every float back bit for bit.
std::string resultsArray(const IndexedRepetition& r) {
    std::string text = "{";
    for (int row = 0; row < kResultRowCount; ++row)
        for (int col = 0; col < kResultColumnCount; ++col) {
            if (text.size() > 1) text += ',';
            const float v = r.results[row][col];
            if (std::isnan(v) || std::isinf(v)) {
                text += number(v);
            } else {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
                text += buf;
            }
        }
    return text + "}";
}

bool parseResultsArray(const std::string& text, IndexedRepetition& r) {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
    const char* p = text.c_str() + 1;
    for (int i = 0; i < kResultRowCount * kResultColumnCount; ++i) {
        char* end = nullptr;
        float v;
        if (std::strncmp(p, "NaN", 3) == 0) {
            v = NAN;
            end = const_cast<char*>(p) + 3;
        } else {
            v = std::strtof(p, &end);  // also reads "Infinity" and "-Infinity"
            if (end == p) return false;
        }
        r.results[i / kResultColumnCount][i % kResultColumnCount] = v;
        p = end;
        if (*p == ',') ++p;
    }
    return *p == '}';
}

// A server that went away without a word (a cable pulled, a machine off) would otherwise
// hold a connect for minutes and a send for a quarter of an hour: the window's worker,
// and with it the station's exit, would wait that long. Keepalives find a dead line while
// the connection is idle between the worker's runs (10 s idle, then 3 probes 5 s apart);
// tcp_user_timeout ends a send that the other side never acknowledges. The lab's own
// choice in the connection string wins.
std::string withTimeouts(const std::string& connection) {
    std::string out = connection;
    const bool uri = out.rfind("postgresql://", 0) == 0 || out.rfind("postgres://", 0) == 0;
    for (const char* option : {"connect_timeout=10", "tcp_user_timeout=30000", "keepalives=1",
                               "keepalives_idle=10", "keepalives_interval=5", "keepalives_count=3"}) {
        const std::string key = std::string(option).substr(0, std::string(option).find('=') + 1);
        if (out.find(key) != std::string::npos) continue;
        if (uri) out += (out.find('?') == std::string::npos ? "?" : "&") + std::string(option);
        else out += " " + std::string(option);
    }
    return out;
}

int64_t toInt64(const pqxx::field& f) { return f.is_null() ? 0 : f.as<long long>(); }

}  // namespace

std::string passwordWritten(std::string_view connection);

// Ends a call on a server that has stopped answering. A server process that is stopped
// (or a machine that hangs) leaves the line open and its kernel still acknowledges what
// is sent, so neither keepalives nor the server's own statement timeout ever end the wait.
// While a call runs, this thread watches the clock; when the call has had no answer for
// the whole limit it shuts the socket down, and the call returns as a broken connection.
class AnswerWatch {
public:
    ~AnswerWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    // From now on the call on `socket` must be answered within `limit`.
    void arm(int socket, std::chrono::milliseconds limit) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            socket_ = socket;
            deadline_ = std::chrono::steady_clock::now() + limit;
            armed_ = true;
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }
    // The call returned: the socket is no longer watched (it may be closed right after).
    void disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    bool fired() const { return fired_.load(); }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                fired_ = true;
                armed_ = false;
                ::shutdown(socket_, SHUT_RDWR);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    std::chrono::steady_clock::time_point deadline_;
    int socket_ = -1;
    bool armed_ = false;
    bool quit_ = false;
    std::atomic<bool> fired_{false};
};

struct ServerArchive::Connection {
    explicit Connection(const std::string& text) : c(text) {}
    pqxx::connection c;
    AnswerWatch watch;
};

// One call to the server under the watch: armed for its whole run, disarmed when it ends
// whichever way. renew() gives the next statement of a long call its own limit.
class ServerArchive::Watched {
public:
    explicit Watched(ServerArchive& a) : a_(a) { renew(); }
    ~Watched() {
        if (a_.db_) a_.db_->watch.disarm();
    }
    void renew() {
        if (a_.db_) a_.db_->watch.arm(a_.db_->c.sock(), a_.answerLimit_);
    }

private:
    ServerArchive& a_;
};

ServerArchive::ServerArchive() = default;
ServerArchive::~ServerArchive() = default;

bool ServerArchive::isOpen() const { return db_ && db_->c.is_open(); }

void ServerArchive::close() { db_.reset(); }

bool ServerArchive::fail(const std::string& why) {
    std::string text = why;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // The server's messages may quote the connection string; its password never leaves here.
    reason_ = redactedText(text, secrets_);
    return false;
}

bool ServerArchive::open(const std::string& connection) {
    close();
    reason_.clear();
    secrets_.clear();
    const std::string forLibpq = connectionForLibpq(connection);
    for (const std::string& text : {connection, forLibpq}) {
        const std::string decoded = passwordIn(text);
        const std::string written = redactedUrl(text) == text ? "" : passwordWritten(text);
        for (const std::string& secret : {decoded, written})
            if (!secret.empty()) secrets_.push_back(secret);
    }
    if (connection.empty()) return fail("No archive server is set");
    try {
        db_ = std::make_unique<Connection>(withTimeouts(forLibpq));
        prepared_ = false;
        Watched watched(*this);
        // The server ends a statement that waits too long itself, with its own reason,
        // unless the lab chose a limit of its own for this role or database.
        pqxx::nontransaction(db_->c).exec_params(
            "SELECT set_config('statement_timeout', $1, false) WHERE current_setting('statement_timeout') = '0'",
            std::to_string(kStatementLimit.count()));
    } catch (const std::exception& e) {
        const bool silent = db_ && db_->watch.fired();
        db_.reset();
        if (silent) return fail("The archive server cannot be reached: it does not answer");
        db_.reset();
        return fail(std::string("The archive server cannot be reached: ") + e.what());
    }
    if (!ensureSchema()) {
        db_.reset();
        return false;
    }
    return true;
}

void ServerArchive::upgradeStep(void* transaction, int version) {
    pqxx::work& tx = *static_cast<pqxx::work*>(transaction);
    switch (version) {
        case 1: {
            // The files are kept compressed with lz4 where the server has it: pglz, the
            // default, made an upload three times slower for 15 % less disk.
            const bool lz4 = tx.exec("SELECT 1 FROM pg_settings WHERE name = 'default_toast_compression' "
                                     "AND 'lz4' = ANY (enumvals)")
                                 .size() == 1;
            for (std::string statement : kCreateVersion1) {
                const size_t at = statement.find("%s");
                if (at != std::string::npos) statement.replace(at, 2, lz4 ? " COMPRESSION lz4" : "");
                tx.exec(statement);
            }
            tx.exec_params("INSERT INTO vanta_archive_schema (program, version) VALUES ($1, 1)", kProgram);
            break;
        }
        case 2:
            for (const char* statement : kUpgradeTo2) tx.exec(statement);
            tx.exec(resultsViewStatement(2));
            break;
        case 3: {
            for (const char* statement : kUpgradeTo3) tx.exec(statement);
            const pqxx::result named = tx.exec("SELECT id::text, name FROM vanta_subjects");
            for (const auto& row : named)
                tx.exec_params("UPDATE vanta_subjects SET name_key = $2 WHERE id = $1::uuid", row[0].c_str(),
                               foldedName(row[1].c_str()));
            break;
        }
        case 4:
            for (const char* statement : kUpgradeTo4) tx.exec(statement);
            tx.exec(resultsViewStatement(4));
            break;
    }
    tx.exec_params("UPDATE vanta_archive_schema SET version = $1", version);
}

bool ServerArchive::ensureSchema() {
    try {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Watched watched(*this);
            pqxx::work tx(db_->c);
            // The second look holds the lock under which one station at a time makes or
            // upgrades the tables; another one waits here and then finds them done.
            if (attempt == 1) tx.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
            // Only the schema the connection writes into counts (the first of its search path).
            const pqxx::result tables = tx.exec(
                "SELECT table_name FROM information_schema.tables "
                "WHERE table_schema = current_schema()");
            bool haveVersion = false;
            int others = 0;
            int ours = 0;
            for (const auto& row : tables) {
                const std::string name = row[0].c_str();
                if (name == "vanta_archive_schema") haveVersion = true;
                bool known = false;
                for (const char* t : kOurTables) known = known || name == t || name == "vanta_results";
                (known ? ours : others) += 1;
            }
            int version = 0;
            if (haveVersion) {
                const pqxx::result v = tx.exec("SELECT program, version FROM vanta_archive_schema");
                if (v.size() != 1 || std::string(v[0][0].c_str()) != kProgram)
                    return fail("The archive server's database holds another program's tables; "
                                "the station leaves it as it is");
                version = v[0][1].as<int>();
                if (version > kServerSchemaVersion)
                    return fail("The archive server's tables are of a newer station (layout " +
                                std::to_string(version) + ", this station knows " +
                                std::to_string(kServerSchemaVersion) +
                                "): update this station; the server is left as it is");
                if (version == kServerSchemaVersion) return true;
            } else if (others > 0 || ours > 0) {
                return fail("The archive server's database holds another program's tables; "
                            "the station leaves it as it is");
            }
            if (attempt == 0) continue;  // again, under the lock: another station may be at it
            // Step by step from the layout found, all in this transaction: a station that
            // stops half-way leaves the layout it found.
            for (int step = version + 1; step <= kServerSchemaVersion; ++step) upgradeStep(&tx, step);
            tx.commit();
            return true;
        }
    } catch (const pqxx::insufficient_privilege& e) {
        return fail(std::string("The archive server's tables are missing or of an older layout, and this role "
                                "may not create or upgrade them (the lab's database owner connects once to do "
                                "it): ") +
                    e.what());
    } catch (const std::exception& e) {
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server's tables cannot be read: ") + e.what());
    }
    return fail("The archive server's tables cannot be read");
}

bool ServerArchive::brokenBySilence() {
    fail("The archive server stopped answering (nothing for " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(answerLimit_).count()) +
         " s); the connection is given up");
    close();
    return false;
}

namespace {

// The statements a store sends for every test, prepared once per connection: the file's
// bytes go as a binary parameter, never escaped into text.
constexpr const char* kAddSubject = "vanta_add_subject";

// A number the test may not know goes as NULL.
const char* optionalNumber(const std::optional<int32_t>& v, std::string& text) {
    if (!v) return nullptr;
    text = std::to_string(*v);
    return text.c_str();
}
constexpr const char* kAddTest = "vanta_add_test";

void prepareStore(pqxx::connection_base& c) {
    c.prepare(kAddSubject, "INSERT INTO vanta_subjects (id, name, name_key) VALUES ($1::uuid, $2, $3) "
                           "ON CONFLICT (id) DO NOTHING");
    c.prepare(kAddTest,
              "INSERT INTO vanta_tests (sha256, bytes, size, path, modified, subject, subject_key, "
              "                         subject_id, test_time, repetition_count, station, sides_swapped, "
              "                         weight, sex, height) "
              "VALUES ($1, $2, $3::bigint, $4, $5::bigint, $6, $7, nullif($8, '')::uuid, $9::bigint, "
              "        $10::integer, nullif($11, ''), $12::boolean, $13::integer, $14::integer, $15::integer) "
              "ON CONFLICT (sha256) DO NOTHING RETURNING 1");
}

}  // namespace

void ServerArchive::setStation(std::string name) { station_ = std::move(name); }

StoreResult ServerArchive::store(const IndexedTest& test, std::string_view bytes) {
    const std::vector<StoreResult> r = storeBatch({{&test, bytes}});
    return r.empty() ? StoreResult::Failed : r.front();
}

std::vector<StoreResult> ServerArchive::storeBatch(const std::vector<TestToStore>& batch) {
    std::vector<StoreResult> results(batch.size(), StoreResult::Failed);
    if (!isOpen()) {
        fail("Not connected to the archive server");
        return results;
    }
    if (batch.empty()) return results;
    if (batch.size() > 1 && storeTogether(batch, results)) return results;
    if (!isOpen()) return results;
    // One at a time, each in its own transaction: a test the server refuses (its file
    // changed since it was indexed) waits, and the others go up.
    bool anyFailed = false;
    std::string firstReason;
    for (size_t i = 0; i < batch.size(); ++i) {
        std::vector<StoreResult> one(1, StoreResult::Failed);
        storeTogether({batch[i]}, one);
        results[i] = one[0];
        if (one[0] == StoreResult::Failed) {
            if (!anyFailed) firstReason = reason_;
            anyFailed = true;
            if (!isOpen()) break;  // the server went away or refuses this role: the rest waits
        }
    }
    if (anyFailed) reason_ = firstReason;
    return results;
}

bool ServerArchive::storeTogether(const std::vector<TestToStore>& batch, std::vector<StoreResult>& results) {
    try {
        Watched watched(*this);
        if (!prepared_) {
            prepareStore(db_->c);
            prepared_ = true;
        }
        pqxx::work tx(db_->c);
        // In the order of their keys, on every station: two stations sending overlapping
        // batches take the keys' locks in one order and wait for each other, never in a
        // circle.
        std::vector<size_t> order(batch.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return batch[a].test->sha256 < batch[b].test->sha256; });
        std::vector<std::pair<std::string, std::string>> subjects;
        for (const TestToStore& t : batch)
            if (!t.test->subjectId.empty()) subjects.emplace_back(t.test->subjectId, t.test->subject);
        std::sort(subjects.begin(), subjects.end());
        for (size_t i = 0; i < subjects.size(); ++i) {
            // The subject keeps the name it had when it first reached the server.
            if (i > 0 && subjects[i].first == subjects[i - 1].first) continue;
            tx.exec_prepared(kAddSubject, subjects[i].first, subjects[i].second, foldedName(subjects[i].second));
        }
        std::vector<size_t> added;
        for (size_t i : order) {
            const IndexedTest& test = *batch[i].test;
            const std::string_view bytes = batch[i].bytes;
            watched.renew();
            // A second station sending the same test waits here for the first one's
            // transaction and then finds the key taken: stored once, whoever was first.
            std::string weight, sex, height;
            const pqxx::result r = tx.exec_prepared(
                kAddTest, test.sha256, pqxx::binarystring(bytes.data(), bytes.size()),
                static_cast<long long>(bytes.size()), test.path, static_cast<long long>(test.modified), test.subject,
                foldedName(test.subject), test.subjectId, static_cast<long long>(test.testTime),
                static_cast<int>(test.repetitions.size()), station_,
                // NULL, not false, for a test whose station's setting is not known.
                test.sidesSwapped ? (*test.sidesSwapped ? "t" : "f") : static_cast<const char*>(nullptr),
                optionalNumber(test.weight, weight), optionalNumber(test.sex, sex), optionalNumber(test.height, height));
            if (r.empty()) {
                results[i] = StoreResult::AlreadyThere;
            } else {
                results[i] = StoreResult::Added;
                added.push_back(i);
            }
        }
        if (!added.empty()) {
            // The repetitions of every new test in one stream.
            watched.renew();
            pqxx::stream_to rows(tx, "vanta_repetitions",
                                 std::vector<std::string>{"sha256", "number", "direction", "load", "radius",
                                                          "sample_count", "velocity_peak_index", "results"});
            for (size_t i : added)
                for (const IndexedRepetition& r : batch[i].test->repetitions)
                    rows << std::make_tuple(batch[i].test->sha256, r.number, r.direction, number(r.load),
                                            number(r.radius), r.sampleCount, r.velocityPeakIndex, resultsArray(r));
            rows.complete();
        }
        watched.renew();
        tx.commit();
        return true;
    } catch (const pqxx::check_violation&) {
        fail(batch.size() == 1 ? "The file's bytes are not the test " + batch[0].test->sha256 +
                                     " (changed since it was indexed)"
                               : "The archive server refused a test of the batch");
    } catch (const pqxx::insufficient_privilege& e) {
        // Every test would be refused alike: the sync ends here, the outbox as it was.
        fail(std::string("The archive server does not let this role store tests (permission denied): the lab "
                         "grants a station's role INSERT on the archive's tables. ") +
             e.what());
        close();
    } catch (const pqxx::broken_connection& e) {
        if (db_ && db_->watch.fired()) {
            brokenBySilence();
        } else {
            fail(std::string("The connection to the archive server broke: ") + e.what());
            close();
        }
    } catch (const std::exception& e) {
        if (db_ && db_->watch.fired()) {
            brokenBySilence();
        } else {
            fail(std::string("The archive server refused the test: ") + e.what());
            if (db_ && !db_->c.is_open()) close();
        }
    }
    for (StoreResult& r : results) r = StoreResult::Failed;
    return false;
}

namespace {

// The SELECT of tests and their repetitions that list and the subject's history share;
// `where` holds only the conditions that are set, each with its parameter.
constexpr const char* kTestsAndRepetitions =
    "SELECT t.sha256, t.path, t.size, t.modified, t.subject, coalesce(t.subject_id::text, ''), "
    "       t.test_time, r.number, r.direction, r.load, r.radius, r.sample_count, "
    "       r.velocity_peak_index, r.results::text, coalesce(t.station, ''), t.sides_swapped, "
    "       coalesce(t.weight, s.weight), coalesce(t.sex, s.sex), coalesce(t.height, s.height) "
    "FROM vanta_tests t LEFT JOIN vanta_repetitions r ON r.sha256 = t.sha256 "
    "LEFT JOIN vanta_subjects s ON s.id = t.subject_id ";

// The rows of testsAndRepetitions as tests: "" when every row read, else why not (and no
// test is kept).
std::string readTestRows(const pqxx::result& rows, std::vector<IndexedTest>& tests) {
    for (const auto& row : rows) {
        const std::string sha = row[0].c_str();
        if (tests.empty() || tests.back().sha256 != sha) {
            IndexedTest t;
            t.sha256 = sha;
            t.path = row[1].c_str();
            t.size = toInt64(row[2]);
            t.modified = toInt64(row[3]);
            t.subject = row[4].c_str();
            t.subjectId = row[5].c_str();
            t.testTime = toInt64(row[6]);
            t.station = row[14].c_str();
            if (!row[15].is_null()) t.sidesSwapped = row[15].as<bool>();
            if (!row[16].is_null()) t.weight = row[16].as<int>();
            if (!row[17].is_null()) t.sex = row[17].as<int>();
            if (!row[18].is_null()) t.height = row[18].as<int>();
            tests.push_back(std::move(t));
        }
        if (row[7].is_null()) continue;  // a test without repetitions
        IndexedRepetition r;
        r.number = row[7].as<int>();
        r.direction = row[8].as<int>();
        r.load = row[9].as<double>();
        r.radius = row[10].as<double>();
        r.sampleCount = row[11].as<int>();
        r.velocityPeakIndex = row[12].as<int>();
        if (!parseResultsArray(row[13].c_str(), r)) {
            tests.clear();
            return "The archive server sent results that do not read: " + sha;
        }
        tests.back().repetitions.push_back(r);
    }
    return {};
}

}  // namespace

bool ServerArchive::list(const TestQuery& query, std::vector<IndexedTest>& tests) {
    tests.clear();
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        // Only the conditions that are set, so the planner sees each one and its index.
        std::string where;
        std::vector<std::string> values;
        const auto add = [&](const std::string& condition, const std::string& value) {
            values.push_back(value);
            const std::string n = "$" + std::to_string(values.size());
            std::string c = condition;
            for (size_t at = c.find('?'); at != std::string::npos; at = c.find('?')) c.replace(at, 1, n);
            where += (where.empty() ? "WHERE " : " AND ") + c;
        };
        if (query.subject) add("strpos(t.subject_key, ?) > 0", foldedName(*query.subject));
        if (query.subjectId) add("t.subject_id = ?::uuid", *query.subjectId);
        if (query.from) add("t.test_time >= ?::bigint", std::to_string(*query.from));
        if (query.to) add("t.test_time < ?::bigint", std::to_string(*query.to));
        const std::string sql = std::string(kTestsAndRepetitions) + where + " ORDER BY t.test_time, t.sha256, r.number";
        pqxx::result rows;
        switch (values.size()) {
            case 0: rows = tx.exec(sql); break;
            case 1: rows = tx.exec_params(sql, values[0]); break;
            case 2: rows = tx.exec_params(sql, values[0], values[1]); break;
            case 3: rows = tx.exec_params(sql, values[0], values[1], values[2]); break;
            default: rows = tx.exec_params(sql, values[0], values[1], values[2], values[3]); break;
        }
        if (const std::string bad = readTestRows(rows, tests); !bad.empty()) return fail(bad);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        tests.clear();
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server cannot list its tests: ") + e.what());
    }
}

namespace {

// The subject's id and every id merged into it (asked by a merged id, the one it went into
// and all merged with that): two stations' ids for one athlete are one history.
constexpr const char* kMergedSubjectIds =
    "WHERE t.subject_id IN (SELECT s.id FROM vanta_subjects s, (SELECT coalesce((SELECT merged_into "
    "  FROM vanta_subjects WHERE id = $1::uuid), $1::uuid) AS id) root "
    "  WHERE s.id = root.id OR s.merged_into = root.id) ";

}  // namespace

bool ServerArchive::listSubjects(std::vector<SubjectCount>& subjects) {
    subjects.clear();
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        // A merged id is no subject of its own: its tests count for the one it went into.
        const pqxx::result rows = tx.exec(
            "SELECT s.id::text, s.name, (SELECT count(*) FROM vanta_tests t WHERE t.subject_id = s.id "
            "  OR t.subject_id IN (SELECT m.id FROM vanta_subjects m WHERE m.merged_into = s.id)) "
            "FROM vanta_subjects s WHERE s.merged_into IS NULL ORDER BY coalesce(s.name_key, s.name), s.id");
        for (const auto& row : rows) subjects.push_back({row[0].c_str(), row[1].c_str(), row[2].as<long long>()});
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        subjects.clear();
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server cannot list its subjects: ") + e.what());
    }
}

bool ServerArchive::mergeSubjects(const std::string& keep, const std::string& gone) {
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        // The id kept is itself followed to where it went, so every merge stays one step deep.
        const pqxx::result root = tx.exec_params(
            "SELECT coalesce(merged_into, id)::text FROM vanta_subjects WHERE id = $1::uuid", keep);
        if (root.empty()) return fail("No subject " + keep + " on the archive server");
        const std::string into = root[0][0].c_str();
        if (tx.exec_params("SELECT 1 FROM vanta_subjects WHERE id = $1::uuid", gone).empty())
            return fail("No subject " + gone + " on the archive server");
        if (into == gone) return fail("The subjects " + keep + " and " + gone + " are one already");
        tx.exec_params("UPDATE vanta_subjects SET merged_into = $1::uuid WHERE id = $2::uuid OR merged_into = $2::uuid",
                       into, gone);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        if (db_ && db_->watch.fired()) return brokenBySilence();
        fail(std::string("The archive server cannot merge the subjects: ") + e.what());
        if (db_ && !db_->c.is_open()) close();
        return false;
    }
}

bool ServerArchive::subjectTests(const std::string& subjectId, const std::string& name,
                                 std::optional<int64_t> from, std::optional<int64_t> to,
                                 std::vector<IndexedTest>& tests) {
    tests.clear();
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        // One subject's few thousand rows: workers would split the table's whole scan
        // between them, and on a server of many subjects the planner then prefers that
        // to the subject's index; starting them costs more than the index's lookups.
        tx.exec("SET LOCAL max_parallel_workers_per_gather = 0");
        // By the subject's id where it is known, else by the name folded as the register
        // folds it; either way through the index in time order. Unset times are "".
        const std::string sql = std::string(kTestsAndRepetitions) +
                                (subjectId.empty() ? "WHERE t.subject_key = $1 " : kMergedSubjectIds) +
                                "AND t.test_time >= coalesce(nullif($2, '')::bigint, -9223372036854775808) "
                                "AND t.test_time < coalesce(nullif($3, '')::bigint, 9223372036854775807) "
                                "ORDER BY t.test_time, t.sha256, r.number";
        const auto bound = [](std::optional<int64_t> v) { return v ? std::to_string(*v) : std::string(); };
        const pqxx::result rows = tx.exec_params(sql, subjectId.empty() ? foldedName(name) : subjectId,
                                                 bound(from), bound(to));
        if (const std::string bad = readTestRows(rows, tests); !bad.empty()) return fail(bad);
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        tests.clear();
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server cannot send the subject's tests: ") + e.what());
    }
}

bool ServerArchive::subjectsNamed(const std::string& text,
                                  std::vector<std::pair<std::string, std::string>>& idsAndNames) {
    idsAndNames.clear();
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        // A whole name (folded) comes through the index of subject_key, and when any test
        // has it the choice never looks past those (an exact or folded name comes before
        // a part of one). No index serves a part of a name: that scan reads the tests'
        // rows alone, without their repetitions, and only a row per subject crosses the line.
        const std::string key = foldedName(text);
        for (const char* condition : {"subject_key = $1", "strpos(subject_key, $1) > 0"}) {
            const pqxx::result rows = tx.exec_params(std::string("SELECT coalesce(subject_id::text, ''), subject "
                                                                 "FROM vanta_tests WHERE ") +
                                                         condition + " GROUP BY 1, 2 ORDER BY max(test_time), 1, 2",
                                                     key);
            for (const auto& row : rows) idsAndNames.emplace_back(row[0].c_str(), row[1].c_str());
            if (!idsAndNames.empty()) break;
        }
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        idsAndNames.clear();
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server cannot send the subject's tests: ") + e.what());
    }
}

bool ServerArchive::storeSubjects(const std::vector<ArchivedSubject>& subjects) {
    if (!isOpen()) return fail("Not connected to the archive server");
    if (subjects.empty()) return true;
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        // In the order of their ids on every station, so two stations never wait in a circle.
        std::vector<const ArchivedSubject*> order;
        for (const ArchivedSubject& s : subjects) order.push_back(&s);
        std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->id < b->id; });
        for (const ArchivedSubject* s : order) {
            watched.renew();
            // A row that already says the same is left alone: a station syncing every few
            // minutes does not rewrite the lab's register each time.
            tx.exec_params(
                "INSERT INTO vanta_subjects AS s (id, name, name_key, sex, height, weight, comments) "
                "VALUES ($1::uuid, $2, $3, $4::integer, $5::integer, $6::integer, $7) "
                "ON CONFLICT (id) DO UPDATE SET name = EXCLUDED.name, name_key = EXCLUDED.name_key, "
                "  sex = EXCLUDED.sex, height = EXCLUDED.height, weight = EXCLUDED.weight, "
                "  comments = EXCLUDED.comments "
                "WHERE (s.name, s.name_key, s.sex, s.height, s.weight, s.comments) IS DISTINCT FROM "
                "  (EXCLUDED.name, EXCLUDED.name_key, EXCLUDED.sex, EXCLUDED.height, EXCLUDED.weight, "
                "   EXCLUDED.comments)",
                s->id, s->name, foldedName(s->name), s->sex, s->height, s->weight, s->comments);
        }
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        if (db_ && db_->watch.fired()) return brokenBySilence();
        fail(std::string("The archive server refused the subjects: ") + e.what());
        if (db_ && !db_->c.is_open()) close();
        return false;
    }
}

bool ServerArchive::findSubjects(const std::string& name, std::vector<ArchivedSubject>& found) {
    found.clear();
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        const pqxx::result rows = tx.exec_params(
            "SELECT id::text, name, coalesce(sex, -1), coalesce(height, 0), coalesce(weight, 0), "
            "       coalesce(comments, '') "
            "FROM vanta_subjects WHERE name_key = $1 ORDER BY name, id",
            foldedName(name));
        for (const auto& row : rows)
            found.push_back({row[0].c_str(), row[1].c_str(), row[2].as<int>(), row[3].as<int>(), row[4].as<int>(),
                             row[5].c_str()});
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        found.clear();
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server cannot look the subject up: ") + e.what());
    }
}

bool ServerArchive::attachSubjectIds(const std::vector<LearnedId>& learned, int* attached) {
    if (attached) *attached = 0;
    if (!isOpen()) return fail("Not connected to the archive server");
    if (learned.empty()) return true;
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        std::vector<const LearnedId*> order;
        for (const LearnedId& l : learned) order.push_back(&l);
        std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->sha256 < b->sha256; });
        int changed = 0;
        for (const LearnedId* l : order) {
            watched.renew();
            // The subject row first: the test's id must name a subject the server holds.
            tx.exec_params("INSERT INTO vanta_subjects (id, name, name_key) VALUES ($1::uuid, $2, $3) "
                           "ON CONFLICT (id) DO NOTHING",
                           l->subjectId, l->subjectName, foldedName(l->subjectName));
            changed += static_cast<int>(
                tx.exec_params("UPDATE vanta_tests SET subject_id = $2::uuid WHERE sha256 = $1 AND subject_id IS NULL",
                               l->sha256, l->subjectId)
                    .affected_rows());
        }
        tx.commit();
        if (attached) *attached = changed;
        return true;
    } catch (const std::exception& e) {
        if (db_ && db_->watch.fired()) return brokenBySilence();
        fail(std::string("The archive server cannot take the tests' subject ids: ") + e.what());
        if (db_ && !db_->c.is_open()) close();
        return false;
    }
}

bool ServerArchive::fetch(const std::string& sha256, std::string& bytes) {
    bytes.clear();
    if (!isOpen()) return fail("Not connected to the archive server");
    try {
        Watched watched(*this);
        pqxx::work tx(db_->c);
        const pqxx::result r = tx.exec_params("SELECT bytes FROM vanta_tests WHERE sha256 = $1", sha256);
        if (r.empty()) return fail("No test " + sha256 + " on the archive server");
        const pqxx::binarystring blob(r[0][0]);
        bytes.assign(reinterpret_cast<const char*>(blob.data()), blob.size());
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        if (db_ && db_->watch.fired()) return brokenBySilence();
        return fail(std::string("The archive server cannot send the test: ") + e.what());
    }
}

namespace {

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
    if (s.size() < at + word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// The length of "postgresql://" or "postgres://" at `at`, in any case, or 0. libpq itself
// takes only the lower-case scheme; an upper-case one is a URI all the same to a reader,
// and its password is hidden like any other.
size_t schemeLength(std::string_view s, size_t at = 0) {
    for (std::string_view scheme : {std::string_view("postgresql://"), std::string_view("postgres://")})
        if (startsWithNoCase(s, at, scheme)) return scheme.size();
    return 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isPasswordKey(std::string_view key) {
    std::string k;
    for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k == "password" || k == "sslpassword";
}

// Where passwords sit in a text: [begin, end) of each as written.
// - In a URI ("postgresql://user:secret@host/db?password=secret"), after the user up to
//   the last "@" before the host's end, so that a raw "@" inside the password hides all
//   of it; and as the value of the parameter "password" or "sslpassword" (its name may
//   be percent-encoded: libpq decodes it).
// - In "key=value" text, the value of those keys, plain or in single quotes.
// `within` is the end of the URI when it sits inside a longer message.
struct Span {
    size_t begin = std::string_view::npos, end = std::string_view::npos;
    bool uri = false;
};

void uriPasswordSpans(std::string_view s, size_t schemeAt, size_t uriEnd, std::vector<Span>& spans) {
    const size_t start = schemeAt + schemeLength(s, schemeAt);
    size_t authorityEnd = s.find_first_of("/?#", start);
    if (authorityEnd == std::string_view::npos || authorityEnd > uriEnd) authorityEnd = uriEnd;
    const size_t at = s.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string_view::npos && at >= start) {
        const size_t colon = s.find(':', start);
        if (colon != std::string_view::npos && colon < at) spans.push_back({colon + 1, at, true});
    }
    size_t p = s.find('?', authorityEnd);
    if (p == std::string_view::npos || p >= uriEnd) return;
    while (p < uriEnd) {
        const size_t b = p + 1;
        size_t e = s.find_first_of("&#", b);
        if (e == std::string_view::npos || e > uriEnd) e = uriEnd;
        const size_t eq = s.find('=', b);
        if (eq != std::string_view::npos && eq < e && isPasswordKey(percentDecoded(s.substr(b, eq - b))))
            spans.push_back({eq + 1, e, true});
        if (e >= uriEnd || s[e] == '#') break;
        p = e;
    }
}

void keywordPasswordSpans(std::string_view s, std::vector<Span>& spans) {
    for (size_t p = 0; p < s.size(); ++p) {
        size_t keyLength = 0;
        if (startsWithNoCase(s, p, "sslpassword")) keyLength = 11;
        else if (startsWithNoCase(s, p, "password")) keyLength = 8;
        if (keyLength == 0) continue;
        if (p > 0 && (std::isalnum(static_cast<unsigned char>(s[p - 1])) || s[p - 1] == '_')) continue;
        size_t q = p + keyLength;
        while (q < s.size() && s[q] == ' ') ++q;
        if (q >= s.size() || s[q] != '=') continue;
        ++q;
        while (q < s.size() && s[q] == ' ') ++q;
        size_t e = q;
        if (q < s.size() && s[q] == '\'') {
            e = q + 1;
            while (e < s.size() && s[e] != '\'') e += (s[e] == '\\' ? 2 : 1);
            spans.push_back({q + 1, std::min(e, s.size()), false});
        } else {
            while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])) && s[e] != '&' &&
                   s[e] != '#' && s[e] != '"')
                ++e;
            spans.push_back({q, e, false});
        }
        p = e;
    }
}

// Every password of a connection string, or of URIs and "password=" inside a message.
std::vector<Span> passwordSpans(std::string_view s) {
    std::vector<Span> spans;
    if (schemeLength(s) > 0) {
        uriPasswordSpans(s, 0, s.size(), spans);
        return spans;
    }
    std::vector<Span> uris;
    for (size_t p = 0; p < s.size(); ++p) {
        if (schemeLength(s, p) == 0) continue;
        size_t e = s.find_first_of(" \t\r\n\"'<>", p);
        if (e == std::string_view::npos) e = s.size();
        uriPasswordSpans(s, p, e, uris);
        p = e;
    }
    keywordPasswordSpans(s, spans);
    for (const Span& u : uris) {
        bool inside = false;
        for (const Span& k : spans) inside = inside || (u.begin <= k.begin && k.begin < u.end);
        if (!inside) spans.push_back(u);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Overlaps (a key inside a URI's query) would be replaced twice.
    std::vector<Span> merged;
    for (const Span& sp : spans) {
        if (!merged.empty() && sp.begin < merged.back().end) {
            merged.back().end = std::max(merged.back().end, sp.end);
            continue;
        }
        merged.push_back(sp);
    }
    return merged;
}

}  // namespace

std::string redactedUrl(std::string_view connection) {
    std::string out(connection);
    const auto spans = passwordSpans(connection);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (it->end > it->begin) out.replace(it->begin, it->end - it->begin, "***");
    return out;
}

std::string redactedText(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = redactedUrl(text);
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

std::string passwordWritten(std::string_view connection) {
    const auto spans = passwordSpans(connection);
    if (spans.empty() || spans.front().end <= spans.front().begin) return "";
    return std::string(connection.substr(spans.front().begin, spans.front().end - spans.front().begin));
}

std::string passwordIn(std::string_view connection) {
    const auto spans = passwordSpans(connection);
    if (spans.empty() || spans.front().end <= spans.front().begin) return "";
    const std::string_view raw = connection.substr(spans.front().begin, spans.front().end - spans.front().begin);
    return spans.front().uri ? percentDecoded(raw) : std::string(raw);
}

std::string connectionForLibpq(std::string_view connection) {
    std::string out(connection);
    const size_t scheme = schemeLength(out);
    if (scheme == 0) return out;
    for (size_t i = 0; i < scheme; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    // libpq ends the password at the first "@": a raw "@" in it would send the rest of
    // the password to the name server as part of the host's name. The last "@" before
    // the host is the one that ends the user's part.
    size_t authorityEnd = out.find_first_of("/?#", scheme);
    if (authorityEnd == std::string::npos) authorityEnd = out.size();
    const size_t last = out.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (last == std::string::npos || last < scheme) return out;
    for (size_t at = out.find('@', scheme); at < last; at = out.find('@', at + 3)) {
        out.replace(at, 1, "%40");
        return connectionForLibpq(out);  // positions moved; again until one "@" is left
    }
    return out;
}

}  // namespace vanta::archive
