// The server replaced by its standby while the program and vantorel-tables work on it, as a
// school's fail-over does it: the programs name both servers in one connection string with
// target_session_attrs=read-write, and their next connection goes to whichever takes writes.
#include "tests/testsupport.h"

#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/storageengine.h"
#include "platform/db/tablestore.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/storage/postgres/pgsession.h"
#include "tools/tabletool.h"

#include <QBuffer>
#include <QProcess>
#include <QtTest>

namespace {

// How the server goes: as when its machine fails, or as an administrator stops it (its
// sessions told and ended, the standby sent all it wrote).
enum class Stop { Crash, Halt };

// The first value that `query` gives on the database `conninfo`, as text. The test's checks
// connect afresh each time, so that what they see does not hang on how a connection of their own
// fared across the switch.
QString valueNow(const QString &conninfo, const QString &query)
{
    const PgResult r = PgSession::connect(conninfo)->exec(query);
    return r.isNull(0, 0) ? QString() : QString::fromUtf8(r.value(0, 0));
}

} // namespace

Q_DECLARE_METATYPE(Stop)

class FailoverTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void postAcrossASwitch_data();
    void postAcrossASwitch();
    void importAcrossASwitch_data();
    void importAcrossASwitch();

private:
    // A server of the test's own with a fresh standby streaming it; false, failing the test,
    // when either does not start. The folders take turns: after a switch the old server's
    // folder holds the next standby, so that only the first pair is made from nothing.
    bool makePair();
    // Both servers in one connection string, of which programs take the one that takes writes.
    QString conninfo() const;
    // Stops the server as `stop` says, once the standby has all that the server wrote (a
    // standby that lags behind loses the last writes, which is no matter of the program's).
    bool stopServer(Stop stop);
    // Makes the standby the server.
    bool promote();

    std::unique_ptr<ScratchServer> m_server;
    std::unique_ptr<ScratchServer> m_standby;
    QString m_standbyKind = QStringLiteral("b");
};

void FailoverTest::cleanupTestCase()
{
    m_standby.reset();
    m_server.reset();
}

bool FailoverTest::makePair()
{
    if (!m_server)
        m_server = std::make_unique<ScratchServer>(QStringLiteral("a"), QString());
    // A case that failed half way may have left the server stopped.
    if (m_server->conninfo().isEmpty() || !m_server->resume()) {
        QTest::qFail(qPrintable(m_server->failure()), __FILE__, __LINE__);
        return false;
    }
    m_standby.reset();
    m_standby = std::make_unique<ScratchServer>(m_standbyKind, *m_server);
    if (m_standby->conninfo().isEmpty()) {
        QTest::qFail(qPrintable(m_standby->failure()), __FILE__, __LINE__);
        return false;
    }
    return true;
}

QString FailoverTest::conninfo() const
{
    return QStringLiteral(
               "host=%1,%2 user=vantorel dbname=postgres target_session_attrs=read-write")
        .arg(m_server->folder(), m_standby->folder());
}

bool FailoverTest::stopServer(Stop stop)
{
    // The test's servers commit without waiting for the log to be written, and a standby is
    // sent only what is written: a checkpoint writes it all.
    const auto server = PgSession::connect(m_server->conninfo());
    server->run(QStringLiteral("CHECKPOINT"));
    const QByteArray written =
        server->exec(QStringLiteral("SELECT pg_current_wal_flush_lsn()")).value(0, 0).toByteArray();
    const auto standby = PgSession::connect(m_standby->conninfo());
    if (!QTest::qWaitFor(
            [&] {
                return standby
                           ->exec(QStringLiteral("SELECT pg_last_wal_replay_lsn() >= ?1::pg_lsn"),
                                  {QString::fromLatin1(written)})
                           .value(0, 0) == "t";
            },
            60000)) {
        QTest::qFail("the standby does not catch up", __FILE__, __LINE__);
        return false;
    }
    if (!(stop == Stop::Crash ? m_server->crash() : m_server->halt())) {
        QTest::qFail(qPrintable(m_server->failure()), __FILE__, __LINE__);
        return false;
    }
    return true;
}

