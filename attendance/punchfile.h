#pragma once

#include "platform/db/textreader.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// The files of punches that clock machines give, read for an import into cqjl.DB:
//   attendance log  one punch a line, its fields separated by tabs, by commas or by runs of
//                   blanks (each line as it is written): the first field that reads as a date
//                   and time (or a date and a time in two adjacent fields) is the punch's time,
//                   the line's first field the staff number, a field after the time the status,
//                   or, with two or more after it, the verify mode (ignored) and the status;
//                   fields between (a name) and further ones are ignored, as are blanks around
//                   a value. A first line without a date-time whose first field is no number is
//                   a header and passed over.
//   CSV             a header row, then one punch a line in the columns the user chooses: staff
//                   number, date and time (one column or two), and optionally in or out
// Text is in one of the encodings of TextEncoding (detectEncoding tells which). Lines that are
// blank are passed over.
namespace attendance {

enum class PunchFormat { AttendanceLog, Csv };

// The columns of a file that hold a punch's parts, counted from 0; -1 for none. Without a
// time column the date column holds the date and the time; without an in/out column a CSV
// file's punch is judged in or out by its time of day (see punchimport.h). In a log, a column
// given is taken instead of the one found on each line; an in/out column there holds words as
// in CSV, in place of the status.
struct PunchColumns
{
    int staff = -1;
    int date = -1;
    int time = -1;
    int inOut = -1;

    bool operator==(const PunchColumns &) const = default;
};

// How a file is read.
struct PunchFileLayout
{
    PunchFormat format = PunchFormat::AttendanceLog;
    TextEncoding encoding = TextEncoding::Utf8;
    PunchColumns columns;
};

// Seconds in a day, and the time of a punch counted in seconds: the date's Julian day times
// that, plus the seconds of the day (a wall-clock time, as the table stores it).
constexpr qint64 kSecondsPerDay = 86400;

// A clock machine's punch status: 0 check-in, 1 check-out, 2 break-out, 3 break-in,
// 4 overtime-in, 5 overtime-out. A CSV in/out column gives 0 or 1.
constexpr quint8 kNoStatus = 255; // none given, or one of no known meaning

// One punch as a file gives it. Kept small: a file may hold a million.
struct FilePunch
{
    enum class Kind : quint8 { In, Out, Unknown };
    qint64 line = 0;
    qint64 at = 0;
    // The number the file gives: a staff number, or a clock number of up to nine digits that
    // the import maps to one (see clocknumbers.h).
    int staff = 0;
    Kind kind = Kind::Unknown; // Unknown: the file does not say (judged by time)
    quint8 status = kNoStatus;
};

// The kind a status stands for: 0, 3 and 4 in; 1, 2 and 5 out; else Unknown.
FilePunch::Kind kindOfStatus(quint8 status);

// The format the first line that is not blank suggests: CSV when it is a header whose names
// say where the staff number and the date are (guessColumns), else an attendance log. Goes
// back to the start. Throws Error when the file has no line that is not blank, or its start
// does not read.
PunchFormat guessFormat(QIODevice &file, TextEncoding encoding);

// The start of a file as text, for a person to choose its columns: the header (of a log, when
// its first line is one) and
// the first `rows` lines that are not blank, each split into its columns, with their line
// numbers: a text as much as a message quotes of it (fieldtext::excerpt), a row's first
// kSampleColumns columns. Goes back to the start. Throws Error when a CSV file has no header, a
// quoted field is not closed or a line is too long.
constexpr int kSampleColumns = 100;
struct PunchFileSample
{
    QStringList header;
    QList<QStringList> rows;
    QList<qint64> lines; // the line number of each row, counted from 1
    int columnCount = 0; // the most columns of a row or of the header, kSampleColumns at most
};
PunchFileSample samplePunchFile(QIODevice &file, PunchFormat format, TextEncoding encoding,
                                int rows);

// The columns that the names of a CSV header suggest ("员工号", "日期", "时间", "出入情况" and the
// like); -1 where none does.
PunchColumns guessColumns(const QStringList &header);

// Reads the punches of a file, calling `punch` for each line read and `problem` for each line
// that does not read (too few columns, a staff number, date, time or in/out text that does not
// read, a byte not of the encoding among them), with its line number counted from 1 and what is
// wrong, in that order. Throws Error when the file cannot be read at all (a CSV file without a
// header row, a quoted field not closed, a line too long).
void readPunchFile(QIODevice &file, const PunchFileLayout &layout,
                   const std::function<void(const FilePunch &)> &punch,
                   const std::function<void(qint64 line, const QString &what)> &problem);

// A date ("YYYY-MM-DD" or "YYYY/M/D"), time ("HH:MM", "HH:MM:SS", one digit for the hour
// allowed) or both (separated by blanks or "T") read from text, with blanks around it; -1 when
// it does not read or names no day or time that exists. The date as its Julian day, the time
// in seconds of the day, both as FilePunch::at counts them.
qint64 dateFromText(QByteArrayView text);
// A number of one to nine digits (a clock number's form) read from text, with blanks around it;
// -1 when the text is not one.
int clockNumberFromText(QByteArrayView text);
qint64 timeFromText(QByteArrayView text);
qint64 dateTimeFromText(QByteArrayView text);

} // namespace attendance
