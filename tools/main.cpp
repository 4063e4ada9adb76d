/*
 * Runs the attendance-table tool from the command line. main creates a QCoreApplication, calls
 * useStorageFromOneThread, and passes the arguments after the program name to run. run picks a
 * command by its first argument and argument count, then calls the matching tabletool function. A
 * table argument is either a file path or a connection string plus a table name, as tablesAreFiles
 * decides; summary, sheet and punches read their own options. An Error thrown anywhere below run
 * is caught in main, printed on standard error and turned into exit status 1, while wrong usage
 * prints the usage text and gives 2.
 */
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/storageengine.h"
#include "platform/db/tablestore.h"
#include "platform/files/outputfile.h"
#include "tools/tabletool.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// This text is printed whole for --help and is also cut up by commandUsage for per-command help,
// which depends on its layout: a line that names a command starts with exactly two spaces, and
// every continuation line starts with more. Changing that indentation breaks per-command help.
const char kUsage[] = R"(Usage: vantorel-tables COMMAND ...

Creates, fills, imports, exports and checks the table files of Vantorel
(ryxx.DB staff, ccjl.DB business trips, qjjl.DB leave, jbjl.DB overtime,
cqjl.DB clock-in and clock-out; kqgz.DB the school day, jrap.DB the
calendar, kqbc.DB the schedules and kqfp.DB who keeps which of the monthly
summary; kqhm.DB the clock numbers of staff), and writes the monthly summary
and the monthly sheet.

The tables can be kept in a database on a PostgreSQL server instead: give
its connection string (such as "host=office-pc dbname=attendance") in place
of DIR, and in place of a table file FILE.DB the connection string and the
table's name (ryxx or ryxx.DB): import CONNINFO ryxx CSV.

