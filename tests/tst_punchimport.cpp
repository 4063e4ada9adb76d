// Punches imported from a clock machine's file into cqjl.DB: the files read in their formats and
// encodings, damaged files refused, the rules of skipping, merging and refusing, and the dialog
// of the summary window through which a clerk does it.
#include "attendance/clocknumberpage.h"
#include "attendance/clocknumbers.h"
#include "attendance/punchfile.h"
#include "attendance/punchimport.h"
#include "attendance/punchimportdialog.h"
#include "attendance/rulefiles.h"
#include "attendance/rulesdialog.h"
#include "attendance/summarywindow.h"
#include "platform/core/error.h"
#include "platform/storage/postgres/pgsession.h"
#include "tests/testsupport.h"
#include "tools/tabletool.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QtTest>

using namespace attendance;

namespace {

// Encodes with Qt's GB18030 encoder. GB18030 contains GBK, so for the Chinese names and ASCII
// digits used here the bytes are those a GBK file would hold, which detection is expected to
// report as Gbk.
QByteArray gbk(const QString &text)
{
    QStringEncoder encode("GB18030");
    return encode(text);
}

// UTF-16 of either order, with its byte-order mark or without.
QByteArray utf16(QStringConverter::Encoding encoding, const QString &text, bool bom = true)
{
    // WriteBom puts the byte-order mark in front, and Default writes none. The row of UTF-16
    // without a mark needs the second, as detection must then tell UTF-16LE from the bytes alone.
    QStringEncoder encode(encoding,
                          bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encode(text);
}

// A file of `bytes` in `dir`; its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // A failed open and a short write both end the run with qFatal, so no test goes on with a file
    // that holds less than it was given.
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// A folder of the tables with two members of staff, 1 and 2.
class PunchFolder : public AttendanceFolder
{
public:
    PunchFolder()
    {
        // Staff 1 and 2 are the only records of ryxx.DB. Every other number used below, such as 8,
        // 9, -5, 77 or 999999999, therefore reads as unknown staff.
        sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组'), (2, '王芳', NULL)");
    }

    // The stored punches in record order: "员工号 出入情况 出入时间".
    QStringList punches() const
    {
        // The exported CSV starts with a header row, dropped here, and SkipEmptyParts keeps the
        // final newline from adding a row. Each row then loses its first field and its other
        // commas become blanks, so "n,1,入,2026-11-02 08:00:00.000" reads "1 入 2026-11-02
        // 08:00:00.000", the form of every expected list below.
        QStringList rows = QString::fromUtf8(exported()).split(u'\n', Qt::SkipEmptyParts);
        rows.removeFirst();
        for (QString &row : rows)
            row = row.section(u',', 1).replace(u',', u' ');
        return rows;
    }

    // The punch table as stored: its file's bytes, or on a server its records with their
    // numbers.
    QByteArray tableBytes() const
    {
        // A file table is compared by its raw bytes, so any write to it shows, even one that
        // leaves the same records. A server table has no file, so its exported records are
        // compared instead.
        if (onServer())
            return exported();
        QFile f(file("cqjl.DB"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    // The punch table as CSV, wherever it lives.
    QByteArray exported() const
    {
        // The CSV is written into memory through tabletool::exportCsv, given the folder and the
        // table's name, so reading the table needs no temporary file.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        tabletool::exportCsv({path(), "cqjl.DB"}, out);
        return out.data();
    }
};

// The layout a file's bytes suggest, as the dialog and the tool first show it.
PunchFileLayout detectedLayout(QIODevice &file)
{
    // The encoding is found first because both the format guess and the CSV header are read in it;
    // the GBK check further down shows the same bytes read differently as UTF-8. Columns are
    // guessed only for CSV, since a clock log's fields are found line by line.
    PunchFileLayout layout;
    layout.encoding = detectEncoding(file, TextLanguage::Chinese);
    layout.format = guessFormat(file, layout.encoding);
    if (layout.format == PunchFormat::Csv)
        layout.columns =
            guessColumns(samplePunchFile(file, PunchFormat::Csv, layout.encoding, 0).header);
    return layout;
}

// The bytes are wrapped in a read-only QBuffer so importPunches reads them as it would a file. By
// default a line of unknown staff refuses the whole import, and Auto picks between the machine's
// status and the time of day.
PunchImportResult import(const PunchFolder &folder, const QByteArray &bytes,
                         const PunchFileLayout &layout, bool skipUnknown = false,
                         PunchKinds kinds = PunchKinds::Auto)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    return importPunches(folder.path(), file, layout, skipUnknown, kinds);
}

// A fingerprint clock's log as it comes: staff number, time, verify mode 1, status 0 on every
// line (the machine never asks), work code, a sixth column on some lines; a double press seconds
// apart now and then. `days` from 2026-11-02 on, staff 1 and 2, arriving and leaving.
QByteArray realLog(int firstDay, int days)
{
    // Each day, each of the two staff gives two kept punches and one extra press: staff 1 presses
    // again 4 s after arriving, and staff 2 again 40 s after leaving. With days = 2 that makes 12
    // lines, 8 punches and 4 merges, the figures the tests below expect. Every status is 0, so
    // Auto finds no afternoon punch marked out and judges by time.
    QByteArray log;
    for (int day = firstDay; day < firstDay + days; ++day) {
        for (int staff = 1; staff <= 2; ++staff) {
            // day is an offset from 2026-11-01, padded to two digits: day 1 gives "2026-11-02" and
            // day 9 gives "2026-11-10".
            const QString date = QStringLiteral("2026-11-%1").arg(day + 1, 2, 10, QChar(u'0'));
            const auto line = [&](const char *time, bool sixth) {
                // arg(staff, 5) right-aligns the number in five places, "    1". It is followed by
                // the date and time, verify mode 1, status 0 and work code 0, and, when `sixth` is
                // set, a trailing "\t0".
                log += QStringLiteral("%1\t%2 %3\t1\t0\t0%4\r\n")
                           .arg(staff, 5)
                           .arg(date, QString::fromLatin1(time),
                                sixth ? QStringLiteral("\t0") : QString())
                           .toUtf8();
            };
            // The sixth column goes on staff 1's arriving line on odd days and on the leaving line
            // on even ones, so lines of five and six fields mix within one file.
            line(staff == 1 ? "07:55:10" : "08:02:00", day % 2);
            if (staff == 1)
                line("07:55:14", false); // pressed twice
            line(staff == 1 ? "17:05:30" : "16:58:00", !(day % 2));
            if (staff == 2)
                line("16:58:40", true);
        }
    }
    return log;
}

// The layout comes from detectedLayout on the same buffer, as the dialog and the tool would first
// show it. kinds is left to importPunches' default.
PunchImportResult importDetected(const PunchFolder &folder, const QByteArray &bytes,
                                 bool skipUnknown = false)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    return importPunches(folder.path(), file, detectedLayout(file), skipUnknown);
}

// "added/already stored/merged/skipped unknown"
QString counts(const PunchImportResult &r)
{
    // Joins the four figures in a fixed order. For example, three added, none stored, one merged
    // and none unknown gives "3/0/1/0".
    return QStringLiteral("%1/%2/%3/%4")
        .arg(r.added)
        .arg(r.alreadyStored)
        .arg(r.merged)
        .arg(r.skippedUnknown);
}

// Collects the file line of each listed problem, counted from 1 as in the messages' "第 N 行". The
// list is capped at kListedLines, so this can hold fewer entries than problemCount.
QList<qint64> problemLines(const PunchImportResult &r)
{
    QList<qint64> lines;
    for (const PunchLineProblem &p : r.problems)
        lines << p.line;
    return lines;
}

// A clock log in UTF-8 with no columns chosen. In csvLayout the columns are staff, date or
// date-time, time and in/out, with -1 for one the file lacks. For example, {0, 1, -1, 2} reads
// "员工号,时间,出入", with date and time together in the second column.
const PunchFileLayout kLog{PunchFormat::AttendanceLog, TextEncoding::Utf8, {}};
PunchFileLayout csvLayout(PunchColumns columns)
{
    return {PunchFormat::Csv, TextEncoding::Utf8, columns};
}

} // namespace

// Registering these types lets QTest::addColumn and QFETCH carry them in data rows.
Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(attendance::PunchFormat)
Q_DECLARE_METATYPE(attendance::PunchFileLayout)

class PunchImportTest : public QObject
{
    Q_OBJECT
private slots:
    // Each _data slot supplies rows for the test slot of the same name, which QTest runs once for
    // each row.
    void datesAndTimesRead_data();
    void datesAndTimesRead();
    void filesReadInTheirFormatAndEncoding_data();
    void filesReadInTheirFormatAndEncoding();
    void logsOfEveryLayout_data();
    void logsOfEveryLayout();
    void clockNumbersMapTheFilesNumbers_data();
    void clockNumbersMapTheFilesNumbers();
    void rulesDialogEditsClockNumbers_data();
    void rulesDialogEditsClockNumbers();
    void damagedFilesAreRefusedAndChangeNothing_data();
    void damagedFilesAreRefusedAndChangeNothing();
    void filesThatAreNoTextAreRefused_data();
    void filesThatAreNoTextAreRefused();
    void theSameFileTwiceAddsNothing();
    void importsAtOnceAddEachPunchOnce();
    void storedAndRepeatedPunches_data();
    void storedAndRepeatedPunches();
    void kindsByStatusOrByTime_data();
    void kindsByStatusOrByTime();
    void anOverlappingFileAddsOnlyItsNewPunches();
    void unknownStaffRefusesOrIsLeftOut();
    void aRefusalListsFiftyLinesAndTheCount();
    void dialogShowsTheFileAndImportsIt();
    void dialogKeepsARefusalOpen();
};

// Each row names the reader by its kind: "date", "time", or "both" for date and time together.
// Rows expecting "" must be refused; they cover impossible days, out-of-range fields, one-digit
// minutes, fractions and text left over.
void PunchImportTest::datesAndTimesRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected"); // ISO text, "" when it does not read

    QTest::newRow("ISO date") << "date" << QByteArray("2026-11-02") << "2026-11-02";
    QTest::newRow("slashes, one digit") << "date" << QByteArray("2026/1/5") << "2026-01-05";
    QTest::newRow("blanks around") << "date" << QByteArray(" 2026/11/02\t") << "2026-11-02";
    QTest::newRow("leap day") << "date" << QByteArray("2024-02-29") << "2024-02-29";
    QTest::newRow("no leap day") << "date" << QByteArray("2026-02-29") << "";
    QTest::newRow("month 13") << "date" << QByteArray("2026/13/1") << "";
    QTest::newRow("mixed separators") << "date" << QByteArray("2026-11/02") << "";
    QTest::newRow("two-digit year") << "date" << QByteArray("26-11-02") << "";
    QTest::newRow("year 0") << "date" << QByteArray("0000-01-01") << "";
    QTest::newRow("text after") << "date" << QByteArray("2026-11-02x") << "";
    QTest::newRow("three-digit day") << "date" << QByteArray("2026-11-002") << "";
    QTest::newRow("hour of one digit") << "time" << QByteArray("7:59") << "07:59:00";
    QTest::newRow("seconds") << "time" << QByteArray("23:59:59") << "23:59:59";
    QTest::newRow("second 60") << "time" << QByteArray("07:59:60") << "";
    QTest::newRow("hour 24") << "time" << QByteArray("24:00") << "";
    QTest::newRow("minute of one digit") << "time" << QByteArray("7:5") << "";
    QTest::newRow("fraction") << "time" << QByteArray("08:00:00.5") << "";
    QTest::newRow("empty") << "time" << QByteArray("") << "";
    QTest::newRow("log's form") << "both" << QByteArray("2026-11-02 08:00:01")
                                << "2026-11-02 08:00:01";
    QTest::newRow("T between") << "both" << QByteArray("2026-11-02T08:00") << "2026-11-02 08:00:00";
    QTest::newRow("slashes, blanks")
        << "both" << QByteArray("2026/11/2   8:00") << "2026-11-02 08:00:00";
    QTest::newRow("date alone") << "both" << QByteArray("2026-11-02") << "";
    QTest::newRow("nothing between") << "both" << QByteArray("2026-11-0208:00") << "";
}

void PunchImportTest::datesAndTimesRead()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    // -1 is the refusal every reader is expected to return. Otherwise the expected text is turned
    // into the readers' units: a Julian day for dates, seconds since midnight for times, and for
    // both the day times kSecondsPerDay plus the seconds. So "2026-11-02 08:00:01" becomes the
    // Julian day of 2026-11-02 times kSecondsPerDay, plus 28801.
    qint64 want = -1;
    if (kind == u"date" && !expected.isEmpty())
        want = QDate::fromString(expected, Qt::ISODate).toJulianDay();
    else if (kind == u"time" && !expected.isEmpty())
        want = QTime::fromString(expected, Qt::ISODate).msecsSinceStartOfDay() / 1000;
    else if (!expected.isEmpty())
        want = QDate::fromString(expected.left(10), Qt::ISODate).toJulianDay() * kSecondsPerDay +
               QTime::fromString(expected.mid(11), Qt::ISODate).msecsSinceStartOfDay() / 1000;
    // The text goes to the one reader its kind names, and the result must match exactly, refusal
    // included.
    const qint64 read = kind == u"date"   ? dateFromText(text)
                        : kind == u"time" ? timeFromText(text)
                                          : dateTimeFromText(text);
    QCOMPARE(read, want);
}

