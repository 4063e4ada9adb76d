#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QElapsedTimer;

// Runs a program to its end and measures it: wall time and peak resident memory.
struct ChildRun
{
    int exitCode = -1;
    double seconds = 0;
    double peakMegabytes = 0;
};

ChildRun runChild(const QString &program, const QStringList &args);

double median(QList<double> values);

// The time on `timer` in milliseconds, to the nanosecond.
double elapsedMs(const QElapsedTimer &timer);

// Times two ways of doing one thing against each other, `rounds` times: each side goes first in
// every other round, after a few rounds that warm the caches and count for neither. Each is given
// the round's number, counted from 0 over all of them. The times of each side in milliseconds.
struct Alternated
{
    QList<double> ours;
    QList<double> theirs;
};
Alternated alternate(int rounds, const std::function<void(int round)> &ours,
                     const std::function<void(int round)> &theirs);

// A throwaway PostgreSQL server on this machine, reached over its Unix socket, that flushes to
// disk as a real server does (scripts/pgserver.sh --durable), with an empty database; stopped and
// removed with the object. Throws when it cannot start.
class BenchServer
{
public:
    BenchServer();
    ~BenchServer();
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;
    // The connection string of its database.
    const QString &conninfo() const { return m_conninfo; }

private:
    QString m_dir;
    QString m_conninfo;
};

// Fills an empty clock-in/clock-out table file with `rows` records in one transaction.
void fillClockTable(const QString &file, int rows);
// Makes the program's tables in `folder` (or on a server: a connection string) and fills its
// clock-in/clock-out table so.
void makeClockTables(const QString &folder, int rows);

// What a run of this program in a process of its own printed: figures as numbers on its last
// line, notes on the lines before it.
struct MeasuringRun
{
    bool succeeded = false; // ended normally with exit code 0
    QList<double> figures;
    QStringList notes;
    QString errors; // its error output
};

// Runs this program with `args` to its end. *startedNs, when given, is monotonicNs() just
// before the process starts.
MeasuringRun runMeasuring(const QStringList &args, qint64 *startedNs = nullptr);

// The system's monotonic clock, which every process reads alike.
qint64 monotonicNs();

// Runs this program `runs` times as "PROGRAM --measure FOLDER", a process each, so that nothing of
// making the files counts; each run prints its figures as numbers on its last line, and notes
// on the lines before it. Returns the figures by place, one list each, and the notes in *notes;
// empty when a run fails or prints other than `figures` numbers, with its error output in *notes.
QList<QList<double>> measureInProcesses(const QString &folder, int runs, int figures,
                                        QStringList *notes);

// The resident memory of this process.
double residentMegabytes();
