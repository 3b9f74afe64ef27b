// The shared archive against a real PostgreSQL server: the throwaway cluster that ctest starts
// for the label "archive" (tests/archive/pg_cluster.sh); each test gets a database of its own.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "archive/lab_identity.h"
#include "archive/lab_reader.h"
#include "archive/local_index.h"
#include "archive/local_outbox.h"
#include "archive/outbox_sender.h"
#include "archive/server_archive.h"
#include "core/demo_test.h"
#include "history/history.h"
#include "profile/profile.h"
#include "station/subject_history.h"
#include "storage/test_file.h"
#include "tests/support/temp_dir.h"

namespace vanta::archive {
namespace {

std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The cluster's folder and port, and a fresh database for every test.
class ServerArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("VANTA_TEST_PG_DIR");
        ASSERT_TRUE(dir && *dir) << "VANTA_TEST_PG_DIR names the test cluster's folder";
        dir_ = dir;
        port_ = readLine(dir_ + "/port");
        ASSERT_FALSE(port_.empty()) << "no test cluster runs in " << dir_;
        static std::atomic<int> serial{0};
        db_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
        admin("postgres").exec("DROP DATABASE IF EXISTS " + db_);
        admin("postgres").exec("CREATE DATABASE " + db_);
    }
    void TearDown() override {
        if (!db_.empty()) admin("postgres").exec("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
    }

    std::string url(const std::string& user = "postgres") const {
        return "postgresql://" + user + "@/" + db_ + "?host=" + dir_ + "&port=" + port_;
    }
    // A superuser's connection for setting up and looking behind the station's back.
    struct Admin {
        pqxx::connection c;
        pqxx::result exec(const std::string& sql) {
            pqxx::nontransaction tx(c);
            return tx.exec(sql);
        }
    };
    Admin admin(const std::string& db) const {
        return Admin{pqxx::connection("postgresql://postgres@/" + db + "?host=" + dir_ + "&port=" + port_)};
    }
    long long count(const std::string& sql) { return admin(db_).exec(sql)[0][0].as<long long>(); }

    std::string sha256Of(const std::string& bytes) {
        Admin a = admin(db_);
        pqxx::nontransaction tx(a.c);
        return tx.exec_params("SELECT encode(sha256($1), 'hex')", pqxx::binarystring(bytes))[0][0].c_str();
    }

    // A test file's worth of bytes (every byte value, zeros among them) and its rows.
    IndexedTest makeTest(int seed, std::string& bytes, const std::string& subjectId = "") {
        bytes.clear();
        for (int i = 0; i < 5000 + seed; ++i) bytes += static_cast<char>((i * 7 + seed) & 0xff);
        IndexedTest t;
        t.sha256 = sha256Of(bytes);
        t.path = "/lab/DATA/Nov\xc3\xa1k/test" + std::to_string(seed) + ".kvq";
        t.size = static_cast<int64_t>(bytes.size());
        t.modified = 1700000000123456789LL + seed;
        t.subject = "Jana Nov\xc3\xa1kov\xc3\xa1";
        t.subjectId = subjectId;
        t.testTime = 1700000000 + seed;
        for (int n = 1; n <= 3; ++n) {
            IndexedRepetition r;
            r.number = n;
            r.direction = n % 2 ? 1 : -1;
            r.load = 10.0 + n * 0.1f;  // a float32 read as a double
            r.radius = 25.5;
            r.sampleCount = 4000 + n;
            r.velocityPeakIndex = n == 2 ? -10 : 1234;
            for (int row = 0; row < kResultRowCount; ++row)
                for (int col = 0; col < kResultColumnCount; ++col)
                    r.results[row][col] = 1.0f / static_cast<float>(3 + row * 7 + col + n + seed);
            t.repetitions.push_back(r);
        }
        return t;
    }

    std::string dir_, port_, db_;
};

void expectSameRows(const IndexedTest& a, const IndexedTest& b) {
    EXPECT_EQ(a.sha256, b.sha256);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.modified, b.modified);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.subjectId, b.subjectId);
    EXPECT_EQ(a.testTime, b.testTime);
    ASSERT_EQ(a.repetitions.size(), b.repetitions.size());
    for (size_t i = 0; i < a.repetitions.size(); ++i) {
        const auto &x = a.repetitions[i], &y = b.repetitions[i];
        EXPECT_EQ(x.number, y.number);
        EXPECT_EQ(x.direction, y.direction);
        EXPECT_EQ(x.load, y.load);  // bit for bit: the double goes out with 17 digits
        EXPECT_EQ(x.radius, y.radius);
        EXPECT_EQ(x.sampleCount, y.sampleCount);
        EXPECT_EQ(x.velocityPeakIndex, y.velocityPeakIndex);
        EXPECT_EQ(0, std::memcmp(x.results, y.results, sizeof x.results)) << "repetition " << x.number;
    }
}

