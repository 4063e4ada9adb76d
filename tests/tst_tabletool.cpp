// vantorel-tables, run as a user runs it, on table files and on a server alike.
#include "tests/testsupport.h"

#include "attendance/rulefiles.h"
#include "attendance/sheetmodel.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/storageengine.h"
#include "platform/db/tablestore.h"
#include "platform/storage/postgres/pgsession.h"
#include "tools/tabletool.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStringEncoder>
#include <QtTest>
#include <limits>
#include <sqlite3.h>

namespace {

// What one run of the tool gave back. code is -1 when the process did not exit normally; no exit
// status can take that value, so a crash never passes as an expected code.
struct Run
{
    int code;
    QString out;
    QString err;
};

// The tool run with `args` and `input` on its standard input; code -1 when it crashed. With
// `memory`, it may take no more address space than that many bytes.
Run tool(const QStringList &args, qint64 memory = 0, const QByteArray &input = QByteArray())
{
    QProcess p;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space at the start: no limit there.
    memory = 0;
#endif
    // prlimit --as caps the child's address space, so a tool that loads a whole large file fails
    // to allocate rather than passing. The tool's path and its arguments follow "--", so prlimit
    // does not read them as its own options.
    if (memory > 0) {
        p.start(QStringLiteral("prlimit"),
                QStringList{QStringLiteral("--as=%1").arg(memory), QStringLiteral("--"),
                            QStringLiteral(VANTOREL_TABLES_TOOL)} +
                    args);
    } else {
        p.start(QStringLiteral(VANTOREL_TABLES_TOOL), args);
    }
    // The input is written first; closing the write channel then gives the tool end of file on
    // standard input, which a piped import needs in order to finish reading.
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// How the tool is told a table of the folder: its file, or on a server the connection string and
// the table's name.
QStringList table(const AttendanceFolder &folder, const QString &fileName)
{
    // On a server, the folder's path is the connection string, and the table is named by the
    // file's base name, so "qjjl.DB" gives "qjjl". In a folder the table is the file's full path,
    // one argument.
    if (folder.onServer())
        return {folder.path(), QFileInfo(fileName).completeBaseName()};
    return {folder.file(fileName)};
}

// How the tool's messages name that table.
QString tableText(const AttendanceFolder &folder, const QString &fileName)
{
    return folder.onServer() ? tableLocation(folder.path(), fileName) : folder.file(fileName);
}

// A table as CSV, read through the storage seam wherever it lives.
QByteArray exported(const QString &location, const QString &fileName)
{
    // The buffer is opened before exportCsv writes to it; data() returns every byte written, so
    // two tables can be compared byte for byte.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    tabletool::exportCsv({location, fileName}, out);
    return out.data();
}

QString writeBytes(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // The file is always named in.csv within dir and is opened with Truncate, so a second call on
    // one directory replaces the first call's content. The QFile closes as it goes out of scope,
    // before the path is handed to the tool.
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

QString writeCsv(const QTemporaryDir &dir, const QString &text)
{
    return writeBytes(dir, text.toUtf8());
}

QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    // The bytes carry no byte-order mark. Rows that need one add it themselves, as the UTF-16 rows
    // of importReadsWhatOtherProgramsWrite_data do.
    QStringEncoder encode(encoding);
    return encode(text);
}

QByteArray gbk(const QString &text)
{
    // GB18030 contains GBK, so text made only of GBK characters encodes the same way under either
    // name.
    QStringEncoder encode("GB18030");
    return encode(text);
}

// An output that does something when the first text reaches it, keeping all that reaches it.
class FirstWriteOutput : public QIODevice
{
public:
    explicit FirstWriteOutput(std::function<void()> first) : m_first(std::move(first))
    {
        // Opened write-only at once, so a QTextStream can write to the device as soon as it is
        // made.
        open(QIODevice::WriteOnly);
    }
    QByteArray written;

protected:
    // Reading is not supported: -1 reports an error to any reader.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The bytes are kept before the function runs, so the text whose arrival set it off is
        // already in written. std::exchange clears m_first before the old function is called, so
        // it runs once even if that call leads to more writes.
        written.append(data, size);
        if (m_first)
            std::exchange(m_first, nullptr)();
        return size;
    }

private:
    std::function<void()> m_first;
};

// The lines migrate prints for the tables of `dir` copied or compared ("ryxx: 30 records
// copied, contents equal"), `done` being " copied" or "".
QString migrateLines(const QString &dir, const QString &done)
{
    QString lines;
    for (const TableDef &def : tables::allFiles()) {
        // The count comes from opening the folder's own table, and the lines follow the order of
        // allFiles. A count of 1 drops the plural s: 30 gives "ryxx: 30 records copied, contents
        // equal", while 1 gives "... 1 record copied, ...".
        const qint64 count = openDeclaredTable(dir, def)->count();
        lines += QStringLiteral("%1: %2 record%3%4, contents equal\n")
                     .arg(def.baseName())
                     .arg(count)
                     .arg(QLatin1StringView(count == 1 ? "" : "s"), done);
    }
    return lines;
}

} // namespace

class TableToolTest : public QObject
{
    Q_OBJECT
private slots:
    void usageAndHelp();
    void createLeavesExistingFilesUntouched();
    void eachCommandHasItsOwnHelp_data();
    void eachCommandHasItsOwnHelp();
    void checkReportsEachFile();
    void importAddsRecordsThatExportGivesBack();
    void refusedImportChangesNothing_data();
    void refusedImportChangesNothing();
    void addingToATableWithoutNumbersLeft_data();
    void addingToATableWithoutNumbersLeft();
    void importReadsWhatOtherProgramsWrite_data();
    void importReadsWhatOtherProgramsWrite();
    void importRefusesWhatIsNoTextInFewWords_data();
    void importRefusesWhatIsNoTextInFewWords();
    void hugeFilesAreRefusedAtOnce_data();
    void hugeFilesAreRefusedAtOnce();
    void summaryOfAMonth();
    void sheetOfAMonth();
    void summaryAndSheetRefuseWhatTheyCannotDo_data();
    void summaryAndSheetRefuseWhatTheyCannotDo();
    void punchesFromTheCommandLine_data();
    void punchesFromTheCommandLine();
    void clockNumbersFromACsvFile_data();
    void clockNumbersFromACsvFile();
    void punchesMeetThoseStoredAlready_data();
    void punchesMeetThoseStoredAlready();
    void migrateCopiesAFolderToAServer_data();
    void migrateCopiesAFolderToAServer();
    void migrateRefusesPlacesTheWrongWayRound();
    void migrateLosingTheServerOnceItCopiedSaysSo();
    void serverOutOfReachIsOneErrorOnStandardError_data();
    void serverOutOfReachIsOneErrorOnStandardError();
    void readmeServerRecipeGivesClerksTheTables();
    void importWhoseCommitIsCutOff();
};

void TableToolTest::usageAndHelp()
{
    const Run help = tool({"--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("import FILE.DB CSV"));
    QVERIFY(help.out.contains("punches cqjl.DB FILE [--format attlog|csv]"));
    QVERIFY(help.out.contains("migrate DIR CONNINFO"));
    QVERIFY(help.out.contains("migrate --compare DIR CONNINFO"));
    QVERIFY(help.out.contains("import CONNINFO ryxx CSV"));
    // A missing command, a command without its arguments and an unknown command all exit with 2,
    // the usage code, while --help exits with 0.
    QCOMPARE(tool({}).code, 2);
    QCOMPARE(tool({"create"}).code, 2);
    QCOMPARE(tool({"frobnicate", "x"}).code, 2);
}

void TableToolTest::eachCommandHasItsOwnHelp_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("usage"); // the first line of the command's own usage
    QTest::addColumn<QString>("last");  // the last line of its description

    QTest::newRow("punches")
        << QStringList{"punches", "--help"}
        << "  punches cqjl.DB FILE [--format attlog|csv] [--encoding utf-8|gbk]"
        << "listed instead";
    // A -h that comes after real arguments still gives the help, instead of an attempt to read
    // x.dat.
    QTest::newRow("punches with its arguments")
        << QStringList{"punches", "cqjl.DB", "x.dat", "-h"}
        << "  punches cqjl.DB FILE [--format attlog|csv] [--encoding utf-8|gbk]"
        << "listed instead";
    QTest::newRow("clocknumbers") << QStringList{"clocknumbers", "--help"}
                                  << "  clocknumbers DIR FILE"
                                  << "number is taken as a staff number";
    QTest::newRow("create") << QStringList{"create", "--help"} << "  create DIR"
                            << "already are named and left untouched";
    QTest::newRow("migrate, both forms")
        << QStringList{"migrate", "--help"} << "  migrate DIR CONNINFO"
        << "a migrate that lost the server once it had copied)";
    QTest::newRow("summary")
        << QStringList{"summary", "--help"}
        << "  summary DIR YYYY-MM [--department NAME] [--csv FILE | --xlsx FILE]"
        << "cannot count are listed on standard error";
    QTest::newRow("sheet") << QStringList{"sheet", "DIR", "2026-11", "--help"}
                           << "  sheet DIR YYYY-MM [--department NAME] [--csv FILE | --xlsx FILE]"
                           << "listed on standard error";
}

// A command's --help tells that command's usage alone, and is no wrong usage.
void TableToolTest::eachCommandHasItsOwnHelp()
{
    QFETCH(QStringList, args);
    QFETCH(QString, usage);
    QFETCH(QString, last);
    const Run run = tool(args);
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // trimmed drops the final newline, so last() is the last line of the description. value()
    // returns an empty string instead of failing when the output has fewer lines than asked.
    const QStringList lines = run.out.trimmed().split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("Usage: vantorel-tables"));
    QVERIFY2(lines.value(1).startsWith(usage), qPrintable(run.out));
    QVERIFY2(lines.last().endsWith(last), qPrintable(run.out));
    // None of the other commands' usage lines may appear, so the help covers this command alone.
    for (const char *other : {"  import FILE.DB", "  export FILE.DB", "  check DIR"})
        QVERIFY2(!run.out.contains(QLatin1StringView(other)), qPrintable(run.out));
}