// Each row holds the file's bytes, the encoding and format detection must report, and the punches
// stored afterwards in table order, their times written with milliseconds.
void PunchImportTest::filesReadInTheirFormatAndEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<PunchFormat>("format");
    QTest::addColumn<QStringList>("stored");

    // A clock machine's log: padded staff numbers, more columns than three, the name in one of
    // them, CR LF line ends and a blank line.
    const QString log = QStringLiteral("    1\t2026-11-02 07:58:30\t0\t1\t张伟\r\n"
                                       "\r\n"
                                       "    2\t2026-11-02 08:01:00\t0\t1\t王芳\r\n"
                                       "    1\t2026-11-02 17:02:00\t1\t1\t张伟\r\n");
    // The blank line adds nothing and the names in the fifth column are not read. All four
    // encodings of this log must store the same three rows, 入, 入 and 出.
    const QStringList logStored{"1 入 2026-11-02 07:58:30.000", "2 入 2026-11-02 08:01:00.000",
                                "1 出 2026-11-02 17:02:00.000"};
    QTest::newRow("log, UTF-8") << log.toUtf8() << TextEncoding::Utf8 << PunchFormat::AttendanceLog
                                << logStored;
    QTest::newRow("log, UTF-8 with BOM") << "\xEF\xBB\xBF" + log.toUtf8() << TextEncoding::Utf8
                                         << PunchFormat::AttendanceLog << logStored;
    QTest::newRow("log, GBK") << gbk(log) << TextEncoding::Gbk << PunchFormat::AttendanceLog
                              << logStored;
    QTest::newRow("log, UTF-16LE") << utf16(QStringConverter::Utf16LE, log) << TextEncoding::Utf16LE
                                   << PunchFormat::AttendanceLog << logStored;
    // Without an in/out column, and added in the order of their times.
    QTest::newRow("CSV, date and time columns, GBK")
        << gbk(QStringLiteral("姓名,工号,日期,时间\n"
                              "王芳,2,2026/11/2,17:30:05\n"
                              "张伟,1,2026/11/2,7:59\n"
                              "王芳,2,2026/11/2,8:10\n"
                              "张伟,1,2026/11/3,8:00\n"))
        << TextEncoding::Gbk << PunchFormat::Csv
        << QStringList{"1 入 2026-11-02 07:59:00.000", "2 入 2026-11-02 08:10:00.000",
                       "2 出 2026-11-02 17:30:05.000", "1 入 2026-11-03 08:00:00.000"};
    // Quotes around a header name, a value and an in/out word are all removed. The words decide
    // the kind: 签退 and OUT give 出 and 上班 gives 入, even for staff 2's 08:00 punch, which the time
    // of day would make 入. Rows are stored by time, so the 08:00 line goes in before the 17:00
    // line it follows in the file.
    QTest::newRow("CSV, date-time and in/out columns, quoted")
        << QByteArray("\"打卡时间\",员工号,出入情况\n"
                      "\"2026-11-02 17:00\",1,签退\n"
                      "2026-11-02 08:00:00,1,\"上班\"\n"
                      "2026-11-03 08:00:00,2,OUT\n")
        << TextEncoding::Utf8 << PunchFormat::Csv
        << QStringList{"1 入 2026-11-02 08:00:00.000", "1 出 2026-11-02 17:00:00.000",
                       "2 出 2026-11-03 08:00:00.000"};
    // The UTF-16BE text carries its byte-order mark, since utf16 writes one by default, and ends
    // its lines with CR LF.
    QTest::newRow("CSV, UTF-16BE")
        << utf16(QStringConverter::Utf16BE, QStringLiteral("员工号,出入时间,出入情况\r\n"
                                                           "1,2026-11-02 08:00,入\r\n"
                                                           "1,2026-11-02 17:00,出\r\n"))
        << TextEncoding::Utf16BE << PunchFormat::Csv
        << QStringList{"1 入 2026-11-02 08:00:00.000", "1 出 2026-11-02 17:00:00.000"};
}

