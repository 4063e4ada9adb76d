// The monthly summary over a folder of table files: the rule files beside the tables, the
// records it reads for a month, its window and the rules dialog.
#include "attendance/monthreader.h"
#include "attendance/monthsheet.h"
#include "attendance/rulefiles.h"
#include "attendance/rulesdialog.h"
#include "attendance/sheetmodel.h"
#include "attendance/summaryreport.h"
#include "attendance/summarytable.h"
#include "attendance/summarywindow.h"
#include "platform/core/error.h"
#include "platform/report/reportlayout.h"
#include "platform/ui/guard.h"
#include "tests/testsupport.h"
#include "tools/tabletool.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace attendance;

namespace {

// The whole stored content of a table file, as vantorel-tables exports it.
QByteArray exported(const TableFolder &folder, const QString &file)
{
    // A QBuffer opened with no byte array of its own keeps an internal one, so data() returns
    // everything exportCsv wrote. Tests compare these whole exports, header line included, to
    // catch any change to a file.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    tabletool::exportCsv(folder.file(file), out);
    return out.data();
}

// A folder of two staff in two departments with a few records of November 2026 (1 November is
// a Sunday).
class NovemberFolder : public AttendanceFolder
{
public:
    // Staff 1 comes in at 08:05:01, one second past 08:00 plus the five-minute grace in the
    // default schedule, and leaves on the 3rd at 16:54:59, one second before 17:00 less five
    // minutes. The October punch falls outside the month. The sixth row names staff 9, who is not
    // in ryxx. The seventh has no time. Tests expect these two as cqjl.DB problems 6 and 7.
    NovemberFolder()
    {
        // Each ryxx row is staff number, name and department. The two departments give the summary
        // two subtotal groups.
        sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组'), (2, '王芳', '数学组')");
        sql("cqjl.DB",
            "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
            "(1, '入', '2026-11-02 08:05:01.000'), (1, '出', '2026-11-02 17:00:00.000'), "
            "(1, '入', '2026-11-03 07:59:00.000'), (1, '出', '2026-11-03 16:54:59.000'), "
            "(2, '入', '2026-10-30 08:00:00.000'), (9, '入', '2026-11-02 08:00:00.000'), "
            "(2, '出', NULL)");
        // Staff 2 takes a whole working day on the 2nd, 08:00 to 17:00. Less the 12:00–13:00 lunch
        // this is the 8.0 leave hours on the sheet, and the reason 病假 gives the day mark 病.
        sql("qjjl.DB", "INSERT INTO qjjl (员工号, 请假开始时间, 请假结束时间, 请假原因) VALUES "
                       "(2, '2026-11-02 08:00:00.000', '2026-11-02 17:00:00.000', '病假')");
    }
};

// November's folder with a trip, a missing punch and a day off by the calendar: a day of each
// kind that the sheet marks.
class SheetFolder : public NovemberFolder
{
public:
    // The trip covers the 5th and 6th for staff 2, which the sheet totals as 2 days. Staff 1 gets
    // an in-punch on the 4th with no out-punch, which the sheet marks 缺. The jrap entry makes
    // Friday the 13th a calendar day off.
    SheetFolder()
    {
        sql("ccjl.DB", "INSERT INTO ccjl (员工号, 出差开始时间, 出差结束时间) VALUES "
                       "(2, '2026-11-05', '2026-11-06')");
        sql("cqjl.DB", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
                       "(1, '入', '2026-11-04 07:50:00.000')");
        sql("jrap.DB", "INSERT INTO jrap (开始日期, 结束日期, 类型, 说明) VALUES "
                       "('2026-11-13', '2026-11-13', '休', '校运动会')");
    }
};

// The window's sheet tab, chosen.
QTableView *showSheet(SummaryWindow &window)
{
    // Index 1 is the 考勤明细表 tab, after 汇总 and before the problem tab. Choosing it first means the
    // view found afterwards is the one a user would see.
    window.findChild<QTabWidget *>()->setCurrentIndex(1);
    return window.findChild<QTableView *>("sheet");
}

// Matches on SheetModel::TitleRole rather than the display text. Returns -1 when no header
// matches: one caller checks for that, and another lets the resulting invalid index fail its
// isValid check.
int columnTitled(const QAbstractItemModel *model, const QString &title)
{
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal, SheetModel::TitleRole).toString() == title)
            return c;
    }
    return -1;
}

} // namespace

// Each slot ending in _data supplies the rows that QtTest runs through the slot of the same name
// without the suffix.
class SummaryTest : public QObject
{
    Q_OBJECT
private slots:
    void missingRuleFilesAreMadeWithTheDefaults();
    void storedRulesThatCannotBeUsedAreNamed_data();
    void storedRulesThatCannotBeUsedAreNamed();
    void writtenRulesReadBackAndTheLastScheduleRules();
    void recordsOfTheMonthAreRead();
    void windowShowsTheMonthAndTheDaysBehindAFigure();
    void staffWithoutADepartmentCanBeChosen();
    void rulesDialogRefusesBadInputAndStoresNothing_data();
    void rulesDialogRefusesBadInputAndStoresNothing();
    void rulesDialogStoresWhatItShows();
    void rulesDialogStoresSchedulesAndAssignments();
    void rulesDialogRefusesWhatSchedulesCannotTake_data();
    void rulesDialogRefusesWhatSchedulesCannotTake();
    void windowNamesTheSchedules();
    void summaryOnPaper();
    void sheetTabFollowsTheMonthAndTheDepartment_data();
    void sheetTabFollowsTheMonthAndTheDepartment();
    void sheetCellsShowTheSheetsMarks_data();
    void sheetCellsShowTheSheetsMarks();
    void dayOfTheSheetShowsItsDetails_data();
    void dayOfTheSheetShowsItsDetails();
    void sheetOfThousandsIsNoWidgetPerCell();
    void excelExportsTheTabInView_data();
    void excelExportsTheTabInView();
};