void TableToolTest::createLeavesExistingFilesUntouched()
{
    AttendanceFolder folder(true);
    QFile mine(folder.file("jbjl.DB"));
    if (folder.onServer()) {
        // On a server, a jbjl table of another shape holding the value 7 is made first; in a
        // folder, jbjl.DB gets bytes that are no database. Either way create must exit with 1,
        // name that table, and leave it as it was.
        folder.sql("jbjl.DB", "CREATE TABLE jbjl (x integer); INSERT INTO jbjl VALUES (7)");
    } else {
        mine.open(QIODevice::WriteOnly);
        mine.write("not a table");
        mine.close();
    }

    const Run run = tool({"create", folder.path()});
    QCOMPARE(run.code, 1);
    if (folder.onServer()) {
        QVERIFY2(run.err.contains(describeLocation(folder.path())) &&
                     run.err.contains("these tables exist already and were left untouched: jbjl"),
                 qPrintable(run.err));
        QCOMPARE(folder.scalar("jbjl.DB", "SELECT x FROM jbjl"), QStringLiteral("7"));
    } else {
        QVERIFY2(run.err.contains(folder.file("jbjl.DB")), qPrintable(run.err));
        mine.open(QIODevice::ReadOnly);
        QCOMPARE(mine.readAll(), QByteArray("not a table"));
    }
    // The other four were made.
    QCOMPARE(folder.scalar("cqjl.DB", "SELECT count(*) FROM cqjl"), QStringLiteral("0"));
}

void TableToolTest::checkReportsEachFile()
{
    AttendanceFolder folder;
    // The folder is spoiled in three ways: ryxx gets one record, qjjl is removed, and jbjl is
    // remade with only 记录号 and 员工号, so its other fields are not found.
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张三', '数学组')");
    if (folder.onServer())
        folder.sql("qjjl.DB", "DROP TABLE qjjl");
    else
        QFile::remove(folder.file("qjjl.DB"));
    folder.sql("jbjl.DB", "DROP TABLE jbjl; CREATE TABLE jbjl (记录号 INTEGER, 员工号 SMALLINT)");

    const Run run = tool({"check", folder.path()});
    QCOMPARE(run.code, 1);
    // SkipEmptyParts drops the empty piece after the last newline, so lines holds one entry for
    // each report. lines[4] is not looked at.
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // The five, then the four rule files and the clock numbers, here as create made them.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines[0], QStringLiteral("ryxx.DB: ok, 1 record"));
    QCOMPARE(lines[1], QStringLiteral("ccjl.DB: ok, 0 records"));
    QVERIFY2(lines[2].startsWith("qjjl.DB: missing"), qPrintable(lines[2]));
    QVERIFY2(lines[3].contains("Field '加班时间' not found"), qPrintable(lines[3]));
    QCOMPARE(lines[5], QStringLiteral("kqgz.DB: ok, 1 record"));
    QCOMPARE(lines[9], QStringLiteral("kqhm.DB: ok, 0 records"));

    AttendanceFolder sample(true);
    // A fresh sample must check clean, with exit 0, and its kqhm must hold 3 records.
    QCOMPARE(tool({"sample", sample.path()}).code, 0);
    const Run sampleCheck = tool({"check", sample.path()});
    QCOMPARE(sampleCheck.code, 0);
    QVERIFY2(sampleCheck.out.contains("kqhm.DB: ok, 3 records\n"), qPrintable(sampleCheck.out));

    // A folder of before the clock numbers: none, and nothing wrong.
    if (sample.onServer())
        sample.sql("kqhm.DB", "DROP TABLE kqhm");
    else
        QFile::remove(sample.file("kqhm.DB"));
    const Run without = tool({"check", sample.path()});
    QCOMPARE(without.code, 0);
    QVERIFY2(without.out.contains("kqhm.DB: missing; no clock numbers ("), qPrintable(without.out));
}

void TableToolTest::importAddsRecordsThatExportGivesBack()
{
    AttendanceFolder folder;
    QTemporaryDir dir;
    // The CSV starts with a UTF-8 byte-order mark and ends its lines with CRLF. Its times come
    // without seconds, with a T and half a second, or empty, and export gives each back as
    // YYYY-MM-DD HH:MM:SS.mmm. The quoted reason keeps its comma. The table starts empty, so the
    // records get 1 and 2, and -32768, the smallest SMALLINT, is kept.
    const QString csv = writeCsv(dir, "\xEF\xBB\xBF员工号,请假开始时间,请假结束时间,请假原因\r\n"
                                      "7,2024-03-05 08:30,2024-03-06T17:00:00.5,\"病假, 发烧\"\r\n"
                                      "-32768,,,\r\n");
    const Run run = tool(QStringList{"import"} + table(folder, "qjjl.DB") + QStringList{csv});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out,
             QStringLiteral("Imported 2 records into %1\n").arg(tableText(folder, "qjjl.DB")));

    const Run out = tool(QStringList{"export"} + table(folder, "qjjl.DB"));
    QCOMPARE(out.code, 0);
    QCOMPARE(out.out,
             QStringLiteral("记录号,员工号,请假开始时间,请假结束时间,请假原因\n"
                            "1,7,2024-03-05 08:30:00.000,2024-03-06 17:00:00.500,\"病假, 发烧\"\n"
                            "2,-32768,,,\n"));
}

void TableToolTest::refusedImportChangesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("error");

    QTest::newRow("date that does not exist")
        << "ccjl.DB"
        << "员工号,出差开始时间\n1,2024-02-28\n2,2023-02-29\n"
        << "line 3, field '出差开始时间': '2023-02-29' is not a date of the form YYYY-MM-DD";
    QTest::newRow("number out of range")
        << "ryxx.DB"
        << "员工号,姓名\n1,a\n40000,b\n"
        << "line 3, field '员工号': 40000 is not a valid value for field '员工号'. The allowed "
           "range is -32768 to 32767";
    QTest::newRow("name too long")
        << "ryxx.DB"
        << "姓名\n欧阳春晓\n欧阳春晓明\n"
        << "line 3, field '姓名': '欧阳春晓明' takes 10 bytes, more than the field's 8";
    QTest::newRow("emoji")
        << "cqjl.DB"
        << "出入情况\n入\n\"\xF0\x9F\x98\x80\"\n"
        << "line 3, field '出入情况': Field '出入情况' cannot hold the character "
           "'\xF0\x9F\x98\x80': it is not in the GBK character set";
    // What the program would refuse, the import refuses too.
    QTest::newRow("date and time that does not exist")
        << "qjjl.DB"
        << "请假开始时间\n2024-02-29 08:00\n2023-02-29 08:00\n"
        << "line 3, field '请假开始时间': '2023-02-29 08:00' is not a date and time of the form "
           "YYYY-MM-DD HH:MM:SS";
    QTest::newRow("hour that does not exist")
        << "cqjl.DB"
        << "出入时间\n2024-03-05 23:59:59.999\n2024-03-05 24:00\n"
        << "line 3, field '出入时间': '2024-03-05 24:00' is not a date and time";
    QTest::newRow("year 0") << "ccjl.DB"
                            << "出差结束时间\n0001-01-01\n0000-12-31\n"
                            << "line 3, field '出差结束时间': '0000-12-31' is not a date";
    QTest::newRow("not a number")
        << "jbjl.DB"
        << "员工号\n+7\n7-\n"
        << "line 3, field '员工号': '7-' is not a valid integer value for "
           "field '员工号'";
    QTest::newRow("reason too long") << "qjjl.DB"
                                     << "请假原因\n一二三四五六七八九十\n一二三四五六七八九十a\n"
                                     << "line 3, field '请假原因': '一二三四五六七八九十a' takes "
                                        "21 bytes, more than the field's 20";
    QTest::newRow("record number 0") << "jbjl.DB"
                                     << "记录号,员工号\n5,1\n0,2\n"
                                     << "line 3, field '记录号': a record number must be 1 or more";
    // The table would have no number left for the next record the program adds.
    QTest::newRow("the highest record number")
        << "ccjl.DB"
        << "记录号,员工号\n2147483646,1\n2147483647,2\n"
        << "line 3, field '记录号': 2147483647 is the highest record number there is: the table "
           "would have none left for a record added after it";
    QTest::newRow("staff number taken")
        << "ryxx.DB"
        << "员工号,姓名\n5,甲\n5,乙\n"
        << "line 3, field '员工号': the value 5 is already used by another record";
    // A clash deep inside a large import is found and named all the same.
    QString many = QStringLiteral("员工号\n");
    for (int i = 1; i <= 300; ++i)
        many += QString::number(1000 + (i == 250 ? 17 : i)) + u'\n';
    QTest::newRow("staff number taken far down")
        << "ryxx.DB" << many
        << "line 251, field '员工号': the value 1017 is already used by another record";
    QTest::newRow("unknown field") << "jbjl.DB"
                                   << "员工号,工资\n1,2\n"
                                   << "line 1: '工资' is not a field of the table";
    QTest::newRow("values missing") << "jbjl.DB"
                                    << "员工号,加班时间\n1,2小时\n2\n"
                                    << "line 3: 1 values where the header names 2 fields";
    QTest::newRow("quote not closed") << "jbjl.DB"
                                      << "员工号,加班时间\n1,\"2小时\n"
                                      << "line 2: a quoted field is not closed";
    // Rules the summary could not use, refused as it would refuse them.
    QTest::newRow("start after the end") << "kqgz.DB"
                                         << "上班时间,下班时间\n09:00,18:00\n18:00,08:00\n"
                                         << "line 3, field '下班时间': 下班时间必须晚于上班时间。";
    QTest::newRow("grace of 600 minutes")
        << "kqgz.DB"
        << "迟到宽限分钟\n10\n600\n"
        << "line 3, field '迟到宽限分钟': 迟到宽限必须短于一天的工作时间。";
    QTest::newRow("grace below zero") << "kqgz.DB"
                                      << "早退宽限分钟\n0\n-5\n"
                                      << "line 3, field '早退宽限分钟': 早退宽限不能为负数。";
    QTest::newRow("lunch after the day")
        << "kqgz.DB"
        << "午休开始,午休结束\n11:30,12:30\n18:00,19:00\n"
        << "line 3, field '午休开始': 午休时间必须在上班时间之内。";
    QTest::newRow("time in words")
        << "kqgz.DB"
        << "上班时间\n8:30\n8点\n"
        << "line 3, field '上班时间': “8点”不是时刻，应写作 08:00 或 08:00:30。";
    QTest::newRow("weekdays in English") << "kqgz.DB"
                                         << "工作日\n一二三四五六\nMon\n"
                                         << "line 3, field '工作日': “Mon”不是星期几";
    QTest::newRow("calendar type X") << "jrap.DB"
                                     << "开始日期,类型\n2026-10-01,休\n2026-10-02,X\n"
                                     << "line 3, field '类型': 类型“X”不是“休”或“班”。";
    QTest::newRow("calendar end before its start")
        << "jrap.DB"
        << "开始日期,结束日期,类型\n2026-10-01,2026-10-07,休\n2026-10-07,2026-10-01,班\n"
        << "line 3, field '结束日期': 结束日期早于开始日期。";
    // Clock numbers that an import of punches could not use.
    QTest::newRow("clock number of ten digits")
        << "kqhm.DB"
        << "考勤号,员工号\n1234567890,99\n"
        << "line 2, field '考勤号': 考勤号 1234567890 不是 1 到 999999999 的整数";
    QTest::newRow("clock number of nobody")
        << "kqhm.DB"
        << "考勤号,员工号\n7,5\n"
        << "line 2, field '员工号': 考勤号 7 的员工号 5 在员工表 ryxx.DB 中没有记录";
    QTest::newRow("schedule without a name") << "kqbc.DB"
                                             << "名称,上班时间\n后勤组,07:30\n,07:30\n"
                                             << "line 3, field '名称': 班次名称为空。";
    // The school day's fields stand after 名称 here: the field named is the one at fault.
    QTest::newRow("schedule ending before its start")
        << "kqbc.DB"
        << "名称,上班时间,下班时间\n后勤组,07:30,16:30\n夜班,18:00,08:00\n"
        << "line 3, field '下班时间': 下班时间必须晚于上班时间。";
    QTest::newRow("schedule judged by the weather")
        << "kqbc.DB"
        << "名称,判断方式\n后勤组,按时间\n夜班,按天气\n"
        << "line 3, field '判断方式': 判断方式“按天气”应为“按出入情况”或“按时间”。";
    QTest::newRow("schedule of a name taken")
        << "kqbc.DB"
        << "名称,上班时间\n后勤组,07:30\n门卫,07:00\n后勤组,07:00\n"
        << "line 4, field '名称': 班次名称“后勤组”重复。";
    QTest::newRow("assignment to nobody") << "kqfp.DB"
                                          << "部门,员工号,班次\n教务处,,后勤组\n,,后勤组\n"
                                          << "line 3, field '部门': 部门和员工号都为空。";
}