// A test goes up once however often it is sent, comes back byte for byte with the rows as
// they were, and its subject is one row whatever number of tests name it.
TEST_F(ServerArchiveTest, StoresATestOnceAndGivesItBackAsItWas) {
    ServerArchive server;
    ASSERT_TRUE(server.open(url())) << server.reason();
    const std::string subject = "0b6f4bde-3f7a-4a55-9a43-3cf1d3a5e0c1";
    std::string bytes1, bytes2;
    const IndexedTest t1 = makeTest(1, bytes1, subject);
    const IndexedTest t2 = makeTest(2, bytes2, subject);
    EXPECT_EQ(server.store(t1, bytes1), StoreResult::Added) << server.reason();
    EXPECT_EQ(server.store(t1, bytes1), StoreResult::AlreadyThere) << server.reason();
    EXPECT_EQ(server.store(t2, bytes2), StoreResult::Added) << server.reason();

    // Another connection, as another station would have.
    ServerArchive other;
    ASSERT_TRUE(other.open(url())) << other.reason();
    EXPECT_EQ(other.store(t2, bytes2), StoreResult::AlreadyThere);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_tests"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_repetitions"), 6);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_subjects"), 1);

    std::string back;
    ASSERT_TRUE(other.fetch(t1.sha256, back)) << other.reason();
    EXPECT_EQ(back, bytes1);
    EXPECT_FALSE(other.fetch(std::string(64, 'a'), back));
    EXPECT_NE(other.reason().find("No test"), std::string::npos) << other.reason();

    std::vector<IndexedTest> listed;
    ASSERT_TRUE(other.list({}, listed)) << other.reason();
    ASSERT_EQ(listed.size(), 2u);
    expectSameRows(listed[0], t1);
    expectSameRows(listed[1], t2);

    // The subject is found without its accents and case, the time range is [from, to).
    TestQuery q;
    q.subject = "NOVAKOVA";
    q.from = t2.testTime;
    ASSERT_TRUE(other.list(q, listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].sha256, t2.sha256);
    q.to = t2.testTime;
    ASSERT_TRUE(other.list(q, listed));
    EXPECT_TRUE(listed.empty());
}

// Bytes that are not the file the key names, and a test whose rows do not go in, leave
// nothing behind: the test is one transaction.
TEST_F(ServerArchiveTest, AFailedTestLeavesNothingOnTheServer) {
    ServerArchive server;
    ASSERT_TRUE(server.open(url())) << server.reason();
    std::string bytes;
    IndexedTest t = makeTest(3, bytes);
    std::string changed = bytes;
    changed[100] ^= 1;
    EXPECT_EQ(server.store(t, changed), StoreResult::Failed);
    EXPECT_NE(server.reason().find("changed since it was indexed"), std::string::npos) << server.reason();

    // Two repetitions with one number: the second row is refused after the test's row went in.
    IndexedTest twice = t;
    twice.repetitions[2].number = 2;
    EXPECT_EQ(server.store(twice, bytes), StoreResult::Failed);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_tests"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_repetitions"), 0);

    // The connection is still good for the next test.
    EXPECT_EQ(server.store(t, bytes), StoreResult::Added) << server.reason();
    EXPECT_EQ(count("SELECT count(*) FROM vanta_repetitions"), 3);
}

// After the lab's owner has made the tables, a station's role with SELECT and INSERT (the
// grants the README gives) stores, lists and fetches; on a database without the tables the
// same role is told why it cannot start.
TEST_F(ServerArchiveTest, AStationRoleNeedsOnlySelectAndInsert) {
    admin(db_).exec("DROP ROLE IF EXISTS station_" + db_);
    admin(db_).exec("CREATE ROLE station_" + db_ + " LOGIN");
    const std::string station = "station_" + db_;
    {
        ServerArchive none;
        EXPECT_FALSE(none.open(url(station)));
        EXPECT_NE(none.reason().find("may not create"), std::string::npos) << none.reason();
    }
    {
        ServerArchive owner;
        ASSERT_TRUE(owner.open(url())) << owner.reason();
    }
    admin(db_).exec("GRANT SELECT ON vanta_archive_schema TO " + station);
    admin(db_).exec("GRANT SELECT, INSERT ON vanta_subjects, vanta_tests, vanta_repetitions TO " + station);

    ServerArchive server;
    ASSERT_TRUE(server.open(url(station))) << server.reason();
    std::string bytes;
    const IndexedTest t = makeTest(4, bytes, "5d0c2a34-8f5e-4c1b-bb8e-0f3b2d1c9a77");
    EXPECT_EQ(server.store(t, bytes), StoreResult::Added) << server.reason();
    EXPECT_EQ(server.store(t, bytes), StoreResult::AlreadyThere) << server.reason();
    std::string back;
    EXPECT_TRUE(server.fetch(t.sha256, back)) << server.reason();
    EXPECT_EQ(back, bytes);
    std::vector<IndexedTest> listed;
    EXPECT_TRUE(server.list({}, listed)) << server.reason();
    EXPECT_EQ(listed.size(), 1u);
    server.close();
    admin(db_).exec("DROP OWNED BY " + station);
    admin(db_).exec("DROP ROLE " + station);
}