void SummaryTest::missingRuleFilesAreMadeWithTheDefaults()
{
    // A folder of the five tables only, as it was before the rules existed.
    AttendanceFolder folder;
    // Both rule files are deleted, so readRules meets a folder holding only the five tables.
    QVERIFY(QFile::remove(folder.file("kqgz.DB")));
    QVERIFY(QFile::remove(folder.file("jrap.DB")));

    // A folder that cannot be written: the defaults apply, and nothing is made.
    // It counts as read-only also for an administrator.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        // Even with the folder unwritable, readRules must still return the default schedule and an
        // empty calendar, and must not create kqgz.DB.
        const Rules rules = readRules(folder.path());
        QCOMPARE(rules.schedule, Schedule());
        QVERIFY(rules.calendar.isEmpty());
        QVERIFY(!QFile::exists(folder.file("kqgz.DB")));
    }
    // Write permission is given back, so the next readRules is able to create the missing files.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // This time readRules both returns the defaults and writes them into new files.
    const Rules rules = readRules(folder.path());
    QCOMPARE(rules.schedule, Schedule());
    // 08:00 to 17:00 is 9 hours, less the 12:00–13:00 lunch, which gives 8 hours.
    QCOMPARE(rules.schedule.dailyMs(), 8 * kMsPerHour);
    // The defaults are stored as exactly one row under the header.
    QCOMPARE(exported(folder, "kqgz.DB"),
             QByteArray("上班时间,下班时间,午休开始,午休结束,迟到宽限分钟,早退宽限分钟,工作日\n"
                        "08:00,17:00,12:00,13:00,5,5,一二三四五\n"));
    // The calendar file is created with its header and no entries.
    QCOMPARE(exported(folder, "jrap.DB"), QByteArray("记录号,开始日期,结束日期,类型,说明\n"));
}

// In each row, the statement is run on the named file, and the read error must then contain the
// message fragment.
void SummaryTest::storedRulesThatCannotBeUsedAreNamed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");

    // The message gives the record number (1, the only schedule row), the column and the stored
    // value.
    QTest::newRow("time that does not read")
        << "kqgz.DB"
        << "UPDATE kqgz SET 上班时间 = '8点'"
        << "第 1 条记录，“上班时间”：“8点”不是时刻，应写作 08:00 或 08:00:30";
    QTest::newRow("end before start") << "kqgz.DB"
                                      << "UPDATE kqgz SET 下班时间 = '07:30'"
                                      << "第 1 条记录：下班时间必须晚于上班时间";
    QTest::newRow("weekdays that do not read") << "kqgz.DB"
                                               << "UPDATE kqgz SET 工作日 = 'Mon'"
                                               << "“工作日”：“Mon”不是星期几";
    // Only the fragment 宽限 is required here, so any wording of the grace error passes.
    QTest::newRow("grace below zero") << "kqgz.DB"
                                      << "UPDATE kqgz SET 迟到宽限分钟 = -1"
                                      << "宽限";
    QTest::newRow("calendar mark")
        << "jrap.DB"
        << "INSERT INTO jrap (开始日期, 结束日期, 类型) VALUES ('2026-10-01', '2026-10-07', '假')"
        << "第 1 条记录：类型“假”不是“休”或“班”";
    // An empty statement tells the test to overwrite the file instead. The only required fragment
    // is then the file's name.
    QTest::newRow("not a table file at all") << "jrap.DB"
                                             << ""
                                             << "jrap.DB";
    QTest::newRow("calendar range backwards")
        << "jrap.DB"
        << "INSERT INTO jrap (开始日期, 结束日期, 类型) VALUES ('2026-10-07', '2026-10-01', '休')"
        << "第 1 条记录：";
}

// Every error must also name the full path of the damaged file, so that a user can find which file
// holds the bad rule.
void SummaryTest::storedRulesThatCannotBeUsedAreNamed()
{
    QFETCH(QString, file);
    QFETCH(QString, statement);
    QFETCH(QString, message);
    AttendanceFolder folder;
    // 4096 copies of one byte replace the whole file, so it no longer opens as a table at all.
    if (statement.isEmpty()) {
        QFile damaged(folder.file(file));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(4096, '\x5a'));
    } else {
        folder.sql(file, statement);
    }
    // errorOf runs the read and gives back the text of the error it raised.
    const QString error = errorOf([&] { readRules(folder.path()); });
    // QVERIFY2 prints the whole error if either the path or the fragment is missing.
    QVERIFY2(error.contains(folder.file(file)) && error.contains(message), qPrintable(error));
}

