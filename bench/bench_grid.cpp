// A data grid of the designed size over a clock-in/clock-out table of a million records: the
// time to open the table and paint the first screen, to go to the last and the first record
// with Ctrl+End and Ctrl+Home (each up to the repainted grid), to drag the scroll bar's thumb
// to the middle and let it go, the average of 1,000 Page Down steps, and the memory all this
// adds. The measures run in a process of their own, so that
// nothing of making the file counts. Prints the figures; checks nothing.
//
//   bench_grid [ROWS]      (default 1000000)
#include "bench/gridbench.h"
#include "bench/runchild.h"
#include "data/tables.h"
#include "platform/db/localesettings.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextStream>

namespace {

// The thumb dragged to `place` of its range and let go, as the scroll bar does it under the mouse.
void dragThumb(QScrollBar *bar, int place)
{
    bar->setSliderDown(true);
    bar->setSliderPosition(place);
    bar->setSliderDown(false);
}

// The measuring process: prints "open end home drag pagedown growth".
int measure(const QString &folder, QTextStream &out)
{
    currentLocaleSettings();
    QWidget window;
    window.resize(430, 260);
    auto *grid = new TDBGrid(&window);
    grid->setGeometry(8, 0, 313, 121);
    window.show();
    grid->repaint();
    TTable table(nullptr);
    tables::declare(table, tables::attendance(), QStringLiteral("cqjl"), folder);
    TDataSource source(nullptr);
    source.setDataSet(&table);
    grid->resolveReference("DataSource", &source);
    const double before = residentMegabytes();

    QElapsedTimer timer;
    timer.start();
    table.Open();
    grid->repaint();
    const double open = elapsedMs(timer);

    timer.restart();
    press(grid, Qt::Key_End, Qt::ControlModifier);
    grid->repaint();
    const double end = elapsedMs(timer);

    timer.restart();
    press(grid, Qt::Key_Home, Qt::ControlModifier);
    grid->repaint();
    const double home = elapsedMs(timer);

    QScrollBar *bar = grid->verticalScrollBar();
    timer.restart();
    dragThumb(bar, (bar->minimum() + bar->maximum()) / 2);
    grid->repaint();
    const double drag = elapsedMs(timer);
    press(grid, Qt::Key_Home, Qt::ControlModifier);

    timer.restart();
    for (int i = 0; i < 1000; ++i) {
        press(grid, Qt::Key_PageDown);
        grid->repaint();
    }
    const double pageDown = elapsedMs(timer) / 1000;
    out << open << ' ' << end << ' ' << home << ' ' << drag << ' ' << pageDown << ' '
        << residentMegabytes() - before << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    GridBenchmark benchmark;
    benchmark.figures = 6;
    benchmark.measure = measure;
    benchmark.report = [](const QList<QList<double>> &f, QTextStream &out) {
        const QList<double> &open = f[0], &end = f[1], &home = f[2], &drag = f[3], &pageDown = f[4],
                            &growth = f[5];
        out << QStringLiteral(
                   "median: open and paint the first screen %1 ms (target within 100 ms); "
                   "Ctrl+End %2 ms, Ctrl+Home %3 ms, thumb dragged to the middle %4 ms "
                   "(targets within 20 ms); Page Down %5 ms on average over 1,000 steps "
                   "(target under 5 ms); memory growth %6 MB (target under 40 MB)\n")
                   .arg(median(open), 0, 'f', 2)
                   .arg(median(end), 0, 'f', 2)
                   .arg(median(home), 0, 'f', 2)
                   .arg(median(drag), 0, 'f', 2)
                   .arg(median(pageDown), 0, 'f', 3)
                   .arg(median(growth), 0, 'f', 1);
    };
    return runGridBenchmark(argc, argv, benchmark);
}