bool FailoverTest::promote()
{
    if (!m_standby->promote()) {
        QTest::qFail(qPrintable(m_standby->failure()), __FILE__, __LINE__);
        return false;
    }
    std::swap(m_server, m_standby);
    m_standbyKind = m_standbyKind == u"a" ? QStringLiteral("b") : QStringLiteral("a");
    return true;
}

void FailoverTest::postAcrossASwitch_data()
{
    QTest::addColumn<Stop>("stop");
    // Whether the program's event loop runs between the switch and its next statement, as a
    // program waiting for its clerk does; a program busy meanwhile, or a connection that watches
    // nothing, learns of the loss only from that statement.
    QTest::addColumn<bool>("eventLoop");
    // Whether the program posts while the server is down and the standby not yet promoted.
    QTest::addColumn<bool>("duringSwitch");
    // Whether the program reads before the Post, connecting again then, which shows the record
    // lock taken again on the new server.
    QTest::addColumn<bool>("readFirst");

    const struct
    {
        const char *name;
        Stop stop;
    } stops[] = {{"crashed", Stop::Crash}, {"halted", Stop::Halt}};
    for (const auto &[name, stop] : stops) {
        QTest::addRow("%s", name) << stop << true << false << true;
        QTest::addRow("%s, posted during the switch", name) << stop << true << true << false;
        QTest::addRow("%s, busy", name) << stop << false << false << false;
    }
}

// An edit pending, its record locked, when the server goes and its standby takes over: the
// Post stores the record once on the new server, under the record's lock taken again there,
// and the changes of others show again. A Post while no server takes writes fails, saying so,
// and keeps the edit as typed.
void FailoverTest::postAcrossASwitch()
{
    QFETCH(Stop, stop);
    QFETCH(bool, eventLoop);
    QFETCH(bool, duringSwitch);
    QFETCH(bool, readFirst);
    if (testServer().isEmpty())
        QSKIP("a server's standby");
    if (!makePair())
        return;
    TableFolder folder({testtable::def()}, conninfo());
    folder.sql(
        QStringLiteral("items.DB"),
        QStringLiteral("INSERT INTO items (Code, Name) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    const auto stored = [&] {
        return valueNow(folder.path(), QStringLiteral("SELECT string_agg(concat_ws(',', no, code, "
                                                      "name), ' ' ORDER BY no) FROM items"));
    };

    OpenItems s(folder.path());
    // What the program hears of the others, beside its dataset, on its session.
    QList<qint64> told;
    const auto heard = openDeclaredTable(folder.path(), testtable::def());
    heard->watch([&](qint64 key) { told << key; });
    s.table.Next();
    s.table.Edit();
    s.field("Name")->setText(QStringLiteral("typed"));
    const auto post = [&] { s.table.Post(); };
    // Another program on the same database, with a session of its own.
    const QString elsewhere = folder.path() + QStringLiteral(" application_name=other");

    QVERIFY(stopServer(stop));
    if (eventLoop)
        QCoreApplication::processEvents();
    if (duringSwitch) {
        const QString error = errorOf(post);
        QVERIFY2(error.contains(describeLocation(folder.path()) +
                                QStringLiteral(": the connection was lost, and connecting again "
                                               "failed: ")),
                 qPrintable(error));
        QCOMPARE(s.table.State(), DataSetState::Edit);
        QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("typed"));
    }
    QVERIFY(promote());
    if (readFirst) {
        int count = 0;
        QCOMPARE(errorOf([&] { count = s.table.RecordCount(); }), QString());
        QCOMPARE(count, 3);
        OpenItems other(elsewhere);
        other.table.Next();
        QVERIFY2(errorOf([&] { other.table.Edit(); }).contains("record locked by another user"),
                 "the lock was not taken again");
    }

    QCOMPARE(errorOf(post), QString());
    QCOMPARE(s.table.State(), DataSetState::Browse);
    QCOMPARE(stored(), QStringLiteral("1,1,a 2,2,typed 3,3,c"));
    QCOMPARE(s.field("Name")->DisplayText(), QStringLiteral("typed"));
    // Its lock is given back on the new server.
    OpenItems other(elsewhere);
    other.table.Next();
    QCOMPARE(errorOf([&] { other.table.Edit(); }), QString());
    other.table.Cancel();

    // What others stored while the connection was down went unheard: the tables are read again,
    // and what others store from now on is heard.
    QTRY_COMPARE(told, QList<qint64>{0});
    const quint64 version = s.table.version();
    other.table.Append();
    other.field("Code")->setText(QStringLiteral("4"));
    other.table.Post();
    QTRY_COMPARE(told, (QList<qint64>{0, other.table.currentKey()}));
    QCOMPARE(s.table.version(), version + 1);
    QCOMPARE(s.table.RecordCount(), 4);
}