void SummaryTest::writtenRulesReadBackAndTheLastScheduleRules()
{
    AttendanceFolder folder;
    Rules rules;
    // Times of day are seconds since midnight, so 07:30 is 27000.
    rules.schedule.start = 7 * 3600 + 30 * 60;
    rules.schedule.lateGraceMinutes = 0;
    rules.schedule.weekdays = 0x3f; // Monday to Saturday
    // Record 0 marks an entry not yet stored. writeRules numbers the two entries, and the first
    // comes back as record 1.
    rules.calendar << CalendarEntry{0, QDate(2026, 10, 1), QDate(2026, 10, 7),
                                    CalendarEntry::Mark::DayOff, QStringLiteral("国庆节")}
                   << CalendarEntry{0, QDate(2026, 10, 10), QDate(2026, 10, 10),
                                    CalendarEntry::Mark::WorkingDay, QString()};
    writeRules(folder.path(), rules);
    Rules read = readRules(folder.path());
    QCOMPARE(read.schedule, rules.schedule);
    QCOMPARE(read.calendar.size(), 2);
    QCOMPARE(read.calendar[0].record, 1);
    QCOMPARE(read.calendar[1].mark, CalendarEntry::Mark::WorkingDay);

    // The first entry changed, the second gone, a third added: numbers stay with their entries.
    read.calendar[0].last = QDate(2026, 10, 8);
    // The entry holding record 2 is dropped. The export below shows that its number is not reused:
    // the new entry gets 3, and the changed one keeps 1.
    read.calendar.removeAt(1);
    read.calendar << CalendarEntry{0, QDate(2027, 1, 1), QDate(2027, 1, 1),
                                   CalendarEntry::Mark::DayOff, QStringLiteral("元旦")};
    writeRules(folder.path(), read);
    QCOMPARE(exported(folder, "jrap.DB"), QByteArray("记录号,开始日期,结束日期,类型,说明\n"
                                                     "1,2026-10-01,2026-10-08,休,国庆节\n"
                                                     "3,2027-01-01,2027-01-01,休,元旦\n"));
    // Two newlines means a header and one row, so the schedule row was replaced rather than a
    // second one appended.
    QCOMPARE(exported(folder, "kqgz.DB").count('\n'), 2); // rewritten, not added to

    // A schedule imported after it is the one in force; nothing stored is lost.
    QTemporaryDir dir;
    QFile csv(dir.filePath("rules.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The imported row fills only start and end, leaving every other column blank.
    csv.write("上班时间,下班时间\n09:00,18:00\n");
    csv.close();
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // importCsv reports one row imported, so kqgz.DB now holds two schedule rows.
    QCOMPARE(tabletool::importCsv(folder.file("kqgz.DB"), csv), 1);
    // readRules takes the last row as the schedule in force: 09:00 to 18:00.
    const Schedule last = readRules(folder.path()).schedule;
    QCOMPARE(last.start, 9 * 3600);
    QCOMPARE(last.end, 18 * 3600);
    QCOMPARE(last.lateGraceMinutes, Schedule().lateGraceMinutes); // blank: the default

    // Refused as a whole: neither file changes.
    const QByteArray schedule = exported(folder, "kqgz.DB");
    const QByteArray calendar = exported(folder, "jrap.DB");
    Rules bad = readRules(folder.path());
    bad.calendar << CalendarEntry{0, QDate(2027, 2, 1), QDate(2027, 2, 1),
                                  CalendarEntry::Mark::DayOff, QString()};
    // A negative early grace makes writeRules refuse. The added calendar entry must then not be
    // stored either, even though it is valid on its own.
    bad.schedule.earlyGraceMinutes = -5;
    QVERIFY(!errorOf([&] { writeRules(folder.path(), bad); }).isEmpty());
    QCOMPARE(exported(folder, "kqgz.DB"), schedule);
    QCOMPARE(exported(folder, "jrap.DB"), calendar);
}

void SummaryTest::recordsOfTheMonthAreRead()
{
    NovemberFolder folder;
    // A file written by another program, without the checks: a value outside its kind.
    folder.sql("jbjl.DB", "DROP TABLE jbjl; CREATE TABLE jbjl (记录号 INTEGER PRIMARY KEY, "
                          "员工号 SMALLINT, 加班时间 VARCHAR(6), 加班日期 DATE); "
                          "INSERT INTO jbjl VALUES (1, 1, '2h', '2026-11-05'), "
                          "(2, 'one', '2h', '2026-11-06')");
    // Both dates fall in November, and only November's records are expected back.
    const Records records = readRecords(folder.path(), QDate(2026, 11, 15), QDate(2026, 11, 15));
    QCOMPARE(records.staff.size(), 2);
    // October's punch is not read; the blank one is, for the problem list.
    QCOMPARE(records.punches.size(), size_t(6));
    QCOMPARE(records.leave.size(), 1);
    // Both overtime rows are read even though the second has a staff number that is not a number.
    // That bad value is recorded once, as problem record 2 of jbjl.DB.
    QCOMPARE(records.overtime.size(), 2);
    QCOMPARE(records.readProblems.size(), 1);
    QCOMPARE(records.readProblems[0].table, QStringLiteral("jbjl.DB"));
    QCOMPARE(records.readProblems[0].record, 2);
    QVERIFY2(records.readProblems[0].what.contains("员工号"),
             qPrintable(records.readProblems[0].what));

    const MonthSummary summary =
        summarizeMonth(records, readRules(folder.path()), QDate(2026, 11, 1), QDate(2026, 12, 1));
    QCOMPARE(summary.rows.size(), 2);
    // Row 0 is 张伟, staff 1: late on the 2nd and early on the 3rd. His overtime '2h' counts as 2
    // hours.
    QCOMPARE(summary.rows[0].figures.lateCount, 1);
    QCOMPARE(summary.rows[0].figures.earlyCount, 1);
    QCOMPARE(summary.rows[0].figures.overtimeMs, 2 * kMsPerHour);
    // Row 1 is 王芳, staff 2, whose sick leave on the 2nd counts as one leave day.
    QCOMPARE(summary.rows[1].figures.leaveDays, 1);
    QStringList problems;
    for (const Problem &p : summary.problems)
        problems << QStringLiteral("%1 %2").arg(p.table).arg(p.record);
    // Read problems come first, followed by the punch for unknown staff 9 (record 6) and the punch
    // without a time (record 7).
    QCOMPARE(problems, QStringList({"jbjl.DB 2", "cqjl.DB 6", "cqjl.DB 7"}));
}

void SummaryTest::windowShowsTheMonthAndTheDaysBehindAFigure()
{
    NovemberFolder folder;
    // Today is 13 December, so the window opens on November.
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    QCOMPARE(window.month(), QDate(2026, 11, 1)); // the month before today's
    window.show();
    const auto *table = window.findChild<QTableWidget *>("summary");
    // Each department's staff and subtotal, then the total.
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("张伟"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("小计"));
    QCOMPARE(table->item(4, 1)->text(), QStringLiteral("合计"));
    const auto *problems = window.findChild<QTableWidget *>("problems");
    // Only the two cqjl.DB problems are listed, since this folder's jbjl.DB is left unchanged.
    QCOMPARE(problems->rowCount(), 2);

    // The days behind 张伟's late count and early count.
    const auto column = [&](const QString &title) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->horizontalHeaderItem(c)->text() == title)
                return c;
        }
        return -1;
    };
    // Each day behind a figure is given as date, in time, out time and what the day counts as.
    QCOMPARE(window.daysBehind(0, column("迟到次数")),
             QList<QStringList>({{"2026-11-02", "08:05:01", "17:00:00", "迟到"}}));
    QCOMPARE(window.daysBehind(0, column("早退次数")),
             QList<QStringList>({{"2026-11-03", "07:59:00", "16:54:59", "早退"}}));
    // November 2026 has 21 weekdays (2–6, 9–13, 16–20, 23–27 and the 30th). 张伟 punched on the 2nd
    // and 3rd, which leaves 19 absences.
    QCOMPARE(window.daysBehind(0, column("旷工次数")).size(), 19);
    // Row 1 is 张伟's subtotal, which has no days of its own behind it.
    QVERIFY(window.daysBehind(1, column("迟到次数")).isEmpty()); // a subtotal

    // One department; another month reads the tables again and keeps it.
    window.setDepartment(QStringLiteral("数学组"));
    // After the filter: 王芳, her subtotal and the total.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("王芳"));
    // In October only 王芳's punch of the 30th counts, which gives one present day. The department
    // choice survives the reread.
    window.setMonth(QDate(2026, 10, 1));
    QCOMPARE(window.department(), QStringLiteral("数学组"));
    QCOMPARE(window.summary().rows.size(), 1);
    QCOMPARE(window.summary().rows[0].figures.presentDays, 1);

    // A month without records: everyone is there, absent on every working day.
    window.setDepartment(QString());
    // February 2025 has exactly four weeks starting on a Saturday, so 20 weekdays. Two staff give
    // 40, and all of them are absent.
    window.setMonth(QDate(2025, 2, 1));
    QCOMPARE(window.summary().rows.size(), 2);
    QCOMPARE(window.summary().total().workingDays, 40);
    QCOMPARE(window.summary().total().absentDays, 40);
    // Only the punch without a time, which belongs to no month and so to every one.
    QCOMPARE(window.summary().problems.size(), 1);
    QCOMPARE(window.summary().problems[0].record, 7);

    // Rules that cannot be read: an error box, and the month shown stays the month chosen.
    folder.sql("kqgz.DB", "UPDATE kqgz SET 上班时间 = '8点'");
    MessageBoxRecorder boxes;
    // Changing the month rereads the rules, which fails here and shows one box quoting the bad
    // value.
    window.setMonth(QDate(2026, 11, 1));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains("8点"), qPrintable(boxes.boxes[0].text));
    // The failed change leaves both the chosen month and the summary on February 2025.
    QCOMPARE(window.month(), QDate(2025, 2, 1));
    QCOMPARE(window.summary().month, QDate(2025, 2, 1));
}