// A database the station did not make, or made by a newer station, is refused and left
// exactly as it was.
TEST_F(ServerArchiveTest, AForeignOrNewerLayoutIsRefusedAndLeftAlone) {
    admin(db_).exec("CREATE TABLE patients (id integer)");
    {
        ServerArchive server;
        EXPECT_FALSE(server.open(url()));
        EXPECT_NE(server.reason().find("another program"), std::string::npos) << server.reason();
        EXPECT_EQ(count("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"), 1);
    }
    admin(db_).exec("DROP TABLE patients");
    admin(db_).exec("CREATE TABLE vanta_archive_schema (program text, version integer)");
    admin(db_).exec("INSERT INTO vanta_archive_schema VALUES ('somebody else', 1)");
    {
        ServerArchive server;
        EXPECT_FALSE(server.open(url()));
        EXPECT_NE(server.reason().find("another program"), std::string::npos) << server.reason();
    }
    admin(db_).exec("UPDATE vanta_archive_schema SET program = 'vantacheck archive', version = " +
                    std::to_string(kServerSchemaVersion + 1));
    {
        ServerArchive server;
        EXPECT_FALSE(server.open(url()));
        EXPECT_NE(server.reason().find("newer station"), std::string::npos) << server.reason();
    }
    EXPECT_EQ(count("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"), 1);
    EXPECT_EQ(count("SELECT version FROM vanta_archive_schema"), kServerSchemaVersion + 1);
}

// Two stations meeting a fresh database at the same moment make its tables once.
TEST_F(ServerArchiveTest, TwoStationsMakeTheTablesOnce) {
    std::atomic<int> opened{0};
    std::string reasons[2];
    std::thread a([&] {
        ServerArchive s;
        if (s.open(url())) ++opened; else reasons[0] = s.reason();
    });
    std::thread b([&] {
        ServerArchive s;
        if (s.open(url())) ++opened; else reasons[1] = s.reason();
    });
    a.join();
    b.join();
    EXPECT_EQ(opened, 2) << reasons[0] << reasons[1];
    EXPECT_EQ(count("SELECT count(*) FROM vanta_archive_schema"), 1);
}

// A password in the connection string works, and no message carries it.
TEST_F(ServerArchiveTest, APasswordInTheUrlIsNeverShown) {
    const std::string role = "pw_" + db_;
    admin(db_).exec("DROP ROLE IF EXISTS " + role);
    admin(db_).exec("CREATE ROLE " + role + " LOGIN SUPERUSER PASSWORD 'S3cr%t pass'");
    const std::string tcp = "postgresql://" + role + ":S3cr%25t%20pass@127.0.0.1:" + port_ + "/" + db_;
    ServerArchive server;
    EXPECT_TRUE(server.open(tcp)) << server.reason();
    server.close();
    // A database that does not exist: the server's message names it, never the password.
    const std::string wrongDb = "postgresql://" + role + ":S3cr%25t%20pass@127.0.0.1:" + port_ + "/nodb_S3cr%25t";
    EXPECT_FALSE(server.open(wrongDb));
    EXPECT_EQ(server.reason().find("S3cr%t pass"), std::string::npos) << server.reason();
    admin(db_).exec("DROP OWNED BY " + role);
    admin(db_).exec("DROP ROLE " + role);

    EXPECT_EQ(redactedUrl("postgresql://u:p%40ss@host:5432/db?sslmode=require"),
              "postgresql://u:***@host:5432/db?sslmode=require");
    EXPECT_EQ(redactedUrl("postgres://u@host/db?password=xyz&sslmode=require"),
              "postgres://u@host/db?password=***&sslmode=require");
    EXPECT_EQ(redactedUrl("host=lab dbname=vanta password='a b' user=st"), "host=lab dbname=vanta password='***' user=st");
    EXPECT_EQ(redactedUrl("service=vanta"), "service=vanta");
    EXPECT_EQ(passwordIn("postgresql://u:p%40ss@host/db"), "p@ss");
    // A raw "@" in the password: all of it is hidden, and libpq is given it encoded.
    EXPECT_EQ(redactedUrl("postgresql://u:pa@ss-secret@host/x"), "postgresql://u:***@host/x");
    EXPECT_EQ(connectionForLibpq("POSTGRESQL://u:pa@ss@host/x?a=b@c"), "postgresql://u:pa%40ss@host/x?a=b@c");
    EXPECT_EQ(redactedUrl("POSTGRESQL://u:secret@host/x"), "POSTGRESQL://u:***@host/x");
    EXPECT_EQ(redactedUrl("postgres://u@h/x?sslmode=require&%70assword=secret"),
              "postgres://u@h/x?sslmode=require&%70assword=***");
    EXPECT_EQ(redactedUrl("host=h password = secret sslpassword='k ey'"), "host=h password = *** sslpassword='***'");
    // Mistyped: a second "?" for an "&", a key without its "=".
    EXPECT_EQ(redactedUrl("postgresql:///vanta?host=localhost?password=S3cret"),
              "postgresql:///vanta?host=localhost?password=***");
    EXPECT_EQ(redactedUrl("postgresql://u@h/vanta?sslmode=require&passwordS3cret"),
              "postgresql://u@h/vanta?sslmode=require&password***");
    EXPECT_EQ(redactedUrl("host=h password S3cret user=st"), "host=h password *** user=st");
    EXPECT_EQ(redactedUrl("host=h passwordS3cret"), "host=h password***");
    EXPECT_EQ(passwordIn("postgresql:///vanta?host=localhost?password=S3cret"), "S3cret");
    // In a message, a password key without "=" is a word like any other.
    EXPECT_EQ(redactedText("password authentication failed for user \"st\"", {}),
              "password authentication failed for user \"st\"");
    // A message quoting a connection string somewhere inside it.
    EXPECT_EQ(redactedText("missing \"=\" after \"Postgres://u:secret@h/x\" in connection info string",
                           {"nothing"}),
              "missing \"=\" after \"Postgres://u:***@h/x\" in connection info string");
}


