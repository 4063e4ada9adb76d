/*
 * Serves as both the benchmark's driver and its measuring child, because the driver re-runs this
 * same program with "--measure FOLDER". The driver makes the clock tables in a temporary folder or
 * on a BenchServer, says what it measures, and runs the measuring processes. It then prints their
 * notes and hands their figures to the benchmark's report.
 */
#include "bench/gridbench.h"

#include "bench/runchild.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

int runGridBenchmark(int argc, char *argv[], const GridBenchmark &benchmark)
{
    // Only this exact argument shape selects the measuring child, and any other shape runs the
    // driver.
    if (argc == 3 && QByteArray(argv[1]) == "--measure") {
        // Both variables are set before QApplication is constructed, so the platform and locale
        // apply to this process.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!benchmark.locale.isEmpty())
            qputenv("LC_ALL", benchmark.locale);
        QApplication app(argc, argv);
        QTextStream out(stdout);
        return benchmark.measure(QString::fromLocal8Bit(argv[2]), out);
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    // "--server" may stand anywhere, and the first remaining argument is the row count: "--server
    // 5000" gives 5000 rows. A non-numeric count becomes 0.
    const bool onServer = args.removeAll(QStringLiteral("--server")) > 0;
    const int rows = !args.isEmpty() ? args.first().toInt() : 1000000;
    QTemporaryDir dir;
    std::unique_ptr<BenchServer> server;
    if (onServer)
        server = std::make_unique<BenchServer>();
    const QString location = server ? server->conninfo() : dir.path();
    makeClockTables(location, rows);
    out << "a grid of 313 x 121 pixels over a clock-in/clock-out table of " << rows << " records"
        << benchmark.setting
        << (server ? " on a PostgreSQL server on this machine (Unix socket)" : "") << ", "
        << benchmark.runs << " runs\n";
    out.flush();
    QStringList notes;
    const QList<QList<double>> figures =
        measureInProcesses(location, benchmark.runs, benchmark.figures, &notes);
    for (const QString &note : std::as_const(notes))
        out << note << '\n';
    // No figures means a run failed, and its error output is already among the notes printed
    // above.
    if (figures.isEmpty())
        return 1;
    benchmark.report(figures, out);
    return 0;
}

void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Only a key press is sent, with no release, and sendEvent delivers it before returning.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &event);
}
