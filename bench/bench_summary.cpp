// The monthly attendance summary over a year (2026) of generated records for 2,000 staff in 20
// departments: about a million punches, with leave, trips and overtime at a few records per
// person and month, and three schedules given to the departments in turn (the default; six days
// from 07:30; by the time of day with the in-punch alone). Each measure runs in a process of its
// own:
//   - one month, all departments: start to the summary window shown with its table filled
//     (offscreen), and the reading and computing alone (readRules, readRecords, summarizeMonth);
//   - one month's sheet, all departments: readRules, readRecords and monthSheet;
//   - all twelve months: readRecords for the year and summarizeMonths, against the sqlite3 shell
//     reading the same punches ordered by staff number and time, alternately;
//   - the peak memory (VmHWM) of the twelve months and of the window.
// Prints the medians of 3 runs; checks nothing.
//
//   bench_summary [FOLDER]     (default a temporary folder; the records are generated into
//                               FOLDER unless its clock-in/clock-out table exists already)
#include "attendance/monthreader.h"
#include "attendance/monthsheet.h"
#include "attendance/monthsummary.h"
#include "attendance/rulefiles.h"
#include "attendance/summarywindow.h"
#include "bench/runchild.h"
#include "data/tables.h"
#include "platform/db/tablestore.h"
#include "tools/tabletool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <random>

namespace {

constexpr int kRuns = 3;
constexpr int kStaff = 2000;
constexpr int kDepartments = 20;
constexpr int kYear = 2026;

// The window shows the month before "today": June.
const QDate kWindowToday(kYear, 7, 1);
const QDate kYearToday(kYear, 12, 31);

using fieldtext::StoredValue;

StoredValue number(qint64 n)
{
    return {StoredValue::Number, n, {}};
}

StoredValue text(QByteArrayView t)
{
    return {StoredValue::Text, 0, t};
}

// "2026-03-05 08:30:00.000" or "2026-03-05".
QByteArray stamp(const QDate &day, int secondsOfDay)
{
    char out[32];
    const int n =
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.000", day.year(), day.month(),
                      day.day(), secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60);
    return QByteArray(out, n);
}

QByteArray dateText(const QDate &day)
{
    return stamp(day, 0).left(10);
}

// Adds records to the table `def` at `dir` in one transaction, all its fields but the record
// number, as vantorel-tables does.
void fill(const QString &dir, const TableDef &def,
          const std::function<void(TableStore::Loader &)> &work)
{
    const auto store = openTableStore(dir, def.fileName);
    store->declare(def.fields);
    store->load(
        store->insertableFields(), [](qint64, const QString &) { return QString(); }, work);
}

// Three schedules, each kept by a third of the departments: the default, a six-day week from
// 07:30 to 16:30, and one judged by the time of day that asks for the in-punch alone.
void assignSchedules(const QString &dir)
{
    attendance::Rules rules = attendance::readRules(dir);
    rules.schedule = attendance::Schedule();
    attendance::Schedule sixDays;
    sixDays.name = QStringLiteral("后勤");
    sixDays.start = 7 * 3600 + 30 * 60;
    sixDays.end = 16 * 3600 + 30 * 60;
    sixDays.weekdays = 0x3f;
    attendance::Schedule byTime;
    byTime.name = QStringLiteral("门卫");
    byTime.judging = attendance::Schedule::Judging::ByTime;
    byTime.punching = attendance::Schedule::Punching::InOnly;
    rules.others = {sixDays, byTime};
    rules.departmentSchedules.clear();
    rules.staffSchedules.clear();
    const QList<const attendance::Schedule *> schedules = rules.schedules();
    for (int d = 1; d <= kDepartments; ++d)
        rules.departmentSchedules.insert(QStringLiteral("部门%1").arg(d),
                                         schedules[d % schedules.size()]->name);
    attendance::writeRules(dir, rules);
}

// What a member of staff does on a day of the year besides coming and going as usual.
enum class Day : char { Usual, Trip, LeaveAllDay, LeaveMorning, LeaveAfternoon };

