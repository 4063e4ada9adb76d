// The tables on a PostgreSQL server on this machine, reached over its Unix socket, the server
// flushing to disk as a real one does:
//   - one Post of a clock-in/clock-out record (Append, three assignments, Post) against one bare
//     libpq INSERT of the same values in autocommit, alternating;
//   - the walk over the report's statement (every row, every column read in stored form), against
//     psql running the same statement with its output thrown away;
//   - how long a record stored by one program takes to show in another's dataset, over 200
//     changes (median and 99th percentile).
// The grid's figures on a server come from `bench_grid --server`. Prints the figures; checks
// nothing.
//
//   bench_server [ROUNDS [PEOPLE]]   (default 200 posts; 100 people, 10,000 report rows each)
#include "bench/runchild.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/fieldkind.h"
#include "platform/db/querystore.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/storage/postgres/pgsession.h"
#include "tools/tabletool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

namespace {

QString statusOf(int round)
{
    return round % 2 ? QStringLiteral("出") : QStringLiteral("入");
}

QDateTime timeOf(int round)
{
    return QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC).addSecs(qint64(round) * 97);
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[qMin(values.size() - 1, qsizetype(share * double(values.size())))];
}

void measurePost(const QString &server, int rounds, QTextStream &out)
{
    TTable table(nullptr);
    tables::declare(table, tables::attendance(), QStringLiteral("cqjl"), server);
    table.Open();
    TField *employee = table.FieldByName(QStringLiteral("员工号"));
    TField *status = table.FieldByName(QStringLiteral("出入情况"));
    TField *time = table.FieldByName(QStringLiteral("出入时间"));
    const auto bare = PgSession::connect(server + QStringLiteral(" application_name=bare"));
    const QString insert =
        QStringLiteral("INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES (?1, ?2, ?3)");

    const auto [ours, theirs] = alternate(
        rounds,
        [&](int round) {
            table.Append();
            employee->setValue(1 + round % 3000);
            status->setValue(statusOf(round));
            time->setValue(timeOf(round));
            table.Post();
        },
        [&](int round) {
            bare->exec(insert, {1 + round % 3000, statusOf(round), timeOf(round)});
        });
    out << QStringLiteral("Post: median %1 ms, bare libpq INSERT %2 ms, ratio %3 (target at most "
                          "1.30), over %4 rounds\n")
               .arg(median(ours), 0, 'f', 3)
               .arg(median(theirs), 0, 'f', 3)
               .arg(median(ours) / median(theirs), 0, 'f', 2)
               .arg(rounds);
    out.flush();
}

// Each of `people` members of staff with 10 records in each of the four record tables: 10,000
// rows of the report's join each.
void fillJoin(const QString &server, int people)
{
    const auto session = PgSession::connect(server);
    session->exec(QStringLiteral("INSERT INTO ryxx (员工号, 姓名, 部门) SELECT i, '教师' || i, "
                                 "'语文组' FROM generate_series(1, ?1) AS i"),
                  {people});
    for (const char *table : {"ccjl", "qjjl", "jbjl", "cqjl"}) {
        session->exec(QStringLiteral("INSERT INTO %1 (员工号) SELECT 1 + i / 10 FROM "
                                     "generate_series(0, ?1 * 10 - 1) AS i")
                          .arg(QLatin1String(table)),
                      {people});
        session->run(QStringLiteral("VACUUM ANALYZE ") + QLatin1String(table));
    }
}

void measureWalk(const QString &server, int people, QTextStream &out)
{
    fillJoin(server, people);
    const QString statement = tables::reportQueryLines().join(u'\n');
    QList<double> ours, psqls;
    qint64 rows = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto store = openQueryStore(server, statement);
        QList<FieldDef> fields;
        for (const StoredField &c : store->columns())
            fields << FieldDef{c.name, c.kind, 255};
        rows = 0;
        while (store->step()) {
            for (qsizetype c = 0; c < fields.size(); ++c)
                store->readStored(int(c), fields[c]);
            ++rows;
        }
        ours << elapsedMs(timer);
        const ChildRun psql = runChild(
            QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), server,
             QStringLiteral("-c"), statement, QStringLiteral("-o"), QStringLiteral("/dev/null")});
        if (psql.exitCode != 0)
            throw Error(QStringLiteral("psql failed"));
        psqls << psql.seconds * 1000;
    }
    out << QStringLiteral("report walk over %1 rows: median %2 ms, psql %3 ms, ratio %4 (target at "
                          "most 2)\n")
               .arg(rows)
               .arg(median(ours), 0, 'f', 1)
               .arg(median(psqls), 0, 'f', 1)
               .arg(median(ours) / median(psqls), 0, 'f', 2);
    out.flush();
}

void measureChanges(const QString &server, QTextStream &out)
{
    TTable mine(nullptr), other(nullptr);
    tables::declare(mine, tables::staff(), QStringLiteral("ryxx"), server);
    tables::declare(other, tables::staff(), QStringLiteral("ryxx"),
                    server + QStringLiteral(" application_name=other"));
    mine.Open();
    other.Open();
    TField *shown = mine.FieldByName(QStringLiteral("姓名"));
    TField *typed = other.FieldByName(QStringLiteral("姓名"));
    QList<double> delays;
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("改%1").arg(i);
        other.Edit();
        typed->setText(name);
        other.Post();
        QElapsedTimer timer;
        timer.start();
        while (shown->DisplayText() != name && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        delays << elapsedMs(timer);
    }
    out << QStringLiteral("a change shown in another program: median %1 ms, 99th percentile %2 "
                          "ms, slowest %3 ms over 200 changes (target within 1000 ms)\n")
               .arg(median(delays), 0, 'f', 2)
               .arg(percentile(delays, 0.99), 0, 'f', 2)
               .arg(*std::max_element(delays.begin(), delays.end()), 0, 'f', 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int people = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    if (rounds <= 0 || people <= 0) {
        out << "usage: bench_server [ROUNDS [PEOPLE]]\n";
        return 2;
    }
    try {
        BenchServer server;
        tabletool::createTables(server.conninfo());
        out << "PostgreSQL 15 on this machine over its Unix socket, flushing to disk\n";
        out.flush();
        measurePost(server.conninfo(), rounds, out);
        measureWalk(server.conninfo(), people, out);
        measureChanges(server.conninfo(), out);
    } catch (const Error &e) {
        out << e.message() << '\n';
        return 1;
    }
    return 0;
}
