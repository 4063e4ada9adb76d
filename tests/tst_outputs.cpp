// The files the tool and the windows write for the user: never over a table of the folder, and
// whole or not at all, whatever ends the writing.
#include "tests/testsupport.h"

#include "attendance/summarywindow.h"
#include "platform/files/outputfile.h"
#include "platform/ui/messagebox.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <random>
#include <sys/stat.h>

namespace {

struct Run
{
    int code;
    QString err;
};

// The tool run with `args`; through the shell when `shell` is given, a command line in which
// TOOL stands for the tool.
Run tool(const QStringList &args, const QString &shell = QString())
{
    QProcess p;
    if (shell.isEmpty())
        p.start(QStringLiteral(VANTOREL_TABLES_TOOL), args);
    else
        p.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), shell, QStringLiteral(VANTOREL_TABLES_TOOL)});
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// A month of punches of many staff, enough for outputs that take a while to write.
void fillMonth(const AttendanceFolder &folder, int staff, int punches)
{
    folder.sql("ryxx.DB", QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                         "FROM n WHERE i < %1) INSERT INTO ryxx SELECT i, '员工' "
                                         "|| i, '组' || (i % 7) FROM n")
                              .arg(staff));
    folder.sql("cqjl.DB",
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1) INSERT INTO cqjl (员工号, 出入情况, 出入时间) SELECT "
                              "1 + i % %2, CASE WHEN i % 2 THEN '入' ELSE '出' END, "
                              "strftime('%Y-%m-%d %H:%M:%f', '2026-11-01', '+' || (i * 7) || "
                              "' seconds') FROM n")
                   .arg(punches - 1)
                   .arg(staff));
}

// Whether the bytes are a whole zip archive, as a workbook is: its end record is last, and the
// directory it points to ends where the end record begins. (Two whole workbooks of one summary
// can differ in size: the time they were made is packed with the rest.)
bool wholeZip(const QByteArray &bytes)
{
    if (!bytes.startsWith("PK\x03\x04") || bytes.size() <= 22)
        return false;
    const QByteArray end = bytes.right(22);
    const auto number = [&](int at) { return qFromLittleEndian<quint32>(end.constData() + at); };
    return end.startsWith("PK\x05\x06") && qint64(number(16)) + number(12) == bytes.size() - 22;
}

// The files of a folder other than the scratch files a killed writer leaves beside its target.
QStringList filesBut(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf([](const QString &n) { return n.startsWith(u'.') && n.endsWith(".part"); });
    return names;
}

} // namespace

class OutputsTest : public QObject
{
    Q_OBJECT
private slots:
    void neverOverATable_data();
    void neverOverATable();
    void aFailedOutputKeepsTheEarlierFile_data();
    void aFailedOutputKeepsTheEarlierFile();
    void killedWhileWritingLeavesTheEarlierFileOrTheWholeNewOne();
    void windowsSaveThroughTheSameWriter_data();
    void windowsSaveThroughTheSameWriter();
};

void OutputsTest::neverOverATable_data()
{
    // FOLDER is the tables' folder; OTHER a folder beside it, where links to them are made.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("says");
    const QString table = "is the table file '%1/ryxx.DB'";
    const QString clock = "is the table file '%1/cqjl.DB'";
    const QString exportStaff = "export FOLDER/ryxx.DB ";
    const auto row = [&](const char *name, const QString &args, const QString &says) {
        QTest::newRow(name) << args.split(u' ') << QString() << says;
    };
    row("export onto itself", exportStaff + "FOLDER/ryxx.DB", table);
    row("export onto another table", exportStaff + "FOLDER/cqjl.DB", clock);
    row("another spelling", exportStaff + "FOLDER/./RYXX.db", table);
    row("summary onto a table", "summary FOLDER 2026-11 --csv FOLDER/ryxx.DB", table);
    row("workbook onto a table", "summary FOLDER 2026-11 --xlsx FOLDER/cqjl.DB", clock);
    row("a rule file", "summary FOLDER 2026-11 --csv FOLDER/kqgz.DB",
        "is the table file '%1/kqgz.DB'");
    row("a journal", exportStaff + "FOLDER/ryxx.DB-journal",
        "is the journal or lock file of the table file '%1/ryxx.DB'");
    row("a lock file", exportStaff + "FOLDER/CQJL.DB.lck",
        "is the journal or lock file of the table file '%1/cqjl.DB'");
    row("a symbolic link", exportStaff + "OTHER/link.csv", table);
    row("a hard link", exportStaff + "OTHER/hard.csv", clock);
    row("the folder through a link", exportStaff + "OTHER/folder/ryxx.DB", table);
    QTest::newRow("standard output added to a table")
        << QStringList() << "\"$0\" export FOLDER/ryxx.DB >> FOLDER/cqjl.DB"
        << "The standard output is the table file '%1/cqjl.DB'";
}