// A lab server of the first layout, with a test on it, is brought to the current layout in
// place: the test stays, and it gains what the layout adds (the station, the view).
TEST_F(ServerArchiveTest, AnOlderLayoutIsUpgradedInPlace) {
    std::string bytes;
    const IndexedTest t = makeTest(5, bytes, "0b6f4bde-3f7a-4a55-9a43-3cf1d3a5e0c1");
    {
        ServerArchive server;
        ASSERT_TRUE(server.open(url())) << server.reason();
        ASSERT_EQ(server.store(t, bytes), StoreResult::Added) << server.reason();
    }
    // Back to what a station of the first layout left.
    admin(db_).exec("DROP VIEW vanta_results");
    admin(db_).exec("DROP INDEX vanta_tests_subject_id_time");
    admin(db_).exec("DROP INDEX vanta_tests_subject_key_time");
    admin(db_).exec("DROP INDEX vanta_tests_subject_key_part");
    admin(db_).exec("CREATE INDEX vanta_tests_subject_id ON vanta_tests (subject_id)");
    admin(db_).exec("ALTER TABLE vanta_tests DROP COLUMN station, DROP COLUMN sides_swapped, DROP COLUMN weight, "
                    "DROP COLUMN sex, DROP COLUMN height, DROP COLUMN utc_offset, DROP COLUMN time_zone, "
                    "DROP COLUMN withdrawn_at, DROP COLUMN withdrawn_by, DROP COLUMN withdrawn_reason");
    admin(db_).exec("ALTER TABLE vanta_subjects DROP COLUMN name_key, DROP COLUMN sex, DROP COLUMN height, "
                    "DROP COLUMN weight, DROP COLUMN comments, DROP COLUMN merged_into, DROP COLUMN name_set");
    admin(db_).exec("UPDATE vanta_archive_schema SET version = 1");

    ServerArchive server;
    server.setStation("rack 2");
    ASSERT_TRUE(server.open(url())) << server.reason();
    EXPECT_EQ(count("SELECT version FROM vanta_archive_schema"), kServerSchemaVersion);
    EXPECT_EQ(count("SELECT count(*) FROM pg_indexes WHERE indexname = 'vanta_tests_subject_key_part'"), 1);
    // The subject sent before the lab's register had name keys is found by its folded name.
    std::vector<ArchivedSubject> found;
    ASSERT_TRUE(server.findSubjects("JANA NOVAKOVA", found)) << server.reason();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, t.subjectId);
    std::string bytes2;
    const IndexedTest t2 = makeTest(6, bytes2, t.subjectId);
    EXPECT_EQ(server.store(t2, bytes2), StoreResult::Added) << server.reason();
    std::vector<IndexedTest> listed;
    ASSERT_TRUE(server.subjectTests(t.subjectId, "", std::nullopt, std::nullopt, listed)) << server.reason();
    ASSERT_EQ(listed.size(), 2u);
    expectSameRows(listed[0], t);
    EXPECT_EQ(listed[0].station, "");
    EXPECT_EQ(listed[1].station, "rack 2");
    EXPECT_EQ(count("SELECT count(*) FROM vanta_results"), 6);
}