void TableToolTest::refusedImportChangesNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, csv);
    QFETCH(QString, error);
    AttendanceFolder folder;
    // A record stored already (the rule tables' are those that create makes).
    const QString table = QFileInfo(file).completeBaseName();
    // Tables that have a 员工号 field get a stored record with 99 first, so the export compared
    // before and after is not empty. The rule tables already hold what create put in them.
    if (tables::byFileName(file)->field(QStringLiteral("员工号")))
        folder.sql(file, QStringLiteral("INSERT INTO %1 (员工号) VALUES (99)").arg(table));
    const QStringList named = ::table(folder, file);
    // before is the whole table as CSV. After the refused import, the export must match it
    // exactly, so not even the good lines were stored.
    const QString before = tool(QStringList{"export"} + named).out;

    QTemporaryDir dir;
    const Run run = tool(QStringList{"import"} + named + QStringList{writeCsv(dir, csv)});
    QCOMPARE(run.code, 1);
    // The expected message is the table as tableText names it, then ": ", then the row's error.
    QVERIFY2(run.err.contains(tableText(folder, file) + ": " + error), qPrintable(run.err));
    QCOMPARE(tool(QStringList{"export"} + named).out, before);
}

void TableToolTest::addingToATableWithoutNumbersLeft_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("place"); // what the message says between the table and the words
    QTest::newRow("import") << "ccjl.DB"
                            << ": line 2: ";
    // Punches report their line in the tool's Chinese form, while the rules window's save gives no
    // line at all.
    QTest::newRow("punches") << "cqjl.DB"
                             << "，第 1 行：";
    QTest::newRow("calendar saved") << "jrap.DB"
                                    << "";
}

void TableToolTest::addingToATableWithoutNumbersLeft()
{
    QFETCH(QString, file);
    QFETCH(QString, place);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    // useUpNumbers leaves the table's 记录号 with no number to give next. The shared words name
    // 2147483647, the largest 32-bit signed integer.
    folder.useUpNumbers(file, "记录号", false);
    const QStringList named = table(folder, file);
    const QString before = tool(QStringList{"export"} + named).out;

    QTemporaryDir dir;
    QString error;
    if (file == u"jrap.DB") {
        // As the rules window saves a calendar entry added to it.
        attendance::Rules rules = attendance::readRules(folder.path());
        rules.calendar << attendance::CalendarEntry{0, QDate(2026, 10, 1), QDate(2026, 10, 7),
                                                    attendance::CalendarEntry::Mark::DayOff,
                                                    QStringLiteral("国庆节")};
        error = errorOf([&] { attendance::writeRules(folder.path(), rules); });
    } else {
        const bool punches = file == u"cqjl.DB";
        const QString input = dir.filePath("input.txt");
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Punches get one attlog line for staff 1, with the fields split by tabs; the import gets
        // one trip for staff 1. Staff 1 was stored above, so neither input is refused for an
        // unknown staff number before the numbers run out.
        f.write(punches ? "1\t2026-11-02 08:00:00\t0\n" : "员工号,出差开始时间\n1,2026-11-02\n");
        f.close();
        const Run run =
            tool(QStringList{punches ? "punches" : "import"} + named + QStringList{input});
        QCOMPARE(run.code, 1);
        error = run.err;
    }
    QVERIFY2(error.contains(tableText(folder, file)) &&
                 error.contains(place + "记录号已用尽: the field '记录号' has reached 2147483647"),
             qPrintable(error));
    // The export must be unchanged, so a record that fails for want of a number leaves nothing
    // half stored.
    QCOMPARE(tool(QStringList{"export"} + named).out, before);
}

void TableToolTest::importReadsWhatOtherProgramsWrite_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("piped"); // read from a pipe, which can be read only once
    // Every row's bytes hold this one text, so a single expected export shows that each encoding
    // decodes alike.
    const QString text = QStringLiteral("员工号,姓名,部门\r\n7,张三,语文组\r\n");
    QTest::newRow("UTF-8") << text.toUtf8() << false;
    QTest::newRow("GBK") << gbk(text) << false;
    QTest::newRow("GBK through a pipe") << gbk(text) << true;
    QTest::newRow("UTF-16LE") << "\xFF\xFE" + encoded(QStringConverter::Utf16LE, text) << false;
    QTest::newRow("UTF-16BE") << "\xFE\xFF" + encoded(QStringConverter::Utf16BE, text) << false;
    // The blanks around 7 must be dropped before the value is read as a number.
    QTest::newRow("blanks around a number")
        << QByteArray("\xEF\xBB\xBF员工号,姓名,部门\n 7 ,张三,语文组\n") << false;
}

void TableToolTest::importReadsWhatOtherProgramsWrite()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, piped);
    AttendanceFolder folder;
    QTemporaryDir dir;
    // Piped rows pass /dev/stdin as the file and the CSV as standard input. Other rows write
    // in.csv and send nothing on standard input.
    const Run run = tool(QStringList{"import"} + table(folder, "ryxx.DB") +
                             QStringList{piped ? "/dev/stdin" : writeBytes(dir, csv)},
                         0, piped ? csv : QByteArray());
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(tool(QStringList{"export"} + table(folder, "ryxx.DB")).out,
             QStringLiteral("员工号,姓名,部门\n7,张三,语文组\n"));
}

void TableToolTest::importRefusesWhatIsNoTextInFewWords_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error"); // after the table's name; CSV for the file's

    const QString text = QStringLiteral("员工号,姓名\n7,张三\n");
    QTest::newRow("NUL bytes") << QByteArray(100000, '\0')
                               << "CSV is not a text file: line 1 holds a NUL byte";
    // 3 << 19 is 1572864 bytes, about 1.5 MB of x with no newline, so the first megabyte ends
    // before any line break.
    QTest::newRow("no line break")
        << QByteArray(3 << 19, 'x')
        << "CSV is not a text file: it has no line break in its first megabyte";
    QTest::newRow("UTF-16 without a byte-order mark")
        << encoded(QStringConverter::Utf16LE, text)
        << "CSV seems to be UTF-16LE without a byte-order mark";
    QTest::newRow("UTF-8 but for a byte")
        << text.toUtf8() + "8,李\xB9四\n"
        << "CSV is UTF-8 but line 3 holds a byte that is not UTF-8";
    QTest::newRow("neither UTF-8 nor GBK")
        << QByteArray("a,b\n\x80\x80\n") << "CSV is neither UTF-8 nor GBK text: line 2";
    QTest::newRow("a line of 2 MB") << "员工号,姓名\n1,a\n2," + QByteArray(2 << 20, 'x') + "\n"
                                    << "line 3: the line is longer than 1 MB";
    // Long names and values are quoted only as their first 80 characters and an ellipsis, which
    // keeps even a near-megabyte field's message short.
    const QString cut = QString(80, u'x') + u'…';
    QTest::newRow("a field's name of a near megabyte")
        << QByteArray(1000000, 'x') + "\n1\n"
        << QStringLiteral("line 1: '%1' is not a field of the table").arg(cut);
    QTest::newRow("a value of a near megabyte")
        << "员工号,姓名\n1," + QByteArray(1000000, 'x') + "\n"
        << QStringLiteral("line 2, field '姓名': '%1' takes 1000000 bytes").arg(cut);
    QTest::newRow("NUL in a value beyond the file's start")
        << "员工号,姓名\n" + QByteArray(5 << 20, '\n') + QByteArray("1,a\0b\n", 7)
        << QStringLiteral("line %1, field '姓名': Field '姓名' cannot hold a NUL character")
               .arg(2 + (5 << 20));
}