// Detection and import share one buffer. The folder starts empty, so added must equal the number
// of expected rows, and the table's order must match the list.
void PunchImportTest::filesReadInTheirFormatAndEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(PunchFormat, format);
    QFETCH(QStringList, stored);
    PunchFolder folder;
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    const PunchFileLayout layout = detectedLayout(file);
    QCOMPARE(layout.encoding, encoding);
    QCOMPARE(layout.format, format);
    const PunchImportResult result = importPunches(folder.path(), file, layout, false);
    QVERIFY2(!result.refused, qPrintable(resultText(result)));
    QCOMPARE(folder.punches(), stored);
    QCOMPARE(qsizetype(result.added), stored.size());

    // Read in the other encoding, the GBK file's names do not read; the punches do all the
    // same, as its numbers, dates and times are ASCII.
    if (encoding == TextEncoding::Gbk) {
        const PunchFileSample asGbk = samplePunchFile(file, format, TextEncoding::Gbk, 1);
        const PunchFileSample asUtf8 = samplePunchFile(file, format, TextEncoding::Utf8, 1);
        // The first sampled row is 张伟's in the log and 王芳's in the CSV, so either name is
        // accepted.
        QVERIFY(asGbk.rows[0].join(u' ').contains(QStringLiteral("王芳")) ||
                asGbk.rows[0].join(u' ').contains(QStringLiteral("张伟")));
        QCOMPARE_NE(asUtf8.rows[0], asGbk.rows[0]);
    }
}

// Each row is text that is written as UTF-8. Most rows are logs in the shapes a clock might write;
// the last is a CSV whose known header names make it one.
void PunchImportTest::logsOfEveryLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PunchFormat>("format");

    // Each the same three punches: 1 in, 2 in, 1 out by the machine's status, which the time of
    // day would judge otherwise for the last (16:02 is after the middle, but 2's 09:00 is too).
    QTest::newRow("a name between number and time") << "1\t张伟\t2026-11-02 07:58:30\t1\t0\t0\n"
                                                       "2\t王芳\t2026-11-02 13:01:00\t1\t0\t0\n"
                                                       "1\t张伟\t2026-11-02 17:02:00\t1\t1\t0\n"
                                                    << PunchFormat::AttendanceLog;
    // A header of names that are not known ones does not turn the file into a CSV; it is still
    // read as a log.
    QTest::newRow("commas, a header of unknown names") << "No.,Name,Time,Verify,State\n"
                                                          "1,张伟,2026-11-02 07:58:30,1,0\n"
                                                          "2,王芳,2026-11-02 13:01:00,1,0\n"
                                                          "1,张伟,2026-11-02 17:02:00,1,1\n"
                                                       << PunchFormat::AttendanceLog;
    QTest::newRow("commas, quoted, the status alone")
        << "\"1\",\"张伟\",\"2026-11-02 07:58:30\",\"0\"\r\n"
           "\"2\",\"王芳\",\"2026-11-02 13:01:00\",\"0\"\r\n"
           "\"1\",\"张伟\",\"2026-11-02 17:02:00\",\"1\"\r\n"
        << PunchFormat::AttendanceLog;
    // Date and time stand in separate fields split by runs of spaces, yet they are joined into one
    // punch time.
    QTest::newRow("runs of spaces, date and time apart") << "     1  2026-11-02  07:58:30   1  0\n"
                                                            "     2  2026-11-02  13:01:00   1  0\n"
                                                            "     1  2026-11-02  17:02:00   1  1\n"
                                                         << PunchFormat::AttendanceLog;
    // The second record writes its time as "2026/11/2 13:01", which must read the same as 13:01:00
    // on that day.
    QTest::newRow("runs of spaces, a header") << "  工号   姓名   打卡时间              状态\n"
                                                 "     1   张伟   2026-11-02 07:58:30   0\n"
                                                 "     2   王芳   2026/11/2 13:01       0\n"
                                                 "     1   张伟   2026-11-02 17:02:00   1\n"
                                              << PunchFormat::AttendanceLog;
    QTest::newRow("tabs, a header, date and time in two columns")
        << "AC-No.\tName\tDate\tTime\tState\n"
           "1\t张伟\t2026-11-02\t07:58:30\t0\n"
           "2\t王芳\t2026-11-02\t13:01:00\t0\n"
           "1\t张伟\t2026-11-02\t17:02:00\t1\n"
        << PunchFormat::AttendanceLog;
    QTest::newRow("a CSV whose header names its columns") << "姓名,员工号,出入时间,出入情况\n"
                                                             "张伟,1,2026-11-02 07:58:30,入\n"
                                                             "王芳,2,2026-11-02 13:01:00,入\n"
                                                             "张伟,1,2026-11-02 17:02:00,出\n"
                                                          << PunchFormat::Csv;
}

// However the fields are separated, whatever stands between, the line's time, number and
// status are found.
void PunchImportTest::logsOfEveryLayout()
{
    // Status is forced, so each kind comes from the file's status or in/out column. Staff 2's
    // 13:01 punch, after the 12:30 middle of the day, is still stored 入.
    QFETCH(QString, text);
    QFETCH(PunchFormat, format);
    PunchFolder folder;
    QBuffer file;
    file.setData(text.toUtf8());
    file.open(QIODevice::ReadOnly);
    const PunchFileLayout layout = detectedLayout(file);
    QCOMPARE(layout.format, format);
    const PunchImportResult result =
        importPunches(folder.path(), file, layout, false, PunchKinds::Status);
    QVERIFY2(!result.refused, qPrintable(resultText(result)));
    QCOMPARE(folder.punches(),
             QStringList({"1 入 2026-11-02 07:58:30.000", "2 入 2026-11-02 13:01:00.000",
                          "1 出 2026-11-02 17:02:00.000"}));
}

// said is the whole result text: its headline, then each problem line. When refused, nothing is
// stored. When the unknown line is left out, the other three lines are stored and the headline
// counts one unknown.
void PunchImportTest::clockNumbersMapTheFilesNumbers_data()
{
    QTest::addColumn<bool>("skipUnknown");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("stored");

    const QString nobody = QStringLiteral(
        "第 4 行：999999999 不是考勤号表 kqhm.DB 中的考勤号，也不是员工表 ryxx.DB 中的员工号");
    QTest::newRow("a number of nobody refuses")
        << false << "没有导入任何打卡记录：1 行不能导入。\n" + nobody << QStringList();
    QTest::newRow("a number of nobody left out")
        << true
        << "导入了 3 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条，员工号未知而未导入 1 "
           "条。出入按机器状态：按所选。\n" +
               nobody
        << QStringList{"1 入 2026-11-02 07:58:00.000", "2 入 2026-11-02 08:01:00.000",
                       "1 出 2026-11-02 17:00:00.000"};
}

// Nine-digit clock numbers map to the staff; a staff number without one is taken as it is.
void PunchImportTest::clockNumbersMapTheFilesNumbers()
{
    QFETCH(bool, skipUnknown);
    QFETCH(QString, said);
    QFETCH(QStringList, stored);
    PunchFolder folder;
    // The pairs go in unordered and come back sorted by clock number, 100000002 before 202600001.
    writeClockNumbers(folder.path(), {{202600001, 1}, {100000002, 2}});
    QCOMPARE(readClockNumbers(folder.path()), QList<ClockNumber>({{100000002, 2}, {202600001, 1}}));
    const QByteArray log("202600001\t2026-11-02 07:58:00\t1\t0\n"
                         "        2\t2026-11-02 08:01:00\t1\t0\n"
                         "202600001\t2026-11-02 17:00:00\t1\t1\n"
                         "999999999\t2026-11-02 17:00:00\t1\t1\n");
    const PunchImportResult result = import(folder, log, kLog, skipUnknown, PunchKinds::Status);
    QCOMPARE(resultText(result), said);
    QCOMPARE(folder.punches(), stored);
}