// The year's records, drawn from a fixed seed so that every run sees the same ones.
void generate(const QString &dir)
{
    tabletool::createTables(dir);
    std::mt19937 random(20260101);
    const auto roll = [&](int n) { return int(random() % quint32(n)); };
    const auto chance = [&](int percent) { return roll(1000) < percent * 10; };

    fill(dir, tables::staff(), [&](TableStore::Loader &loader) {
        for (int n = 1; n <= kStaff; ++n) {
            const QByteArray name = QStringLiteral("员工%1").arg(n).toUtf8();
            const QByteArray department =
                QStringLiteral("部门%1").arg(1 + (n * 7) % kDepartments).toUtf8();
            const StoredValue values[] = {number(n), text(name), text(department)};
            loader.add(values, n);
        }
    });

    const QDate first(kYear, 1, 1);
    const int days = first.daysInYear();
    std::vector<Day> plan(size_t(kStaff) * size_t(days), Day::Usual);
    const auto planOf = [&](int person, int day) -> Day & {
        return plan[size_t(person - 1) * size_t(days) + size_t(day)];
    };
    // A working day of the month, as an index of the year.
    const auto workingDayIn = [&](int month) {
        const QDate start(kYear, month, 1);
        for (;;) {
            const QDate d = start.addDays(roll(start.daysInMonth()));
            if (d.dayOfWeek() <= 5)
                return int(first.daysTo(d));
        }
    };

    // A trip of one to three days in half the months; leave in most months, a few hours or one
    // or two whole days; overtime twice a month.
    fill(dir, tables::trips(), [&](TableStore::Loader &loader) {
        qint64 line = 0;
        for (int n = 1; n <= kStaff; ++n) {
            for (int month = 1; month <= 12; ++month) {
                if (!chance(50))
                    continue;
                const int start = workingDayIn(month);
                const int end = std::min(start + roll(3), days - 1);
                for (int d = start; d <= end; ++d)
                    planOf(n, d) = Day::Trip;
                const QByteArray from = dateText(first.addDays(start));
                const QByteArray to = dateText(first.addDays(end));
                const StoredValue values[] = {number(n), text(from), text(to)};
                loader.add(values, ++line);
            }
        }
    });
    const QByteArray reasons[] = {"病假", "事假", "年假"};
    fill(dir, tables::leave(), [&](TableStore::Loader &loader) {
        qint64 line = 0;
        for (int n = 1; n <= kStaff; ++n) {
            for (int month = 1; month <= 12; ++month) {
                if (!chance(90))
                    continue;
                const int start = workingDayIn(month);
                if (planOf(n, start) != Day::Usual)
                    continue;
                int end = start;
                int from = 8 * 3600, to = 17 * 3600;
                if (chance(40)) {
                    end = std::min(start + roll(2), days - 1);
                    for (int d = start; d <= end; ++d)
                        planOf(n, d) = Day::LeaveAllDay;
                } else if (chance(50)) {
                    to = 10 * 3600;
                    planOf(n, start) = Day::LeaveMorning;
                } else {
                    from = 15 * 3600;
                    planOf(n, start) = Day::LeaveAfternoon;
                }
                const QByteArray a = stamp(first.addDays(start), from);
                const QByteArray b = stamp(first.addDays(end), to);
                const StoredValue values[] = {number(n), text(a), text(b), text(reasons[roll(3)])};
                loader.add(values, ++line);
            }
        }
    });
    const QByteArray amounts[] = {"2小时", "3h", "1.5", "半天", "1天"};
    fill(dir, tables::overtime(), [&](TableStore::Loader &loader) {
        qint64 line = 0;
        for (int n = 1; n <= kStaff; ++n) {
            for (int month = 1; month <= 12; ++month) {
                for (int k = 0; k < 2; ++k) {
                    const QDate start(kYear, month, 1);
                    const QByteArray day = dateText(start.addDays(roll(start.daysInMonth())));
                    const StoredValue values[] = {number(n), text(amounts[roll(5)]), text(day)};
                    loader.add(values, ++line);
                }
            }
        }
    });

    // The clock's records in the order it makes them: each working day the comings, then the
    // goings. Some come late or go early, a few forget one punch or do not come at all.
    fill(dir, tables::attendance(), [&](TableStore::Loader &loader) {
        const QByteArray in = "入", out = "出";
        std::vector<int> outAt(kStaff + 1);
        qint64 line = 0;
        for (int d = 0; d < days; ++d) {
            const QDate day = first.addDays(d);
            if (day.dayOfWeek() > 5)
                continue;
            for (int n = 1; n <= kStaff; ++n) {
                outAt[n] = -1;
                const Day what = planOf(n, d);
                if (what == Day::Trip || what == Day::LeaveAllDay || chance(1))
                    continue;
                int come = what == Day::LeaveMorning ? 9 * 3600 + 50 * 60 + roll(600)
                                                     : 7 * 3600 + 30 * 60 + roll(35 * 60);
                if (chance(4))
                    come = 8 * 3600 + 6 * 60 + roll(34 * 60);
                int go = what == Day::LeaveAfternoon ? 14 * 3600 + 55 * 60 + roll(300)
                                                     : 17 * 3600 + roll(45 * 60);
                if (chance(3))
                    go = 16 * 3600 + 20 * 60 + roll(34 * 60);
                const int forgotten = chance(2) ? 1 + roll(2) : 0;
                if (forgotten != 1) {
                    const QByteArray at = stamp(day, come);
                    const StoredValue values[] = {number(n), text(in), text(at)};
                    loader.add(values, ++line);
                }
                if (forgotten != 2)
                    outAt[n] = go;
            }
            for (int n = 1; n <= kStaff; ++n) {
                if (outAt[n] < 0)
                    continue;
                const QByteArray at = stamp(day, outAt[n]);
                const StoredValue values[] = {number(n), text(out), text(at)};
                loader.add(values, ++line);
            }
        }
    });
}

