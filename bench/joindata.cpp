/*
 * Builds table files for benchmarks of the report join and gives a sqlite3 shell command line that
 * runs the report over them. generateJoin creates the empty tables and then fills each file in its
 * own transaction, using SQL that generates rows from recursive counters. joinSizes turns a
 * benchmark's arguments into the row counts it is asked for.
 */
#include "bench/joindata.h"

#include "data/tables.h"
#include "platform/storage/sqlite/sqlite.h"
#include "tools/tabletool.h"

#include <QDir>

// Each person has 10 records in each of the four record tables: 10,000 rows of the join.
void generateJoin(const QString &dir, int people)
{
    tabletool::createTables(dir);
    // p counts 1..people and k counts 0..9. Cross-joining them gives ten rows per person: with
    // people = 3 that is 30 rows in each record table.
    const QString numbers = QStringLiteral("WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + "
                                           "1 FROM p WHERE n < %1), k(i) AS (SELECT 0 UNION ALL "
                                           "SELECT i + 1 FROM k WHERE i < 9) ")
                                .arg(people);
    // ryxx takes one row per person from p alone. The other tables shift their dates or times by
    // i, so each person's ten records differ.
    const QList<QPair<QString, QString>> fills{
        {"ryxx", "INSERT INTO ryxx SELECT n, '员工' || n, '部门' || (n % 10) FROM p"},
        {"ccjl", "INSERT INTO ccjl (员工号, 出差开始时间, 出差结束时间) SELECT n, "
                 "date('2024-01-01', '+' || i || ' days'), date('2024-01-02', '+' || i || "
                 "' days') FROM p, k"},
        {"cqjl", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) SELECT n, iif(i % 2, '出', '入'), "
                 "strftime('%Y-%m-%d %H:%M:%f', '2024-01-01 08:00', '+' || i || ' hours') FROM "
                 "p, k"},
        {"jbjl", "INSERT INTO jbjl (员工号, 加班时间, 加班日期) SELECT n, '2小时', "
                 "date('2024-02-01', '+' || i || ' days') FROM p, k"},
        {"qjjl", "INSERT INTO qjjl (员工号, 请假开始时间, 请假结束时间, 请假原因) SELECT n, "
                 "strftime('%Y-%m-%d %H:%M:%f', '2024-03-01 09:00', '+' || i || ' days'), "
                 "strftime('%Y-%m-%d %H:%M:%f', '2024-03-01 17:00', '+' || i || ' days'), "
                 "'病假' FROM p, k"},
    };
    for (const auto &[table, insert] : fills) {
        // The counter prefix goes in front of every insert, because a WITH clause belongs to its
        // one statement.
        sqlite3 *db = sqlite::openHardened(QDir(dir).filePath(table + QStringLiteral(".DB")),
                                           SQLITE_OPEN_READWRITE);
        // The handle is closed before rethrowing so a failed insert doesn't leave the file open.
        try {
            sqlite::exec(db,
                         QStringLiteral("BEGIN; ") + numbers + insert + QStringLiteral("; COMMIT"));
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
    }
}

QStringList reportQueryShellArgs(const QString &dir)
{
    // The shell opens an in-memory database, and each "-cmd" attaches one table file under its
    // base name before the statement runs.
    QStringList shell{QStringLiteral(":memory:")};
    for (const TableDef &def : tables::all()) {
        shell << QStringLiteral("-cmd")
              << QStringLiteral("ATTACH '%1' AS %2")
                     .arg(QDir(dir).filePath(def.fileName), def.baseName());
    }
    // The report's lines, joined with CRLF, form the final argument, which the shell executes.
    shell << tables::reportQueryLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return shell;
}

QList<qint64> joinSizes(const QStringList &args)
{
    QList<qint64> sizes;
    for (const QString &a : args)
        sizes << a.toLongLong();
    // Only an empty argument list falls back to the defaults, and a non-numeric argument becomes
    // 0.
    if (sizes.isEmpty())
        sizes = {1000000, 10000000};
    return sizes;
}