// The table already holds 5000 on its first row, so the first added row is the table's row 2, as
// the ten-digit refusal names it.
void PunchImportTest::rulesDialogEditsClockNumbers_data()
{
    QTest::addColumn<QStringList>("rows"); // 考勤号 and 员工号 of each row added, "|" between
    QTest::addColumn<QString>("refusal");  // empty when stored

    // A row with both cells empty is passed over, and the blanks around " 100000002 | 2" are
    // trimmed, as the stored list shows.
    QTest::newRow("stored, an empty row passed over")
        << QStringList{"202600001|1", "|", " 100000002 | 2"} << "";
    QTest::newRow("ten digits") << QStringList{"1234567890|1"}
                                << "考勤号第 2 行：考勤号“1234567890”不是 1 到 999999999 的整数。";
    QTest::newRow("a number twice") << QStringList{"7|1", "7|2"} << "考勤号 7 出现了两次。";
    QTest::newRow("a staff number without a record")
        << QStringList{"7|9"} << "考勤号 7 的员工号 9 在员工表 ryxx.DB 中没有记录。";
}

// The rules dialog's clock numbers: stored with the rules, or refused with nothing stored.
void PunchImportTest::rulesDialogEditsClockNumbers()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, refusal);
    PunchFolder folder;
    // One stored clock number fills the page's first row before anything is added, which the check
    // below reads.
    writeClockNumbers(folder.path(), {{5000, 1}});
    RulesDialog dialog(folder.path(), readRules(folder.path()));
    // The start time is changed so the test can tell whether the rules were stored along with the
    // clock numbers. If stored, 7:45 is 7 * 3600 + 45 * 60 = 27900 s; if refused, 8 * 3600 = 28800
    // s remains.
    dialog.field("start")->setText("7:45");
    auto *page = dialog.findChild<ClockNumberPage *>();
    QVERIFY(page);
    QCOMPARE(page->table()->item(0, 0)->text(), QStringLiteral("5000"));
    for (const QString &row : rows) {
        // addNumber appends a row, and the two cells of the last row are filled from the text on
        // either side of "|".
        page->addNumber();
        const int at = page->table()->rowCount() - 1;
        page->table()->item(at, 0)->setText(row.section(u'|', 0, 0));
        page->table()->item(at, 1)->setText(row.section(u'|', 1, 1));
    }
    MessageBoxRecorder boxes;
    // The dialog is opened before accept so that afterwards isVisible tells whether a refusal kept
    // it open.
    dialog.open();
    dialog.accept();
    // When stored, there is no box and the three clock numbers come back sorted, 5000 first. When
    // refused, there is one box with the refusal's text, the dialog is still shown, and neither
    // the clock numbers nor the start time have changed.
    if (refusal.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(readClockNumbers(folder.path()),
                 QList<ClockNumber>({{5000, 1}, {100000002, 2}, {202600001, 1}}));
        QCOMPARE(readRules(folder.path()).schedule.start, 7 * 3600 + 45 * 60);
        return;
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, refusal);
    QVERIFY(dialog.isVisible());
    QCOMPARE(readClockNumbers(folder.path()), QList<ClockNumber>({{5000, 1}}));
    QCOMPARE(readRules(folder.path()).schedule.start, 8 * 3600);
}

// Each row gives bytes, a layout chosen by hand, and a text the message must contain. The refusals
// name the file line and quote any value to blame.
void PunchImportTest::damagedFilesAreRefusedAndChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PunchFileLayout>("layout");
    QTest::addColumn<QString>("error"); // the refusal's text or the error's message

    // The second line stops after "17:0" with no further tab, so it has two fields where a log
    // line needs three.
    QTest::newRow("truncated line")
        << QByteArray("1\t2026-11-02 08:00:00\t0\n1\t2026-11-02 17:0") << kLog
        << "没有导入任何打卡记录：1 行不能导入。\n第 2 行：只有 2 列，考勤机记录每行至少有 3 列";
    QTest::newRow("truncated date")
        << QByteArray("1\t2026-11-02 08:00:00\t0\n1\t2026-11-0\t1\n") << kLog
        << "第 2 行：日期时间“2026-11-0”读不出，应写作 YYYY-MM-DD HH:MM:SS";
    // Staff numbers are read as 16-bit integers, -32768 to 32767, and "A7" is no integer at all.
    QTest::newRow("staff number that is no number")
        << QByteArray("1\t2026-11-02 08:00:00\t0\nA7\t2026-11-02 08:00:00\t0\n") << kLog
        << "第 2 行：员工号“A7”不是 -32768 到 32767 的整数";
    // 1234567890 has ten digits. That is out of range for a staff number and over nine digits for
    // a clock number, so the message names both.
    QTest::newRow("staff number out of range")
        << QByteArray("1234567890\t2026-11-02 08:00:00\t0\n") << kLog
        << "第 1 行：员工号“1234567890”不是 -32768 到 32767 的整数，也不是九位以内的考勤号";
    QTest::newRow("a line without a date-time")
        << QByteArray("1\t张伟\t2026-11-02 08:00:00\t0\n2\t王芳\t昨天\t0\n") << kLog
        << "第 2 行：找不到日期时间，应写作 YYYY-MM-DD HH:MM:SS";
    // The fields are split by single spaces, and the second line ends right after its time.
    QTest::newRow("a date-time without a status")
        << QByteArray("1 2026-11-02 08:00:00 0\n1 2026-11-02 17:00:00\n") << kLog
        << "第 2 行：日期时间后没有状态";
    // The date-time comes first on the line, so there is no field before it to be the staff
    // number.
    QTest::newRow("a date-time without a number")
        << QByteArray("2026-11-02 08:00:00,1,0\n") << kLog << "第 1 行：日期时间前没有员工号";
    QTest::newRow("impossible date in CSV")
        << QByteArray("员工号,日期,时间\n1,2026-02-30,08:00\n") << csvLayout({0, 1, 2, -1})
        << "第 2 行：日期“2026-02-30”读不出，应写作 YYYY-MM-DD 或 YYYY/M/D";
    QTest::newRow("time in CSV") << QByteArray("员工号,日期,时间\n1,2026-11-02,8点\n")
                                 << csvLayout({0, 1, 2, -1})
                                 << "第 2 行：时间“8点”读不出，应写作 HH:MM 或 HH:MM:SS";
    // "进出" is neither an in word nor an out word.
    QTest::newRow("in/out word") << QByteArray("员工号,时间,出入\n1,2026-11-02 08:00,进出\n")
                                 << csvLayout({0, 1, -1, 2}) << "第 2 行：出入“进出”读不出";
    // The in/out column chosen is the third, but the line has only two fields.
    QTest::newRow("CSV line too short")
        << QByteArray("员工号,时间,出入\n1,2026-11-02 08:00\n") << csvLayout({0, 1, -1, 2})
        << "第 2 行：只有 2 列，所选的列要到第 3 列";
    // The quote opened before the date-time is never closed before the file ends.
    QTest::newRow("quote not closed")
        << QByteArray("员工号,时间\n1,\"2026-11-02 08:00\n") << csvLayout({0, 1, -1, -1})
        << "第 2 行：引号里的值没有结束的引号";
    // An empty log simply has no punches. An empty CSV also lacks the header a CSV needs, so its
    // message differs. A header alone gets the same message as the empty log.
    QTest::newRow("empty file") << QByteArray() << kLog << "文件中没有打卡记录";
    QTest::newRow("empty CSV file")
        << QByteArray() << csvLayout({0, 1, -1, -1}) << "文件是空的，CSV 文件要有一行标题";
    QTest::newRow("CSV header only")
        << QByteArray("员工号,时间\n") << csvLayout({0, 1, -1, -1}) << "文件中没有打卡记录";
    // Bytes of anything, line breaks among them, read as a log: refused line by line, each
    // value quoted short.
    QByteArray junk;
    // Each step is a linear congruential update from the fixed seed 7, so every run builds the
    // same 4000 bytes. Each byte is the top eight bits of the 32-bit state.
    quint32 state = 7;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        junk += char(state >> 24);
    }
    // Tabs become spaces, and a last line is added with a date but no time. The file then holds
    // lines of many shapes and must still be refused with "行不能导入".
    junk.replace('\t', ' ');
    junk += "\n1\t2026-11-02\t0\n";
    QTest::newRow("binary junk") << junk << kLog << "行不能导入";
}