void SummaryTest::staffWithoutADepartmentCanBeChosen()
{
    AttendanceFolder folder;
    // Staff 甲 has a NULL department.
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '甲', NULL), (2, '乙', '语文组')");
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    const auto *choice = window.findChild<QComboBox *>("department");
    // The three entries include one for staff with no department, which is placed last.
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->itemText(2), QStringLiteral("（未填部门）")); // last
    // An empty but non-null string chooses staff without a department. A null QString, as used
    // earlier, shows everyone.
    window.setDepartment(QStringLiteral(""));
    QCOMPARE(window.summary().rows.size(), 1);
    QCOMPARE(window.summary().rows[0].name, QStringLiteral("甲"));
    window.setMonth(QDate(2026, 10, 1));
    QCOMPARE(window.department(), QStringLiteral(""));
    // The choice stays empty but not null after a month change, so it does not fall back to
    // showing everyone.
    QVERIFY(!window.department().isNull());
    QCOMPARE(window.summary().rows.size(), 1);
}

// field is either a named line edit or "calendar:" followed by a column of the calendar table's
// first row.
void SummaryTest::rulesDialogRefusesBadInputAndStoresNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unreadable time") << "start"
                                     << "8点"
                                     << "上班时间：“8点”不是时刻";
    QTest::newRow("end before start") << "end"
                                      << "07:00"
                                      << "下班时间必须晚于上班时间";
    QTest::newRow("grace below zero") << "lateGrace"
                                      << "-1"
                                      << "宽限";
    QTest::newRow("grace not a number") << "earlyGrace"
                                        << "five"
                                        << "“five”不是整数分钟";
    // Column 0 of the calendar table holds the first date, and column 2 holds the mark.
    QTest::newRow("calendar date") << "calendar:0"
                                   << "2026-02-30"
                                   << "校历第 1 行：'2026-02-30' is not a valid date";
    QTest::newRow("calendar mark") << "calendar:2"
                                   << "假"
                                   << "校历第 1 行：类型“假”应为“休”或“班”";
}

void SummaryTest::rulesDialogRefusesBadInputAndStoresNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    AttendanceFolder folder;
    Rules rules = readRules(folder.path());
    // One calendar entry is stored so that the dialog's calendar table has a row 0 to edit.
    rules.calendar << CalendarEntry{0, QDate(2026, 10, 1), QDate(2026, 10, 7),
                                    CalendarEntry::Mark::DayOff, QStringLiteral("国庆节")};
    writeRules(folder.path(), rules);
    const QByteArray schedule = exported(folder, "kqgz.DB");
    const QByteArray calendar = exported(folder, "jrap.DB");

    RulesDialog dialog(folder.path(), readRules(folder.path()));
    // "calendar:" is nine characters long, so mid(9) leaves the column number.
    if (field.startsWith("calendar:"))
        dialog.calendar()->item(0, field.mid(9).toInt())->setText(text);
    else
        dialog.field(field)->setText(text);
    MessageBoxRecorder boxes;
    // The dialog is opened before accept so that isVisible can show whether a refusal kept it
    // open.
    dialog.open();
    // Each row's bad input makes accept show one box and store nothing.
    dialog.accept();
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains(message), qPrintable(boxes.boxes[0].text));
    QVERIFY(dialog.isVisible()); // still open, with what was typed
    QCOMPARE(exported(folder, "kqgz.DB"), schedule);
    QCOMPARE(exported(folder, "jrap.DB"), calendar);
}