Commands:
  create DIR             create the five empty table files in DIR and the four
                         rule files with the default rules; files that exist
                         already are named and left untouched
  sample DIR             create the ten table files in DIR with sample records
  import FILE.DB CSV     append the records of a CSV file (header row of field
                         names, dates YYYY-MM-DD, times YYYY-MM-DD HH:MM:SS) to a
                         table file: all of them, or none when a value is bad;
                         UTF-8, GBK, or UTF-16 with a byte-order mark
  export FILE.DB [CSV]   write a table file as CSV (to standard output by default)
  punches cqjl.DB FILE [--format attlog|csv] [--encoding utf-8|gbk]
          [--staff COL] [--date COL] [--time COL] [--inout COL] [--skip-unknown]
          [--kinds auto|status|time]
                         add the punches of a clock machine's file to the
                         clock-in/clock-out table, all of them or none.
                         attlog: one punch a line, fields separated by tabs,
                         commas or runs of spaces, a header line or none:
                         the first field that reads as YYYY-MM-DD HH:MM:SS
                         (or a date and a time in two fields) is the time,
                         the line's first field the staff number (or clock
                         number, see clocknumbers), then verify mode
                         (ignored) and status, or the status alone; a name
                         between number and time and further columns are
                         ignored. Status 0, 3, 4 is 入; 1, 2, 5 is 出.
                         csv: a header row naming the columns. The format
                         is told by the file's first line. COL is a
                         column's title or number (from 1); in a CSV file a
                         column not given is found by its title (员工号, 日期,
                         时间, 出入时间, 出入情况 ...), in a log on each line;
                         "none" takes no --time or
                         --inout column. Dates YYYY-MM-DD or YYYY/M/D, times
                         HH:MM or HH:MM:SS (hour of one digit allowed), in
                         one column with a space between them when there is
                         no --time; in/out as 入 or 出 (上班/下班, 签到/签退,
                         in/out, 0/1 alike). --kinds: status takes the
                         file's in/out, time judges by the time of day (入
                         before the middle of the school day of kqgz.DB, 出
                         from it on), auto (the default) takes the file's
                         when at least 80% of the morning's punches say 入
                         and 80% of the afternoon's 出, else judges by time;
                         a punch without a known status is judged by time.
                         The format
                         and the encoding (UTF-8 with or without BOM, UTF-16
                         with a BOM, else GBK) are detected when not given. A punch stored
                         already (same staff number, second and kind) is
                         skipped, one within 60 seconds of another of the
                         same person and kind merged into it. A line with
                         too few columns, a date or time that does not read,
                         or a staff number without a record in ryxx.DB
                         refuses the whole file, naming the lines; with
                         --skip-unknown those staff numbers are left out and
                         listed instead
  clocknumbers DIR FILE  add the clock numbers of a CSV file (a header naming
                         考勤号 and 员工号) to kqhm.DB in DIR, for clock
                         machines that know staff by other numbers (up to
                         nine digits); a number there already takes the
                         file's staff number. All of them or none: a number
                         given twice, or a staff number without a record in
                         ryxx.DB, refuses the file. punches maps a file's
                         number through them; a number that is no clock
                         number is taken as a staff number
  check DIR              one line per table file: present, matching its fields,
                         intact; then whether the rules can be used
  migrate DIR CONNINFO   copy the table files of DIR into the database CONNINFO,
                         which holds none of the tables yet: all of them or
                         none, record numbers kept; then compare the records
                         on both sides, a line per table
  migrate --compare DIR CONNINFO
                         compare the table files of DIR with their copies in
                         the database CONNINFO again, a line per table (after
                         a migrate that lost the server once it had copied)
  summary DIR YYYY-MM [--department NAME] [--csv FILE | --xlsx FILE]
                         the monthly attendance summary of the tables in DIR:
                         one row per member of staff, as CSV (to standard
                         output by default) or as an .xlsx workbook; records it
                         cannot count are listed on standard error
  sheet DIR YYYY-MM [--department NAME] [--csv FILE | --xlsx FILE]
                         the monthly attendance sheet of the tables in DIR, as
                         CSV (to standard output by default) or as an .xlsx
                         workbook (each day on the colour of its kind, the
                         legend under the rows, printed on A4 landscape one
                         page wide): one row per member of staff with 员工号,
                         姓名, 部门, a column per
                         day titled by its day and weekday, 1(日) 2(一) ...,
                         then the month's totals. A day's mark: √ present,
                         迟 late, 早 early, 迟早 both, 缺 a punch missing (缺迟,
                         缺早), 旷 absent, 差 on a trip, 假 on leave or the
                         first character of the leave's reason (病, 事 ...),
                         after the day's mark for part of a day (√事), 休 a
                         day off by the calendar; empty a day off of the
                         week or a day to come. Records it cannot count are
                         listed on standard error
  --help                 this text

Exit status: 0 success, 1 refused input, 2 wrong usage.
)";

// Writes the problem line, if any, and then the full usage text to standard error. It returns 2 so
// that callers can write "return usage(...)" as their exit status.
int usage(const QString &problem)
{
    QTextStream err(stderr);
    if (!problem.isEmpty())
        err << "vantorel-tables: " << problem << "\n\n";
    err << kUsage;
    return 2;
}

// The part of the usage that describes `command` (its lines, from the one that names it to the
// next command's); empty when no command has that name.
QString commandUsage(const QString &command)
{
    const QStringList lines = QString::fromUtf8(kUsage).split(u'\n');
    QStringList part;
    for (const QString &line : lines) {
        // A naming line has exactly two leading spaces, as in "  export FILE.DB [CSV]". A
        // continuation such as "           [--staff COL]" has more, and a blank line has none.
        const bool names = line.startsWith(u"  ") && !line.startsWith(u"   ");
        // Once collecting has started, stop at the next naming line, unless that line names the
        // same command again. For migrate, both "  migrate DIR CONNINFO" and "  migrate --compare
        // ..." are kept, and collecting stops at "  summary".
        if (!part.isEmpty() && names && !line.startsWith(QStringLiteral("  %1 ").arg(command)))
            break;
        // Collecting starts at the first line that names the command. The space after the name in
        // the pattern keeps a command from matching a longer one that begins with it.
        if (!part.isEmpty() || (names && line.startsWith(QStringLiteral("  %1 ").arg(command))))
            part << line;
    }
    return part.join(u'\n');
}

