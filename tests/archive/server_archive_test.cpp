// The shared archive against a real PostgreSQL server: the throwaway cluster that ctest starts
// for the label "archive" (tests/archive/pg_cluster.sh); each test gets a database of its own.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "archive/server_archive.h"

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
}

}  // namespace
}  // namespace vanta::archive
