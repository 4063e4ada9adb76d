// Finding and filtering in a data grid of the clock form's size over a clock-in/clock-out table of
// a million records, in the Chinese locale: the time from Enter in the find bar to the repainted
// grid for a match near the current record, then the count of matches that follows it; for a
// text that no record shows (every record looked at once), with a needle of letters, which only
// the text column can show, of digits, of the date's own characters without digits, and the
// worst case, digits that every stored date holds among the date's characters, for which every
// date's display text is built; turning a filter on from the grid's
// context menu up to the repainted grid, by the employee, by the month and both; Page Down under
// the month's filter; and the memory all this adds. The measures run in a process of their own,
// so that nothing of making the file counts. Prints the figures; checks nothing.
//
//   bench_find [ROWS]      (default 1000000)
#include "bench/gridbench.h"
#include "bench/runchild.h"
#include "data/tables.h"
#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbgrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextStream>

namespace {

// The measures, by name, in the order printed.
const QStringList &names()
{
    static const QStringList names{
        "near: a staff number",
        "near: a date as shown",
        "count after it",
        "none: letters",
        "none: digits",
        "none: date characters",
        "none: the worst",
        "filter: the employee",
        "filter: and the month",
        "filter: the month alone",
        "Page Down under the filter",
        "filter off",
        "memory growth (MB)",
    };
    return names;
}

struct Measure
{
    QWidget window;
    TDBGrid *grid;
    TTable table{nullptr};
    TDataSource source{nullptr};

    explicit Measure(const QString &folder)
    {
        window.resize(430, 260);
        grid = new TDBGrid(&window);
        grid->setGeometry(8, 0, 313, 121);
        grid->setFilterChoices(
            {{GridFilterChoice::SameValue, QStringLiteral("员工号"), QStringLiteral("staff")},
             {GridFilterChoice::SameMonth, QStringLiteral("出入时间"), QStringLiteral("month")}});
        window.show();
        tables::declare(table, tables::attendance(), QStringLiteral("cqjl"), folder);
        source.setDataSet(&table);
        grid->resolveReference("DataSource", &source);
        table.Open();
        grid->repaint();
    }

    QLineEdit *text() const { return grid->findChild<QLineEdit *>(QStringLiteral("findText")); }
    QString status() const
    {
        return grid->findChild<QLabel *>(QStringLiteral("findStatus"))->text();
    }

    // Enter with `needle` in the find bar, up to the repainted grid.
    double find(const QString &needle)
    {
        grid->openFindBar();
        text()->setText(needle);
        QElapsedTimer timer;
        timer.start();
        press(text(), Qt::Key_Return);
        grid->repaint();
        return elapsedMs(timer);
    }

    // Until the bar shows the number of matches.
    double count()
    {
        QElapsedTimer timer;
        timer.start();
        while (!status().contains(QStringLiteral("条匹配")) && !timer.hasExpired(60000))
            QApplication::processEvents();
        return elapsedMs(timer);
    }

    // An item of the grid's context menu, up to the repainted grid.
    double menu(const QString &item)
    {
        QElapsedTimer timer;
        timer.start();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(40, 40),
                                grid->mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(grid, &event);
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        for (QAction *a : popup->actions()) {
            if (a->text() == item)
                a->trigger();
        }
        popup->close();
        grid->repaint();
        return elapsedMs(timer);
    }
};

// The measuring process: prints one figure per name.
int measure(const QString &folder, QTextStream &out)
{
    // The program reads the locale settings at start-up, before any table opens.
    currentLocaleSettings();
    Measure m(folder);
    const double before = residentMegabytes();
    QList<double> f;
    // From the middle of the table (3 March 2022); the staff numbers go round every 3,000
    // records, the days every 630 or so.
    m.table.MoveBy(m.table.RecordCount() / 2);
    // The employee whose records come 1,500 records on, and the day that comes 9 days on.
    const int staff = m.table.FieldByName(QStringLiteral("员工号"))->Value().toInt();
    f << m.find(QString::number((staff - 1 + 1500) % 3000 + 1));
    const QDate day = m.table.FieldByName(QStringLiteral("出入时间"))->Value().toDate();
    f << m.find(fieldtext::displayText(FieldDef{QString(), FieldKind::Date}, day.addDays(9),
                                       currentLocaleSettings()));
    f << m.count();
    // The last: every stored date holds a "0", so every date's text is built to look in it.
    for (const QString &none : {QStringLiteral("张三"), QStringLiteral("9999999"),
                                QStringLiteral("/ :"), QStringLiteral("0/0")}) {
        f << m.find(none);
        if (m.status() != QStringLiteral("无匹配"))
            out << "warning: '" << none << "' matched: " << m.status() << '\n';
    }
    f << m.menu(QStringLiteral("staff")) << m.menu(QStringLiteral("month"))
      << m.menu(QStringLiteral("staff"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i) {
        press(m.grid, Qt::Key_PageDown);
        m.grid->repaint();
    }
    f << elapsedMs(timer) / 100;
    f << m.menu(QStringLiteral("显示全部记录"));
    f << residentMegabytes() - before;
    QStringList figures;
    for (double v : std::as_const(f))
        figures << QString::number(v, 'f', 3);
    out << figures.join(u' ') << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    GridBenchmark benchmark;
    benchmark.setting = QStringLiteral(" in the zh_CN locale");
    benchmark.locale = "zh_CN.UTF-8";
    benchmark.figures = int(names().size());
    benchmark.measure = measure;
    benchmark.report = [](const QList<QList<double>> &figures, QTextStream &out) {
        out << "median, ms:\n";
        for (qsizetype i = 0; i < names().size(); ++i)
            out << QStringLiteral("  %1 %2\n")
                       .arg(names()[i], -28)
                       .arg(median(figures[i]), 0, 'f', 2);
        out << "targets: a match near within 50 ms, no match within 1 s, a filter on and painted "
               "within 200 ms; memory growth under the grid's 40 MB\n";
    };
    return runGridBenchmark(argc, argv, benchmark);
}
