/*
 * Measures benchmark runs and sets up their data. runChild forks and execs a program and gathers
 * its wall time, exit code and peak memory. alternate interleaves two timed functions.
 * makeClockTables fills the clock table through SQLite or on a BenchServer. runMeasuring and
 * measureInProcesses relaunch this program with "--measure" and read figures from the last line of
 * its output.
 */
#include "bench/runchild.h"

#include "platform/core/error.h"
#include "platform/db/isotext.h"
#include "platform/storage/postgres/pgsession.h"
#include "platform/storage/sqlite/sqlite.h"
#include "tools/tabletool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

ChildRun runChild(const QString &program, const QStringList &args)
{
    // storage owns the bytes that argv points into, so it must live and stay unchanged until
    // execvp. argv ends in nullptr as exec requires.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    // The timer starts before fork, so the measured time includes forking and exec.
    timer.start();
    const pid_t pid = fork();
    // In the child, _exit ends it with 127 without running the parent's exit handlers when
    // redirecting or exec fails.
    if (pid == 0) {
        // The child's own output would only clutter the figures.
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    // wait4 blocks until the child ends and fills its resource usage.
    wait4(pid, &status, 0, &usage);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    // A child killed by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // ru_maxrss is in kilobytes on Linux: 204800 gives 200 MB.
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    return run;
}

Alternated alternate(int rounds, const std::function<void(int round)> &ours,
                     const std::function<void(int round)> &theirs)
{
    constexpr int kWarmUp = 5;
    const auto time = [](const std::function<void(int)> &side, int round) {
        QElapsedTimer timer;
        timer.start();
        side(round);
        return elapsedMs(timer);
    };
    Alternated times;
    // round runs from 0 over warm-ups too. With rounds = 3, i goes -5..2, round goes 0..7, and
    // only rounds 5..7 are kept.
    for (int i = -kWarmUp; i < rounds; ++i) {
        const int round = i + kWarmUp;
        double mine = 0, other = 0;
        // -5 % 2 is -1, which is true, so the order alternates through the warm-ups as well: odd i
        // runs ours first, even i runs theirs first.
        if (i % 2) {
            mine = time(ours, round);
            other = time(theirs, round);
        } else {
            other = time(theirs, round);
            mine = time(ours, round);
        }
        if (i >= 0) {
            times.ours << mine;
            times.theirs << other;
        }
    }
    return times;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // values is a copy, so sorting leaves the caller's list alone. An even count takes the upper
    // middle: {1,2,3,4} gives 3.
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Fills the empty table file with `rows` records in one transaction.
void fillClockTable(const QString &file, int rows)
{
    sqlite3 *db = sqlite::openHardened(file, SQLITE_OPEN_READWRITE);
    try {
        sqlite::exec(db, QStringLiteral("BEGIN"));
        {
            SqliteStatement insert(
                db,
                QStringLiteral("INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES (?, ?, ?)"));
            const QDateTime start(QDate(2020, 1, 1), QTime(7, 0), Qt::UTC);
            for (int i = 0; i < rows; ++i) {
                // reset lets the one prepared statement step again with new bindings.
                insert.reset();
                // Person numbers cycle through 1..3000, the direction alternates with i's parity,
                // and each record is 137 seconds after the last, so i = 1000 lies 137000 s after
                // 07:00.
                insert.bindInt(1, 1 + i % 3000);
                insert.bindText(2, i % 2 ? QStringLiteral("出") : QStringLiteral("入"));
                insert.bindText(3, isotext::fromDateTime(start.addSecs(qint64(i) * 137)));
                insert.step();
            }
        }
        sqlite::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void makeClockTables(const QString &folder, int rows)
{
    tabletool::createTables(folder);
    if (isServerLocation(folder)) {
        // The same records as fillClockTable's, made by the server itself.
        const auto session = PgSession::connect(folder);
        // generate_series gives i = 0..rows-1 with the same formulas, so both stores hold
        // identical records.
        session->exec(
            QStringLiteral("INSERT INTO cqjl (员工号, 出入情况, 出入时间) SELECT 1 + i % 3000, "
                           "CASE WHEN i % 2 = 1 THEN '出' ELSE '入' END, TIMESTAMP '2020-01-01 "
                           "07:00' + i * INTERVAL '137 seconds' FROM generate_series(0, ?1 - 1) "
                           "AS i"),
            {rows});
        // ANALYZE gives the planner statistics for the freshly inserted rows before anything is
        // measured.
        session->run(QStringLiteral("VACUUM ANALYZE cqjl"));
        return;
    }
    fillClockTable(QDir(folder).filePath(QStringLiteral("cqjl.DB")), rows);
}

BenchServer::BenchServer()
{
    // The folder carries this process's id, so concurrent benchmarks get separate servers.
    m_dir = QDir::tempPath() + QStringLiteral("/vantorel-bench-") +
            QString::number(QCoreApplication::applicationPid());
    const QString script = QStringLiteral(VANTOREL_SOURCE_DIR "/scripts/pgserver.sh");
    QProcess start;
    start.start(QStringLiteral("bash"),
                {script, QStringLiteral("start"), m_dir, QStringLiteral("--durable")});
    start.waitForFinished(-1);
    if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0)
        throw Error(QStringLiteral("The benchmark's server did not start: ") +
                    QString::fromLocal8Bit(start.readAllStandardError()));
    // The script prints the connection string on its standard output, and the constructor waits
    // unbounded for it.
    const QString server = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
    PgSession::connect(server)->run(QStringLiteral("CREATE DATABASE bench"));
    // When the text lacks "dbname=postgres", the connection string stays the server's own.
    m_conninfo =
        QString(server).replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=bench"));
}

BenchServer::~BenchServer()
{
    QProcess::execute(QStringLiteral("bash"),
                      {QStringLiteral(VANTOREL_SOURCE_DIR "/scripts/pgserver.sh"),
                       QStringLiteral("stop"), m_dir});
}

MeasuringRun runMeasuring(const QStringList &args, qint64 *startedNs)
{
    QProcess child;
    // started is taken just before launch but written to *startedNs only after the child has
    // finished.
    const qint64 started = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    if (startedNs)
        *startedNs = started;
    MeasuringRun run;
    run.succeeded = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    // takeLast moves the last output line out of the notes. Its words, split on single spaces,
    // become figures, and a word that is not a number becomes 0.
    run.notes = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\n');
    for (const QString &f : run.notes.takeLast().split(u' '))
        run.figures << f.toDouble();
    run.errors = QString::fromLocal8Bit(child.readAllStandardError());
    return run;
}

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QList<QList<double>> measureInProcesses(const QString &folder, int runs, int figures,
                                        QStringList *notes)
{
    // There is one list per figure place, and run after run appends its f-th figure to list f: 5
    // runs of 2 figures give two lists of five.
    QList<QList<double>> measured(figures);
    for (int i = 0; i < runs; ++i) {
        const MeasuringRun run = runMeasuring({QStringLiteral("--measure"), folder});
        *notes << run.notes;
        // Only the count of figures decides failure here, and succeeded is not consulted.
        if (run.figures.size() != figures) {
            *notes << QStringLiteral("a measuring run failed: ") + run.errors;
            return {};
        }
        for (int f = 0; f < figures; ++f)
            measured[f] << run.figures[f];
    }
    return measured;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const QList<QByteArray> pages = statm.readAll().split(' ');
    // The second field of statm is resident pages, which are scaled by the page size to MiB: 25600
    // pages of 4096 bytes give 100. An unreadable file gives 0.
    return pages.size() > 1
               ? double(pages[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
               : 0;
}