// One subject's tests by id or by folded name, within [from, to), with every row as
// stored; and the query reaches them through the subject's index.
TEST_F(ServerArchiveTest, ASubjectsTestsComeByIdOrNameThroughTheIndex) {
    ServerArchive server;
    ASSERT_TRUE(server.open(url())) << server.reason();
    const std::string ana = "5d0c2a34-8f5e-4c1b-bb8e-0f3b2d1c9a77";
    std::string b1, b2, b3;
    const IndexedTest t1 = makeTest(11, b1, ana);
    const IndexedTest t2 = makeTest(12, b2, ana);
    IndexedTest other = makeTest(13, b3, "");
    other.subject = "Jana Novakova-Smith";
    ASSERT_EQ(server.storeBatch({{&t2, b2}, {&other, b3}, {&t1, b1}}),
              (std::vector<StoreResult>{StoreResult::Added, StoreResult::Added, StoreResult::Added}))
        << server.reason();
    std::vector<IndexedTest> got;
    ASSERT_TRUE(server.subjectTests(ana, "", std::nullopt, std::nullopt, got)) << server.reason();
    ASSERT_EQ(got.size(), 2u);
    expectSameRows(got[0], t1);
    expectSameRows(got[1], t2);
    ASSERT_TRUE(server.subjectTests(ana, "", t2.testTime, std::nullopt, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sha256, t2.sha256);
    ASSERT_TRUE(server.subjectTests(ana, "", std::nullopt, t2.testTime, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sha256, t1.sha256);
    // By name: the whole folded name, not a part of another one.
    ASSERT_TRUE(server.subjectTests("", "JANA NOVÁKOVÁ", std::nullopt, std::nullopt, got));
    EXPECT_EQ(got.size(), 2u);

    // With too few rows the planner scans whatever it has; as a lab's server would, it is
    // told to prefer the index, and the plan must have one.
    pqxx::connection c("postgresql://postgres@/" + db_ + "?host=" + dir_ + "&port=" + port_);
    pqxx::work tx(c);
    tx.exec("SET enable_seqscan = off");
    std::string plan;
    for (const auto& row : tx.exec_params("EXPLAIN SELECT t.sha256, r.number FROM vanta_tests t "
                                          "LEFT JOIN vanta_repetitions r ON r.sha256 = t.sha256 "
                                          "WHERE t.subject_id = $1::uuid ORDER BY t.test_time",
                                          ana))
        plan += std::string(row[0].c_str()) + "\n";
    // The subject's rows are found in the index, not filtered out of all the tests.
    EXPECT_NE(plan.find("Index Cond: (subject_id = "), std::string::npos) << plan;
}

// A part of a name is found through the index of the folded names' pieces, taken as it is
// typed (LIKE's "%" and "_" are letters like any other); and a subject's history is the
// id's tests, then those stored under exactly her name before anyone knew whose they were.
TEST_F(ServerArchiveTest, APartOfANameComesThroughItsIndexAndAHistoryInOneStatement) {
    ServerArchive server;
    ASSERT_TRUE(server.open(url())) << server.reason();
    const std::string ana = "5d0c2a34-8f5e-4c1b-bb8e-0f3b2d1c9a77";
    std::string b1, b2, b3, b4, b5;
    const IndexedTest withId = makeTest(21, b1, ana);
    IndexedTest unnamed = makeTest(22, b2, "");       // exactly her name, before her id
    IndexedTest otherSpelling = makeTest(23, b3, "");  // folds the same, another name
    otherSpelling.subject = "JANA NOVAKOVA";
    IndexedTest other = makeTest(24, b4, "");
    other.subject = "Jana Novakova-Smith";
    IndexedTest odd = makeTest(25, b5, "");
    odd.subject = "Petr 50%_b";
    ASSERT_EQ(server.storeBatch({{&withId, b1}, {&unnamed, b2}, {&otherSpelling, b3}, {&other, b4}, {&odd, b5}}),
              std::vector<StoreResult>(5, StoreResult::Added))
        << server.reason();

    const auto listed = [&](const std::string& part) {
        TestQuery q;
        q.subject = part;
        std::vector<IndexedTest> tests;
        EXPECT_TRUE(server.list(q, tests)) << server.reason();
        return tests.size();
    };
    EXPECT_EQ(listed("NOVÁK"), 4u);
    EXPECT_EQ(listed("kova-s"), 1u);
    EXPECT_EQ(listed("%"), 1u);
    EXPECT_EQ(listed("0%_"), 1u);
    EXPECT_EQ(listed("n_v"), 0u);
    std::vector<std::pair<std::string, std::string>> named;
    ASSERT_TRUE(server.subjectsNamed("vakova-", named)) << server.reason();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].second, "Jana Novakova-Smith");

    std::vector<IndexedTest> history;
    ASSERT_TRUE(labSubjectTests(server, ana, withId.subject, history)) << server.reason();
    ASSERT_EQ(history.size(), 2u);
    expectSameRows(history[0], withId);
    expectSameRows(history[1], unnamed);
    ASSERT_TRUE(labSubjectTests(server, "", withId.subject, history)) << server.reason();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].sha256, withId.sha256);
    EXPECT_EQ(history[1].sha256, unnamed.sha256);

    // Told to prefer an index, as a lab's server with many tests would be: the part of a
    // name is looked up in its own index, not filtered out of every test.
    pqxx::connection c("postgresql://postgres@/" + db_ + "?host=" + dir_ + "&port=" + port_);
    pqxx::work tx(c);
    tx.exec("SET enable_seqscan = off");
    std::string plan;
    for (const auto& row : tx.exec("EXPLAIN SELECT sha256 FROM vanta_tests WHERE subject_key LIKE '%novak%'"))
        plan += std::string(row[0].c_str()) + "\n";
    EXPECT_NE(plan.find("vanta_tests_subject_key_part"), std::string::npos) << plan;
}