// A file of anything is refused, and the message says why in a line, however much the file holds.
void TableToolTest::importRefusesWhatIsNoTextInFewWords()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    AttendanceFolder folder;
    const QStringList named = table(folder, "ryxx.DB");
    // A stored record makes the before-and-after export comparison meaningful.
    folder.sql("ryxx.DB", "INSERT INTO ryxx (员工号) VALUES (99)");
    const QString before = tool(QStringList{"export"} + named).out;

    QTemporaryDir dir;
    const QString path = writeBytes(dir, csv);
    const Run run = tool(QStringList{"import"} + named + QStringList{path});
    QCOMPARE(run.code, 1);
    // Each CSV in the expected text becomes the input file's path in quotes.
    error.replace("CSV", QStringLiteral("'%1'").arg(path));
    QVERIFY2(run.err.startsWith("vantorel-tables: " + tableText(folder, "ryxx.DB") + ": " + error),
             qPrintable(run.err.left(1000)));
    // Fewer than 400 characters and a single newline: one line on standard error, however large
    // the file.
    QVERIFY2(run.err.size() < 400 && run.err.count(u'\n') == 1, qPrintable(run.err.left(1000)));
    QCOMPARE(tool(QStringList{"export"} + named).out, before);
}

void TableToolTest::hugeFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    QTest::newRow("import") << "ryxx.DB" << QStringList() << "is not a text file";
    // Punches give their messages in Chinese, so only the words for "not a text file" are looked
    // for.
    QTest::newRow("punches") << "cqjl.DB" << QStringList() << "不是文本文件";
    // Read without a look at the file first.
    QTest::newRow("punches in an encoding given")
        << "cqjl.DB" << QStringList{"--encoding", "gbk", "--format", "attlog"}
        << "第 1 行：这一行超过 1 MB";
}

// A file of 2 GB, of NUL bytes, that takes no room on the disk: refused, in a few words, by a
// tool that takes far less memory than the file's size.
void TableToolTest::hugeFilesAreRefusedAtOnce()
{
    QFETCH(QString, table);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    AttendanceFolder folder;
    QTemporaryDir dir;
    QFile huge(dir.filePath("huge.csv"));
    // qint64(2) << 30 is 2147483648 bytes; the cast keeps the shift from overflowing an int.
    // resize lengthens the file without writing its bytes, and they read back as NUL.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(2) << 30));
    huge.close();
    // Only the staff table is given to import; the cqjl rows go to punches.
    const QString command = table == u"ryxx.DB" ? "import" : "punches";
    const Run run =
        tool(QStringList{command} + ::table(folder, table) + QStringList{huge.fileName()} + options,
             qint64(1) << 30);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(error), qPrintable(run.err.left(1000)));
    QVERIFY2(run.err.size() < 400, qPrintable(run.err.left(1000)));
}

void TableToolTest::summaryOfAMonth()
{
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组'), (2, '王芳', '数学组')");
    // Monday 2 November 2026: in late, out on time; the rest of the month absent. A punch of
    // an unknown kind is listed, not counted.
    folder.sql("cqjl.DB", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
                          "(1, '入', '2026-11-02 08:05:01.000'), "
                          "(1, '出', '2026-11-02 17:00:00.000'), "
                          "(2, '进', '2026-11-02 08:00:00.000')");
    folder.sql("jbjl.DB", "INSERT INTO jbjl (员工号, 加班时间, 加班日期) VALUES "
                          "(2, '1.5h', '2026-11-07')");

    // 1 November 2026 is a Sunday, so the month has 9 weekend days and 21 weekdays. 张伟 is present
    // and late on the 2nd and absent on the other 20 weekdays. 王芳's only punch is 进, neither 入 nor
    // 出, so 王芳 counts 0 days present and 21 absent, and the 1.5h of overtime fills the last
    // column.
    const Run all = tool({"summary", folder.path(), "2026-11"});
    QCOMPARE(all.code, 0);
    const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("员工号,姓名,部门,年月,应出勤天数,出勤天数,请假天数,"),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("1,张伟,语文组,2026-11,21,1,0,0,20,1,0,0,0.0,0.0"));
    QCOMPARE(lines[2], QStringLiteral("2,王芳,数学组,2026-11,21,0,0,0,21,0,0,0,0.0,1.5"));
    // Record 3 of cqjl is the 进 punch, named by its record number.
    QCOMPARE(all.err, QStringLiteral("cqjl.DB 记录号 3：出入情况“进”不是“入”或“出”\n"));

    const Run one = tool({"summary", folder.path(), "2026-11", "--department", "数学组"});
    QCOMPARE(one.code, 0);
    // A header and one row give two newlines; 张伟 of 语文组 is left out.
    QCOMPARE(one.out.count('\n'), 2);
    QVERIFY(one.out.contains("王芳"));

    // A workbook: the rows with their numbers as numbers, the records not counted on a sheet of
    // their own.
    QTemporaryDir out;
    const QString book = out.filePath("summary.xlsx");
    QCOMPARE(tool({"summary", folder.path(), "2026-11", "--xlsx", book}).code, 0);
    // The first sheet holds the rows and the second the records not counted. There, B2 holds 3,
    // the record number, stored as a number rather than as text.
    const XlsxSheet rows(book, 1);
    QVERIFY2(rows.error.isEmpty(), qPrintable(rows.error));
    QCOMPARE(rows.cell("N1").text, QStringLiteral("加班总时间（小时）"));
    QCOMPARE(rows.cell("B3").text, QStringLiteral("王芳"));
    QVERIFY(rows.cell("N3").isNumber);
    QCOMPARE(rows.cell("N3").text.toDouble(), 1.5);
    const XlsxSheet problems(book, 2);
    QVERIFY(problems.cell("B2").isNumber);
    QCOMPARE(problems.cell("B2").text, QStringLiteral("3"));
}