void PunchImportTest::damagedFilesAreRefusedAndChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PunchFileLayout, layout);
    QFETCH(QString, error);
    PunchFolder folder;
    // One punch is stored first, so the check covers a table that holds a record, not only an
    // empty one.
    folder.sql("cqjl.DB", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
                          "(1, '入', '2026-11-01 08:00:00.000')");
    const QByteArray before = folder.tableBytes();
    PunchImportResult result;
    // When errorOf gives no message, the import raised nothing, so it must have refused; its
    // result text is then checked instead.
    QString message = errorOf([&] { result = import(folder, bytes, layout); });
    if (message.isEmpty()) {
        QVERIFY(result.refused);
        message = resultText(result);
        // Each value quoted short, however long the line.
        for (const PunchLineProblem &p : result.problems)
            QVERIFY2(p.what.size() < 120, qPrintable(p.what));
    }
    QVERIFY2(message.contains(error), qPrintable(message));
    // Whether the file was refused through an error or through its result, the table must be
    // unchanged.
    QCOMPARE(folder.tableBytes(), before);
}

void PunchImportTest::filesThatAreNoTextAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // FILE for how the message names the file

    const QString log = QStringLiteral("1\t2026-11-02 08:00:00\t0\t张伟\n"
                                       "2\t2026-11-02 08:00:00\t0\t王芳\n");
    QTest::newRow("NUL bytes") << QByteArray(5000, '\0') << "FILE不是文本文件：第 1 行有 NUL 字节";
    // 3 << 19 is 1,572,864 bytes of "1" with no line break, more than the first 1 MB the message
    // speaks of.
    QTest::newRow("no line break")
        << QByteArray(3 << 19, '1') << "FILE不是文本文件：前 1 MB 中没有换行";
    // The same two log lines, written as UTF-16LE with no mark.
    QTest::newRow("UTF-16 without a byte-order mark")
        << utf16(QStringConverter::Utf16LE, log, false)
        << "FILE像是没有字节顺序标记（BOM）的 UTF-16LE";
    // Not GBK, in which nearly every character of UTF-8 text would be a bad byte.
    QTest::newRow("UTF-8 but for a byte") << log.toUtf8() + "1\t2026-11-02 17:00:00\t1\t张\xFF\n"
                                          << "FILE是 UTF-8，但第 3 行有一个不是 UTF-8 的字节";
    QTest::newRow("a line of 2 MB") << log.toUtf8() + QByteArray(2 << 20, '1') + '\n'
                                    << "第 3 行：这一行超过 1 MB";
}

// Whatever the file, the tool's look at it and the dialog's say in a line what it is and hold
// no more of it than a line's worth; the table is not changed.
void PunchImportTest::filesThatAreNoTextAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    PunchFolder folder;
    const QByteArray before = folder.tableBytes();
    // The tool's path: the message names the file as "文件".
    QString message = errorOf([&] { importDetected(folder, bytes); });
    // QString(error) copies the text, so error itself still holds FILE for the dialog's check
    // below. left(1000) keeps a failure's printout short.
    QVERIFY2(message.startsWith(QString(error).replace("FILE", "文件")),
             qPrintable(message.left(1000)));

    QTemporaryDir dir;
    const QString path = writeFile(dir, "punches.txt", bytes);
    // The dialog's path: the error is raised while the dialog is built from the path, and the
    // message names the file by its path in quotes.
    message = errorOf([&] { PunchImportDialog(folder.path(), path); });
    QVERIFY2(message.startsWith(error.replace("FILE", QStringLiteral("“%1”").arg(path))),
             qPrintable(message.left(1000)));
    QCOMPARE(folder.tableBytes(), before);
}

void PunchImportTest::theSameFileTwiceAddsNothing()
{
    PunchFolder folder;
    // Staff 1's 08:00:20 press is 20 s after 08:00:00 with the same status, so it is merged: three
    // added and one merged. Importing again finds the three already stored, merges the repeat
    // again and adds nothing.
    const QByteArray log("1\t2026-11-02 08:00:00\t0\n"
                         "1\t2026-11-02 08:00:20\t0\n"
                         "2\t2026-11-02 08:00:00\t0\n"
                         "1\t2026-11-02 17:00:00\t1\n");
    QCOMPARE(counts(import(folder, log, kLog)), QStringLiteral("3/0/1/0"));
    const QStringList once = folder.punches();
    QCOMPARE(counts(import(folder, log, kLog)), QStringLiteral("0/3/1/0"));
    QCOMPARE(folder.punches(), once);

    // Without an in/out column the kinds come out the same each time, so again nothing.
    const QByteArray csv("员工号,出入时间\n2,2026-11-03 08:00\n2,2026-11-03 17:00\n");
    // By time, 08:00 gives 入 and 17:00 gives 出 on both imports, so the second import finds both
    // already stored.
    QCOMPARE(counts(importDetected(folder, csv)), QStringLiteral("2/0/0/0"));
    QCOMPARE(counts(importDetected(folder, csv)), QStringLiteral("0/2/0/0"));
    QCOMPARE(folder.punches().size(), once.size() + 2);
}

void PunchImportTest::importsAtOnceAddEachPunchOnce()
{
    PunchFolder folder;
    if (!folder.onServer())
        QSKIP("a table file's write lock lets one program write at a time");
    const QByteArray log("1\t2026-11-02 08:00:00\t0\n"
                         "2\t2026-11-02 08:01:00\t0\n");
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("punches.dat"), log);
    // Another program's import of the same punches, stored but not yet committed.
    const std::unique_ptr<PgSession> other = PgSession::connect(folder.path());
    // The other session takes a transaction-scoped advisory lock keyed on cqjl's oid, which
    // PostgreSQL holds until the transaction ends. It then inserts the same two punches without
    // committing them.
    other->run(QStringLiteral("BEGIN"));
    other->run(QStringLiteral("SELECT pg_advisory_xact_lock('cqjl'::regclass::oid::bigint)"));
    other->run(QStringLiteral("INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES (1, '入', "
                              "'2026-11-02 08:00:00'), (2, '入', '2026-11-02 08:01:00')"));

    // While it goes on for longer than a clerk would wait: refused, nothing stored.
    const QString message = errorOf([&] { import(folder, log, kLog); });
    QVERIFY2(message.contains(QStringLiteral("is locked by another program adding many records "
                                             "at once; try again when it is free")),
             qPrintable(message));

    // One that ends while this one waits: this one then finds its punches stored.
    QProcess tool;
    // The tables tool imports the same file in a separate process, so it waits on the same lock
    // from outside this test.
    tool.start(QStringLiteral(VANTOREL_TABLES_TOOL),
               {QStringLiteral("punches"), folder.path(), QStringLiteral("cqjl"), file});
    const QDeadlineTimer deadline(60000);
    // Busy-waits until pg_locks shows exactly one advisory lock not granted, which is the tool
    // waiting, or until the tool exits or 60 s pass. Committing before the tool waits would not
    // exercise the waiting at all.
    while (folder.scalar(QStringLiteral("cqjl.DB"),
                         QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = "
                                        "'advisory' AND NOT granted")) != u"1" &&
           !deadline.hasExpired() && tool.state() != QProcess::NotRunning)
        ;
    // COMMIT releases the lock and makes the two rows visible. The tool must then count both as
    // already stored, add none and exit with 0.
    other->run(QStringLiteral("COMMIT"));
    QVERIFY(tool.waitForFinished(60000));
    const QString said =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    QVERIFY2(tool.exitCode() == 0 &&
                 said.contains(QStringLiteral("导入了 0 条打卡记录；已有而跳过 2 条")),
             qPrintable(said));
    // Only the other session's two rows are in the table: no punch was added twice.
    QCOMPARE(folder.punches(),
             QStringList({"1 入 2026-11-02 08:00:00.000", "2 入 2026-11-02 08:01:00.000"}));
}