void OutputsTest::neverOverATable()
{
    QFETCH(QStringList, args);
    QFETCH(QString, shell);
    QFETCH(QString, says);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    folder.sql("cqjl.DB", "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
                          "(1, '入', '2026-11-02 08:00:00.000')");
    QTemporaryDir other;
    QVERIFY(QFile::link(folder.file("ryxx.DB"), other.filePath("link.csv")));
    QVERIFY(::link(QFile::encodeName(folder.file("cqjl.DB")).constData(),
                   QFile::encodeName(other.filePath("hard.csv")).constData()) == 0);
    QVERIFY(QFile::link(folder.path(), other.filePath("folder")));
    const QStringList before = folderSnapshot(folder.path());

    args.replaceInStrings("FOLDER", folder.path()).replaceInStrings("OTHER", other.path());
    shell.replace("FOLDER", folder.path());
    const Run run = tool(args, shell);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(says.arg(folder.path())), qPrintable(run.err));
    QVERIFY2(run.err.contains("a table is never written over"), qPrintable(run.err));
    QCOMPARE(folderSnapshot(folder.path()), before);
}

void OutputsTest::aFailedOutputKeepsTheEarlierFile_data()
{
    // TARGET is a file holding earlier contents, in a folder of its own.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("says");
    QTest::newRow("summary refused: rules that cannot be used")
        << "TOOL summary BADRULES 2026-11 --csv TARGET"
        << "8点";
    QTest::newRow("workbook refused: rules that cannot be used")
        << "TOOL summary BADRULES 2026-11 --xlsx TARGET"
        << "8点";
    QTest::newRow("export refused: a damaged table") << "TOOL export DAMAGED/ryxx.DB TARGET"
                                                     << "is damaged";
    // The file size limit stands for a full disk: a write past it fails, for root too.
    QTest::newRow("export over the size limit")
        << "trap '' XFSZ; ulimit -f 64; exec TOOL export FOLDER/cqjl.DB TARGET"
        << "File too large";
    QTest::newRow("workbook over the size limit")
        << "trap '' XFSZ; ulimit -f 4; exec TOOL summary FOLDER 2026-11 --xlsx TARGET"
        << "File too large";
    QTest::newRow("a full device") << "TOOL export FOLDER/cqjl.DB /dev/full"
                                   << "Cannot write '/dev/full': the disk is full";
    QTest::newRow("a full disk") << "TOOL export FOLDER/cqjl.DB SMALLDISK"
                                 << "the disk is full";
}

void OutputsTest::aFailedOutputKeepsTheEarlierFile()
{
    QFETCH(QString, command);
    QFETCH(QString, says);
    static AttendanceFolder folder;
    static bool filled = false;
    if (!filled) {
        fillMonth(folder, 300, 20000);
        filled = true;
    }
    QTemporaryDir out;
    QString target = out.filePath("kept.out");
    std::optional<QTemporaryDir> disk;
    if (command.contains("SMALLDISK")) {
        // A disk of 64 KB of its own, where the machine lets the test make one.
        disk.emplace();
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk->path()});
        if (!mount.waitForFinished() || mount.exitCode() != 0)
            QSKIP("no small file system can be mounted here");
        target = disk->filePath("kept.out");
    }
    const auto unmount = qScopeGuard([&] {
        if (disk)
            QProcess::execute("umount", {disk->path()});
    });
    const QByteArray earlier = "the earlier file\n";
    writeBytes(target, earlier);
    AttendanceFolder badRules, damaged;
    badRules.sql("kqgz.DB", "UPDATE kqgz SET 上班时间 = '8点'");
    if (command.contains("DAMAGED")) {
        damaged.sql("ryxx.DB",
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < 3000) INSERT INTO ryxx SELECT i, '员工' || i, 'x' FROM n");
        damageAMiddlePage(damaged, "ryxx.DB");
    }
    command.replace("TOOL", "\"$0\"")
        .replace("BADRULES", badRules.path())
        .replace("DAMAGED", damaged.path())
        .replace("FOLDER", folder.path())
        .replace("TARGET", target)
        .replace("SMALLDISK", target);

    const Run run = tool({}, command);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    if (command.contains("/dev/full")) {
        struct stat st
        {
        };
        QVERIFY(::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
        return;
    }
    QCOMPARE(fileBytes(target), earlier);
    // Nothing beside it either: the new file was removed.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"kept.out"});
}

