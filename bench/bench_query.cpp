// The report query over generated table files whose join has ROWS rows: Open plus a walk of
// every row reading the number, name and department as display text, against the sqlite3 shell
// running the same statement over the same files. Each run is a process of its own, ours and
// the shell's alternately; prints the median times, their ratio and our walk's peak memory.
// Checks nothing.
//
//   bench_query [ROWS...]      (default 1000000 10000000; ROWS a multiple of 10,000)
#include "bench/joindata.h"
#include "bench/runchild.h"
#include "data/unit6.h"
#include "platform/db/tfield.h"
#include "platform/db/tquery.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kRuns = 3;

// The measured process: exits 0 when the walk saw `rows` rows.
int walk(const QString &dir, qint64 rows)
{
    TData1 data;
    for (QObject *c : data.Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(dir);
    }
    TQuery &query = *data.Query1;
    query.Open();
    TField *number = query.FieldByName(QStringLiteral("员工号"));
    TField *name = query.FieldByName(QStringLiteral("姓名"));
    TField *department = query.FieldByName(QStringLiteral("部门"));
    qint64 seen = 0, characters = 0;
    for (query.First(); !query.Eof(); query.Next()) {
        characters += number->DisplayText().size() + name->DisplayText().size() +
                      department->DisplayText().size();
        ++seen;
    }
    return seen == rows && characters > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("--walk"))
        return walk(args[1], args[2].toLongLong());

    QTextStream out(stdout);
    for (const qint64 rows : joinSizes(args)) {
        const int people = int(rows / 10000);
        QTemporaryDir dir;
        generateJoin(dir.path(), people);
        const QStringList shell = reportQueryShellArgs(dir.path());

        QList<double> ours, theirs, memory;
        for (int run = 0; run < kRuns; ++run) {
            const ChildRun walked =
                runChild(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--walk"), dir.path(), QString::number(rows)});
            const ChildRun sqlite = runChild(QStringLiteral("sqlite3"), shell);
            if (walked.exitCode != 0 || sqlite.exitCode != 0) {
                out << "a run failed: walk " << walked.exitCode << ", sqlite3 " << sqlite.exitCode
                    << '\n';
                return 1;
            }
            ours << walked.seconds;
            theirs << sqlite.seconds;
            memory << walked.peakMegabytes;
        }
        const double a = median(ours), b = median(theirs);
        out << QStringLiteral("%1 rows (%2 people, 10 records each in the four record tables), "
                              "median of %3 runs: Open and walk %4 s, sqlite3 shell %5 s, ratio "
                              "%6 (target at most 1.1); peak memory of the walk %7 MB (largest "
                              "%8 MB; target under 150 MB)\n")
                   .arg(rows)
                   .arg(people)
                   .arg(kRuns)
                   .arg(a, 0, 'f', 2)
                   .arg(b, 0, 'f', 2)
                   .arg(a / b, 0, 'f', 2)
                   .arg(median(memory), 0, 'f', 1)
                   .arg(*std::max_element(memory.begin(), memory.end()), 0, 'f', 1);
        out.flush();
    }
    return 0;
}
