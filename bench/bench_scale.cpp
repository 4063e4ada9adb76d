// A clock-in/clock-out table of a million records, against an empty one: the time a fresh table
// takes to open and show its first 30 records, to go to the last record and back to the first,
// and the memory that opening and moving add. Each measure runs in a process of its own, so that
// nothing of making the file is counted. Prints the figures; checks nothing.
//
//   bench_scale [ROWS]      (default 1000000)
#include "bench/runchild.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/fieldkind.h"
#include "platform/db/localesettings.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/storage/sqlite/sqlite.h"
#include "tools/tabletool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <unistd.h>

namespace {

// Each run measures the filled folder, then the empty one; the figures printed at the end are
// medians over these runs.
constexpr int kRuns = 5;

// The measuring process: prints "open+30 last first growth records".
int measure(const QString &folder)
{
    // The program reads the locale settings at start-up, before any table opens.
    currentLocaleSettings();
    // Declared with the attendance definition and the "cqjl" file name, so the table opened here
    // has the same fields as the one `fillClockTable` fills.
    TTable table(nullptr);
    tables::declare(table, tables::attendance(), QStringLiteral("cqjl"), folder);

    // Taken after the locale settings are read and the table declared, so `growth` counts only
    // opening and moving.
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    table.Open();
    // With an empty table `Eof` holds at once and the loop reads nothing, which is what the
    // empty-folder run measures.
    qsizetype shown = 0; // kept, so that the texts are made
    for (int i = 0; i < 30 && !table.Eof(); ++i) {
        for (const TField *f : table.Fields())
            shown += f->DisplayText().size();
        // `Next` is skipped after the 30th record, so the cursor stays on the last record read
        // instead of moving to a 31st.
        if (i < 29)
            table.Next();
    }
    const double open = elapsedMs(timer);
    timer.start();
    table.Last();
    const double last = elapsedMs(timer);
    // Read between the timed steps, so it counts in neither `last` nor `first`; `main` compares it
    // with the number of rows asked for.
    const qint64 records = table.FieldByName(QStringLiteral("记录号"))->Value().toLongLong();
    timer.start();
    table.First();
    const double first = elapsedMs(timer);
    const double growth = residentMegabytes() - before;

    // Six numbers on one line; `runMeasure` rejects any other count, and prints `shown` only so
    // the display texts are used.
    QTextStream(stdout) << open << ' ' << last << ' ' << first << ' ' << growth << ' ' << records
                        << ' ' << shown << '\n';
    return 0;
}

// Holds one list per measure for one folder, one entry per run; `records` keeps only the latest
// run's value.
struct Figures
{
    QList<double> open, last, first, growth;
    qint64 records = 0;
};

// Runs this program with `--measure` and waits at most two minutes; false on timeout, a nonzero
// exit or output not of six fields.
bool runMeasure(const QString &folder, Figures &figures)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), folder});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return false;
    // `simplified` drops the trailing newline, so splitting on single spaces gives exactly six
    // parts.
    const QStringList parts =
        QString::fromUtf8(child.readAllStandardOutput()).simplified().split(u' ');
    if (parts.size() != 6)
        return false;
    figures.open << parts[0].toDouble();
    figures.last << parts[1].toDouble();
    figures.first << parts[2].toDouble();
    figures.growth << parts[3].toDouble();
    figures.records = parts[4].toLongLong();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        // Inside the `try`, so an `Error` in the measuring process prints "failed" and exits 1,
        // which the parent counts as a failed run.
        if (argc == 3 && QByteArray(argv[1]) == "--measure")
            return measure(QString::fromLocal8Bit(argv[2]));

        // A ROWS argument that is not a number gives 0 rows.
        const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
        QTextStream out(stdout);
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big"));
        const QString empty = dir.filePath(QStringLiteral("empty"));
        QDir().mkpath(big);
        QDir().mkpath(empty);
        // Both folders get the same empty tables; only `big` is filled, so the empty one gives the
        // cost of opening with no records.
        tabletool::createTables(big);
        tabletool::createTables(empty);
        QElapsedTimer timer;
        timer.start();
        fillClockTable(big + QStringLiteral("/cqjl.DB"), rows);
        // The size is truncated to whole megabytes by the integer division.
        out << "made a clock-in/clock-out table of " << rows << " records ("
            << QFileInfo(big + QStringLiteral("/cqjl.DB")).size() / (1024 * 1024) << " MB) in "
            << QString::number(double(timer.elapsed()) / 1000, 'f', 1) << " s; " << kRuns
            << " runs each, the file in the page cache\n";
        out.flush();

        Figures large, none;
        for (int i = 0; i < kRuns; ++i) {
            // If the filled folder's run fails, the empty folder's run for that round is not
            // started.
            if (!runMeasure(big, large) || !runMeasure(empty, none)) {
                out << "a measuring run failed\n";
                return 1;
            }
            out << QStringLiteral("  run %1: open+30 %2 ms, last %3 ms, first %4 ms, memory +%5 MB "
                                  "(empty table: open %6 ms, memory +%7 MB)\n")
                       .arg(i + 1)
                       .arg(large.open.last(), 0, 'f', 2)
                       .arg(large.last.last(), 0, 'f', 2)
                       .arg(large.first.last(), 0, 'f', 2)
                       .arg(large.growth.last(), 0, 'f', 1)
                       .arg(none.open.last(), 0, 'f', 2)
                       .arg(none.growth.last(), 0, 'f', 1);
            out.flush();
        }
        if (large.records != rows)
            out << "warning: the last record is number " << large.records << ", not " << rows
                << "\n";
        out << QStringLiteral("median on %1 records: open and read 30 records %2 ms (target "
                              "within 50 ms), last %3 ms (target within 10 ms), first %4 ms "
                              "(target within 10 ms)\n")
                   .arg(rows)
                   .arg(median(large.open), 0, 'f', 2)
                   .arg(median(large.last), 0, 'f', 2)
                   .arg(median(large.first), 0, 'f', 2);
        // The difference is of the two medians, not the median of per-run differences.
        out << QStringLiteral("memory: +%1 MB on %2 records, +%3 MB on an empty table, "
                              "difference %4 MB (target under 30 MB)\n")
                   .arg(median(large.growth), 0, 'f', 1)
                   .arg(rows)
                   .arg(median(none.growth), 0, 'f', 1)
                   .arg(median(large.growth) - median(none.growth), 0, 'f', 1);
    } catch (const Error &e) {
        QTextStream(stderr) << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
