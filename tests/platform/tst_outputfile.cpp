// The writer of the files made for the user, on its own: what it replaces, and what it refuses.
#include "platform/files/outputfile.h"
#include "tests/platform/testsupport.h"

#include <QtTest>
#include <sys/stat.h>

class OutputFileTest : public QObject
{
    Q_OBJECT
private slots:
    void replacesTheTargetOnlyWhenWhole_data();
    void replacesTheTargetOnlyWhenWhole();
    void refusesBeforeWriting_data();
    void refusesBeforeWriting();
};

namespace {

// The state the target starts in; LeftUncommitted has an earlier file and a writer that is
// destroyed without commit.
enum class Target { New, Earlier, ThroughALink, LeftUncommitted };

// Permission bits only, masked with 07777; 0 when stat fails. stat follows links, so it is called
// on the real file.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

void OutputFileTest::replacesTheTargetOnlyWhenWhole_data()
{
    QTest::addColumn<Target>("target");
    QTest::newRow("a new file") << Target::New;
    QTest::newRow("an earlier file, its permissions kept") << Target::Earlier;
    QTest::newRow("through a symbolic link, which stays") << Target::ThroughALink;
    QTest::newRow("not committed: the earlier file stays") << Target::LeftUncommitted;
}

void OutputFileTest::replacesTheTargetOnlyWhenWhole()
{
    QFETCH(Target, target);
    QTemporaryDir dir;
    const QString real = dir.filePath("out.csv");
    // For ThroughALink the writer gets the link's name while the checks read the real file.
    const QString named = target == Target::ThroughALink ? dir.filePath("link.csv") : real;
    if (target != Target::New) {
        writeBytes(real, "earlier");
        // A mode other than the default, so it can be checked after the file is replaced.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    }
    if (target == Target::ThroughALink)
        QVERIFY(QFile::link(real, named));
    const QByteArray text(200000, 'x'); // more than one piece of the writer's buffer
    {
        OutputFile out(named);
        out.write(text);
        // While writing, the target keeps its old content: none for a new file, "earlier"
        // otherwise.
        QCOMPARE(fileBytes(real), target == Target::New ? QByteArray() : QByteArray("earlier"));
        // The writer is destroyed at the closing brace, either after commit or, for
        // LeftUncommitted, without it.
        if (target != Target::LeftUncommitted)
            out.commit();
    }
    QCOMPARE(fileBytes(real), target == Target::LeftUncommitted ? QByteArray("earlier") : text);
    if (target != Target::New)
        QCOMPARE(modeOf(real), mode_t(0640));
    if (target == Target::ThroughALink)
        QVERIFY(QFileInfo(named).isSymLink());
    // Nothing left beside it.
    QStringList expected{"out.csv"};
    if (target == Target::ThroughALink)
        expected.prepend("link.csv");
    // Hidden and system entries are listed too, so any file left behind by the writer would show;
    // sorted by name, link.csv comes first.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             expected);
}

void OutputFileTest::refusesBeforeWriting_data()
{
    QTest::addColumn<QString>("name"); // in a temporary folder
    QTest::addColumn<QString>("says");
    QTest::newRow("a folder") << "folder"
                              << "it is a folder";
    QTest::newRow("a read-only file") << "readonly.csv"
                                      << "permission denied";
    QTest::newRow("a folder that does not exist") << "missing/out.csv"
                                                  << "does not exist";
    QTest::newRow("a protected file") << "items.DB"
                                      << "a table is never written over";
}

void OutputFileTest::refusesBeforeWriting()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // Every row gets every fixture, so one setup serves each name in the table.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    writeBytes(dir.filePath("readonly.csv"), "kept");
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("readonly.csv")).constData(), 0444) == 0);
    writeBytes(dir.filePath("items.DB"), "kept");
    // Marks items.DB as protected, the case the writer must refuse.
    protectFiles(dir.path(), {"items.DB"});
    // Taken after setup so the comparison below catches anything created, changed or removed.
    const QStringList before = folderSnapshot(dir.path());

    // Commits with nothing written; the refusal must come before any writing, and errorOf gives
    // its text.
    const QString error = errorOf([&] { OutputFile(dir.filePath(name)).commit(); });
    QVERIFY2(error.contains(says), qPrintable(error));
    QCOMPARE(folderSnapshot(dir.path()), before);
}

QTEST_GUILESS_MAIN(OutputFileTest)
#include "tst_outputfile.moc"