// The sheet of a small month as CSV: the marks of punches, leave, a trip and the calendar's day
// off, read from the tables as the tool reads them, and the totals.
void TableToolTest::sheetOfAMonth()
{
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组'), (2, '王芳', '数学组')");
    // 1: late on Monday the 2nd; a morning's 病假 on the 3rd; the in-punch alone on the 4th;
    // a trip on the 5th and 6th; a whole day's 事假 on the 9th; absent on the other weekdays.
    // The calendar makes Wednesday the 11th a day off for both.
    folder.sql("cqjl.DB", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
                          "(1, '入', '2026-11-02 08:05:01.000'), "
                          "(1, '出', '2026-11-02 17:00:00.000'), "
                          "(1, '入', '2026-11-03 12:58:00.000'), "
                          "(1, '出', '2026-11-03 17:00:00.000'), "
                          "(1, '入', '2026-11-04 07:58:00.000'), "
                          "(2, '进', '2026-11-02 08:00:00.000')");
    folder.sql("qjjl.DB", "INSERT INTO qjjl (员工号, 请假开始时间, 请假结束时间, 请假原因) VALUES "
                          "(1, '2026-11-03 08:00:00.000', '2026-11-03 12:00:00.000', '病假'), "
                          "(1, '2026-11-09 08:00:00.000', '2026-11-09 17:00:00.000', '事假')");
    folder.sql("ccjl.DB", "INSERT INTO ccjl (员工号, 出差开始时间, 出差结束时间) VALUES "
                          "(1, '2026-11-05', '2026-11-06')");
    folder.sql("jbjl.DB", "INSERT INTO jbjl (员工号, 加班时间, 加班日期) VALUES "
                          "(2, '1.5h', '2026-11-07')");
    folder.sql("jrap.DB", "INSERT INTO jrap (开始日期, 结束日期, 类型) VALUES "
                          "('2026-11-11', '2026-11-11', '休')");

    // 1 November 2026 is a Sunday.
    const QString weekdays = QStringLiteral("日一二三四五六");
    QStringList header{"员工号", "姓名", "部门"};
    QStringList usual; // a weekday absent, a weekend empty
    for (int d = 1; d <= 30; ++d) {
        // (d - 1) % 7 counts from Sunday: day 1 gives 日, day 2 gives 一, and day 7 gives 六.
        header << QStringLiteral("%1(%2)").arg(d).arg(weekdays[(d - 1) % 7]);
        // Positions 0 and 6 of each week, Sunday and Saturday, are blank; every other day starts
        // as 旷.
        usual << ((d - 1) % 7 == 0 || (d - 1) % 7 == 6 ? "" : "旷");
    }
    // usual[10] is day 11, which the calendar makes 休 for everyone.
    usual[10] = QStringLiteral("休");
    header << QStringList{"出勤（天）", "迟到（次）",   "早退（次）", "缺卡（次）",
                          "旷工（天）", "请假（小时）", "出差（天）", "加班（小时）"};
    // first[i] is day i + 1: 迟 on the 2nd, √病 on the 3rd, 缺 on the 4th, 差 on the 5th and 6th, and
    // 事 on the 9th.
    QStringList first = usual;
    first[1] = QStringLiteral("迟");
    first[2] = QStringLiteral("√病");
    first[3] = QStringLiteral("缺");
    first[4] = first[5] = QStringLiteral("差");
    first[8] = QStringLiteral("事");
    // The 14 days absent are the 20 weekdays left beside the 11th, less the six days that have a
    // mark. 12.0 hours of leave come from the 3rd and the 9th, and the trip gives 2 days.
    const QString zhang = (QStringList{"1", "张伟", "语文组"} + first +
                           QStringList{"3", "1", "0", "1", "14", "12.0", "2", "0.0"})
                              .join(u',');
    // 王芳's 20 days absent are every weekday but the 11th, since her 进 punch on the 2nd is not
    // counted.
    const QString wang = (QStringList{"2", "王芳", "数学组"} + usual +
                          QStringList{"0", "0", "0", "0", "20", "0.0", "0", "1.5"})
                             .join(u',');

    const Run all = tool({"sheet", folder.path(), "2026-11"});
    QCOMPARE(all.code, 0);
    // split leaves an empty last piece after the final newline, hence the trailing "".
    QCOMPARE(all.out.split(u'\n'), (QStringList{header.join(u','), zhang, wang, ""}));
    QCOMPARE(all.err, QStringLiteral("cqjl.DB 记录号 6：出入情况“进”不是“入”或“出”\n"));

    QTemporaryDir out;
    const QString file = out.filePath("sheet.csv");
    // With --csv the sheet goes to the file and standard output stays empty; the department leaves
    // only 王芳's row.
    const Run one =
        tool({"sheet", folder.path(), "2026-11", "--csv", file, "--department", "数学组"});
    QCOMPARE(one.code, 0);
    QVERIFY(one.out.isEmpty());
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(csv.readAll()), header.join(u',') + u'\n' + wang + u'\n');

    // The same sheet as a workbook, read back as a spreadsheet program reads it: the marks on
    // the window's colour of their kind, the totals as numbers, set up to be looked at and
    // printed.
    const QString bookFile = out.filePath("sheet.xlsx");
    const Run xlsx = tool({"sheet", folder.path(), "2026-11", "--xlsx", bookFile});
    QCOMPARE(xlsx.code, 0);
    QVERIFY(xlsx.out.isEmpty());
    const XlsxSheet book(bookFile, 1);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // Row 1 is the title, row 2 holds the headings, and rows 3 and 4 hold the staff in order.
    // Column D is day 1, after 员工号, 姓名 and 部门.
    QCOMPARE(book.cell("A1").text, QStringLiteral("2026年11月 考勤明细表 全部部门"));
    QCOMPARE(book.cell("D2").text, QStringLiteral("1(日)"));
    // AO is column 41: three name columns, 30 days and 8 totals, so AO2 is the last heading.
    QCOMPARE(book.cell("AO2").text, QStringLiteral("加班（小时）"));
    QCOMPARE(book.cell("B4").text, QStringLiteral("王芳"));

    using Kind = attendance::SheetCell::Kind;
    // D is day 1, so E to H are days 2 to 5, L is day 9 and N is day 11. P4 is 王芳's day 13, a
    // Friday absence, and A7 lies in the legend below the rows.
    const struct
    {
        const char *ref;
        const char16_t *mark;
        Kind kind;
    } days[] = {
        {"D3", u"", Kind::RestDay},    {"E3", u"迟", Kind::LateOrEarly},
        {"F3", u"√病", Kind::Present}, {"G3", u"缺", Kind::MissingPunch},
        {"H3", u"差", Kind::Trip},     {"L3", u"事", Kind::Leave},
        {"N3", u"休", Kind::DayOff},   {"P4", u"旷", Kind::Absent},
        {"A7", u"√", Kind::Present}, // the legend
    };
    for (const auto &day : days) {
        const XlsxSheet::Cell cell = book.cell(day.ref);
        QVERIFY2(cell.text == QString::fromUtf16(day.mark) && !cell.isNumber, day.ref);
        // Only red, green and blue are compared: & 0xffffff drops the alpha that QColor::rgb()
        // keeps in the top byte.
        QVERIFY2(cell.fill == (sheetColour(day.kind).rgb() & 0xffffff), day.ref);
    }
    QCOMPARE(book.cell("B7").text, QStringLiteral("出勤"));

    // 张伟's totals and 王芳's overtime, as the CSV has them: numbers, hours as hours.
    const double totals[] = {3, 1, 0, 1, 14, 12, 2, 0};
    for (int t = 0; t < 8; ++t) {
        // For t = 0 to 7 the references run from AH3 to AO3. AH is column 34, the first total
        // after 3 name columns and 30 days.
        const XlsxSheet::Cell cell = book.cell(u'A' + QChar(u'H' + t) + u'3');
        QVERIFY2(cell.isNumber && cell.text.toDouble() == totals[t],
                 qPrintable(attendance::sheetTotalTitles()[t]));
    }
    QVERIFY(book.cell("AO4").isNumber);
    QCOMPARE(book.cell("AO4").text.toDouble(), 1.5);

    // The headings and the names stay in view; A4 landscape, one page wide.
    QVERIFY(book.xml.contains(R"(<pane xSplit="3" ySplit="2" topLeftCell="D3")"));
    QVERIFY(book.xml.contains(R"(<pageSetUpPr fitToPage="1"/>)"));
    QVERIFY(
        book.xml.contains(R"(<pageSetup paperSize="9" fitToHeight="0" orientation="landscape"/>)"));
}

void TableToolTest::summaryAndSheetRefuseWhatTheyCannotDo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Code 1 is for a request the tool understands but cannot carry out; code 2 is for a command
    // line it cannot parse.
    QTest::newRow("no such folder") << QStringList{"summary", "/no/such/folder", "2026-11"} << 1
                                    << "The folder '/no/such/folder' does not exist";
    QTest::newRow("not a month") << QStringList{"summary", "FOLDER", "2026-13"} << 1
                                 << "'2026-13' is not a month; write it as YYYY-MM";
    QTest::newRow("no such department")
        << QStringList{"summary", "FOLDER", "2026-11", "--department", "体育组"} << 1
        << "No staff member is in the department '体育组'";
    QTest::newRow("both files") << QStringList{"summary", "FOLDER", "2026-11", "--csv",
                                               "a",       "--xlsx", "b"}
                                << 2 << "--csv and --xlsx exclude each other";
    QTest::newRow("option without value")
        << QStringList{"summary", "FOLDER", "2026-11", "--department"} << 2
        << "--department needs a value";
    QTest::newRow("sheet: not a month") << QStringList{"sheet", "FOLDER", "11/2026"} << 1
                                        << "'11/2026' is not a month; write it as YYYY-MM";
    // The sheet's message also lists the departments there are; the folder holds only 语文组.
    QTest::newRow("sheet: no such department")
        << QStringList{"sheet", "FOLDER", "2026-11", "--department", "体育组"} << 1
        << "No staff member is in the department '体育组'; the departments are 语文组";
    QTest::newRow("sheet: both files")
        << QStringList{"sheet", "FOLDER", "2026-11", "--xlsx", "a", "--csv", "b"} << 2
        << "--csv and --xlsx exclude each other";
    QTest::newRow("sheet: a repeated option")
        << QStringList{"sheet", "FOLDER", "2026-11", "--csv", "a", "--csv", "b"} << 2
        << "wrong or repeated option: --csv";
}

void TableToolTest::summaryAndSheetRefuseWhatTheyCannotDo()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    // FOLDER in a row becomes the test's folder; a row that names /no/such/folder keeps it.
    args.replaceInStrings("FOLDER", folder.path());
    const Run run = tool(args);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Standard output must stay empty, so nothing is printed before the refusal.
    QVERIFY(run.out.isEmpty());
}