// Where a command's output goes: the file `path`, put in place whole when committed, or the
// standard output when `path` is null.
std::unique_ptr<OutputFile> output(const QString &path)
{
    // Callers pass args.value(next), which is null when no path was given, so in that case the
    // output goes to standard output.
    if (path.isNull())
        return OutputFile::standardOutput();
    return std::make_unique<OutputFile>(path);
}

// Reads the options "--name VALUE" from args[3] on, after a command's DIR and YYYY-MM, into
// those of `options` (left null when not given). Returns what is wrong with them, empty when
// nothing.
QString monthOptions(const QStringList &args,
                     std::initializer_list<std::pair<QStringView, QString *>> options)
{
    // Options come in name/value pairs after command, DIR and month (args[0..2]). For "summary D
    // 2024-05 --csv out.csv", i is 3, the option is --csv and its value is args[4].
    for (qsizetype i = 3; i < args.size(); i += 2) {
        // The missing value is checked before the name, so an unknown flag at the end, such as
        // "--bogus", is reported as needing a value.
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(args[i]);
        QString *option = nullptr;
        for (const auto &[name, value] : options) {
            if (args[i] == name)
                option = value;
        }
        // A null target means the option has not been given yet, so a second "--csv" finds it set
        // and is refused. An unknown name leaves option as nullptr.
        if (!option || !option->isNull())
            return QStringLiteral("wrong or repeated option: %1").arg(args[i]);
        *option = args[i + 1];
    }
    return {};
}

// summary and sheet: DIR YYYY-MM [--department NAME] [--csv FILE | --xlsx FILE], written by
// `write` (tabletool::writeSummary or writeSheet).
using MonthWriter = void (*)(const QString &, const QString &, const QString &,
                             tabletool::SummaryFormat, QIODevice *, const QString &, QTextStream &);
// All usage errors return 2 before anything is written. For xlsx, the writer gets a null device
// and the path; for csv, it gets a device and an empty path.
int monthCommand(const QStringList &args, MonthWriter write)
{
    QString department;
    QString csvPath;
    QString xlsxPath;
    const QString wrong = monthOptions(
        args, {{u"--department", &department}, {u"--csv", &csvPath}, {u"--xlsx", &xlsxPath}});
    if (!wrong.isEmpty())
        return usage(wrong);
    if (!csvPath.isNull() && !xlsxPath.isNull())
        return usage(QStringLiteral("--csv and --xlsx exclude each other"));
    QTextStream notes(stderr);
    // The tables are never an output, by any name.
    tables::protectFiles(args[1]);
    // For .xlsx, the writer creates the file from the path itself, so nothing here commits it.
    if (!xlsxPath.isNull()) {
        write(args[1], args[2], department, tabletool::SummaryFormat::Xlsx, nullptr, xlsxPath,
              notes);
        return 0;
    }
    // When write throws, commit is never reached, so a CSV file named by --csv is not put in
    // place.
    const std::unique_ptr<OutputFile> out = output(csvPath);
    write(args[1], args[2], department, tabletool::SummaryFormat::Csv, &out->device(), QString(),
          notes);
    out->commit();
    return 0;
}

// The table named from args[at] on: a table file, or a connection string and a table's name.
// Sets `next` to the argument after it; false when the arguments end first.
bool tableArgument(const QStringList &args, qsizetype at, tabletool::Table &table, qsizetype &next)
{
    if (at >= args.size())
        return false;
    // Whether the argument is a path decides how many arguments the table uses. "import ryxx.DB
    // a.csv" sets next to 2; "import CONNINFO ryxx a.csv" sets next to 3.
    if (tablesAreFiles(args[at])) {
        table = tabletool::tableFile(args[at]);
        next = at + 1;
        return true;
    }
    if (at + 1 >= args.size())
        return false;
    table = {args[at], args[at + 1]};
    next = at + 2;
    return true;
}

// "table files in DIR", or the tables on a server named without its password.
QString placeText(const QString &location)
{
    if (!tablesAreFiles(location))
        return QStringLiteral("tables on ") + describeLocation(location);
    return QStringLiteral("table files in ") + location;
}