void SummaryTest::rulesDialogStoresWhatItShows()
{
    AttendanceFolder folder;
    RulesDialog dialog(folder.path(), readRules(folder.path()));
    // A one-digit hour is accepted as well.
    dialog.field("start")->setText("7:45");
    dialog.field("lunchEnd")->setText("13:30");
    // Checking the sixth box turns the default Monday-to-Friday mask into 0x3f.
    dialog.findChildren<QCheckBox *>()[5]->setChecked(true); // Saturday
    // The new calendar row is left with a blank last date, which is stored as equal to the first
    // date.
    dialog.addEntry();
    dialog.calendar()->item(0, 0)->setText("2026-11-13");
    dialog.calendar()->item(0, 2)->setText("休");
    dialog.calendar()->item(0, 3)->setText("校运动会");
    MessageBoxRecorder boxes;
    dialog.open();
    dialog.accept();
    QVERIFY(boxes.boxes.isEmpty());
    // The dialog accepted without any box, so the rules below are what was written.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const Rules stored = readRules(folder.path());
    QCOMPARE(stored.schedule.start, 7 * 3600 + 45 * 60);
    QCOMPARE(stored.schedule.lunchEnd, 13 * 3600 + 30 * 60);
    QCOMPARE(stored.schedule.weekdays, 0x3fu);
    QCOMPARE(stored.calendar.size(), 1);
    QCOMPARE(stored.calendar[0].first, QDate(2026, 11, 13));
    QCOMPARE(stored.calendar[0].last, QDate(2026, 11, 13));
    QCOMPARE(stored.calendar[0].note, QStringLiteral("校运动会"));
}

void SummaryTest::rulesDialogStoresSchedulesAndAssignments()
{
    AttendanceFolder folder;
    RulesDialog dialog(folder.path(), readRules(folder.path()));
    // 班次, 分配, 校历 and 考勤号.
    QCOMPARE(dialog.pages()->count(), 4);
    // A second schedule starts as a copy of the one chosen, under a name of its own.
    dialog.addSchedule();
    // The copy is placed at index 1 and becomes the chosen schedule.
    QCOMPARE(dialog.currentSchedule(), 1);
    QCOMPARE(dialog.field("name")->text(), QStringLiteral("班次2"));
    dialog.field("name")->setText("后勤组");
    dialog.field("start")->setText("07:30");
    dialog.field("end")->setText("16:30");
    dialog.findChildren<QCheckBox *>()[5]->setChecked(true); // Saturday
    // The combo box index is taken straight from the enum value.
    dialog.judging()->setCurrentIndex(int(Schedule::Judging::ByTime));
    dialog.punching()->setCurrentIndex(int(Schedule::Punching::InOnly));
    // A new assignment names the chosen schedule, 后勤组. Column 0 holds a department, column 1 a
    // staff number and column 2 the schedule.
    dialog.addAssignment(); // of the schedule chosen
    dialog.assignments()->item(0, 0)->setText("教务处");
    dialog.addAssignment();
    dialog.assignments()->item(1, 1)->setText("1001");
    // This row assigns staff 1001 to the first schedule, still named 默认 at this point.
    dialog.assignments()->item(1, 2)->setText("默认");
    // Back to the first: the second's fields are kept, and a new name follows into the
    // assignments.
    dialog.chooseSchedule(0);
    // The fields now show schedule 0's values, while schedule 1's edits are kept.
    QCOMPARE(dialog.field("start")->text(), QStringLiteral("08:00"));
    dialog.field("name")->setText("全校");
    dialog.chooseSchedule(1);
    QCOMPARE(dialog.field("start")->text(), QStringLiteral("07:30"));
    // Renaming 默认 to 全校 also renamed the assignment that named it.
    QCOMPARE(dialog.assignments()->item(1, 2)->text(), QStringLiteral("全校"));
    MessageBoxRecorder boxes;
    dialog.open();
    dialog.accept();
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));

    const Rules stored = readRules(folder.path());
    // The default schedule is stored as schedule, and every other schedule is stored in others.
    QCOMPARE(stored.schedule.name, QStringLiteral("全校"));
    QCOMPARE(stored.others.size(), 1);
    const Schedule &second = stored.others[0];
    QCOMPARE(second.name, QStringLiteral("后勤组"));
    QCOMPARE(second.start, 7 * 3600 + 30 * 60);
    QCOMPARE(second.weekdays, 0x3fu);
    QCOMPARE(second.judging, Schedule::Judging::ByTime);
    QCOMPARE(second.punching, Schedule::Punching::InOnly);
    QCOMPARE(stored.departmentSchedules,
             (QHash<QString, QString>{{QStringLiteral("教务处"), QStringLiteral("后勤组")}}));
    QCOMPARE(stored.staffSchedules, (QHash<int, QString>{{1001, QStringLiteral("全校")}}));

    // The default chosen anew is stored as such, and the one before may then go.
    RulesDialog again(folder.path(), stored);
    // Making 后勤组 the default, and removing the only assignment to 全校, is what allows 全校 to be
    // removed.
    again.defaultChoice()->setCurrentIndex(1);
    again.assignments()->removeRow(1);
    again.chooseSchedule(0);
    again.removeSchedule();
    QCOMPARE(again.scheduleChoice()->count(), 1);
    again.open();
    again.accept();
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    const Rules last = readRules(folder.path());
    QCOMPARE(last.schedule.name, QStringLiteral("后勤组"));
    // Only 后勤组 remains, now as the default.
    QVERIFY(last.others.isEmpty());
}

void SummaryTest::rulesDialogRefusesWhatSchedulesCannotTake_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    QTest::newRow("removing the default") << "remove default"
                                          << "是默认班次，不能删除";
    QTest::newRow("removing a schedule assigned") << "remove assigned"
                                                  << "已分配（分配第 1 行）";
    QTest::newRow("two of one name") << "same name"
                                     << "班次名称“默认”重复";
    QTest::newRow("a blank name") << "blank name"
                                  << "班次名称不能为空";
    QTest::newRow("the setting at fault, named with its schedule")
        << "end before start"
        << "班次“班次2”：下班时间必须晚于上班时间";
    QTest::newRow("assigned to no schedule") << "no such schedule"
                                             << "分配第 1 行：班次“夜班”不存在";
    QTest::newRow("assigned to nobody") << "nobody"
                                        << "分配第 1 行：部门和员工号都为空";
    QTest::newRow("choosing another while a time does not read") << "choose"
                                                                 << "上班时间：“8点”不是时刻";
}

