#pragma once

#include <QList>
#include <QString>
#include <QTextStream>
#include <Qt>
#include <functional>

class QWidget;

// A benchmark of a data grid over a clock-in/clock-out table, measured in processes of its own so
// that nothing of making the file counts.
struct GridBenchmark
{
    // Said after the number of records in the first line printed, as " in the zh_CN locale".
    QString setting;
    // LC_ALL of the measuring processes; empty leaves the machine's own.
    QByteArray locale;
    int runs = 5;
    // How many numbers a measuring run prints on its last line.
    int figures = 0;
    // The measuring process, under an offscreen QApplication: prints its figures on its last line,
    // notes on the lines before it.
    std::function<int(const QString &folder, QTextStream &out)> measure;
    // Prints what the runs measured: one list a figure, by place.
    std::function<void(const QList<QList<double>> &figures, QTextStream &out)> report;
};

// The benchmark program's main. "PROGRAM --measure FOLDER" is a measuring process. "PROGRAM
// [--server] [ROWS]" makes the tables with ROWS clock records (default a million) in a temporary
// folder (with --server in a database of a throwaway server, see BenchServer), says what it
// measures, runs the measuring processes, prints their notes, then the report; returns 1, with the
// failing run's error output, when a run fails.
int runGridBenchmark(int argc, char *argv[], const GridBenchmark &benchmark);

// A key pressed on `w`, as the keyboard sends it.
void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