// How the output names a table as the user named it: its file, or its name on the server.
QString tableText(const QStringList &args, const tabletool::Table &table)
{
    // Always reads args[1], so this only matches when the table was parsed from index 1, as import
    // does.
    return !tablesAreFiles(args[1]) ? tableLocation(table.location, table.name) : args[1];
}

// Parses "punches TABLE FILE [options]" into PunchOptions, imports the punches, and reports the
// result. Its own messages are in Chinese, unlike the other commands'.
int punches(const QStringList &args)
{
    tabletool::Table table;
    qsizetype next = 0;
    // Needs a table and then the punch file, so an argument must still be left at next.
    if (!tableArgument(args, 1, table, next) || next >= args.size())
        return usage(QStringLiteral("punches 要有一个表和一个文件"));
    const QString &punchFile = args[next];
    tabletool::PunchOptions options;
    QString format;
    QString encoding;
    QString kinds;
    for (qsizetype i = next + 1; i < args.size(); ++i) {
        // This flag takes no value. A second occurrence skips this branch, maps to nullptr below
        // and is refused.
        if (args[i] == u"--skip-unknown" && !options.skipUnknownStaff) {
            options.skipUnknownStaff = true;
            continue;
        }
        // Maps the flag to the string it fills. A null string means not given yet, so a repeated
        // flag is caught the same way as in monthOptions.
        QString *option = args[i] == u"--kinds"      ? &kinds
                          : args[i] == u"--format"   ? &format
                          : args[i] == u"--encoding" ? &encoding
                          : args[i] == u"--staff"    ? &options.staff
                          : args[i] == u"--date"     ? &options.date
                          : args[i] == u"--time"     ? &options.time
                          : args[i] == u"--inout"    ? &options.inOut
                                                     : nullptr;
        // Checked before the value check, so an unknown flag at the end is reported as wrong
        // rather than as missing a value.
        if (!option || !option->isNull())
            return usage(QStringLiteral("选项不对或重复了：%1").arg(args[i]));
        if (i + 1 >= args.size())
            return usage(QStringLiteral("%1 要有一个值").arg(args[i]));
        *option = args[++i];
    }
    // The format name is compared case-sensitively, but the encoding below is not. When the format
    // is not given, options.format keeps its default.
    if (format == u"attlog")
        options.format = attendance::PunchFormat::AttendanceLog;
    else if (format == u"csv")
        options.format = attendance::PunchFormat::Csv;
    else if (!format.isNull())
        return usage(QStringLiteral("--format 只能是 attlog 或 csv，不是 %1").arg(format));
    if (encoding.compare(u"utf-8", Qt::CaseInsensitive) == 0)
        options.encoding = TextEncoding::Utf8;
    else if (encoding.compare(u"gbk", Qt::CaseInsensitive) == 0)
        options.encoding = TextEncoding::Gbk;
    else if (!encoding.isNull())
        return usage(QStringLiteral("--encoding 只能是 utf-8 或 gbk，不是 %1").arg(encoding));

    // "auto" is accepted but sets nothing, leaving options.kinds at its default. So "--kinds auto"
    // and no --kinds are the same.
    if (kinds == u"status")
        options.kinds = attendance::PunchKinds::Status;
    else if (kinds == u"time")
        options.kinds = attendance::PunchKinds::Time;
    else if (!kinds.isNull() && kinds != u"auto")
        return usage(QStringLiteral("--kinds 只能是 auto、status 或 time，不是 %1").arg(kinds));
    const attendance::PunchImportResult result =
        tabletool::importPunches(table, punchFile, options);
    // A refused file gives exit status 1 with the message on standard error. Otherwise the same
    // text goes to standard output.
    if (result.refused) {
        QTextStream(stderr) << "vantorel-tables: " << attendance::resultText(result) << '\n';
        return 1;
    }
    QTextStream(stdout) << attendance::resultText(result) << '\n';
    return 0;
}

