#pragma once

#include "attendance/punchimport.h"

#include <QString>
#include <QTextStream>
#include <optional>

class QIODevice;

// What vantorel-tables does; each function throws Error when it refuses its input, having
// changed nothing. Where the tables live, `location`, is a folder of table files or a database on
// a PostgreSQL server named by its connection string; the work is the same on both.
namespace tabletool {

// One of the eight tables: `name` ("ryxx.DB", or "ryxx") at `location`, a folder or a server.
struct Table
{
    QString location;
    QString name;
};
// The table of the table file at `path`.
Table tableFile(const QString &path);

// Creates the five empty tables in `location`, and the two rule tables with the default rules.
// Tables that exist are named in the error and left as they are; the missing ones are still
// created.
void createTables(const QString &location);

// Creates the eight tables in `location` filled with sample records and rules; on a server, all of
// them or none.
void createSample(const QString &location);

// Appends the records of a CSV file (header row of field names; in UTF-8, GBK or UTF-16 with a
// byte-order mark, see detectEncoding) to a table, all or none. Returns the number of records
// added.
qint64 importCsv(const Table &table, QIODevice &csv);
inline qint64 importCsv(const QString &path, QIODevice &csv)
{
    return importCsv(tableFile(path), csv);
}

// Writes a table as CSV with a header row of its field names.
void exportCsv(const Table &table, QIODevice &out);
inline void exportCsv(const QString &path, QIODevice &out)
{
    exportCsv(tableFile(path), out);
}

// Copies the table files of the folder `folder` (the five, and the rule and clock-number tables
// there) into the database `conninfo`, which holds none of the eight yet: all of them in one
// transaction, or none, their record numbers kept and each table's numbering going on after its
// highest. Then compares each table's records on both sides, a line each on `out` ("ryxx: 25
// records copied, contents equal"), each as soon as it is known. Returns whether all are equal.
// Throws, writing nothing, when a table of the folder is missing or cannot be read, or one of the
// eight is in the database already; throws saying that the copy is stored when the comparison
// cannot finish (the server lost), for compareMigrated to do again.
bool migrate(const QString &folder, const QString &conninfo, QTextStream &out);

// Compares the tables of the folder `folder` with their copies in the database `conninfo` as
// migrate does after its copy, a line each ("ryxx: 25 records, contents equal"; a table the
// database lacks is named so). Returns whether all are there and equal.
bool compareMigrated(const QString &folder, const QString &conninfo, QTextStream &out);

// One line per table of `location`: present, matching its declaration, intact, and whether the
// rules can be used. Returns whether all is in order; a missing rule file is (the default rules
// apply), a missing one of the five is not.
bool check(const QString &location, QTextStream &out);

// The monthly summary of `month` ("YYYY-MM") of the tables in `location`, all departments or the
// one named (a null string for all): CSV to `out`, or an .xlsx workbook at `path`. The records
// the summary could not count are listed on `notes`, a line each. Throws Error for a folder or
// month that does not exist, a department without staff, a table or rule that cannot be read.
enum class SummaryFormat { Csv, Xlsx };
void writeSummary(const QString &location, const QString &month, const QString &department,
                  SummaryFormat format, QIODevice *out, const QString &path, QTextStream &notes);

// The monthly sheet of `month` likewise (attendance::monthSheet): a mark for each day of each
// member of staff and the month's totals.
void writeSheet(const QString &location, const QString &month, const QString &department,
                SummaryFormat format, QIODevice *out, const QString &path, QTextStream &notes);

// How `punches` reads a file: what is not given is detected (the format and the encoding) or
// found by the header's names (the columns of a CSV file). A column is named by its header
// text or its number counted from 1; "none" takes no time or in/out column.
struct PunchOptions
{
    std::optional<attendance::PunchFormat> format;
    std::optional<TextEncoding> encoding;
    QString staff;
    QString date;
    QString time;
    QString inOut;
    bool skipUnknownStaff = false;
    attendance::PunchKinds kinds = attendance::PunchKinds::Auto;
};

// Adds the punches of a clock machine's file to the clock-in/clock-out table, by the rules of
// attendance::importPunches; a refusal comes back as the result. Throws Error when the table is
// not cqjl, the file cannot be read, or a column cannot be found.
attendance::PunchImportResult importPunches(const Table &table, const QString &punchFile,
                                            const PunchOptions &options);

// Adds the clock numbers of a CSV file (a header naming 考勤号 and 员工号) to those of `location`:
// a number kept already takes the file's staff number. All of them or none: refused, storing
// nothing, when a value does not read, a number is given twice or names no member of staff.
struct ClockNumbersResult
{
    qint64 added = 0;
    qint64 changed = 0;
    qint64 unchanged = 0;
};
ClockNumbersResult importClockNumbers(const QString &location, const QString &csvFile);

} // namespace tabletool