void OutputsTest::killedWhileWritingLeavesTheEarlierFileOrTheWholeNewOne()
{
    AttendanceFolder folder;
    fillMonth(folder, 2000, 60000);
    QTemporaryDir out;
    const QByteArray earlier = "the earlier file\n";
    struct Command
    {
        const char *name;
        QStringList args; // TARGET for the file written
        bool workbook;
    };
    const QList<Command> commands = {
        {"export", {"export", folder.file("cqjl.DB"), "TARGET"}, false},
        {"summary --csv", {"summary", folder.path(), "2026-11", "--csv", "TARGET"}, false},
        {"summary --xlsx", {"summary", folder.path(), "2026-11", "--xlsx", "TARGET"}, true},
    };
    std::mt19937 rng(20261213);
    for (const Command &c : commands) {
        // The whole output, and how long it takes to write.
        const QString whole = out.filePath("whole");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(tool(QStringList(c.args).replaceInStrings("TARGET", whole)).code, 0);
        const int duration = int(clock.elapsed());
        const QByteArray complete = fileBytes(whole);
        QVERIFY(!c.workbook || wholeZip(complete));
        QVERIFY(!c.workbook || !wholeZip(complete.chopped(1000)));
        QFile::remove(whole);

        const QString target = out.filePath("target");
        for (int round = 0; round < 12; ++round) {
            writeBytes(target, earlier);
            QProcess child;
            child.start(VANTOREL_TABLES_TOOL,
                        QStringList(c.args).replaceInStrings("TARGET", target));
            QVERIFY(child.waitForStarted());
            // Killed at any moment of its run, now and then after it.
            const int lifetime = std::uniform_int_distribution<int>(0, duration * 11 / 10)(rng);
            if (!child.waitForFinished(lifetime)) {
                ::kill(pid_t(child.processId()), SIGKILL);
                QVERIFY(child.waitForFinished());
            }
            const QByteArray now = fileBytes(target);
            const bool asComplete = c.workbook ? wholeZip(now) : now == complete;
            QVERIFY2(now == earlier || asComplete,
                     qPrintable(QStringLiteral("%1, round %2 (%3 ms): %4 bytes of %5")
                                    .arg(c.name)
                                    .arg(round)
                                    .arg(lifetime)
                                    .arg(now.size())
                                    .arg(complete.size())));
            QCOMPARE(filesBut(out.path()), QStringList{"target"});
        }
    }
}

void OutputsTest::windowsSaveThroughTheSameWriter_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("PDF") << "pdf";
    QTest::newRow("CSV") << "csv";
    QTest::newRow("Excel") << "xlsx";
}

void OutputsTest::windowsSaveThroughTheSameWriter()
{
    QFETCH(QString, button);
    AttendanceFolder folder;
    folder.sql("ryxx.DB", "INSERT INTO ryxx VALUES (1, '张伟', '语文组')");
    setMessageLanguage(MessageLanguage::Chinese);
    const auto english = qScopeGuard([] { setMessageLanguage(MessageLanguage::English); });
    SummaryWindow window(folder.path(), QDate(2026, 12, 13));
    const QStringList before = folderSnapshot(folder.path());
    auto *command = window.findChild<QPushButton *>(button);
    QVERIFY(command);

    // The save dialog does not take a table's name: it says so, and the clerk cancels.
    {
        FileDialogAnswer answers({folder.file("ryxx.DB"), QString()});
        MessageBoxRecorder boxes;
        command->click();
        QCOMPARE(answers.requests.size(), 2);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        QVERIFY2(boxes.boxes[0].text.contains(
                     QStringLiteral("是表文件“%1”").arg(folder.file("ryxx.DB"))),
                 qPrintable(boxes.boxes[0].text));
    }
    QCOMPARE(folderSnapshot(folder.path()), before);

    // A full disk, said in the clerk's words.
    {
        FileDialogAnswer answers({"/dev/full"});
        MessageBoxRecorder boxes;
        command->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        QVERIFY2(boxes.boxes[0].text.contains("磁盘已满"), qPrintable(boxes.boxes[0].text));
    }

    // And a file written whole.
    QTemporaryDir out;
    const QString name = out.filePath("summary." + button);
    FileDialogAnswer answers({name});
    command->click();
    QVERIFY(QFileInfo(name).size() > 0);
    QCOMPARE(filesBut(out.path()), QStringList{"summary." + button});
}

QTEST_MAIN(OutputsTest)
#include "tst_outputs.moc"