// Every row starts with a second schedule chosen, assigned to 教务处 in assignment row 1, and the
// dialog open.
void SummaryTest::rulesDialogRefusesWhatSchedulesCannotTake()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    AttendanceFolder folder;
    RulesDialog dialog(folder.path(), readRules(folder.path()));
    dialog.addSchedule();
    dialog.addAssignment();
    dialog.assignments()->item(0, 0)->setText("教务处");
    // The schedule and assignment files are captured together, so that any write to either would
    // show.
    const QByteArray stored = exported(folder, "kqbc.DB") + exported(folder, "kqfp.DB");
    MessageBoxRecorder boxes;
    dialog.open();
    if (action == "remove default") {
        dialog.chooseSchedule(0);
        // Schedule 0 is the default, so removal is refused and guarded is expected to be false.
        QVERIFY(!guarded([&] { dialog.removeSchedule(); }));
    } else if (action == "remove assigned") {
        // Schedule 1 is still chosen and is named in assignment row 1, so it cannot be removed.
        QVERIFY(!guarded([&] { dialog.removeSchedule(); }));
    } else if (action == "choose") {
        dialog.field("start")->setText("8点");
        // The switch is refused while the typed start does not read.
        dialog.scheduleChoice()->setCurrentIndex(0);
        // The one chosen stays, with what was typed.
        QCOMPARE(dialog.scheduleChoice()->currentIndex(), 1);
        QCOMPARE(dialog.currentSchedule(), 1);
        QCOMPARE(dialog.field("start")->text(), QStringLiteral("8点"));
    } else {
        // Each of the remaining rows edits one thing and then accepts.
        if (action == "same name")
            dialog.field("name")->setText("默认");
        else if (action == "blank name")
            dialog.field("name")->setText(" ");
        else if (action == "end before start")
            dialog.field("end")->setText("07:00");
        else if (action == "no such schedule")
            dialog.assignments()->item(0, 2)->setText("夜班");
        else if (action == "nobody")
            dialog.assignments()->item(0, 0)->setText("");
        dialog.accept();
    }
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes[0].text.contains(message), qPrintable(boxes.boxes[0].text));
    QVERIFY(dialog.isVisible());
    // Two schedules remain, so no refusal removed anything.
    QCOMPARE(dialog.scheduleChoice()->count(), 2); // nothing removed
    QCOMPARE(exported(folder, "kqbc.DB") + exported(folder, "kqfp.DB"), stored);
}

void SummaryTest::windowNamesTheSchedules()
{
    NovemberFolder folder;
    Rules rules = readRules(folder.path());
    // The copy keeps the default's other settings and changes only its name, hours and weekdays.
    Schedule sixDays = rules.schedule;
    sixDays.name = QStringLiteral("后勤组");
    sixDays.start = 7 * 3600 + 30 * 60;
    sixDays.end = 16 * 3600 + 30 * 60;
    sixDays.weekdays = 0x3f;
    // 门卫 is stored but assigned to nobody, so the status line must leave it out.
    Schedule unused = rules.schedule;
    unused.name = QStringLiteral("门卫");
    rules.others = {sixDays, unused};
    // Staff 2, 王芳, is assigned to the six-day schedule.
    rules.staffSchedules = {{2, sixDays.name}};
    writeRules(folder.path(), rules);

    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    // The schedules kept by the month's staff, with their hours and weekdays; not one unused.
    QCOMPARE(window.findChild<QLabel *>("status")->text(),
             QStringLiteral(
                 "2 人；班次 默认 08:00–17:00，一二三四五；后勤组 07:30–16:30，一二三四五六"));
    // 王芳 works Saturdays: four more working days than 张伟 (the 7th, 14th, 21st, 28th).
    QCOMPARE(window.summary().rows[1].figures.workingDays,
             window.summary().rows[0].figures.workingDays + 4);

    // The days behind 王芳's working days name her schedule.
    auto *table = window.findChild<QTableWidget *>("summary");
    QString named;
    // The days dialog is modal, so the double-click blocks until it closes. The zero timer runs
    // inside its event loop, reads the schedule label and closes it.
    QTimer::singleShot(0, [&] {
        QWidget *days = QApplication::activeModalWidget();
        QVERIFY(days && days->objectName() == "days");
        if (const auto *label = days->findChild<QLabel *>("schedule"))
            named = label->text();
        days->close();
    });
    // Column 4 is 应出勤天数.
    emit table->cellDoubleClicked(2, 4); // 王芳's line (after 张伟's and his subtotal), 应出勤天数
    QCOMPARE(named,
             QStringLiteral("班次：后勤组 07:30–16:30，一二三四五六，按出入情况，上下班打卡"));
}

void SummaryTest::summaryOnPaper()
{
    NovemberFolder folder;
    const MonthSummary summary =
        summarizeMonth(readRecords(folder.path(), QDate(2026, 11, 1), QDate(2026, 11, 1)),
                       readRules(folder.path()), QDate(2026, 11, 1), QDate(2026, 12, 13));
    SummaryReport report(summary, QStringLiteral("语文组"));
    QList<page::Page> pages;
    // Each finished page is handed to the lambda, which keeps it.
    ReportLayout layout(report, [&](page::Page &&p) { pages << std::move(p); });
    // step(100) is called again until it reports that the layout is finished.
    while (!layout.step(100)) {
    }
    QCOMPARE(pages.size(), 1);
    // A landscape page is wider than it is tall.
    QVERIFY(pages[0].width > pages[0].height); // landscape
    QStringList shown;
    for (const page::Item &item : pages[0].items) {
        if (item.kind == page::ItemKind::Text)
            shown << item.text;
    }
    for (const char *text :
         {"月考勤汇总　2026年11月　语文组", "页码：1", "迟到次数", "张伟", "小计", "合计"})
        QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
}

void SummaryTest::sheetTabFollowsTheMonthAndTheDepartment_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<bool>("shownFirst"); // the tab chosen before the change, or after it
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("firstDay");

    // 1 November 2026 is a Sunday, 1 October 2026 a Thursday and 1 February 2026 a Sunday, which
    // gives the first day titles 1(日), 1(四) and 1(日).
    QTest::newRow("as opened") << QString() << QDate(2026, 11, 1) << true
                               << QStringList{"张伟", "王芳"} << "1(日)";
    QTest::newRow("one department while shown")
        << "数学组" << QDate(2026, 11, 1) << true << QStringList{"王芳"} << "1(日)";
    QTest::newRow("another month while shown")
        << QString() << QDate(2026, 10, 1) << true << QStringList{"张伟", "王芳"} << "1(四)";
    QTest::newRow("both, shown after")
        << "语文组" << QDate(2026, 2, 1) << false << QStringList{"张伟"} << "1(日)";
}

