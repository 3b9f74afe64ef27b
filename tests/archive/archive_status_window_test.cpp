// The window's archive pane: with a server set, the worker's news reaches the status bar
// (the waiting tests and why, never the password); without one there is no pane at all.
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <fstream>

#include "archive/local_index.h"
#include "tests/app/station_fixture.h"

using namespace vanta;
using namespace vanta::testing;

class ArchiveStatusWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    // Two tests in the index's outbox, in the folder the station keeps its register in.
    static std::string prepareOutbox(StationFixture& f) {
        const std::string data = QDir(f.root.path()).filePath(QStringLiteral("a/DATA")).toStdString();
        archive::LocalIndex index;
        if (!index.open(data)) return "";
        index.indexFile(f.writeTestFileWith(2, "one.kvq"));
        index.indexFile(f.writeTestFileWith(3, "two.kvq"));
        return data;
    }

private slots:
    void initTestCase() {
        redirectUserFolders(home_);
        qunsetenv("VANTA_ARCHIVE_URL");
    }

    void theWaitingTestsAndTheReasonAreShown() {
        StationFixture f;
        f.writeSettings(0);
        const std::string data = prepareOutbox(f);
        QVERIFY(!data.empty());
        // Nothing listens on port 1: the connection is refused at once.
        std::ofstream(data + "/archive-server.conf") << "postgresql://station:hunter22@127.0.0.1:1/lab\n";
        QVERIFY(f.start());
        QLabel* pane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pane = f.frame().statusBar()->findChild<QLabel*>(QStringLiteral("archiveStatus"))) &&
                                     pane->toolTip().startsWith(QStringLiteral("Archive: 2 tests waiting - ")),
                                 20000);
        QVERIFY2(pane->toolTip().contains(QStringLiteral("cannot be reached")), qPrintable(pane->toolTip()));
        QVERIFY(!pane->toolTip().contains(QStringLiteral("hunter22")));
        QVERIFY(pane->text().startsWith(QStringLiteral("Archive: 2 tests waiting")));
        f.frame().close();
    }

    void noServerNoPane() {
        StationFixture f;
        f.writeSettings(0);
        QVERIFY(!prepareOutbox(f).empty());
        QVERIFY(f.start());
        QTest::qWait(300);
        QVERIFY(!f.frame().statusBar()->findChild<QLabel*>(QStringLiteral("archiveStatus")));
        f.frame().close();
    }
};

QTEST_MAIN(ArchiveStatusWindowTest)
#include "archive_status_window_test.moc"