void TableToolTest::punchesFromTheCommandLine_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("file"); // "-" for none
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // what standard output holds, or standard error
    QTest::addColumn<int>("stored");

    // The log's fields are split by tabs: staff number, time and a status, 0 in the morning and 1
    // in the afternoon here. Staff 9 has no record in ryxx, which the test fills with staff 1
    // alone.
    const QByteArray log("1\t2026-11-02 08:00:00\t0\n9\t2026-11-02 08:00:00\t0\n"
                         "1\t2026-11-02 17:00:00\t1\n");
    QTest::newRow("log") << "cqjl.DB" << QByteArray("1\t2026-11-02 08:00:00\t0\n") << QStringList()
                         << 0
                         << "导入了 1 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条。"
                            "出入按时间判断：午后没有标为入或出的打卡。\n"
                         << 1;
    // The status says 出, the time of day 入.
    QTest::newRow("kinds as asked") << "cqjl.DB" << QByteArray("1\t2026-11-02 08:00:00\t1\n")
                                    << QStringList{"--kinds", "time"} << 0
                                    << "导入了 1 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 "
                                       "条。出入按时间判断：按所选。\n"
                                    << 1;
    // A log's status said to be no column at all: judged by time, and nothing else will do.
    QTest::newRow("log without its status")
        << "cqjl.DB" << QByteArray("1\t2026-11-02 08:00:00\t1\n") << QStringList{"--inout", "none"}
        << 0
        << "导入了 1 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 "
           "条。出入按时间判断：按所选。\n"
        << 1;
    // With --inout none there is no status to judge by, so --kinds status is refused with 1 and
    // nothing is stored.
    QTest::newRow("log without its status, by status")
        << "cqjl.DB" << QByteArray("1\t2026-11-02 08:00:00\t1\n")
        << QStringList{"--inout", "none", "--kinds", "status"} << 1
        << "vantorel-tables: --inout none 不能和 --kinds status 一起用：没有出入状态可按\n"
        << 0;
    QTest::newRow("wrong kinds") << "cqjl.DB" << log << QStringList{"--kinds", "both"} << 2
                                 << "--kinds 只能是 auto、status 或 time，不是 both" << 0;
    QTest::newRow("unknown staff refused")
        << "cqjl.DB" << log << QStringList() << 1
        << "vantorel-tables: 没有导入任何打卡记录：1 行不能导入。\n"
           "第 2 行：员工号 9 在员工表 ryxx.DB 中没有记录\n"
        << 0;
    QTest::newRow("unknown staff left out")
        << "cqjl.DB" << log << QStringList{"--skip-unknown"} << 0
        << "导入了 2 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条，员工号未知而未导入 1 "
           "条。出入按机器状态：上午 100% 标为入，午后 100% 标为出。\n第 2 行：员工号 9 在员工表 "
           "ryxx.DB 中没有记录\n"
        << 2;
    QTest::newRow("CSV, columns by number")
        << "cqjl.DB" << QByteArray("when,who,what\n2026-11-02 17:00,1,下班\n")
        << QStringList{"--staff", "2", "--date", "1", "--inout", "3"} << 0 << "导入了 1 条" << 1;
    QTest::newRow("CSV in GBK, columns by title")
        << "cqjl.DB" << QByteArray("\xB9\xA4\xBA\xC5,D,T\n1,2026/11/2,8:00\n")
        << QStringList{"--encoding", "GBK", "--staff", "工号", "--date", "d", "--time", "t"} << 0
        << "导入了 1 条" << 1;
    // A column named as an in/out column is, taken unless told otherwise.
    QTest::newRow("no in/out column")
        << "cqjl.DB" << QByteArray("员工号,出入时间,状态\n1,2026-11-02 08:00,x\n")
        << QStringList{"--inout", "none"} << 0 << "导入了 1 条" << 1;
    QTest::newRow("log in UTF-16")
        << "cqjl.DB"
        << "\xFF\xFE" + encoded(QStringConverter::Utf16LE, "1\t2026-11-02 08:00:00\t0\n")
        << QStringList() << 0 << "导入了 1 条" << 1;
    // A column found by a title that two bear: which one is meant is not known.
    const QByteArray twice("员工号,出入时间,员工号\n1,2026-11-02 08:00,2\n");
    // Two columns bear the title 员工号 and the tool cannot choose, whether it finds the title itself
    // or is given it. A column number picks column 1, and the row is stored.
    QTest::newRow("column found by a title named twice")
        << "cqjl.DB" << twice << QStringList() << 1
        << "第 1 行：列名“员工号”出现了两次（第 1 列和第 3 列）；请用 --staff 加列号指明要用的一列"
        << 0;
    QTest::newRow("column given by a title named twice")
        << "cqjl.DB" << twice << QStringList{"--staff", "员工号"} << 1
        << "第 1 行：列名“员工号”出现了两次" << 0;
    QTest::newRow("column named twice given by its number")
        << "cqjl.DB" << twice << QStringList{"--staff", "1"} << 0 << "导入了 1 条" << 1;
    QTest::newRow("column not in the header")
        << "cqjl.DB" << QByteArray("员工号,时间\n1,2026-11-02 08:00\n")
        << QStringList{"--staff", "工号"} << 1
        << "--staff 工号：文件没有这一列；它的列是 员工号、时间" << 0;
    QTest::newRow("column number beyond the header")
        << "cqjl.DB" << QByteArray("员工号,时间\n1,2026-11-02 08:00\n")
        << QStringList{"--date", "3"} << 1 << "--date 3：文件没有这一列" << 0;
    QTest::newRow("no staff column found")
        << "cqjl.DB" << QByteArray("who,when\n1,2026-11-02 08:00\n")
        << QStringList{"--format", "csv"} << 1
        << "没有哪一列的列名是员工号；请用 --staff 指明（它的列是 who、when）" << 0;
    // Read as a log, whose lines hold no status: the columns given say where what is.
    QTest::newRow("a header of unknown names, read as a log")
        << "cqjl.DB" << QByteArray("who,when\n1,2026-11-02 08:00\n") << QStringList() << 1
        << "第 2 行：只有 2 列，考勤机记录每行至少有 3 列" << 0;
    QTest::newRow("columns of a log given by its header")
        << "cqjl.DB" << QByteArray("who,when\n1,2026-11-02 08:00\n")
        << QStringList{"--staff", "who", "--date", "2"} << 0
        << "导入了 1 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条。出入按时间判断" << 1;
    QTest::newRow("columns of a log without a header")
        << "cqjl.DB" << QByteArray("张伟\t1\t2026-11-02 08:00:00\t0\n")
        << QStringList{"--staff", "2"} << 0 << "导入了 1 条" << 1;
    QTest::newRow("a column of a log without a header named")
        << "cqjl.DB" << log << QStringList{"--staff", "工号"} << 1
        << "--staff 工号：文件没有标题行，列要用列号指明（从 1 数起）" << 0;
    QTest::newRow("empty file") << "cqjl.DB" << QByteArray("") << QStringList() << 1
                                << "vantorel-tables: 文件是空的，没有打卡记录\n"
                                << 0;
    // "-" writes no file at all, so the tool is handed a path that does not exist.
    QTest::newRow("no file") << "cqjl.DB" << QByteArray("-") << QStringList() << 1 << "读不了" << 0;
    QTest::newRow("another table")
        << "ryxx.DB" << log << QStringList() << 1 << "不是出勤表文件 cqjl.DB" << 0;
    QTest::newRow("wrong format") << "cqjl.DB" << log << QStringList{"--format", "zk"} << 2
                                  << "--format 只能是 attlog 或 csv，不是 zk" << 0;
    QTest::newRow("wrong encoding") << "cqjl.DB" << log << QStringList{"--encoding", "latin1"} << 2
                                    << "--encoding 只能是 utf-8 或 gbk，不是 latin1" << 0;
    QTest::newRow("option without value")
        << "cqjl.DB" << log << QStringList{"--staff"} << 2 << "--staff 要有一个值" << 0;
    QTest::newRow("unknown option")
        << "cqjl.DB" << log << QStringList{"--fast"} << 2 << "选项不对或重复了：--fast" << 0;
    QTest::newRow("repeated option")
        << "cqjl.DB" << log << QStringList{"--skip-unknown", "--skip-unknown"} << 2
        << "选项不对或重复了：--skip-unknown" << 0;
}

void TableToolTest::punchesFromTheCommandLine()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(int, stored);
    AttendanceFolder folder;
    // On a server, the tool calls the table 表 cqjl instead of 表文件 cqjl.DB, so the expected text is
    // changed to match.
    if (folder.onServer())
        out.replace("表文件 cqjl.DB", "表 cqjl");
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    QTemporaryDir dir;
    const QString path = dir.filePath("punches.txt");
    if (file != "-") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    const Run run =
        tool(QStringList{"punches"} + ::table(folder, table) + QStringList{path} + options);
    QCOMPARE(run.code, code);
    // A run that exits with 0 reports on standard output; any other run reports on standard error,
    // and the other stream must stay empty.
    const QString &said = code == 0 ? run.out : run.err;
    // A success report is matched from its start, while an error may stand anywhere in the text.
    QVERIFY2(code == 0 ? said.startsWith(out) : said.contains(out), qPrintable(said));
    QVERIFY2((code == 0 ? run.err : run.out).isEmpty(), qPrintable(run.err + run.out));
    // stored is the number of cqjl records after the run; every refused run must leave 0.
    QCOMPARE(folder.scalar("cqjl.DB", "SELECT count(*) FROM cqjl"), QString::number(stored));
}

void TableToolTest::clockNumbersFromACsvFile_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // standard output, or part of standard error
    QTest::addColumn<QString>("kept"); // kqhm.DB exported after

    // kqhm as the test stores it, which a refused file must leave unchanged.
    const QString before("考勤号,员工号\n5000,1\n202600001,2\n");
    // 202600001 moves from staff 2 to staff 1, 5000 moves from staff 1 to staff 2, and 999999999
    // is new: one added and two changed. The blank line is passed over and the 姓名 column is not
    // used.
    QTest::newRow("added and changed")
        << QByteArray("员工号,姓名,考勤号\n1,张伟,202600001\n\n1,张伟,999999999\n2,王芳,5000\n")
        << 0 << "考勤号：新增 1 个，改了 2 个，不变 0 个\n"
        << "考勤号,员工号\n5000,2\n202600001,1\n999999999,1\n";
    QTest::newRow("unchanged") << QByteArray("考勤号,员工号\n5000,1\n") << 0
                               << "考勤号：新增 0 个，改了 0 个，不变 1 个\n"
                               << before;
    QTest::newRow("a number twice") << QByteArray("考勤号,员工号\n7,1\n202600001,1\n202600001,2\n")
                                    << 1 << "第 4 行：考勤号 202600001 在第 3 行已经有了" << before;
    QTest::newRow("a staff number without a record")
        << QByteArray("考勤号,员工号\n7,1\n8,9\n") << 1
        << "考勤号 8 的员工号 9 在员工表 ryxx.DB 中没有记录" << before;
    QTest::newRow("ten digits") << QByteArray("考勤号,员工号\n1234567890,1\n") << 1
                                << "第 2 行：考勤号“1234567890”不是 1 到 999999999 的整数"
                                << before;
    QTest::newRow("a staff number out of range")
        << QByteArray("考勤号,员工号\n7,40000\n") << 1
        << "第 2 行：员工号“40000”不是 -32768 到 32767" << before;
    QTest::newRow("no such columns")
        << QByteArray("no,staff\n1,1\n") << 1 << "第 1 行：标题中要有考勤号和员工号两列" << before;
}

// The clock numbers of a CSV file join those kept, all or none; export gives them back.
void TableToolTest::clockNumbersFromACsvFile()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, code);
    QFETCH(QString, said);
    QFETCH(QString, kept);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组'), (2, '王芳', '数学组')");
    // The two clock numbers that before lists, stored first.
    folder.sql("kqhm.DB", "INSERT INTO kqhm VALUES (5000, 1), (202600001, 2)");
    QTemporaryDir dir;
    const Run run = tool({"clocknumbers", folder.path(), writeBytes(dir, csv)});
    QCOMPARE(run.code, code);
    if (code == 0)
        QCOMPARE(run.out, said);
    else
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(tool(QStringList{"export"} + table(folder, "kqhm.DB")).out, kept);
}

void TableToolTest::punchesMeetThoseStoredAlready_data()
{
    QTest::addColumn<QString>("first");  // the time of the punch stored first
    QTest::addColumn<QString>("second"); // the time of the punch of the same kind added then
    QTest::addColumn<QString>("out");
    // A punch of the same kind up to 60 s before or after a stored one is merged, and one 61 s
    // away is new. The very same second counts as already there and is skipped.
    QTest::newRow("same second") << "08:00:00"
                                 << "08:00:00"
                                 << "导入了 0 条打卡记录；已有而跳过 1 条";
    QTest::newRow("60 s before") << "08:00:00"
                                 << "08:01:00"
                                 << "导入了 0 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 1 条";
    QTest::newRow("60 s after") << "08:01:00"
                                << "08:00:00"
                                << "导入了 0 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 1 条";
    QTest::newRow("61 s before") << "08:00:00"
                                 << "08:01:01"
                                 << "导入了 1 条打卡记录；已有而跳过 0 条，60 秒内重复而合并 0 条";
}