void SummaryTest::sheetTabFollowsTheMonthAndTheDepartment()
{
    QFETCH(QString, department);
    QFETCH(QDate, month);
    QFETCH(bool, shownFirst);
    QFETCH(QStringList, names);
    QFETCH(QString, firstDay);
    SheetFolder folder;
    const QDate today(2026, 12, 13);
    SummaryWindow window(folder.path(), today);
    const auto *tabs = window.findChild<QTabWidget *>();
    // The problem tab's title counts the two cqjl.DB problems.
    QCOMPARE(QStringList({tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
             QStringList({"汇总", "考勤明细表", "异常记录（2）"}));
    // When shownFirst is set, the sheet is in view before the month and department change, and
    // must follow them.
    QTableView *view = shownFirst ? showSheet(window) : nullptr;
    window.setMonth(month);
    window.setDepartment(department);
    if (!shownFirst)
        view = showSheet(window);

    const QAbstractItemModel *model = view->model();
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown << model->index(r, 1).data().toString();
    QCOMPARE(shown, names);
    // The first column after the lead columns is day 1, titled with its weekday.
    QCOMPARE(model->headerData(SheetModel::kLeadColumns, Qt::Horizontal, SheetModel::TitleRole)
                 .toString(),
             firstDay);
    // Eight total columns follow the day columns.
    QCOMPARE(model->columnCount(), SheetModel::kLeadColumns + month.daysInMonth() + 8);

    // Every day as the sheet of the tables has it.
    const MonthSheet sheet = monthSheet(readRecords(folder.path(), month, month),
                                        readRules(folder.path()), month, today, department);
    // The model must have one row per sheet row, computed directly from the tables with the same
    // today and department.
    QCOMPARE(sheet.rows.size(), names.size());
    // Every day cell must match the directly computed sheet in both text and kind.
    for (int r = 0; r < sheet.rows.size(); ++r) {
        for (int d = 0; d < month.daysInMonth(); ++d) {
            const QModelIndex cell = model->index(r, SheetModel::kLeadColumns + d);
            QCOMPARE(cell.data().toString(), sheet.rows[r].cells[d].text);
            QCOMPARE(cell.data(SheetModel::KindRole).toInt(), int(sheet.rows[r].cells[d].kind));
        }
    }
}

void SummaryTest::sheetCellsShowTheSheetsMarks_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    // A kind of -1 marks a total column, which has no kind.
    QTest::addColumn<int>("kind"); // -1 for a total

    using K = SheetCell::Kind;
    QTest::newRow("late") << 0 << "2(一)"
                          << "迟" << int(K::LateOrEarly);
    QTest::newRow("early") << 0 << "3(二)"
                           << "早" << int(K::LateOrEarly);
    QTest::newRow("missing punch") << 0 << "4(三)"
                                   << "缺" << int(K::MissingPunch);
    QTest::newRow("absent") << 0 << "5(四)"
                            << "旷" << int(K::Absent);
    // A weekend shows no text, only the RestDay kind.
    QTest::newRow("weekend") << 0 << "1(日)"
                             << "" << int(K::RestDay);
    QTest::newRow("calendar day off") << 0 << "13(五)"
                                      << "休" << int(K::DayOff);
    QTest::newRow("leave by its reason") << 1 << "2(一)"
                                         << "病" << int(K::Leave);
    QTest::newRow("trip") << 1 << "6(五)"
                          << "差" << int(K::Trip);
    // With today the 20th, the 23rd is a day still to come.
    QTest::newRow("after today") << 1 << "23(一)"
                                 << "" << int(K::Upcoming);
    QTest::newRow("late total") << 0 << "迟到（次）"
                                << "1" << -1;
    QTest::newRow("missing punch total") << 0 << "缺卡（次）"
                                         << "1" << -1;
    // 08:00 to 17:00 less the one-hour lunch gives 8.0 hours.
    QTest::newRow("leave hours") << 1 << "请假（小时）"
                                 << "8.0" << -1;
    QTest::newRow("trip days") << 1 << "出差（天）"
                               << "2" << -1;
}

void SummaryTest::sheetCellsShowTheSheetsMarks()
{
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(int, kind);
    SheetFolder folder;
    // Today falls inside November, so the later days are Upcoming.
    const QDate november(2026, 11, 1), today(2026, 11, 20);
    SummaryWindow window(folder.path(), today);
    window.setMonth(november);
    const QAbstractItemModel *model = showSheet(window)->model();
    const int at = columnTitled(model, column);
    QVERIFY(at >= 0);
    const QModelIndex cell = model->index(row, at);
    QCOMPARE(cell.data().toString(), text);

    // The sheet is built without a department, so its rows line up with the window's unfiltered
    // rows.
    const SheetRow sheetRow = monthSheet(readRecords(folder.path(), november, november),
                                         readRules(folder.path()), november, today)
                                  .rows[row];
    // A total column has no kind. Its text must equal the entry of sheetTotalTexts at its offset
    // past the day columns: in November, that is the column minus the lead columns minus 30.
    if (kind < 0) {
        QVERIFY(cell.data(SheetModel::KindRole).isNull());
        QCOMPARE(text, sheetTotalTexts(sheetRow.figures)
                           .at(at - SheetModel::kLeadColumns - november.daysInMonth()));
        return;
    }
    // A day column's offset past the lead columns is its day index, counted from 0.
    const SheetCell &day = sheetRow.cells[at - SheetModel::kLeadColumns];
    QCOMPARE(SheetCell({SheetCell::Kind(kind), text}), day);
    QCOMPARE(cell.data(SheetModel::KindRole).toInt(), kind);
    // The colour of the kind, and none on a day not yet come.
    const QColor colour = sheetColour(day.kind);
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), colour);
    // Every kind except Upcoming has a valid colour.
    QCOMPARE(colour.isValid(), day.kind != SheetCell::Kind::Upcoming);
    // The legend shows each colour by its name, so the legend and the cells agree.
    QVERIFY(window.findChild<QLabel *>("legend")->text().contains(colour.name()));
}

