#pragma once

#include "attendance/punchfile.h"

#include <QList>
#include <QString>

class QIODevice;

// The import of a clock machine's punches into cqjl.DB, by these rules:
// - All or nothing: the punches are added in one transaction, or none when anything is refused.
// - A line's number is a clock number of kqhm.DB, which gives the staff number, or else the
//   staff number itself.
// - A line whose number maps to no record in ryxx.DB, whose date or time does not read, or
//   that has too few columns refuses the import, and the refusal names each such line. Lines of
//   unknown numbers are left out instead, and listed, when the caller asks for that.
// - In or out comes from the file's statuses (0, 3, 4 "入"; 1, 2, 5 "出") or from the time of
//   day: before the middle of the person's working day "入", from it on "出" (PunchKinds). A
//   punch judged by time within 60 seconds of one before it, or of a stored one, takes that
//   one's kind, so that a double press is merged below rather than split at the middle. Stored
//   punches are never changed.
// - A punch stored already (same staff number, same second, same kind) is skipped, so an import
//   of the same file twice adds nothing the second time.
// - Punches of one person and kind within 60 seconds of one kept (stored, or added before it in
//   time) count once: the later ones are merged into it, not added.
// The stored punches to compare against are read by their time over the file's range only.
namespace attendance {

// The lines listed at most in a refusal or among those left out; the count says how many more.
constexpr int kListedLines = 50;
// Punches of one person and kind this close count once.
constexpr qint64 kMergeSeconds = 60;

struct PunchLineProblem
{
    qint64 line = 0;
    QString what;

    bool operator==(const PunchLineProblem &) const = default;
};

// How in and out are told. Auto takes the statuses when they are plausible on both sides of
// the day: of the punches with status 0 or 1, at least 80 % of those before the middle have 0
// and at least 80 % of those from the middle on have 1. Machines that never ask give 0 to all.
// A punch whose status is missing or of no known meaning is judged by time in any case.
enum class PunchKinds { Auto, Status, Time };

struct PunchImportResult
{
    // Nothing was stored: `problems` lists the lines that refused the import.
    bool refused = false;
    qint64 added = 0;
    qint64 alreadyStored = 0;  // skipped: stored before
    qint64 merged = 0;         // within 60 seconds of a punch kept
    qint64 skippedUnknown = 0; // lines of unknown staff numbers, left out as asked
    // The first kListedLines lines refused (when refused) or left out, in line order, and how
    // many there are in all.
    QList<PunchLineProblem> problems;
    qint64 problemCount = 0;
    // Whether the file's punches were judged in or out by time rather than by their statuses,
    // and the reason in words ("出入按时间判断：午后的打卡只有 4% 标为出").
    bool byTime = false;
    QString kindsReason;
};

// Imports the punches of `file`, read as `layout` says, into cqjl.DB at `location`, checking the
// staff numbers against ryxx.DB there. With `skipUnknownStaff`, lines whose staff number has
// no staff record are left out and listed instead of refusing the import. A refusal stores
// nothing and comes back as a result (refused, with the lines). Throws Error when the file
// cannot be read at all or holds no punch, and the storage's message when a table cannot be
// read or written (then nothing is stored either).
PunchImportResult importPunches(const QString &location, QIODevice &file,
                                const PunchFileLayout &layout, bool skipUnknownStaff,
                                PunchKinds kinds = PunchKinds::Auto);

// The result in words, for the clerk: the first line says what was done (or that nothing was
// imported and why), the lines after it list the lines refused or left out, with the count
// when there are more than are listed.
QString resultHeadline(const PunchImportResult &result);
QString resultLines(const PunchImportResult &result);
QString resultText(const PunchImportResult &result);

} // namespace attendance