void FailoverTest::importAcrossASwitch_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::newRow("crashed") << Stop::Crash;
    QTest::newRow("halted") << Stop::Halt;
}

// vantorel-tables import while the server goes: the import fails, saying so, and the new server
// holds none of its records; the same command then imports them all there.
//
// The server stops while the import commits, every record sent: a deferred trigger of the
// test's own holds the COMMIT (pg_sleep), and the test stops the server once the server shows
// the import's session asleep in it. The import cannot end before the stop, whatever the
// machine's speed; a large import watched from pg_stat_activity would leave to chance how far
// it got before the server went.
void FailoverTest::importAcrossASwitch()
{
    QFETCH(Stop, stop);
    if (testServer().isEmpty())
        QSKIP("a server's standby");
    if (!makePair())
        return;
    const QString staff = QStringLiteral("ryxx.DB");
    TableFolder folder({*tables::byFileName(staff)}, conninfo());
    folder.sql(staff, QStringLiteral(
                          "CREATE FUNCTION held() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "PERFORM pg_sleep(600); RETURN NULL; END $$; CREATE CONSTRAINT TRIGGER "
                          "held AFTER INSERT ON ryxx DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                          "EXECUTE FUNCTION held()"));
    const QString csv = folder.file(QStringLiteral("staff.csv"));
    writeBytes(csv, QStringLiteral("员工号,姓名,部门\n7,张三,语文组\n8,李四,数学组\n").toUtf8());
    const QStringList command{QStringLiteral("import"), folder.path(), QStringLiteral("ryxx"), csv};
    const auto count = [&] {
        return valueNow(folder.path(), QStringLiteral("SELECT count(*) FROM ryxx"));
    };

    QProcess import;
    import.start(QStringLiteral(VANTOREL_TABLES_TOOL), command);
    const auto committing = [&] {
        return folder.scalar(staff,
                             QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                            "wait_event = 'PgSleep' AND query = 'COMMIT'")) == u"1";
    };
    QVERIFY(QTest::qWaitFor([&] { return committing() || import.state() == QProcess::NotRunning; },
                            60000));
    QVERIFY2(committing(), import.readAllStandardError().constData());
    QVERIFY(stopServer(stop));
    QVERIFY(import.waitForFinished(60000));
    const QString said = QString::fromUtf8(import.readAllStandardError());
    QCOMPARE(import.exitStatus(), QProcess::NormalExit);
    QCOMPARE(import.exitCode(), 1);
    QVERIFY2(said.startsWith(QStringLiteral("vantorel-tables: ") +
                             tableLocation(folder.path(), QStringLiteral("ryxx"))),
             qPrintable(said));
    QCOMPARE(import.readAllStandardOutput(), QByteArray());

    QVERIFY(promote());
    QCOMPARE(count(), QStringLiteral("0"));
    // The trigger was the test's.
    PgSession::connect(folder.path())->run(QStringLiteral("DROP TRIGGER held ON ryxx"));
    import.start(QStringLiteral(VANTOREL_TABLES_TOOL), command);
    QVERIFY(import.waitForFinished(60000));
    QCOMPARE(import.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(import.readAllStandardOutput()),
             QStringLiteral("Imported 2 records into %1\n")
                 .arg(tableLocation(folder.path(), QStringLiteral("ryxx"))));
    QBuffer exported;
    exported.open(QIODevice::WriteOnly);
    tabletool::exportCsv({folder.path(), staff}, exported);
    QCOMPARE(QString::fromUtf8(exported.data()),
             QStringLiteral("员工号,姓名,部门\n7,张三,语文组\n8,李四,数学组\n"));
}

QTEST_GUILESS_MAIN(FailoverTest)
#include "tst_failover.moc"
