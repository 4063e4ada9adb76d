#pragma once

#include "attendance/punchimport.h"

#include <QString>
#include <QTextStream>
#include <optional>

class QIODevice;

// What vantorel-tables does; each function throws Error when it refuses its input, having
// changed nothing.
namespace tabletool {

// Creates the five empty table files in `dir`, and the two rule files with the default rules.
// Files that exist are named in the error and left as they are; the missing ones are still
// created.
void createTables(const QString &dir);

// Creates the seven table files in `dir` filled with sample records and rules.
void createSample(const QString &dir);

// Appends the records of a CSV file (header row of field names) to a table file, all or none.
// Returns the number of records added.
qint64 importCsv(const QString &tableFile, QIODevice &csv);

// Writes a table file as CSV with a header row of its field names.
void exportCsv(const QString &tableFile, QIODevice &out);

// One line per table file of `dir`: present, matching its declaration, intact, and whether the
// rules can be used. Returns whether all is in order; a missing rule file is (the default rules
// apply), a missing one of the five is not.
bool check(const QString &dir, QTextStream &out);

// The monthly summary of `month` ("YYYY-MM") of the tables in `dir`, all departments or the
// one named (a null string for all): CSV to `out`, or an .xlsx workbook at `path`. The records
// the summary could not count are listed on `notes`, a line each. Throws Error for a folder or
// month that does not exist, a department without staff, a table or rule that cannot be read.
enum class SummaryFormat { Csv, Xlsx };
void writeSummary(const QString &dir, const QString &month, const QString &department,
                  SummaryFormat format, QIODevice *out, const QString &path, QTextStream &notes);

// How `punches` reads a file: what is not given is detected (the format and the encoding) or
// found by the header's names (the columns of a CSV file). A column is named by its header
// text or its number counted from 1; "none" takes no time or in/out column.
struct PunchOptions
{
    std::optional<attendance::PunchFormat> format;
    std::optional<attendance::TextEncoding> encoding;
    QString staff;
    QString date;
    QString time;
    QString inOut;
    bool skipUnknownStaff = false;
};

// Adds the punches of a clock machine's file to the clock-in/clock-out table file, by the rules
// of attendance::importPunches; a refusal comes back as the result. Throws Error when the table
// file is not cqjl.DB, the file cannot be read, or a column cannot be found.
attendance::PunchImportResult importPunches(const QString &tableFile, const QString &punchFile,
                                            const PunchOptions &options);

} // namespace tabletool