void PunchImportTest::storedAndRepeatedPunches_data()
{
    QTest::addColumn<QString>("stored"); // values of INSERT INTO cqjl (员工号, 出入情况, 出入时间)
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QStringList>("added");

    // This header gives staff, date-time and in/out columns, so in every row but the last the
    // kinds come from the file.
    const QByteArray head("员工号,出入时间,出入\n");
    QTest::newRow("same kind 59 s apart")
        << ""
        << head + "1,2026-11-02 08:00:00,入\n"
                  "1,2026-11-02 08:00:59,入\n"
        << "1/0/1/0" << QStringList{"1 入 2026-11-02 08:00:00.000"};
    // The lines are out of order. Sorted by time, 08:00:00 is kept and 08:01:00, exactly 60 s
    // later, is merged; 60 s still counts as a repeat, while 61 s in the next row does not.
    QTest::newRow("60 s apart") << ""
                                << head + "1,2026-11-02 08:01:00,入\n"
                                          "1,2026-11-02 08:00:00,入\n"
                                << "1/0/1/0" << QStringList{"1 入 2026-11-02 08:00:00.000"};
    QTest::newRow("61 s apart") << ""
                                << head + "1,2026-11-02 08:00:00,入\n1,2026-11-02 08:01:01,入\n"
                                << "2/0/0/0"
                                << QStringList{"1 入 2026-11-02 08:00:00.000",
                                               "1 入 2026-11-02 08:01:01.000"};
    // Measured from the punch kept, not from the one merged before.
    QTest::newRow("a chain of repeats")
        << ""
        << head + "1,2026-11-02 08:00:00,入\n1,2026-11-02 08:00:50,入\n"
                  "1,2026-11-02 08:01:40,入\n"
        << "2/0/1/0" << QStringList{"1 入 2026-11-02 08:00:00.000", "1 入 2026-11-02 08:01:40.000"};
    // An in and an out 10 s apart are both kept, because only punches of the same kind merge.
    QTest::newRow("in and out 10 s apart")
        << "" << head + "1,2026-11-02 08:00:00,入\n1,2026-11-02 08:00:10,出\n"
        << "2/0/0/0" << QStringList{"1 入 2026-11-02 08:00:00.000", "1 出 2026-11-02 08:00:10.000"};
    // Two people at the same second both stay, and staff 1 is stored first although the file lists
    // staff 2 first.
    QTest::newRow("two people, one second")
        << "" << head + "2,2026-11-02 08:00:00,入\n1,2026-11-02 08:00:00,入\n"
        << "2/0/0/0" << QStringList{"1 入 2026-11-02 08:00:00.000", "2 入 2026-11-02 08:00:00.000"};
    QTest::newRow("the same line twice")
        << "" << head + "1,2026-11-02 08:00,入\n1,2026-11-02 08:00,入\n"
        << "1/0/1/0" << QStringList{"1 入 2026-11-02 08:00:00.000"};
    // Stored with milliseconds, as a clerk may have typed them: the same second.
    QTest::newRow("stored in the same second")
        << "(1, '入', '2026-11-02 08:00:00.500')" << head + "1,2026-11-02 08:00:00,入\n"
        << "0/1/0/0" << QStringList();
    // A stored 出 does not match the file's 入 at the same second, so the 入 is added.
    QTest::newRow("stored of the other kind")
        << "(1, '出', '2026-11-02 08:00:00.000')" << head + "1,2026-11-02 08:00:00,入\n"
        << "1/0/0/0" << QStringList{"1 入 2026-11-02 08:00:00.000"};
    // A stored punch of the same kind 30 s before or after the file's takes it in. That counts in
    // the third figure as merged, and nothing is added.
    QTest::newRow("stored 30 s before")
        << "(1, '入', '2026-11-02 07:59:30.000')" << head + "1,2026-11-02 08:00:00,入\n"
        << "0/0/1/0" << QStringList();
    QTest::newRow("stored 30 s after")
        << "(1, '入', '2026-11-02 08:00:30.000')" << head + "1,2026-11-02 08:00:00,入\n"
        << "0/0/1/0" << QStringList();
    // Beyond the file's days, yet within a minute of its first punch.
    QTest::newRow("stored before midnight")
        << "(1, '入', '2026-11-01 23:59:30.000')" << head + "1,2026-11-02 00:00:10,入\n"
        << "0/0/1/0" << QStringList();
    // Stored rows of staff 2, or with a NULL kind or time, match nothing, so the file's punch is
    // added.
    QTest::newRow("stored of another person, a blank kind or time")
        << "(2, '入', '2026-11-02 08:00:00.000'), (1, NULL, '2026-11-02 08:00:00.000'), "
           "(1, '入', NULL)"
        << head + "1,2026-11-02 08:00:00,入\n"
        << "1/0/0/0" << QStringList{"1 入 2026-11-02 08:00:00.000"};
    // Without an in/out column: in before the middle of the school day (12:30), out from it on;
    // a repeat within a minute is merged.
    QTest::newRow("kinds by the time of day")
        << ""
        << QByteArray("员工号,日期,时间\n1,2026-11-02,12:00\n1,2026-11-02,08:00\n"
                      "1,2026-11-02,08:00:40\n1,2026-11-02,17:00\n1,2026-11-02,17:00:30\n"
                      "2,2026-11-02,17:00\n1,2026-11-03,07:50\n")
        << "5/0/2/0"
        << QStringList{"1 入 2026-11-02 08:00:00.000", "1 入 2026-11-02 12:00:00.000",
                       "1 出 2026-11-02 17:00:00.000", "2 出 2026-11-02 17:00:00.000",
                       "1 入 2026-11-03 07:50:00.000"};
}

// In the last row, 12:00 is before 12:30 and so is 入. 08:00:40 and 17:00:30 merge into 08:00 and
// 17:00, and staff 2's 17:00 is kept apart from staff 1's, which gives 5 added and 2 merged.
void PunchImportTest::storedAndRepeatedPunches()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, csv);
    QFETCH(QString, counts);
    QFETCH(QStringList, added);
    PunchFolder folder;
    // The stored rows go in before the import, and before is read afterwards, so only the rows the
    // import appends are compared.
    if (!stored.isEmpty())
        folder.sql("cqjl.DB", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES " + stored);
    const QStringList before = folder.punches();
    const PunchImportResult result = importDetected(folder, csv);
    QVERIFY2(!result.refused, qPrintable(resultText(result)));
    // ::counts names the helper, because the fetched QString counts hides it inside this function.
    QCOMPARE(::counts(result), counts);
    QCOMPARE(folder.punches().mid(before.size()), added);
}

// PunchKinds is declared here, ahead of the data function that first puts it in a column.
Q_DECLARE_METATYPE(attendance::PunchKinds)