qint64 count(const QString &dir, const TableDef &def)
{
    const auto store = openTableStore(dir, def.fileName);
    store->declare(def.fields);
    return store->count();
}

// This process's peak resident memory so far.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The measured processes.

// Prints "shown-at-ns compute-ms peak-MB": the monotonic clock when the window is shown with its
// table filled, the time of its reading and computing, and the peak memory.
int window(const QString &dir)
{
    QElapsedTimer timer;
    timer.start();
    SummaryWindow window(dir, kWindowToday);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    const qint64 shown = monotonicNs();
    const auto *table = window.findChild<QTableWidget *>(QStringLiteral("summary"));
    if (!table || window.summary().rows.size() != kStaff || table->rowCount() <= kStaff)
        return 1;
    QTextStream(stdout) << shown << ' ' << timer.nsecsElapsed() / 1e6 << ' ' << peakMegabytes()
                        << '\n';
    return 0;
}

// Prints the milliseconds of readRules, readRecords and `compute` over them for the window's
// month; fails when `fits` finds the result short of the benchmark's year.
template <typename Compute, typename Fits>
int timedMonth(const QString &dir, const Compute &compute, const Fits &fits)
{
    QElapsedTimer timer;
    timer.start();
    const QDate month = kWindowToday.addMonths(-1);
    const attendance::Rules rules = attendance::readRules(dir);
    const attendance::Records records = attendance::readRecords(dir, month, month);
    const auto result = compute(records, rules, month);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!fits(result, month))
        return 1;
    QTextStream(stdout) << ms << '\n';
    return 0;
}

// The summary of the window's month.
int month(const QString &dir)
{
    return timedMonth(
        dir,
        [](const attendance::Records &records, const attendance::Rules &rules, const QDate &m) {
            return attendance::summarizeMonth(records, rules, m, kWindowToday);
        },
        [](const attendance::MonthSummary &summary, const QDate &) {
            return summary.rows.size() == kStaff && summary.total().presentDays != 0;
        });
}

// The sheet of the window's month.
int sheet(const QString &dir)
{
    return timedMonth(
        dir,
        [](const attendance::Records &records, const attendance::Rules &rules, const QDate &m) {
            return attendance::monthSheet(records, rules, m, kWindowToday);
        },
        [](const attendance::MonthSheet &sheet, const QDate &m) {
            return sheet.rows.size() == kStaff &&
                   sheet.rows.first().cells.size() == m.daysInMonth();
        });
}

// The whole year, measured from outside; exits 0 when every month has its figures.
int year(const QString &dir)
{
    const attendance::Rules rules = attendance::readRules(dir);
    const attendance::Records records =
        attendance::readRecords(dir, QDate(kYear, 1, 1), QDate(kYear, 12, 1));
    const QList<attendance::MonthSummary> months =
        attendance::summarizeMonths(records, rules, QDate(kYear, 1, 1), 12, kYearToday);
    if (months.size() != 12)
        return 1;
    for (const attendance::MonthSummary &m : months) {
        if (m.rows.size() != kStaff || m.total().presentDays == 0)
            return 1;
    }
    return 0;
}

