#pragma once

#include "attendance/monthsummary.h"

#include <QDate>
#include <QString>

// Reads from the tables what a summary needs.
namespace attendance {

// What the summaries of the months from `firstMonth` to `lastMonth` (any day of each) need from
// the five tables at `location`: every staff record; the trips, leave, overtime and punches
// dated in those months, and those whose dates are blank, before 1900 or out of order (for the
// problem lists). A stored value that does not fit its field is listed in `readProblems` and
// reads as blank. Throws the storage's message when a table cannot be opened or read.
Records readRecords(const QString &location, const QDate &firstMonth, const QDate &lastMonth);

} // namespace attendance