void PunchImportTest::kindsByStatusOrByTime_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<PunchKinds>("kinds");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("reason"); // what the result's headline ends with

    // The school day is the default 08:00 to 17:00: its middle is 12:30.
    QTest::newRow("a clock that never asks")
        << realLog(1, 2) << PunchKinds::Auto
        << QStringList{"1 入 2026-11-02 07:55:10.000", "2 入 2026-11-02 08:02:00.000",
                       "2 出 2026-11-02 16:58:00.000", "1 出 2026-11-02 17:05:30.000",
                       "1 入 2026-11-03 07:55:10.000", "2 入 2026-11-03 08:02:00.000",
                       "2 出 2026-11-03 16:58:00.000", "1 出 2026-11-03 17:05:30.000"}
        << "出入按时间判断：午后的打卡只有 0% 标为出。";
    // Check-in 0, check-out 1, break-out 2, break-in 3, overtime-in 4, overtime-out 5; a status
    // of no known meaning (9) is judged by time, and is no refusal.
    const QByteArray statuses("1\t2026-11-02 08:00:00\t1\t0\t0\n"
                              "1\t2026-11-02 12:00:00\t1\t2\t0\n"
                              "1\t2026-11-02 13:00:00\t1\t3\t0\n"
                              "1\t2026-11-02 17:00:00\t1\t1\t0\t7\n"
                              "1\t2026-11-02 18:00:00\t15\t4\t0\n"
                              "1\t2026-11-02 20:00:00\t2\t5\t0\n"
                              "2\t2026-11-02 08:10:00\t1\t9\t0\n");
    // Statuses are taken from the fourth field; verify modes 15 and 2 and the sixth field 7 change
    // nothing. By status, 12:00 with 2 is 出 and 18:00 with 4 is 入, each the reverse of what the
    // time of day would give. Staff 2's status 9 at 08:10 is judged 入 by time.
    QTest::newRow("statuses 0 to 5")
        << statuses << PunchKinds::Auto
        << QStringList{"1 入 2026-11-02 08:00:00.000", "2 入 2026-11-02 08:10:00.000",
                       "1 出 2026-11-02 12:00:00.000", "1 入 2026-11-02 13:00:00.000",
                       "1 出 2026-11-02 17:00:00.000", "1 入 2026-11-02 18:00:00.000",
                       "1 出 2026-11-02 20:00:00.000"}
        << "出入按机器状态：上午 100% 标为入，午后 100% 标为出。";
    // When time is asked for, every status is passed over: 12:00 is 入, and 13:00, 18:00 and 20:00
    // are 出.
    QTest::newRow("statuses judged by time as asked")
        << statuses << PunchKinds::Time
        << QStringList{"1 入 2026-11-02 08:00:00.000", "2 入 2026-11-02 08:10:00.000",
                       "1 入 2026-11-02 12:00:00.000", "1 出 2026-11-02 13:00:00.000",
                       "1 出 2026-11-02 17:00:00.000", "1 出 2026-11-02 18:00:00.000",
                       "1 出 2026-11-02 20:00:00.000"}
        << "出入按时间判断：按所选。";
    // Three columns: the third is the status, as ever.
    QTest::newRow("statuses of three columns taken as asked")
        << QByteArray("1\t2026-11-02 08:00:00\t1\n2\t2026-11-02 17:00:00\t4\n")
        << PunchKinds::Status
        << QStringList{"1 出 2026-11-02 08:00:00.000", "2 入 2026-11-02 17:00:00.000"}
        << "出入按机器状态：按所选。";
    // 12:30:00 itself already counts as afternoon, so 12:29:59 is 入 and 12:30:00 is 出.
    QTest::newRow("one second before the middle and at it")
        << QByteArray("1\t2026-11-02 12:29:59\t1\t0\t0\n2\t2026-11-02 12:30:00\t1\t0\t0\n")
        << PunchKinds::Time
        << QStringList{"1 入 2026-11-02 12:29:59.000", "2 出 2026-11-02 12:30:00.000"}
        << "出入按时间判断：按所选。";
    // Merged first, then judged: a double press across the middle is one punch, not in and out.
    QTest::newRow("a double press across the middle")
        << QByteArray("1\t2026-11-02 12:29:50\t1\t0\t0\n1\t2026-11-02 12:30:10\t1\t0\t0\n")
        << PunchKinds::Time << QStringList{"1 入 2026-11-02 12:29:50.000"}
        << "出入按时间判断：按所选。";
    // Auto at the edge: 4 of 5 in the morning is 80 %, 3 of 4 is not enough.
    const QByteArray threeOfFour("1\t2026-11-02 08:00:00\t1\t0\t0\n"
                                 "1\t2026-11-03 08:00:00\t1\t0\t0\n"
                                 "1\t2026-11-04 08:00:00\t1\t0\t0\n"
                                 "1\t2026-11-05 08:00:00\t1\t1\t0\n"
                                 "1\t2026-11-02 17:00:00\t1\t1\t0\n");
    // With a fifth morning punch of status 0, four of the five morning punches are marked in, so
    // statuses are taken. That makes 11-05's 08:00 punch, with status 1, 出.
    QTest::newRow("auto takes statuses plausible on both sides")
        << threeOfFour + "1\t2026-11-06 08:00:00\t1\t0\t0\n"
        << PunchKinds::Auto
        << QStringList{"1 入 2026-11-02 08:00:00.000", "1 出 2026-11-02 17:00:00.000",
                       "1 入 2026-11-03 08:00:00.000", "1 入 2026-11-04 08:00:00.000",
                       "1 出 2026-11-05 08:00:00.000", "1 入 2026-11-06 08:00:00.000"}
        << "出入按机器状态：上午 80% 标为入，午后 100% 标为出。";
    // Without that punch, three of four is 75 %, so time decides and 11-05's 08:00 punch becomes
    // 入.
    QTest::newRow("auto judges by time when the morning is not plausible")
        << threeOfFour << PunchKinds::Auto
        << QStringList{"1 入 2026-11-02 08:00:00.000", "1 出 2026-11-02 17:00:00.000",
                       "1 入 2026-11-03 08:00:00.000", "1 入 2026-11-04 08:00:00.000",
                       "1 入 2026-11-05 08:00:00.000"}
        << "出入按时间判断：上午的打卡只有 75% 标为入。";
}

void PunchImportTest::kindsByStatusOrByTime()
{
    QFETCH(QByteArray, log);
    QFETCH(PunchKinds, kinds);
    QFETCH(QStringList, stored);
    QFETCH(QString, reason);
    PunchFolder folder;
    // Every row is imported as a UTF-8 log with the kinds asked for. byTime must agree with
    // whether the headline's reason starts with judging by time.
    const PunchImportResult result = import(folder, log, kLog, false, kinds);
    QVERIFY2(!result.refused, qPrintable(resultText(result)));
    QCOMPARE(folder.punches(), stored);
    QCOMPARE(result.byTime, reason.startsWith(QStringLiteral("出入按时间判断")));
    QVERIFY2(resultHeadline(result).endsWith(reason), qPrintable(resultHeadline(result)));
}

// The machine's whole memory read again later: only what is new is added, and a double press
// whose first press came with the earlier file is merged into it, even across the middle of
// the day.
void PunchImportTest::anOverlappingFileAddsOnlyItsNewPunches()
{
    PunchFolder folder;
    // The first file holds realLog's 8 punches and 4 repeats, plus staff 1 at 11-03 12:29:50,
    // giving 9 added and 4 merged. Read again, the 9 are stored and the same 4 are merged.
    const QByteArray first = realLog(1, 2) + "1\t2026-11-03 12:29:50\t1\t0\t0\n";
    QCOMPARE(counts(import(folder, first, kLog)), QStringLiteral("9/0/4/0"));
    QCOMPARE(counts(import(folder, first, kLog)), QStringLiteral("0/9/4/0"));
    const QStringList once = folder.punches();
    QVERIFY(once.contains(QStringLiteral("1 入 2026-11-03 12:29:50.000")));

    // The second file repeats those two days and adds 11-04: 12 punches and 6 repeats of its own.
    // Its 12:30:10 is 20 s after the stored 12:29:50, and staff 2's 08:02:30 is 30 s after the
    // stored 08:02:00; both merge into the stored punches. That gives 8 stored, 6 + 2 = 8 merged,
    // and 11-04's 4 punches added.
    const QByteArray second =
        realLog(1, 3) + "1\t2026-11-03 12:30:10\t1\t0\t0\n" + "2\t2026-11-03 08:02:30\t1\t0\t0\n";
    const PunchImportResult result = import(folder, second, kLog);
    QCOMPARE(counts(result), QStringLiteral("4/8/8/0"));
    QVERIFY(result.byTime);
    // The earlier rows keep their place, and only 11-04's four punches follow them, in time order.
    QCOMPARE(folder.punches().mid(0, once.size()), once);
    QCOMPARE(folder.punches().mid(once.size()),
             QStringList({"1 入 2026-11-04 07:55:10.000", "2 入 2026-11-04 08:02:00.000",
                          "2 出 2026-11-04 16:58:00.000", "1 出 2026-11-04 17:05:30.000"}));
}

void PunchImportTest::unknownStaffRefusesOrIsLeftOut()
{
    PunchFolder folder;
    // Staff 9 and -5 have no record. -5 fits the 16-bit range, so it fails as unknown staff rather
    // than as a bad number.
    const QByteArray log("1\t2026-11-02 08:00:00\t0\n"
                         "9\t2026-11-02 08:00:00\t0\n"
                         "2\t2026-11-02 08:00:00\t0\n"
                         "-5\t2026-11-02 08:00:00\t0\n");
    const QByteArray before = folder.tableBytes();
    PunchImportResult result = import(folder, log, kLog);
    QVERIFY(result.refused);
    QCOMPARE(problemLines(result), QList<qint64>({2, 4}));
    QCOMPARE(resultText(result), QStringLiteral("没有导入任何打卡记录：2 行不能导入。\n"
                                                "第 2 行：员工号 9 在员工表 ryxx.DB 中没有记录\n"
                                                "第 4 行：员工号 -5 在员工表 ryxx.DB 中没有记录"));
    QCOMPARE(folder.tableBytes(), before);

    // Left out and listed; the others stored.
    result = import(folder, log, kLog, true);
    QVERIFY(!result.refused);
    QCOMPARE(counts(result), QStringLiteral("2/0/0/2"));
    QCOMPARE(problemLines(result), QList<qint64>({2, 4}));
    QVERIFY2(resultText(result).startsWith(QStringLiteral(
                 "导入了 2 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条，"
                 "员工号未知而未导入 2 条。出入按时间判断：午后没有标为入或出的打卡。"
                 "\n第 2 行：员工号 9")),
             qPrintable(resultText(result)));
    QCOMPARE(folder.punches().size(), 2);

    // Leaving unknown staff out does not let a line that does not read through.
    const QByteArray damaged = log + "2\t2026-11-31 08:00:00\t1\n";
    result = import(folder, damaged, kLog, true);
    QVERIFY(result.refused);
    QCOMPARE(problemLines(result), QList<qint64>({5}));
    QCOMPARE(folder.punches().size(), 2);

    // Nothing but unknown staff, left out: nothing to add, and that is no error.
    result = import(folder, "9\t2026-11-02 08:00:00\t0\n", kLog, true);
    // Every line is unknown and left out, so the result counts one left out and adds nothing.
    QCOMPARE(counts(result), QStringLiteral("0/0/0/1"));
}