void SummaryTest::dayOfTheSheetShowsItsDetails_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column");
    // An empty title means the test expects no days dialog to open.
    QTest::addColumn<bool>("enter");    // Enter on the cell, else a click
    QTest::addColumn<QString>("title"); // empty: nothing opens
    QTest::addColumn<QStringList>("day");

    QTest::newRow("late day clicked") << 0 << "2(一)" << false << "张伟 2026-11-02"
                                      << QStringList{"2026-11-02", "08:05:01", "17:00:00", "迟到"};
    QTest::newRow("leave day by Enter") << 1 << "2(一)" << true << "王芳 2026-11-02"
                                        << QStringList{"2026-11-02", "", "", "请假（全天）"};
    QTest::newRow("day off clicked") << 1 << "13(五)" << false << "王芳 2026-11-13"
                                     << QStringList{"2026-11-13", "", "", "休息日"};
    QTest::newRow("a name") << 0 << "姓名" << false << "" << QStringList();
    QTest::newRow("a total") << 0 << "迟到（次）" << true << "" << QStringList();
}

void SummaryTest::dayOfTheSheetShowsItsDetails()
{
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(bool, enter);
    QFETCH(QString, title);
    QFETCH(QStringList, day);
    SheetFolder folder;
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    window.show();
    QTableView *view = showSheet(window);
    // A missing column title gives -1, and so an invalid index, which the next check catches.
    const QModelIndex cell = view->model()->index(row, columnTitled(view->model(), column));
    QVERIFY(cell.isValid());

    bool opened = false;
    QString shownTitle;
    QStringList shownDay;
    // With the window as context, the timer checks for a modal days dialog, gathers its title and
    // every cell, and then closes it. If no dialog opened, it does nothing.
    QTimer::singleShot(0, &window, [&] {
        QWidget *days = QApplication::activeModalWidget();
        if (!days || days->objectName() != "days")
            return;
        opened = true;
        shownTitle = days->windowTitle();
        const auto *table = days->findChild<QTableWidget *>();
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c)
                shownDay << table->item(r, c)->text();
        }
        days->close();
    });
    // Enter acts on the current cell, so the cell is chosen and the view given focus first.
    if (enter) {
        view->setCurrentIndex(cell);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        view->scrollTo(cell);
        // The click lands at the centre of the cell's rectangle, after scrolling so that the cell
        // is on screen.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    }
    // If nothing modal opened, the timer has not run yet. This lets it run before the comparisons.
    QCoreApplication::processEvents(); // the check above, when nothing opened
    QCOMPARE(opened, !title.isEmpty());
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownDay, day);
}

void SummaryTest::sheetOfThousandsIsNoWidgetPerCell()
{
    AttendanceFolder folder;
    // The recursive query inserts staff 1 to 2000, named 员工1 upward and spread over departments 组0
    // to 组19.
    folder.sql("ryxx.DB", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 2000) INSERT INTO ryxx SELECT i, '员工' || i, "
                          "'组' || (i % 20) FROM n");
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    window.show();
    QTableView *view = showSheet(window);
    QCOMPARE(view->model()->rowCount(), 2000);
    // The last day of the last row can be reached, and the view holds a handful of widgets
    // (viewport, headers, scroll bars), not one per cell.
    const QModelIndex last = view->model()->index(1999, SheetModel::kLeadColumns + 29);
    // Events are processed so that the view is laid out before its geometry is measured.
    QCoreApplication::processEvents(); // laid out, as before anyone can move
    view->setCurrentIndex(last);
    // Setting the current index scrolls the view so that the last cell lies inside the viewport.
    QVERIFY(view->viewport()->rect().contains(view->visualRect(last)));
    // On failure, the message shows how many child widgets the view holds.
    QVERIFY2(view->findChildren<QWidget *>().size() < 40,
             qPrintable(QString::number(view->findChildren<QWidget *>().size())));
}

void SummaryTest::excelExportsTheTabInView_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("sheet"); // the workbook's only or first sheet
    QTest::addColumn<QString>("a1");
    QTest::newRow("summary") << 0 << "月考勤汇总"
                             << "员工号";
    QTest::newRow("sheet") << 1 << "考勤明细表"
                           << "2026年11月 考勤明细表 数学组";
    // The problem tab has no export of its own, so it writes the summary.
    QTest::newRow("records not counted") << 2 << "月考勤汇总"
                                         << "员工号";
}

// 导出 Excel… writes the sheet while its tab is in view, of the month and department chosen;
// from the other tabs the summary.
void SummaryTest::excelExportsTheTabInView()
{
    QFETCH(int, tab);
    QFETCH(QString, sheet);
    QFETCH(QString, a1);
    SheetFolder folder;
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    window.setMonth(QDate(2026, 11, 1));
    window.setDepartment("数学组");
    window.findChild<QTabWidget *>()->setCurrentIndex(tab);

    QTemporaryDir out;
    const QString name = out.filePath("book.xlsx");
    // The file dialog is answered with this path, and the request is recorded.
    FileDialogAnswer answer({name});
    window.findChild<QPushButton *>("xlsx")->click();
    // Exactly one save dialog is expected.
    QCOMPARE(answer.requests.size(), 1);
    // workbook.xml lists the sheet names, so the first sheet's name shows which tab was written.
    QVERIFY(QString::fromUtf8(zipEntry(name, "xl/workbook.xml"))
                .contains(QStringLiteral("<sheet name=\"%1\"").arg(sheet)));
    // Reads the first sheet of the workbook.
    const XlsxSheet book(name, 1);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.cell("A1").text, a1);
    if (tab == 1) {
        // 王芳's sick leave on Monday the 2nd, on the window's colour of leave.
        QCOMPARE(book.cell("B3").text, QStringLiteral("王芳"));
        // Row 3 is 王芳's, and column E is 2 November.
        QCOMPARE(book.cell("E3").text, QStringLiteral("病"));
        // The fill is compared on its low 24 bits, the red, green and blue without alpha.
        QCOMPARE(book.cell("E3").fill, sheetColour(SheetCell::Kind::Leave).rgb() & 0xffffff);
    }
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SummaryTest)
#include "tst_summary.moc"