// Six stations syncing at once, each holding tests the others hold too, in batches: each
// test ends on the server once, whole, and every station's outbox is empty.
TEST_F(ServerArchiveTest, SixStationsSyncingOverlappingTestsAtOnceStoreEachOnce) {
    {
        ServerArchive make;
        ASSERT_TRUE(make.open(url())) << make.reason();
    }
    constexpr int kTests = 150;  // each station more than one batch: two lanes each
    std::vector<IndexedTest> tests(kTests);
    std::vector<std::string> files(kTests);
    for (int i = 0; i < kTests; ++i) {
        tests[i] = makeTest(100 + i, files[i], i % 3 ? "" : "0b6f4bde-3f7a-4a55-9a43-3cf1d3a5e0c1");
        tests[i].path = "/tmp/vanta-six-" + db_ + "-" + std::to_string(i) + ".kvq";
        std::ofstream(tests[i].path, std::ios::binary) << files[i];
    }
    // Station s holds every test whose number shares a factor with s + 2: heavy overlap,
    // in different orders.
    struct MemoryOutbox : Outbox {
        std::vector<IndexedTest> waiting;
        bool pendingUploads(std::vector<IndexedTest>& out) override {
            out = waiting;
            return true;
        }
        bool markUploaded(const std::string& sha) override {
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                         [&](const IndexedTest& t) { return t.sha256 == sha; }),
                          waiting.end());
            return true;
        }
    };
    MemoryOutbox outboxes[6];
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < kTests; ++k) {
            const int i = s % 2 ? kTests - 1 - k : k;
            if (i % (s + 2) == 0 || i % 2 == 0) outboxes[s].waiting.push_back(tests[i]);
        }
    SendReport reports[6];
    std::vector<std::thread> stations;
    for (int s = 0; s < 6; ++s)
        stations.emplace_back([&, s] {
            ServerArchive server;
            reports[s] = sendOutbox(outboxes[s], server, url(), nullptr, 2);
        });
    for (std::thread& t : stations) t.join();
    int sent = 0;
    std::set<std::string> held;
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(reports[s].failure, "") << "station " << s;
        EXPECT_TRUE(outboxes[s].waiting.empty()) << "station " << s;
        sent += reports[s].sent;
        for (int i = 0; i < kTests; ++i)
            if (i % (s + 2) == 0 || i % 2 == 0) held.insert(tests[i].sha256);
    }
    EXPECT_EQ(sent, static_cast<int>(held.size()));
    EXPECT_EQ(count("SELECT count(*) FROM vanta_tests"), static_cast<long long>(held.size()));
    EXPECT_EQ(count("SELECT count(*) FROM vanta_repetitions"), 3 * static_cast<long long>(held.size()));
    EXPECT_EQ(count("SELECT count(*) FROM vanta_tests WHERE octet_length(bytes) <> size"), 0);
    for (const IndexedTest& t : tests) std::remove(t.path.c_str());
}