// Chooses a command by its name and argument count. Arguments that match no branch end in usage
// with exit status 2.
int run(const QStringList &args)
{
    QTextStream out(stdout);
    const QString command = args.value(0);
    // Counts the arguments after the command. For "create DIR", args.size() is 2, so needs(1, 1)
    // holds.
    const auto needs = [&](qsizetype min, qsizetype max) {
        return args.size() - 1 >= min && args.size() - 1 <= max;
    };
    if (command == u"--help" || command == u"-h" || command == u"help") {
        out << kUsage;
        return 0;
    }
    // A --help or -h anywhere after a command prints only that command's part. For an unknown
    // command the part is empty, and run carries on, reaching the wrong-command usage unless a
    // branch matches.
    if (args.size() >= 2 &&
        (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))) {
        const QString part = commandUsage(command);
        if (!part.isEmpty()) {
            out << "Usage: vantorel-tables\n" << part << '\n';
            return 0;
        }
    }
    if (command == u"create" && needs(1, 1)) {
        tabletool::createTables(args[1]);
        out << "Created the " << placeText(args[1]) << '\n';
        return 0;
    }
    if (command == u"sample" && needs(1, 1)) {
        tabletool::createSample(args[1]);
        out << "Created the " << placeText(args[1]) << " with sample records\n";
        return 0;
    }
    // Shared by the import and export branches; each fills them through tableArgument.
    tabletool::Table table;
    qsizetype next = 0;
    // Import needs exactly one argument after the table: the CSV file.
    if (command == u"import" && tableArgument(args, 1, table, next) && next == args.size() - 1) {
        QFile csv(args[next]);
        // The open failure becomes an Error, which main reports with exit status 1.
        if (!csv.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read '%1': %2").arg(args[next], csv.errorString()));
        const qint64 count = tabletool::importCsv(table, csv);
        out << "Imported " << count << (count == 1 ? " record" : " records") << " into "
            << tableText(args, table) << '\n';
        return 0;
    }
    // Export takes zero or one argument after the table. With none, args.value(next) is null and
    // the CSV goes to standard output.
    if (command == u"export" && tableArgument(args, 1, table, next) && next >= args.size() - 1) {
        // Guards the table's own location, so an export cannot be written over the tables.
        tables::protectFiles(table.location);
        const std::unique_ptr<OutputFile> out = output(args.value(next));
        tabletool::exportCsv(table, out->device());
        out->commit();
        return 0;
    }
    if (command == u"clocknumbers" && needs(2, 2)) {
        const tabletool::ClockNumbersResult r = tabletool::importClockNumbers(args[1], args[2]);
        out << QStringLiteral("考勤号：新增 %1 个，改了 %2 个，不变 %3 个\n")
                   .arg(r.added)
                   .arg(r.changed)
                   .arg(r.unchanged);
        return 0;
    }
    if (command == u"check" && needs(1, 1))
        return tabletool::check(args[1], out) ? 0 : 1;
    // Checked before the plain migrate, so "migrate --compare X" with a missing argument gets its
    // own message. Without this, it would be taken as migrating from a folder named --compare.
    if (command == u"migrate" && args.value(1) == u"--compare") {
        if (!needs(3, 3))
            return usage(
                QStringLiteral("migrate --compare needs a folder and a connection string"));
        return tabletool::compareMigrated(args[2], args[3], out) ? 0 : 1;
    }
    if (command == u"migrate" && needs(2, 2))
        return tabletool::migrate(args[1], args[2], out) ? 0 : 1;
    // Only a minimum count is checked here. monthCommand and punches parse and check the rest
    // themselves.
    if (command == u"summary" && args.size() >= 3)
        return monthCommand(args, tabletool::writeSummary);
    if (command == u"sheet" && args.size() >= 3)
        return monthCommand(args, tabletool::writeSheet);
    if (command == u"punches" && args.size() >= 3)
        return punches(args);
    // With no command at all, only the usage text is printed, with no problem line.
    return usage(command.isEmpty()
                     ? QString()
                     : QStringLiteral("wrong command or arguments: %1").arg(args.join(u' ')));
}

} // namespace

// The exit status is whatever run returns, or 1 when an Error escapes it. Exceptions of other
// types are not caught here.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Called once, before run, so it comes before any command touches the tables.
    useStorageFromOneThread();
    try {
        return run(app.arguments().mid(1));
    } catch (const Error &e) {
        QTextStream(stderr) << "vantorel-tables: " << e.message() << '\n';
        return 1;
    }
}