// Runs this program with `args` and reads the numbers it prints; empty when it fails.
QList<double> measureChild(const QStringList &args, qint64 *startedNs = nullptr)
{
    const MeasuringRun run = runMeasuring(args, startedNs);
    return run.succeeded ? run.figures : QList<double>();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--window") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return window(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--month")
        return month(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--sheet")
        return sheet(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--year")
        return year(QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir temporary;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(dir);
    if (!QFile::exists(QDir(dir).filePath(tables::attendance().fileName))) {
        QElapsedTimer timer;
        timer.start();
        generate(dir);
        out << QStringLiteral("generated in %1 s\n").arg(timer.nsecsElapsed() / 1e9, 0, 'f', 1);
    }
    assignSchedules(dir);
    out << QStringLiteral("%1 staff in %2 departments, %3: %4 punches, %5 leave, %6 trips, %7 "
                          "overtime records; three schedules; median of %8 runs, each in a process "
                          "of its own\n")
               .arg(kStaff)
               .arg(kDepartments)
               .arg(kYear)
               .arg(count(dir, tables::attendance()))
               .arg(count(dir, tables::leave()))
               .arg(count(dir, tables::trips()))
               .arg(count(dir, tables::overtime()))
               .arg(kRuns);
    out.flush();

    QList<double> shown, windowCompute, windowPeak, compute, sheetCompute, ours, theirs, yearPeak;
    const QStringList shell{QDir(dir).filePath(tables::attendance().fileName),
                            QStringLiteral("SELECT 员工号, 出入情况, 出入时间 FROM cqjl ORDER BY "
                                           "员工号, 出入时间")};
    for (int run = 0; run < kRuns; ++run) {
        qint64 started = 0;
        const QList<double> w = measureChild({QStringLiteral("--window"), dir}, &started);
        const QList<double> m = measureChild({QStringLiteral("--month"), dir});
        const QList<double> sh = measureChild({QStringLiteral("--sheet"), dir});
        const ChildRun y =
            runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--year"), dir});
        const ChildRun sqlite = runChild(QStringLiteral("sqlite3"), shell);
        if (w.size() != 3 || m.size() != 1 || sh.size() != 1 || y.exitCode != 0 ||
            sqlite.exitCode != 0) {
            out << "a run failed: window " << w.size() << " figures, month " << m.size()
                << " figures, sheet " << sh.size() << " figures, year " << y.exitCode
                << ", sqlite3 " << sqlite.exitCode << '\n';
            return 1;
        }
        shown << (w[0] - double(started)) / 1e9;
        windowCompute << w[1] / 1e3;
        windowPeak << w[2];
        compute << m[0] / 1e3;
        sheetCompute << sh[0] / 1e3;
        ours << y.seconds;
        theirs << sqlite.seconds;
        yearPeak << y.peakMegabytes;
    }
    out << QStringLiteral("one month (June), all departments: start to the summary window shown "
                          "%1 s (target within 0.5 s; of which constructing and showing it %2 s); "
                          "readRules + "
                          "readRecords + summarizeMonth alone %3 s\n")
               .arg(median(shown), 0, 'f', 3)
               .arg(median(windowCompute), 0, 'f', 3)
               .arg(median(compute), 0, 'f', 3);
    out << QStringLiteral("one month's sheet (June), all departments: readRules + readRecords + "
                          "monthSheet %1 s (target well within 0.5 s)\n")
               .arg(median(sheetCompute), 0, 'f', 3);
    const double a = median(ours), b = median(theirs);
    out << QStringLiteral("all twelve months: readRecords + summarizeMonths %1 s, sqlite3 shell "
                          "reading the punches ordered by staff number and time %2 s, ratio %3 "
                          "(target at most 2)\n")
               .arg(a, 0, 'f', 3)
               .arg(b, 0, 'f', 3)
               .arg(a / b, 0, 'f', 2);
    out << QStringLiteral("peak memory (VmHWM): twelve months %1 MB, window %2 MB (target under "
                          "100 MB each)\n")
               .arg(median(yearPeak), 0, 'f', 1)
               .arg(median(windowPeak), 0, 'f', 1);
    return 0;
}