// One athlete tested on two stations is one subject of the lab: the second station to meet
// the name takes the id the first one gave it. A test the server got before its station
// knew the subject takes the id once the station learns it, and a sync after that changes
// nothing; a subject edited on a station reaches the server with the next sync.
TEST_F(ServerArchiveTest, TwoStationsAddingOneAthleteShareOneIdOnTheServer) {
    vanta::testing::TempDir tmp;
    const std::string dataA = tmp.file("A"), dataB = tmp.file("B");
    SubjectRegister regA, regB;
    ASSERT_TRUE(regA.open(dataA) && regB.open(dataB));
    ServerArchive a, b;
    ASSERT_TRUE(a.open(url()) && b.open(url())) << a.reason() << b.reason();

    // A station adds a subject as the register's dialog and subjects add do: the lab's
    // subjects of the name decide, a new id goes to the lab at once.
    const auto addAt = [](SubjectRegister& reg, ServerArchive& server, const SubjectInfo& info, int64_t& row) {
        LabAnswer lab;
        lab.ok = server.findSubjects(info.name, lab.subjects);
        const LabIdDecision d = decideLabId(info.name, &lab);
        bool added = false;
        if (d.step != LabIdStep::Ask) {
            EXPECT_TRUE(addWithLabId(reg, info, d, row, added)) << reg.lastMessage();
            RegisteredSubject s;
            if (d.step == LabIdStep::Local && reg.get(row, s)) EXPECT_TRUE(server.storeSubjects({archivedSubject(s)}));
        }
        return d;
    };
    SubjectInfo ana;
    ana.name = "Ana Kova\xc4\x8d";
    ana.weight = 61;
    ana.height = 170;
    int64_t rowA = 0, rowB = 0;
    EXPECT_EQ(addAt(regA, a, ana, rowA).step, LabIdStep::Local);
    // Without the accent she may be someone else: asked, never taken silently.
    SubjectInfo typed;
    typed.name = "ANA KOVAC";
    const LabIdDecision variant = addAt(regB, b, typed, rowB);
    ASSERT_EQ(variant.step, LabIdStep::Ask);
    ASSERT_EQ(variant.candidates.size(), 1u);
    EXPECT_EQ(variant.candidates[0].name, ana.name);
    EXPECT_EQ(sameAthleteQuestion(typed.name, variant.candidates[0]).rfind("The lab knows Ana Kova\xc4\x8d (", 0), 0u);
    // The same spelling in another case and with stray spaces is she: the lab's id and spelling.
    typed.name = " ana  KOVA\xc4\x8c";
    ASSERT_EQ(addAt(regB, b, typed, rowB).step, LabIdStep::Adopt);
    RegisteredSubject onA, onB;
    ASSERT_TRUE(regA.get(rowA, onA) && regB.get(rowB, onB));
    EXPECT_EQ(onB.uuid, onA.uuid);
    EXPECT_EQ(onB.info.name, ana.name);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_subjects"), 1);
    EXPECT_EQ(count("SELECT weight FROM vanta_subjects"), 61);

    // Station B indexed and sent a test before it knew whose it was.
    const std::string path = tmp.file("B/loose.kvq");
    auto test = std::make_unique<TestRecord>();
    fillDemoTest(*test, DemoOptions{2, 1500, 7});
    ASSERT_TRUE(writeTestFile(path, *test));
    {
        LocalIndex index;
        ASSERT_TRUE(index.open(dataB) && index.indexFile(path)) << index.lastMessage();
    }
    LocalIndexOutbox outB;
    ASSERT_TRUE(outB.open(dataB)) << outB.reason();
    SendReport report = sendOutbox(outB, b, url());
    EXPECT_EQ(report.sent, 1) << report.failure;
    EXPECT_EQ(count("SELECT count(*) FROM vanta_tests WHERE subject_id IS NULL"), 1);
    {
        LocalIndex index;
        ASSERT_TRUE(index.open(dataB) && index.indexFile(path, nullptr, onB.uuid)) << index.lastMessage();
    }
    report = sendOutbox(outB, b, url());
    EXPECT_EQ(report.failure, "");
    EXPECT_EQ(report.alreadyThere, 1);
    EXPECT_EQ(report.waiting, 0);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_tests WHERE subject_id = '" + onA.uuid + "'"), 1);
    report = sendOutbox(outB, b, url());
    EXPECT_EQ(report.sent + report.alreadyThere + report.waiting, 0) << report.failure;

    // Station A corrects the weight; its next sync tells the lab, and only once.
    onA.info.weight = 63;
    ASSERT_TRUE(regA.update(onA.id, onA.info));
    LocalIndexOutbox outA;
    ASSERT_TRUE(outA.open(dataA)) << outA.reason();
    std::vector<ArchivedSubject> unsent;
    ASSERT_TRUE(outA.unsentSubjects(unsent));
    EXPECT_EQ(unsent.size(), 1u);
    report = sendOutbox(outA, a, url());
    EXPECT_EQ(report.failure, "");
    EXPECT_EQ(count("SELECT weight FROM vanta_subjects"), 63);
    ASSERT_TRUE(outA.unsentSubjects(unsent));
    EXPECT_TRUE(unsent.empty());
    EXPECT_EQ(count("SELECT count(*) FROM vanta_subjects"), 1);
}


// "Jan Novak" on one station and "Jan Novák" on another are one person: once merged, the
// history by either id holds both ids' tests, and the list shows one subject.
TEST_F(ServerArchiveTest, AMergeMakesOneHistoryOfBothIds) {
    const std::string early = "11111111-2222-4333-8444-555555555555", late = "99999999-2222-4333-8444-555555555555";
    ServerArchive server;
    ASSERT_TRUE(server.open(url())) << server.reason();
    std::string b1, b2;
    IndexedTest t1 = makeTest(21, b1, early), t2 = makeTest(22, b2, late);
    t1.subject = "Jan Novak";
    t2.subject = "Jan Nov\xc3\xa1k";
    ASSERT_EQ(server.store(t1, b1), StoreResult::Added) << server.reason();
    ASSERT_EQ(server.store(t2, b2), StoreResult::Added) << server.reason();
    std::vector<ServerArchive::SubjectCount> listed;
    ASSERT_TRUE(server.listSubjects(listed)) << server.reason();
    EXPECT_EQ(listed.size(), 2u);

    ASSERT_TRUE(server.mergeSubjects(early, late)) << server.reason();
    for (const std::string& id : {early, late}) {
        std::vector<IndexedTest> tests;
        ASSERT_TRUE(server.subjectTests(id, "", std::nullopt, std::nullopt, tests)) << server.reason();
        ASSERT_EQ(tests.size(), 2u) << id;
        EXPECT_EQ(tests[0].sha256, t1.sha256);
        EXPECT_EQ(tests[1].sha256, t2.sha256);
    }
    ASSERT_TRUE(server.listSubjects(listed)) << server.reason();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, early);
    EXPECT_EQ(listed[0].tests, 2);
    EXPECT_FALSE(server.mergeSubjects(late, early));
    EXPECT_NE(server.reason().find("one already"), std::string::npos) << server.reason();
    // A station meeting either spelling now finds the kept athlete alone, with both tests.
    std::vector<ArchivedSubject> found;
    ASSERT_TRUE(server.findSubjects("Jan Novak", found)) << server.reason();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, early);
    EXPECT_EQ(found[0].tests, 2);
}