void TableToolTest::punchesMeetThoseStoredAlready()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, out);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    QTemporaryDir dir;
    const QString path = dir.filePath("punches.txt");
    // Each call rewrites the one file with a single line for staff 1 at the given time, status 0,
    // and runs punches on it.
    const auto punch = [&](const QString &time) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("1\t2026-11-02 %1\t0\n").arg(time).toUtf8());
        f.close();
        return tool(QStringList{"punches"} + table(folder, "cqjl.DB") + QStringList{path});
    };
    QCOMPARE(punch(first).code, 0);
    const Run run = punch(second);
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
}

void TableToolTest::migrateCopiesAFolderToAServer_data()
{
    // What is done to the sample folder or to the database before the copy: "table in the
    // database" makes ryxx there with one record; "not a table", "bad value" and "missing" spoil
    // or remove the folder's table files named after the colon.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error"); // part of standard error when refused

    QTest::newRow("sample folder") << "" << 0 << "";
    QTest::newRow("without the rule tables")
        << "missing:kqgz.DB,jrap.DB,kqbc.DB,kqfp.DB" << 0 << "";
    QTest::newRow("without the schedule tables") << "missing:kqbc.DB,kqfp.DB" << 0 << "";
    QTest::newRow("without the clock numbers") << "missing:kqhm.DB" << 0 << "";
    // Written by another program in a form the program reads, not the one it writes: the copy
    // holds the value in the program's form, and the comparison reads both alike.
    QTest::newRow("a time written in another form") << "other form:cqjl.DB" << 0 << "";
    QTest::newRow("a table in the database already")
        << "table in the database" << 1 << "these tables exist already; nothing was written: ryxx";
    QTest::newRow("one of the five missing")
        << "missing:qjjl.DB" << 1 << "qjjl.DB' is missing; nothing was written";
    // Found when the folder's tables are opened, before anything is written.
    QTest::newRow("a file that is no table") << "not a table:cqjl.DB" << 1 << "cqjl.DB";
    // Found while copying a late table, the others before it copied already: all of it is undone.
    QTest::newRow("a value outside its kind in the last table")
        << "bad value:jrap.DB" << 1 << "jrap.DB', record 2: field '开始日期' holds";
}

void TableToolTest::migrateCopiesAFolderToAServer()
{
    QFETCH(QString, change);
    QFETCH(int, code);
    QFETCH(QString, error);
    // testServer() is empty when no server is set up, and migrate has nothing to copy to.
    if (testServer().isEmpty())
        QSKIP("migrate copies to a server; tst_tabletool_pg runs it on one");

    QTemporaryDir dir;
    tabletool::createSample(dir.path());
    // The statement runs on the sample's file directly through SQLite, and the database is closed
    // before the result is checked.
    const auto onFile = [&](const QString &fileName, const QString &statement) {
        sqlite3 *db = nullptr;
        sqlite3_open(QDir(dir.path()).filePath(fileName).toUtf8().constData(), &db);
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
    };
    // Gaps in the numbering, which the copy keeps.
    onFile("ccjl.DB", "DELETE FROM ccjl WHERE 记录号 IN (1, 3)");
    ServerDatabase server;
    // change is split at its first colon, so "missing:kqbc.DB,kqfp.DB" gives the kind "missing"
    // and the files kqbc.DB and kqfp.DB. A change with no colon, such as "table in the database",
    // gives no files.
    const QString kind = change.section(u':', 0, 0);
    const QStringList files = change.section(u':', 1).split(u',', Qt::SkipEmptyParts);
    if (kind == u"table in the database") {
        createTable(server.conninfo(), tables::staff());
        openDeclaredTable(server.conninfo(), tables::staff())->insert({7, "甲", "乙"});
    }
    for (const QString &file : files) {
        if (kind == u"missing") {
            QVERIFY(QFile::remove(QDir(dir.path()).filePath(file)));
        } else if (kind == u"not a table") {
            QFile f(QDir(dir.path()).filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("not a table");
        } else if (kind == u"other form") {
            // ignore_check_constraints lets the UPDATE store values that the file's CHECK
            // constraints would refuse. Each time keeps its first 16 characters with the space
            // made a T, so '2026-11-02 08:00:00.000' becomes '2026-11-02T08:00'.
            onFile(file, QStringLiteral("PRAGMA ignore_check_constraints = ON; UPDATE cqjl SET "
                                        "出入时间 = replace(substr(出入时间, 1, 16), ' ', 'T')"));
        } else if (kind == u"bad value") {
            const QString base = QFileInfo(file).completeBaseName();
            // 2026-02-30 is no date; only record 2 of jrap gets it, so the earlier tables copy
            // before it is found.
            onFile(file, QStringLiteral("PRAGMA ignore_check_constraints = ON; UPDATE %1 SET "
                                        "开始日期 = '2026-02-30' WHERE 记录号 = 2")
                             .arg(base));
        }
    }

    const Run run = tool({"migrate", dir.path(), server.conninfo()});
    QCOMPARE(run.code, code);
    // Lists the ordinary tables (relkind 'r') of the public schema by name, sorted and joined by
    // commas, to see what migrate left on the server.
    const PgResult made = PgSession::connect(server.conninfo())
                              ->exec("SELECT string_agg(relname, ',' ORDER BY relname) FROM "
                                     "pg_class WHERE relkind = 'r' AND relnamespace = "
                                     "'public'::regnamespace");
    const QString tablesThere = QString::fromUtf8(made.value(0, 0));
    if (code != 0) {
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // Nothing written: the database holds what it held before.
        QCOMPARE(tablesThere, QString(kind == u"table in the database" ? "ryxx" : ""));
        if (kind == u"table in the database")
            QCOMPARE(exported(server.conninfo(), "ryxx"),
                     QByteArray("员工号,姓名,部门\n7,甲,乙\n"));
        return;
    }

    QString expected;
    // Tables missing from the folder are skipped, and the rest give their lines in the order of
    // allFiles, the order migrate is expected to print them.
    for (const TableDef &def : tables::allFiles()) {
        if (!tableExists(dir.path(), def.fileName))
            continue;
        const qint64 count = openDeclaredTable(dir.path(), def)->count();
        expected += QStringLiteral("%1: %2 record%3 copied, contents equal\n")
                        .arg(def.baseName())
                        .arg(count)
                        .arg(count == 1 ? "" : "s");
        // Every record as it was, its record number and all.
        QCOMPARE(exported(server.conninfo(), def.fileName), exported(dir.path(), def.fileName));
        // The program's next record takes the number after the highest.
        if (def.fields.first().kind != FieldKind::AutoInc)
            continue;
        // last is expected to hold the folder's record with the highest key.
        const auto last = openDeclaredTable(dir.path(), def)
                              ->fetch(std::numeric_limits<qint64>::max(), false, 1, 0);
        QVERIFY(!last.isEmpty());
        const auto copy = openDeclaredTable(server.conninfo(), def);
        // An insert of all-null values into the copy must return that key plus one, so the
        // server's numbering goes on after the copied numbers.
        QCOMPARE(copy->insert(QList<QVariant>(def.fields.size())), last.first().key + 1);
    }
    QCOMPARE(run.out, expected);
    // Each removed file leaves one table fewer on the server: removing the four rule files leaves
    // allFiles().size() - 4 tables.
    const qsizetype removed = kind == u"missing" ? files.size() : 0;
    QCOMPARE(tablesThere.split(u',').size(), tables::allFiles().size() - removed);
}

void TableToolTest::migrateRefusesPlacesTheWrongWayRound()
{
    QTemporaryDir dir;
    // No server is reached at this path; both runs are refused before any connection would matter.
    const QString server = QStringLiteral("host=/nonexistent dbname=x");
    const Run toFolder = tool({"migrate", dir.path(), dir.path()});
    QCOMPARE(toFolder.code, 1);
    QVERIFY2(toFolder.err.contains("is no connection string of a PostgreSQL server"),
             qPrintable(toFolder.err));
    const Run fromServer = tool({"migrate", server, dir.path()});
    QCOMPARE(fromServer.code, 1);
    QVERIFY2(fromServer.err.contains("give the folder first"), qPrintable(fromServer.err));
    // A migrate given only one of its two places is a usage error, code 2, with or without
    // --compare.
    QCOMPARE(tool({"migrate", dir.path()}).code, 2);
    QCOMPARE(tool({"migrate", "--compare", dir.path()}).code, 2);
}

// The server lost once migrate has stored its copy, while it compares: it says that the tables
// are stored and the comparison unfinished, and `migrate --compare` finishes it afterwards.
void TableToolTest::migrateLosingTheServerOnceItCopiedSaysSo()
{
    if (testServer().isEmpty())
        QSKIP("migrate copies to a server; tst_tabletool_pg runs it on one");
    ScratchServer server(QStringLiteral("migrate"), QString());
    QVERIFY2(!server.conninfo().isEmpty(), qPrintable(server.failure()));
    QTemporaryDir dir;
    tabletool::createSample(dir.path());

    // The server stops as the first table's comparison is printed.
    bool halted = false;
    // halt runs inside the first write, as the first comparison line reaches the output, so the
    // copy is already committed when the server goes away.
    FirstWriteOutput output([&] { halted = server.halt(); });
    QTextStream out(&output);
    const QString error = errorOf([&] { tabletool::migrate(dir.path(), server.conninfo(), out); });
    QVERIFY(halted);
    QVERIFY2(error.startsWith("The 10 tables were copied and committed") &&
                 error.contains("comparing them with the table files could not finish") &&
                 error.contains("migrate --compare"),
             qPrintable(error));
    // Only that first line reached the output: the expected lines up to their first newline, then
    // the newline.
    QCOMPARE(QString::fromUtf8(output.written),
             migrateLines(dir.path(), " copied").section(u'\n', 0, 0) + u'\n');

    QVERIFY2(server.resume(), qPrintable(server.failure()));
    const Run compared = tool({"migrate", "--compare", dir.path(), server.conninfo()});
    QCOMPARE(compared.code, 0);
    QCOMPARE(compared.out, migrateLines(dir.path(), ""));
    // A copy that differs, or is not there, is named.
    const auto admin = PgSession::connect(server.conninfo());
    // Deleting the lowest staff number leaves ryxx one record short, and dropping jrap removes a
    // table. The comparison must name both and exit with 1.
    admin->run("DELETE FROM ryxx WHERE 员工号 = (SELECT min(员工号) FROM ryxx); DROP TABLE jrap");
    const Run differs = tool({"migrate", "--compare", dir.path(), server.conninfo()});
    QCOMPARE(differs.code, 1);
    const qint64 staff = openDeclaredTable(dir.path(), tables::staff())->count();
    QVERIFY2(differs.out.startsWith(QStringLiteral("ryxx: %1 records, but the server holds %2\n")
                                        .arg(staff)
                                        .arg(staff - 1)) &&
                 differs.out.contains(QRegularExpression("\njrap: \\d+ records?, but the server "
                                                         "has no such table\n")),
             qPrintable(differs.out));
}

void TableToolTest::serverOutOfReachIsOneErrorOnStandardError_data()
{
    QTest::addColumn<QStringList>("args"); // SERVER for the server, DIR for a sample folder
    QTest::newRow("check") << QStringList{"check", "SERVER"};
    QTest::newRow("migrate --compare") << QStringList{"migrate", "--compare", "DIR", "SERVER"};
    QTest::newRow("export") << QStringList{"export", "SERVER", "ryxx"};
}

// Nothing half written on standard output, the server named on standard error.
void TableToolTest::serverOutOfReachIsOneErrorOnStandardError()
{
    QFETCH(QStringList, args);
    const QString server = QStringLiteral("host=/nonexistent/vantorel dbname=attendance");
    QTemporaryDir dir;
    tabletool::createSample(dir.path());
    // The anchors make SERVER and DIR match whole arguments only.
    args.replaceInStrings(QRegularExpression("^SERVER$"), server);
    args.replaceInStrings(QRegularExpression("^DIR$"), dir.path());
    const Run run = tool(args);
    QCOMPARE(run.code, 1);
    // Nothing at all on standard output, not even the lines of tables compared before the failure.
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("vantorel-tables: " + describeLocation(server)),
             qPrintable(run.err));
}

