// Import of a clock machine's attendance log into the clock-in/clock-out table with
// `vantorel-tables punches`, against `vantorel-tables import` of the same records as plain CSV,
// and the same log imported a second time (every punch stored already). Prints the figures;
// checks nothing.
//
//   bench_punches [ROWS...]      (default 100000 and 1000000)
#include "bench/runchild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// Staff numbers run from 1 to kStaff; ryxx.csv lists exactly these, so every punch names a person
// in the staff table.
constexpr int kStaff = 3000;

// Writes `lines` of text made by `line(i, buffer)` to `path`.
template <typename Line> void writeLines(const QString &path, int lines, Line line)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Lines gather in memory and go to the file in blocks of just over 1 MB, so a million-line log
    // never sits in memory whole.
    QByteArray out;
    char buffer[96];
    for (int i = 0; i < lines; ++i) {
        // Every line built here is far shorter than the 96-byte buffer, so the count snprintf
        // returns is the number of bytes written.
        out.append(buffer, line(i, buffer));
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    // The remainder, under 1 MB, possibly nothing.
    f.write(out);
}

// Punch `i`: staff numbers in turn, one second apart, in and out by turns for each person, so
// that no two are within a minute of each other and both imports store every one.
struct Punch
{
    int staff, day, hour, minute, second;
    bool out;
};
Punch punch(int i)
{
    // Punch 0 is staff 1 at day 1, 08:00:00, in; punch 3000 is staff 1 at 08:50:00, out, since i /
    // kStaff becomes 1. One person's punches are thus 3,000 s apart. Days stay within November up
    // to 2,563,199 punches.
    const int seconds = 8 * 3600 + i;
    return {1 + i % kStaff,      1 + seconds / 86400, seconds % 86400 / 3600,
            seconds % 3600 / 60, seconds % 60,        (i / kStaff) % 2 == 1};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    // The tool is looked for beside this program.
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/vantorel-tables");
    QTextStream out(stdout);
    QTemporaryDir dir;

    const QString staff = dir.filePath(QStringLiteral("ryxx.csv"));
    writeLines(staff, kStaff + 1, [](int i, char *b) {
        return i == 0 ? std::snprintf(b, 96, "员工号,姓名\n")
                      : std::snprintf(b, 96, "%d,教师%d\n", i, i);
    });

    for (const int rows : sizes) {
        // Both paths are reused for each size, and opening with WriteOnly truncates the previous
        // size's files.
        const QString log = dir.filePath(QStringLiteral("attlog.dat"));
        const QString csv = dir.filePath(QStringLiteral("cqjl.csv"));
        // A log as machines write it: padded staff number, status, verify mode, work code.
        writeLines(log, rows, [](int i, char *b) {
            const Punch p = punch(i);
            return std::snprintf(b, 96, "%5d\t2026-11-%02d %02d:%02d:%02d\t%d\t1\t0\n", p.staff,
                                 p.day, p.hour, p.minute, p.second, p.out ? 1 : 0);
        });
        writeLines(csv, rows + 1, [](int i, char *b) {
            if (i == 0)
                return std::snprintf(b, 96, "员工号,出入情况,出入时间\n");
            const Punch p = punch(i - 1);
            return std::snprintf(b, 96, "%d,%s,2026-11-%02d %02d:%02d:%02d\n", p.staff,
                                 p.out ? "出" : "入", p.day, p.hour, p.minute, p.second);
        });
        out << "punches of " << rows << " lines (" << QFile(log).size() / 1024
            << " KB of attendance log), 3 runs each\n";
        out.flush();

        // peak takes both punches runs of each round, so its maximum covers the repeated import
        // too.
        QList<double> punches, plain, again, peak;
        for (int i = 0; i < 3; ++i) {
            const QString a = dir.filePath(QStringLiteral("a%1").arg(i));
            const QString b = dir.filePath(QStringLiteral("b%1").arg(i));
            // Each round gets two new folders with the same tables and staff, one for the log and
            // one for the CSV, so neither import finds the other's records.
            for (const QString &folder : {a, b}) {
                QDir().mkpath(folder);
                if (runChild(tool, {QStringLiteral("create"), folder}).exitCode != 0 ||
                    runChild(tool,
                             {QStringLiteral("import"), folder + QStringLiteral("/ryxx.DB"), staff})
                            .exitCode != 0) {
                    out << "making the tables failed\n";
                    return 1;
                }
            }
            const QString clockA = a + QStringLiteral("/cqjl.DB");
            const ChildRun mine = runChild(tool, {QStringLiteral("punches"), clockA, log});
            const ChildRun theirs =
                runChild(tool, {QStringLiteral("import"), b + QStringLiteral("/cqjl.DB"), csv});
            // It must come after `mine` on the same file: only then is every punch in the log
            // stored already.
            const ChildRun second = runChild(tool, {QStringLiteral("punches"), clockA, log});
            if (mine.exitCode != 0 || theirs.exitCode != 0 || second.exitCode != 0) {
                out << "a run failed (punches " << mine.exitCode << ", import " << theirs.exitCode
                    << ", punches again " << second.exitCode << ")\n";
                return 1;
            }
            punches << mine.seconds;
            plain << theirs.seconds;
            again << second.seconds;
            peak << mine.peakMegabytes << second.peakMegabytes;
            out << QStringLiteral("  run %1: punches %2 s (peak %3 MB), import of the CSV %4 s, "
                                  "punches again %5 s (peak %6 MB)\n")
                       .arg(i + 1)
                       .arg(mine.seconds, 0, 'f', 2)
                       .arg(mine.peakMegabytes, 0, 'f', 1)
                       .arg(theirs.seconds, 0, 'f', 2)
                       .arg(second.seconds, 0, 'f', 2)
                       .arg(second.peakMegabytes, 0, 'f', 1);
            out.flush();
            // Removing the folders lets the next round start from empty tables and keeps the disk
            // from filling across rounds.
            QDir(a).removeRecursively();
            QDir(b).removeRecursively();
        }
        // The ratio is of the medians, not a median of the per-round ratios.
        out << QStringLiteral("median: punches %1 s, import %2 s, ratio %3 (target at most 2.00 at "
                              "100,000); again %4 s; peak memory %5 MB (target under 100 MB at "
                              "100,000)\n")
                   .arg(median(punches), 0, 'f', 2)
                   .arg(median(plain), 0, 'f', 2)
                   .arg(median(punches) / median(plain), 0, 'f', 2)
                   .arg(median(again), 0, 'f', 2)
                   .arg(*std::max_element(peak.begin(), peak.end()), 0, 'f', 1);
        out.flush();
    }
    return 0;
}