// Two stations merging one athlete's two ids the opposite way round at the same moment:
// one merge wins, the other finds them one already; never a circle, in twenty rounds.
TEST_F(ServerArchiveTest, OppositeMergesAtOnceNeverMakeACircle) {
    ServerArchive a, b;
    ASSERT_TRUE(a.open(url()) && b.open(url())) << a.reason() << b.reason();
    for (int round = 0; round < 20; ++round) {
        char x[37], y[37], z[37];
        std::snprintf(x, sizeof x, "%08d-1111-4111-8111-111111111111", round);
        std::snprintf(y, sizeof y, "%08d-2222-4222-8222-222222222222", round);
        std::snprintf(z, sizeof z, "%08d-3333-4333-8333-333333333333", round);
        ASSERT_TRUE(a.storeSubjects({{x, "Zo\xc3\xab Dvo\xc5\x99\xc3\xa1kov\xc3\xa1"}, {y, "Zoe Dvorakova"},
                                     {z, "Zoe Dvorakova"}}));
        // z is merged into y first: the merge of y away takes z with it.
        ASSERT_TRUE(a.mergeSubjects(y, z)) << a.reason();
        std::thread other([&] { b.mergeSubjects(y, x); });
        a.mergeSubjects(x, y);
        other.join();
        EXPECT_EQ(count(std::string("SELECT count(*) FROM vanta_subjects s JOIN vanta_subjects t ON t.id = s.merged_into "
                                    "WHERE t.merged_into IS NOT NULL")),
                  0)
            << "round " << round;
        EXPECT_EQ(count(std::string("SELECT count(*) FROM vanta_subjects WHERE merged_into IS NULL AND id IN ('") + x +
                        "', '" + y + "', '" + z + "')"),
                  1)
            << "round " << round;
    }
}

// A station with left and right swapped sends its tests with that setting: any station
// reading them from the server names their sides as the recording station did, in the
// history, the profile and the researchers' view; a test sent before stations said so
// takes the reader's own setting.
TEST_F(ServerArchiveTest, ASwappedStationsTestReadsWithItsOwnSidesFromTheServer) {
    const std::string ana = "7a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    ServerArchive server;
    ASSERT_TRUE(server.open(url())) << server.reason();
    std::string b1, b2, b3;
    // Each test: repetitions 1 and 3 towards +1 with a peak, 2 towards -1 without one.
    IndexedTest swapped = makeTest(31, b1, ana), plain = makeTest(32, b2, ana), unknown = makeTest(33, b3, ana);
    swapped.sidesSwapped = true;
    plain.sidesSwapped = false;
    ASSERT_EQ(server.storeBatch({{&swapped, b1}, {&plain, b2}, {&unknown, b3}}),
              (std::vector<StoreResult>(3, StoreResult::Added)))
        << server.reason();
    std::vector<IndexedTest> tests;
    ASSERT_TRUE(server.subjectTests(ana, "", std::nullopt, std::nullopt, tests)) << server.reason();
    ASSERT_EQ(tests.size(), 3u);
    EXPECT_EQ(tests[0].sidesSwapped, std::optional<bool>(true));
    EXPECT_EQ(tests[1].sidesSwapped, std::optional<bool>(false));
    EXPECT_EQ(tests[2].sidesSwapped, std::nullopt);

    for (const bool readerSwapped : {false, true}) {
        const History h = buildHistory(historyAttemptsOf(tests), "Ana", readerSwapped);
        ASSERT_EQ(h.tests.size(), 3u);
        const Side unknownSide = readerSwapped ? Side::Left : Side::Right;
        for (size_t i = 0; i < 3; ++i) {
            const Side expected = i == 0 ? Side::Left : i == 1 ? Side::Right : unknownSide;
            EXPECT_EQ(h.tests[i].side(expected).size(), 2u) << i << " reader swapped " << readerSwapped;
            EXPECT_TRUE(h.tests[i].side(expected == Side::Left ? Side::Right : Side::Left).empty()) << i;
        }
        for (size_t i = 0; i < 2; ++i) {
            std::vector<ProfileAttempt> attempts;
            for (const IndexedRepetition& r : tests[i].repetitions) attempts.push_back(profileAttemptOf(tests[i], r));
            const Profile p = buildProfile(attempts, readerSwapped);
            EXPECT_EQ(p.side(Side::Left).loads.empty(), i == 1) << i;
            EXPECT_EQ(p.side(Side::Right).loads.empty(), i == 0) << i;
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM vanta_results WHERE side = 'left' AND sha256 = '" + swapped.sha256 + "'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_results WHERE side = 'left' AND sha256 = '" + plain.sha256 + "'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM vanta_results WHERE side = 'left' AND sha256 = '" + unknown.sha256 + "'"), 1);
}

}  // namespace
}  // namespace vanta::archive