void PunchImportTest::aRefusalListsFiftyLinesAndTheCount()
{
    PunchFolder folder;
    // 1,000 good punches, then among them 120 of an unknown staff number.
    QByteArray log;
    // Line i + 1 has staff 77 when i < 600 and i % 10 is 0 or 1, which is 60 × 2 = 120 lines; the
    // rest alternate between staff 1 and 2. Days run 1 + i / 40, 25 in all, with hours 8 to 17,
    // minutes 0, 10, 20 or 30, and status i % 2. Two lines of the same staff number are therefore
    // at least 20 minutes apart, and nothing merges.
    for (int i = 0; i < 1000; ++i) {
        log += QStringLiteral("%1\t2026-11-%2 %3:%4:00\t%5\n")
                   .arg(i % 10 < 2 && i < 600 ? 77 : 1 + i % 2)
                   .arg(1 + i / 40, 2, 10, QChar(u'0'))
                   .arg(8 + i % 40 / 4, 2, 10, QChar(u'0'))
                   .arg(i % 4 * 10, 2, 10, QChar(u'0'))
                   .arg(i % 2)
                   .toUtf8();
    }
    const QByteArray before = folder.tableBytes();
    const PunchImportResult result = import(folder, log, kLog);
    QVERIFY(result.refused);
    QCOMPARE(result.problemCount, qint64(120));
    QCOMPARE(result.problems.size(), qsizetype(kListedLines));
    QCOMPARE(result.problems.first().line, qint64(1));
    QCOMPARE(result.problems.last().line, qint64(242)); // the 50th: lines 1, 2, 11, 12, ...
    const QStringList lines = resultText(result).split(u'\n');
    // The text holds the headline, the 50 listed lines, and one closing line with the full count.
    QCOMPARE(lines.size(), qsizetype(1 + kListedLines + 1));
    QCOMPARE(lines.last(), QStringLiteral("……共 120 行，只列出了前 50 行。"));
    QCOMPARE(folder.tableBytes(), before);

    // Left out, they are listed the same way; the rest is stored.
    const PunchImportResult skipped = import(folder, log, kLog, true);
    QCOMPARE(skipped.skippedUnknown, qint64(120));
    QCOMPARE(skipped.problems.size(), qsizetype(kListedLines));
    QCOMPARE(skipped.added, qint64(880));
    QCOMPARE(folder.punches().size(), qsizetype(skipped.added));
}

void PunchImportTest::dialogShowsTheFileAndImportsIt()
{
    PunchFolder folder;
    QTemporaryDir dir;
    // A blank line, and a line of someone not on the staff, left out.
    QString text = QStringLiteral("序号,工号,姓名,日期,时间\n\n0,8,来访,2026/11/2,9:00\n");
    // Each of days 2 to 13 gives 张伟 an arrival at 7:5x and a leaving at 17:0x, x being the day's
    // last digit. That makes 24 punches with no repeats; the first column numbers them day * 2 and
    // day * 2 + 1.
    for (int day = 2; day <= 13; ++day) {
        text += QStringLiteral("%1,1,张伟,2026/11/%2,7:5%3\n").arg(day * 2).arg(day).arg(day % 10);
        text +=
            QStringLiteral("%1,1,张伟,2026/11/%2,17:0%3\n").arg(day * 2 + 1).arg(day).arg(day % 10);
    }
    const QString path = writeFile(dir, "punches.csv", gbk(text));

    // Before the import, the summary's first row shows no present days.
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    QCOMPARE(window.summary().rows[0].figures.presentDays, 0);
    // The file dialog is answered with the CSV's path. The check after the click asserts it was
    // asked once, and not as a save dialog.
    FileDialogAnswer answer({path});
    MessageBoxRecorder boxes;
    QStringList seen;
    // Runs once the event loop turns, which after the click is inside the import dialog's modal
    // loop. Any other modal window found there is closed, so the test cannot hang on it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<PunchImportDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        const auto *format = dialog->findChild<QComboBox *>("format");
        const auto *encoding = dialog->findChild<QComboBox *>("encoding");
        const auto *preview = dialog->findChild<QTableWidget *>("preview");
        // Records the first three letters of the format, the encoding, the chosen staff, date,
        // time and in/out columns, the preview's row count, its third header, the second preview
        // row's file line, and that row's name.
        seen << format->currentText().left(3) << encoding->currentText()
             << dialog->findChild<QComboBox *>("staff")->currentText()
             << dialog->findChild<QComboBox *>("date")->currentText()
             << dialog->findChild<QComboBox *>("time")->currentText()
             << dialog->findChild<QComboBox *>("inOut")->currentText()
             << QString::number(preview->rowCount()) << preview->horizontalHeaderItem(2)->text()
             << preview->verticalHeaderItem(1)->text() << preview->item(1, 2)->text();
        auto *kinds = dialog->findChild<QComboBox *>("kinds");
        for (int i = 0; i < kinds->count(); ++i)
            seen << kinds->itemText(i);
        seen << kinds->currentText();
        // Index 2 of the kinds list, 按时间, is chosen and unknown staff are left out before
        // accepting.
        kinds->setCurrentIndex(2);
        dialog->findChild<QCheckBox *>("skipUnknown")->setChecked(true);
        dialog->accept();
    });
    window.findChild<QPushButton *>("punches")->click();

    QCOMPARE(answer.requests.size(), 1);
    QVERIFY(!answer.requests[0].save);
    QCOMPARE(seen, QStringList({"CSV", "GBK", "第 2 列：工号", "第 4 列：日期", "第 5 列：时间",
                                "（无：按打卡时间判断出入）", "20", "姓名", "4", "张伟", "自动",
                                "按机器状态", "按时间", "自动"}));
    // There is one box: 24 added, the visitor left out, and kinds by time as chosen.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text,
             QStringLiteral("导入了 24 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条，"
                            "员工号未知而未导入 1 条。出入按时间判断：按所选。"));
    // The lines left out in the box's details, which a long list cannot make too tall.
    QCOMPARE(boxes.boxes[0].details,
             QStringLiteral("第 3 行：员工号 8 在员工表 ryxx.DB 中没有记录"));
    // The summary reads them again: the ten working days among them present.
    QCOMPARE(window.summary().rows[0].figures.presentDays, 10);
}

void PunchImportTest::dialogKeepsARefusalOpen()
{
    PunchFolder folder;
    QTemporaryDir dir;
    // The log's second line is staff 9, who has no record, so a plain accept is refused.
    const QString path =
        writeFile(dir, "1_attlog.dat", "1\t2026-11-02 08:00:00\t0\n9\t2026-11-02 08:00:00\t0\n");

    PunchImportDialog dialog(folder.path(), path);
    QCOMPARE(dialog.fileLayout().format, PunchFormat::AttendanceLog);
    // A log has no columns to choose, so the staff column chooser is not shown.
    QVERIFY(!dialog.findChild<QWidget *>("staff")->isVisibleTo(&dialog));
    dialog.open();
    MessageBoxRecorder boxes;
    // On refusal there is one box, the dialog stays open, its problems field lists the unknown
    // line, and nothing is stored.
    dialog.accept();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("没有导入任何打卡记录：1 行不能导入。")),
             qPrintable(boxes.boxes[0].text));
    QVERIFY(dialog.isVisible());
    const auto *problems = dialog.findChild<QPlainTextEdit *>("problems");
    QVERIFY(problems->isVisible());
    QCOMPARE(problems->toPlainText(),
             QStringLiteral("第 2 行：员工号 9 在员工表 ryxx.DB 中没有记录"));
    QVERIFY(folder.punches().isEmpty());

    // Left out as the clerk asks: imported, and the dialog closes.
    dialog.findChild<QCheckBox *>("skipUnknown")->setChecked(true);
    // Accepting again with skipUnknown checked imports the file and closes the dialog with
    // Accepted. No second box appears, and importResult gives 1 added and 1 left out.
    dialog.accept();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(counts(dialog.importResult()), QStringLiteral("1/0/0/1"));

    // A file that is not there, or empty: said, and no dialog.
    const QString none = dir.filePath("none.dat");
    // A missing path and an empty file are both refused while the dialog is being built, each with
    // the message shown.
    QCOMPARE(errorOf([&] { PunchImportDialog(folder.path(), none); }),
             QStringLiteral("打不开文件“%1”：没有这个文件").arg(none));
    const QString empty = writeFile(dir, "empty.dat", QByteArray());
    QCOMPARE(errorOf([&] { PunchImportDialog(folder.path(), empty); }),
             QStringLiteral("文件是空的，没有打卡记录"));
}

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(PunchImportTest)
#include "tst_punchimport.moc"