// The README's commands that set up a server for the clerks, run as written on the test server
// (its superuser standing in for postgres; the database, the clerk and the folder named for the
// test): a clerk then reads and writes the tables.
void TableToolTest::readmeServerRecipeGivesClerksTheTables()
{
    if (testServer().isEmpty())
        QSKIP("the recipe sets up a server; tst_tabletool_pg runs it on one");
    QFile readme(QStringLiteral(VANTOREL_README));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The recipe is the README text between the two HTML comment markers; both must be there, with
    // the end after the start.
    const qsizetype from = text.indexOf("<!-- The server recipe");
    const qsizetype to = text.indexOf("<!-- End of the server recipe");
    QVERIFY(from >= 0 && to > from);

    // The pid goes into the database and role names, so runs at the same time on one server use
    // different names.
    const QString id = QString::number(QCoreApplication::applicationPid());
    const QString database = "vantorel_recipe_" + id;
    const QString clerk = "vantorel_clerk_" + id;
    // Roles belong to the whole server: the clerk goes with the database, also when a step fails.
    const auto cleanUp = [&] {
        const auto maintenance = PgSession::connect(testServer());
        maintenance->run("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        maintenance->run("DROP ROLE IF EXISTS " + clerk);
    };
    // Running cleanUp first removes any database or role already bearing these names before the
    // recipe makes them.
    cleanUp();
    // The guard runs cleanUp however the test leaves, even through a failed QVERIFY's return. An
    // Error there is only written as a warning, never thrown out of the guard.
    const auto cleanUpAtTheEnd = qScopeGuard([&] {
        try {
            cleanUp();
        } catch (const Error &e) {
            qWarning("%s", e.what());
        }
    });
    QTemporaryDir folder;
    tabletool::createSample(folder.path());
    const QString conninfo = testServer() + " dbname=" + database;

    // createdb and psql find the server as the tool does.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // host, port and user from the test server's settings become PGHOST, PGPORT and PGUSER, which
    // the PostgreSQL client programs read; other settings are not passed on.
    const QRegularExpression setting("(\\w+)=(\\S+)");
    for (const QRegularExpressionMatch &m : setting.globalMatch(testServer())) {
        if (m.captured(1) == u"host" || m.captured(1) == u"port" || m.captured(1) == u"user")
            environment.insert("PG" + m.captured(1).toUpper(), m.captured(2));
    }
    QStringList commands;
    // Only lines indented by four spaces, the README's code lines, are commands. The tool's path,
    // the quoted connection string, the folder, attendance and clerk1 are each replaced with this
    // test's own.
    for (const QString &line : text.mid(from, to - from).split(u'\n')) {
        if (!line.startsWith("    "))
            continue;
        QString command = line.trimmed();
        command.replace("build/bin/vantorel-tables", VANTOREL_TABLES_TOOL)
            .replace(QRegularExpression("\"host=[^\"]*\""), '"' + conninfo + '"')
            .replace(" build/bin ", ' ' + folder.path() + ' ')
            .replace(QRegularExpression("\\battendance\\b"), database)
            .replace(QRegularExpression("\\bclerk1\\b"), clerk);
        commands << command;
    }
    // At least three commands, and exactly one of them a migrate.
    QVERIFY(commands.size() >= 3);
    QVERIFY(commands.filter("migrate").size() == 1);
    for (const QString &command : std::as_const(commands)) {
        QProcess shell;
        shell.setProcessEnvironment(environment);
        // Each command runs in order through bash -c with the PG settings. Any nonzero exit fails
        // the test with the command and its standard error.
        shell.start("bash", {"-c", command});
        QVERIFY(shell.waitForFinished(60000));
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 qPrintable(command + "\n" + QString::fromUtf8(shell.readAllStandardError())));
    }

    // The clerk reads each table, adds a numbered record, changes it and deletes it, and adds a
    // staff member.
    const QString asClerk = conninfo + " user=" + clerk;
    // Any step the clerk is refused raises Error, which is turned into a failure carrying its
    // text.
    try {
        for (const TableDef &def : tables::allFiles()) {
            QCOMPARE(openDeclaredTable(asClerk, def)->count(),
                     openDeclaredTable(folder.path(), def)->count());
        }
        const auto trips = openDeclaredTable(asClerk, tables::trips());
        QList<QVariant> trip(tables::trips().fields.size());
        // insert returns the new record's key. The update sets field 1 alone, as marked in
        // assigned, and must report Stored; then the record is removed.
        const qint64 key = trips->insert(trip);
        trip[1] = 9001;
        QList<bool> assigned(trip.size());
        assigned[1] = true;
        QCOMPARE(trips->update(key, trip, assigned), TableStore::Update::Stored);
        trips->remove(key);
        openDeclaredTable(asClerk, tables::staff())->insert({9001, "新人", "语文组"});
    } catch (const Error &e) {
        QFAIL(e.what());
    }
    QVERIFY(exported(conninfo, "ryxx").contains("\n9001,新人,语文组\n"));
    // ccjl must still equal the folder's, so the record added and removed leaves nothing in the
    // export.
    QCOMPARE(exported(conninfo, "ccjl"), exported(folder.path(), "ccjl.DB"));
}

// The server ends the import's session while its COMMIT is being made, before anything is
// committed (a deferred trigger holds the commit there until the session is ended): the import
// says that nothing was stored, and nothing is.
void TableToolTest::importWhoseCommitIsCutOff()
{
    AttendanceFolder folder;
    if (!folder.onServer())
        QSKIP("a server's commit");
    // The trigger is deferred to commit time. It takes and releases the advisory lock
    // SessionEnder::kHeldLock, so a COMMIT waits there for as long as another session holds that
    // lock. RETURN NULL in an AFTER trigger changes nothing.
    folder.sql(
        "jbjl.DB",
        QStringLiteral("CREATE FUNCTION wait_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN PERFORM pg_advisory_lock(%1); PERFORM "
                       "pg_advisory_unlock(%1); RETURN NULL; END $$; CREATE CONSTRAINT "
                       "TRIGGER wait_at_commit AFTER INSERT ON jbjl DEFERRABLE INITIALLY "
                       "DEFERRED FOR EACH ROW EXECUTE FUNCTION wait_at_commit()")
            .arg(SessionEnder::kHeldLock));
    QString csv = QStringLiteral("员工号,加班时间,加班日期\n");
    // 50 records of overtime, for staff numbers 1 to 50.
    for (int i = 1; i <= 50; ++i)
        csv += QStringLiteral("%1,1.5h,2026-11-07\n").arg(i);
    QTemporaryDir dir;
    const QString file = writeCsv(dir, csv);

    // With "advisory", ender is expected to end the import's session while its commit waits on the
    // lock; ended() confirms that it did.
    SessionEnder ender(folder.path(), QStringLiteral("advisory"));
    const Run run = tool(QStringList{"import"} + table(folder, "jbjl.DB") + QStringList{file});
    QVERIFY(ender.ended());
    QCOMPARE(run.code, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains("nothing was stored"), qPrintable(run.err));
    // The count must be 0: none of the 50 records survived the cut-off commit.
    QCOMPARE(folder.scalar("jbjl.DB", "SELECT count(*) FROM jbjl"), QStringLiteral("0"));

    // Once the server lets it through, the same import stores every record.
    const Run again = tool(QStringList{"import"} + table(folder, "jbjl.DB") + QStringList{file});
    QCOMPARE(again.code, 0);
    // All 50 records are stored by the second run, so the first left nothing that clashes with
    // them.
    QCOMPARE(folder.scalar("jbjl.DB", "SELECT count(*) FROM jbjl"), QStringLiteral("50"));
}

QTEST_GUILESS_MAIN(TableToolTest)
#include "tst_tabletool.moc"
