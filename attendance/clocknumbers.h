#pragma once

#include "attendance/rulefiles.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class QIODevice;

// Clock numbers (kqhm.DB beside the tables): the number a clock machine knows a member of staff
// by, where that is not the staff number or does not fit it (machines count up to nine digits).
// An import of punches reads a file's number as a clock number first, then as a staff number.
namespace attendance {

constexpr int kMostClockNumber = 999'999'999;

struct ClockNumber
{
    int clock = 0;
    int staff = 0;

    bool operator==(const ClockNumber &) const = default;
};

// The clock numbers kept at `location`, in the order of their numbers; none when kqhm.DB is
// missing. Throws the storage's message when the table cannot be read, and Error naming the
// record when one does not fit its field.
QList<ClockNumber> readClockNumbers(const QString &location);

// The staff number of each clock number at `location`.
QHash<int, int> clockNumberMap(const QString &location);

// The staff numbers of ryxx.DB at `location`. Throws the storage's message when it cannot be
// read.
QSet<int> staffNumbers(const QString &location);

// What is wrong with one clock number: its number not from 1 to kMostClockNumber (field 0), or
// a staff number that is not one of `staff` (field 1). None when nothing is.
std::optional<RuleProblem> clockNumberProblem(const ClockNumber &number, const QSet<int> &staff);

// What is wrong with `numbers` as the clock numbers at `location`: a number not from 1 to
// kMostClockNumber, one given twice, a staff number without a record in ryxx.DB there. Empty
// when nothing is. Throws the storage's message when ryxx.DB cannot be read.
QString clockNumbersProblem(const QString &location, const QList<ClockNumber> &numbers);

// Makes the clock numbers at `location` `numbers`: kqhm.DB made when missing, the records of
// numbers no longer there deleted, changed ones rewritten, new ones added (on a server in one
// transaction). Refuses with Error, storing nothing, when clockNumbersProblem finds a problem
// against the staff of ryxx.DB there; throws the storage's message when a write fails.
void writeClockNumbers(const QString &location, const QList<ClockNumber> &numbers);

// The clock numbers of a CSV file with a header naming 考勤号 and 员工号 (in any order, other
// columns ignored), in UTF-8, GBK or UTF-16 with a byte-order mark. Throws Error naming the line
// when a value does not read or a number is given twice.
QList<ClockNumber> clockNumbersFromCsv(QIODevice &csv);

} // namespace attendance
