// Two programs on one table at once. Posting: every Post lands or says the file is locked and
// stays pending for the next try; in the end everything posted is stored once, as typed, and the
// file is intact. Editing: a record one program edits is held against the other's Edit and
// Delete until it is posted, cancelled or the program ends; and typing into a record that the
// other program changed meanwhile starts from the stored values, not from the typed keystroke.
#include "data/tables.h"
#include "platform/db/isotext.h"
#include "platform/db/tablestore.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbedit.h"
#include "platform/dbui/tdbgrid.h"
#include "tests/clerkcommands.h"
#include "tests/testsupport.h"
#include "tools/tabletool.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QtTest>
#include <functional>
#include <optional>
#include <random>
#include <sqlite3.h>

namespace {

constexpr int kRecords = 150;
// Generous: a sanitizer build is several times slower, and every Post that meets a held lock
// waits out the busy timeout first.
constexpr int kDeadlineMs = 120000;

// A child program and what it has said so far.
struct Child
{
    explicit Child(int tag) : tag(tag) {}
    int tag;
    QProcess process;
    QByteArray buffer;
    bool ready = false;
    QMap<int, qint64> landed; // record i -> its record number
    QSet<int> busy;           // the records that met the lock, -1 for opening
    QStringList wrong;        // anything that is neither a landing nor the busy message

    void read()
    {
        buffer += process.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(end));
            buffer.remove(0, end + 1);
            const QStringList parts = line.split(u'\t');
            const int i = parts.value(1).toInt();
            if (parts.size() != 3)
                wrong << line;
            else if (parts[0] == QStringLiteral("ready"))
                ready = true;
            else if (parts[0] == QStringLiteral("landed") && !landed.contains(i))
                landed.insert(i, parts[2].toLongLong());
            else if (parts[0] == QStringLiteral("busy") &&
                     parts[2].endsWith(QStringLiteral(
                         "is locked by another program; try again when it is free"))) {
                busy.insert(i);
            } else {
                wrong << line;
            }
        }
    }
    // Record i as the program reads it back: "employee|in/out|time".
    QString expected(int i) const
    {
        const QDateTime time =
            QDateTime(QDate(2026, 12, 11), QTime(8, 0), Qt::UTC).addSecs(tag * 10000 + i);
        return QStringLiteral("%1|入|%2").arg(tag * 1000 + i).arg(isotext::fromDateTime(time));
    }
    QString describe()
    {
        return QStringLiteral("child %1 (%2 landed, exit %3): %4 %5")
            .arg(tag)
            .arg(landed.size())
            .arg(process.exitCode())
            .arg(wrong.join(u'\n'), QString::fromLocal8Bit(process.readAllStandardError()));
    }
};

// Reads what the children print until `done` holds; false when the time runs out first or when
// a child stopped without it.
bool readUntil(Child &a, Child &b, const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(kDeadlineMs);
    for (;;) {
        a.read();
        b.read();
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        bool running = false;
        for (Child *c : {&a, &b}) {
            if (c->process.state() == QProcess::Running) {
                running = true;
                c->process.waitForReadyRead(20);
            }
        }
        if (!running) {
            a.read();
            b.read();
            return done();
        }
    }
}

// Every record of the file as the program reads it: record number -> "employee|in/out|time".
QMap<qint64, QString> readTable(const QString &folder)
{
    TTable table(nullptr);
    tables::declare(table, tables::attendance(), QStringLiteral("cqjl"), folder);
    QMap<qint64, QString> rows;
    for (table.Open(); !table.Eof(); table.Next()) {
        const auto value = [&](const char *name) {
            return table.FieldByName(QString::fromUtf8(name))->Value();
        };
        rows.insert(value("记录号").toLongLong(),
                    QStringLiteral("%1|%2|%3")
                        .arg(value("员工号").toString(), value("出入情况").toString(),
                             isotext::fromDateTime(value("出入时间").toDateTime())));
    }
    return rows;
}

// Another program holding the file for writing, so that nobody else can read or write it.
class Holder
{
public:
    explicit Holder(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_busy_timeout(m_db, kDeadlineMs);
    }
    ~Holder() { sqlite3_close(m_db); }
    bool take() { return sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == 0; }
    bool release() { return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == 0; }

private:
    sqlite3 *m_db = nullptr;
};

// The other program as a clerk at the staff table (post_child edit), one command at a time.
class Clerk
{
public:
    ~Clerk()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool start(const QString &folder)
    {
        m_process.start(QStringLiteral(VANTOREL_POST_CHILD), {QStringLiteral("edit"), folder});
        return m_process.waitForStarted() && answer().startsWith(QStringLiteral("ready"));
    }
    // The answer to the command: "ok", or "wrong" and the message ("" when none came).
    QString ask(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        return answer();
    }
    QProcess &process() { return m_process; }

private:
    QString answer()
    {
        const QDeadlineTimer deadline(kDeadlineMs);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
               !deadline.hasExpired())
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
};

const QString kStaff = QStringLiteral("ryxx.DB");

void declareStaff(TTable &table, const AttendanceFolder &folder)
{
    tables::declare(table, tables::staff(), QStringLiteral("renyuan1"), folder.path());
}

// Keys as a person types them: each one goes to whatever has the focus by then, "^" for Ctrl+A.
void type(const QString &keys)
{
    for (QChar key : keys) {
        if (key == u'^')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    }
}

// Whether the server has let go of every record lock held on the folder's database by the time
// the deadline passes. It lets go of a dead program's locks once it sees its connection end.
bool serverLocksFreed(const AttendanceFolder &folder)
{
    const QDeadlineTimer deadline(kDeadlineMs);
    while (folder.scalar(kStaff, QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_database "
                                                "d ON d.oid = l.database WHERE l.locktype = "
                                                "'advisory' AND d.datname = current_database()")) !=
           QStringLiteral("0")) {
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

QString storedStaff(const AttendanceFolder &folder)
{
    const QStringList numbers = folder.storedValues(kStaff, QStringLiteral("员工号")).split(u',');
    const QStringList names = folder.storedValues(kStaff, QStringLiteral("姓名")).split(u',');
    QStringList records;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        records << numbers[i] + u' ' + names.value(i);
    return records.join(QStringLiteral(", "));
}

// ---- two clerks racing on the same few staff records

// What a clerk sees (the answer to "show").
struct Shown
{
    qint64 key = 0;
    DataSetState state = DataSetState::Inactive;
    QStringList texts; // employee number, name, department
};

Shown parseShown(const QString &answer)
{
    const QStringList parts = answer.split(u'\t');
    if (parts.size() != 4 || parts[0] != u"shown")
        return {};
    return {parts[1].toLongLong(), DataSetState(parts[2].toInt()), parts[3].split(u'|')};
}

// The reference: the stored staff records by key, and what each clerk has pending.
struct RaceModel
{
    struct Pending
    {
        DataSetState state = DataSetState::Browse; // Edit or Insert while pending
        qint64 key = 0;                            // the record edited
        QStringList texts;
    };
    QMap<qint64, QStringList> stored;
    Pending clerk[2];

    // Whether the other clerk than `c` holds `key` for an edit.
    bool heldByOther(int c, qint64 key) const
    {
        const Pending &o = clerk[1 - c];
        return o.state == DataSetState::Edit && o.key == key;
    }
};

// The staff records as stored, read with SQL straight from the table: key -> texts.
QMap<qint64, QStringList> storedStaffRecords(const AttendanceFolder &folder, const QString &key)
{
    QMap<qint64, QStringList> records;
    for (const QStringList &row : folder.rows(
             kStaff,
             QStringLiteral("SELECT %1, 员工号, 姓名, 部门 FROM ryxx ORDER BY %1").arg(key))) {
        QStringList texts;
        for (qsizetype i = 1; i < row.size(); ++i)
            texts << (row[i].isNull() ? QString() : row[i]);
        records.insert(row[0].toLongLong(), texts);
    }
    return records;
}

QString describeRecords(const QMap<qint64, QStringList> &records)
{
    QStringList out;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        out << QStringLiteral("%1:%2").arg(it.key()).arg(it.value().join(u'|'));
    return out.join(u' ');
}

} // namespace

class TwoProgramsTest : public QObject
{
    Q_OBJECT
private slots:
    void postingAtOnceLosesNothing();
    void editHoldsTheRecordAgainstTheOther_data();
    void editHoldsTheRecordAgainstTheOther();
    void typingStartsFromWhatTheOtherStored_data();
    void typingStartsFromWhatTheOtherStored();
    void racingOnTheSameRecords();
};

void TwoProgramsTest::postingAtOnceLosesNothing()
{
    AttendanceFolder folder;
    // A table file is held by another program at the start and when they start posting, so
    // that both meet its lock; a server takes two posts at once without making either wait.
    std::optional<Holder> other;
    if (!folder.onServer())
        other.emplace(folder.file(QStringLiteral("cqjl.DB")));
    Child a(1), b(2);
    const auto said = [&](const std::function<bool(const Child &)> &what) {
        return [&, what] { return what(a) && what(b); };
    };

    // Both start while the file is held: opening says it is locked until the file comes free.
    QVERIFY(!other || other->take());
    for (Child *c : {&a, &b}) {
        c->process.start(QStringLiteral(VANTOREL_POST_CHILD),
                         {folder.path(), QString::number(c->tag), QString::number(kRecords)});
        QVERIFY(c->process.waitForStarted());
    }
    if (other) {
        QVERIFY2(readUntil(a, b, said([](const Child &c) { return c.busy.contains(-1); })),
                 qPrintable(a.describe() + u'\n' + b.describe()));
        QVERIFY(other->release());
    }
    QVERIFY2(readUntil(a, b, said([](const Child &c) { return c.ready; })),
             qPrintable(a.describe() + u'\n' + b.describe()));

    // Held again when they start posting: each one's first Post says so and stays pending.
    QVERIFY(!other || other->take());
    for (Child *c : {&a, &b}) {
        c->process.write("go\n");
        QVERIFY(c->process.waitForBytesWritten());
    }
    if (other) {
        const bool waited =
            readUntil(a, b, said([](const Child &c) { return c.busy.contains(0); }));
        QVERIFY(other->release());
        QVERIFY2(waited, qPrintable(a.describe() + u'\n' + b.describe()));
    }

    // Then they post at once, and every record lands in the end.
    readUntil(a, b, [&] {
        return a.process.state() == QProcess::NotRunning &&
               b.process.state() == QProcess::NotRunning;
    });
    for (Child *c : {&a, &b}) {
        QVERIFY2(c->wrong.isEmpty() && c->process.state() == QProcess::NotRunning &&
                     c->process.exitStatus() == QProcess::NormalExit &&
                     c->process.exitCode() == 0 && c->landed.size() == kRecords &&
                     (other || c->busy.isEmpty()),
                 qPrintable(c->describe()));
    }

    if (other) {
        QCOMPARE(folder.scalar(QStringLiteral("cqjl.DB"), QStringLiteral("PRAGMA integrity_check")),
                 QStringLiteral("ok"));
    }
    // The file holds just the records that landed, each as typed.
    QMap<qint64, QString> expected;
    for (const Child *c : {&a, &b}) {
        for (auto it = c->landed.cbegin(); it != c->landed.cend(); ++it) {
            QVERIFY2(!expected.contains(it.value()), "two records landed under one number");
            expected.insert(it.value(), c->expected(it.key()));
        }
    }
    QCOMPARE(readTable(folder.path()), expected);
}

void TwoProgramsTest::editHoldsTheRecordAgainstTheOther_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("the other posts") << "post";
    QTest::newRow("the other cancels") << "cancel";
    QTest::newRow("the other program dies") << "";
}

void TwoProgramsTest::editHoldsTheRecordAgainstTheOther()
{
    QFETCH(QString, release);
    AttendanceFolder folder;
    folder.sql(kStaff, QStringLiteral("INSERT INTO ryxx VALUES (1001, 'Ann', 'A'), (1002, 'Cat', "
                                      "'B')"));
    Clerk other;
    QVERIFY(other.start(folder.path()));
    QCOMPARE(other.ask(QStringLiteral("edit")), QStringLiteral("ok"));

    TTable table(nullptr);
    declareStaff(table, folder);
    table.Open();
    for (void (TDataSet::*op)() : {&TDataSet::Edit, &TDataSet::Delete}) {
        const QString message = errorOf([&] { (table.*op)(); });
        QVERIFY2(message.contains(QStringLiteral("record locked by another user")) &&
                     message.contains(tableLocation(folder.path(), kStaff)),
                 qPrintable(message));
        QCOMPARE(table.State(), DataSetState::Browse);
    }
    QCOMPARE(storedStaff(folder), QStringLiteral("1001 Ann, 1002 Cat"));
    // Only that record is held; and the lock file beside the table is no table file.
    table.Next();
    table.Edit();
    table.Cancel();
    table.First();
    QString report;
    QTextStream out(&report);
    QVERIFY2(tabletool::check(folder.path(), out), qPrintable(report));

    if (release.isEmpty()) {
        other.process().kill();
        QVERIFY(other.process().waitForFinished());
        QVERIFY(!folder.onServer() || serverLocksFreed(folder));
    } else {
        QCOMPARE(other.ask(release), QStringLiteral("ok"));
    }
    QCOMPARE(errorOf([&] { table.Edit(); }), QString());
    table.FieldByName(QStringLiteral("姓名"))->setText(QStringLiteral("Eve"));
    table.Post();
    QCOMPARE(storedStaff(folder), QStringLiteral("1001 Eve, 1002 Cat"));
}

void TwoProgramsTest::typingStartsFromWhatTheOtherStored_data()
{
    QTest::addColumn<bool>("inGrid");    // typing into a grid cell rather than the edit box
    QTest::addColumn<QString>("stored"); // what the other program stores
    QTest::addColumn<bool>("refused");   // whether the first keystroke is refused with a box
    QTest::addColumn<QString>("shown");  // what the first keystroke leaves shown
    for (bool inGrid : {false, true}) {
        const char *control = inGrid ? "grid cell" : "edit box";
        QTest::addRow("%s, changed", control) << inGrid << "Ann" << true << "Ann";
        QTest::addRow("%s, stored as shown", control) << inGrid << "Old" << false << "B";
    }
}

void TwoProgramsTest::typingStartsFromWhatTheOtherStored()
{
    QFETCH(bool, inGrid);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    QFETCH(QString, shown);
    AttendanceFolder folder;
    folder.sql(kStaff, QStringLiteral("INSERT INTO ryxx VALUES (1001, 'Old', 'A')"));
    TTable table(nullptr);
    declareStaff(table, folder);
    TDataSource source(nullptr);
    source.setDataSet(&table);
    QWidget window;
    TDBEdit box(&window);
    TDBGrid grid(&window);
    box.resolveReference("DataSource", &source);
    box.setDataField(QStringLiteral("姓名"));
    grid.resolveReference("DataSource", &source);
    box.setGeometry(8, 8, 121, 21);
    grid.setGeometry(8, 40, 300, 120);
    table.Open();
    window.resize(320, 170);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *typedInto = inGrid ? static_cast<QWidget *>(&grid) : &box;
    typedInto->setFocus();
    if (inGrid)
        QTest::keyClick(&grid, Qt::Key_Right); // to the name's column
    QCOMPARE(table.FieldByName(QStringLiteral("姓名"))->Text(), QStringLiteral("Old"));
    // The text the user sees where the keys go: the cell editor once it is open, else the field.
    const auto shownText = [&] {
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return edit ? edit->text() : table.FieldByName(QStringLiteral("姓名"))->Text();
    };

    Clerk other;
    QVERIFY(other.start(folder.path()));
    for (const QString &command :
         {QStringLiteral("edit"), "set 姓名 " + stored, QStringLiteral("post")})
        QCOMPARE(other.ask(command), QStringLiteral("ok"));

    MessageBoxRecorder boxes;
    type(QStringLiteral("^B"));
    QCOMPARE(boxes.boxes.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY2(boxes.boxes[0].text.contains(QStringLiteral("changed by another user")),
                 qPrintable(boxes.boxes[0].text));
    QCOMPARE(shownText(), shown);
    QCOMPARE(box.text(), refused ? shown : inGrid ? QStringLiteral("Old") : shown);
    QCOMPARE(table.State(), refused ? DataSetState::Browse : DataSetState::Edit);
    QCOMPARE(storedStaff(folder), "1001 " + stored);

    // From here typing works on what is shown.
    type(QStringLiteral("^Bob"));
    QCOMPARE(shownText(), QStringLiteral("Bob"));
    QCOMPARE(boxes.boxes.size(), refused ? 1 : 0);
    table.Post();
    QCOMPARE(storedStaff(folder), QStringLiteral("1001 Bob"));
}

// Two clerks, this program and another one, edit, post, cancel, delete, refresh and add records
// among the same few, in a seeded random order, checked at every step against a reference: no
// post is lost or overwrites what the other stored unseen, every refusal names the lock or the
// change that causes it, a pending record stays as typed whatever the other does, and the table
// holds what the reference holds. VANTOREL_RACE_SEED picks another order.
void TwoProgramsTest::racingOnTheSameRecords()
{
    constexpr int kRounds = 1000;
    bool seeded = false;
    const quint64 chosen = qEnvironmentVariable("VANTOREL_RACE_SEED").toULongLong(&seeded);
    const quint64 seed = seeded ? chosen : 20261213;
    AttendanceFolder folder;
    folder.sql(kStaff, QStringLiteral("INSERT INTO ryxx VALUES (1001, 'Ann', 'A'), (1002, 'Bob', "
                                      "'B'), (1003, 'Cat', 'C'), (1004, 'Dan', 'D')"));
    TTable table(nullptr);
    declareStaff(table, folder);
    table.Open();
    Clerk other;
    QVERIFY(other.start(folder.path()));

    const QString names[] = {QStringLiteral("员工号"), QStringLiteral("姓名"),
                             QStringLiteral("部门")};
    const QString keyColumn = folder.keyColumn(kStaff);
    RaceModel m;
    m.stored = storedStaffRecords(folder, keyColumn);
    QList<qint64> deleted;
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return int(rng() % quint64(n)); };
    QStringList history;
    const auto ask = [&](int c, const QString &command) {
        const QString answer = c == 0 ? clerkCommand(table, command) : other.ask(command);
        if (command != u"show")
            history << QStringLiteral("%1 %2: %3").arg(c ? "other" : "this", command, answer);
        return answer;
    };
    const auto show = [&](int c) { return parseShown(ask(c, QStringLiteral("show"))); };
    const auto describe = [](const Shown &s) {
        return QStringLiteral("key %1, state %2, %3")
            .arg(s.key)
            .arg(int(s.state))
            .arg(s.texts.join(u'|'));
    };
    // The refusal an answer carries: the message, or "" for "ok".
    const auto refusal = [](const QString &answer) {
        return answer == u"ok" ? QString() : answer.section(u'\t', 2);
    };
    int employee = 2000;
    QMap<QString, int> refusals; // how often each refusal came, to show that the run met them

    // One step of clerk c; what went wrong, or "".
    const auto step = [&](int c, int round) -> QString {
        RaceModel::Pending &p = m.clerk[c];
        const Shown before = show(c);
        const QString typed = QString(QChar(c ? u'o' : u't')) + QString::number(round);
        if (p.state != DataSetState::Browse) {
            if (before.state != p.state || before.texts != p.texts)
                return QStringLiteral("the pending record is no longer as typed: ") +
                       describe(before);
            const int action = pick(10);
            if (action < 4) {
                const int field = 1 + pick(2);
                if (const QString r = ask(c, "set " + names[field] + u' ' + typed); r != u"ok")
                    return QStringLiteral("typing refused: ") + r;
                p.texts[field] = typed;
                return {};
            }
            if (action == 4) {
                if (const QString r = ask(c, QStringLiteral("cancel")); r != u"ok")
                    return QStringLiteral("cancel refused: ") + r;
                const Shown after = show(c);
                p = {};
                if (before.state == DataSetState::Edit && after.texts != m.stored.value(after.key))
                    return QStringLiteral("cancel shows what is not stored: ") + describe(after);
                return {};
            }
            if (action == 5 && p.state == DataSetState::Edit) {
                if (const QString r = ask(c, QStringLiteral("delete")); r != u"ok")
                    return QStringLiteral("deleting the held record refused: ") + r;
                m.stored.remove(p.key);
                deleted << p.key;
                p = {};
                return {};
            }
            // Post, or Refresh, which posts what is pending first.
            if (const QString r =
                    ask(c, action < 8 ? QStringLiteral("post") : QStringLiteral("refresh"));
                r != u"ok")
                return QStringLiteral("the post refused: ") + r;
            const Shown after = show(c);
            if (after.state != DataSetState::Browse || after.texts != p.texts)
                return QStringLiteral("after the post it shows ") + describe(after);
            if (p.state == DataSetState::Insert && m.stored.contains(after.key))
                return QStringLiteral("a new record stored under a number in use: ") +
                       describe(after);
            if (p.state == DataSetState::Edit && after.key != p.key)
                return QStringLiteral("the posted record is not current: ") + describe(after);
            m.stored.insert(after.key, p.texts);
            p = {};
            return {};
        }

        // Few records, so that the two clerks meet often.
        const int action = m.stored.size() < 2 ? 9 : pick(10);
        if (action == 9 && m.stored.size() < 5) {
            if (const QString r = ask(c, QStringLiteral("append")); r != u"ok")
                return QStringLiteral("append refused: ") + r;
            const QStringList texts = {QString::number(employee++), typed, typed};
            for (int field = 0; field < 3; ++field) {
                if (const QString r = ask(c, "set " + names[field] + u' ' + texts[field]);
                    r != u"ok")
                    return QStringLiteral("typing refused: ") + r;
            }
            p = {DataSetState::Insert, 0, texts};
            return {};
        }
        if (action >= 8) {
            if (const QString r = ask(c, QStringLiteral("refresh")); r != u"ok")
                return QStringLiteral("refresh refused: ") + r;
            const Shown after = show(c);
            if (after.key != 0 && after.texts != m.stored.value(after.key))
                return QStringLiteral("after a refresh it shows ") + describe(after);
            return {};
        }
        // Edit or delete a record: often the one in view, as a clerk does, else one that is
        // there, now and then one deleted before.
        const QList<qint64> keys = m.stored.keys();
        const int which = pick(8);
        const qint64 wanted = which < 4 && before.key != 0 ? before.key
                              : which == 3 && !deleted.isEmpty()
                                  ? deleted[pick(int(deleted.size()))]
                                  : keys[pick(int(keys.size()))];
        if (const QString r = ask(c, QStringLiteral("goto %1").arg(wanted)); r != u"ok")
            return QStringLiteral("going to a record refused: ") + r;
        const Shown at = show(c);
        const bool editing = action < 5;
        const QString message =
            refusal(ask(c, editing ? QStringLiteral("edit") : QStringLiteral("delete")));
        // The one outcome the reference allows.
        QString expected;
        if (m.heldByOther(c, at.key))
            expected = QStringLiteral("record locked by another user");
        else if (!m.stored.contains(at.key))
            expected = QStringLiteral("deleted by another program");
        else if (at.texts != m.stored[at.key])
            expected = QStringLiteral("changed by another user");
        if (expected.isEmpty() != message.isEmpty() || !message.contains(expected))
            return QStringLiteral("on %1 the answer was \"%2\", the reference expects \"%3\"")
                .arg(describe(at), message, expected.isEmpty() ? QStringLiteral("ok") : expected);
        const Shown after = show(c);
        if (!message.isEmpty()) {
            ++refusals[expected];
            if (after.state != DataSetState::Browse)
                return QStringLiteral("refused, but left in state %1").arg(int(after.state));
            if (expected.startsWith(u'c') && after.texts != m.stored[at.key])
                return QStringLiteral("refused for a change, but shows ") + describe(after);
            return {};
        }
        if (!editing) {
            m.stored.remove(at.key);
            deleted << at.key;
            return {};
        }
        if (after.state != DataSetState::Edit || after.texts != m.stored[at.key])
            return QStringLiteral("the edit starts from ") + describe(after);
        const int field = 1 + pick(2);
        if (const QString r = ask(c, "set " + names[field] + u' ' + typed); r != u"ok")
            return QStringLiteral("typing refused: ") + r;
        p = {DataSetState::Edit, at.key, after.texts};
        p.texts[field] = typed;
        return {};
    };

    for (int round = 1; round <= kRounds; ++round) {
        // The other program's changes reach this one's grid between steps, as on a desktop.
        QCoreApplication::processEvents();
        QString what = step(pick(2), round);
        const QMap<qint64, QStringList> stored = storedStaffRecords(folder, keyColumn);
        if (what.isEmpty() && stored != m.stored)
            what = QStringLiteral("the table holds %1").arg(describeRecords(stored));
        if (!what.isEmpty()) {
            QFAIL(qPrintable(QStringLiteral("seed %1, round %2: %3\nthe reference holds %4\n"
                                            "the last steps:\n  %5")
                                 .arg(seed)
                                 .arg(round)
                                 .arg(what, describeRecords(m.stored),
                                      history.mid(std::max<qsizetype>(0, history.size() - 30))
                                          .join(QStringLiteral("\n  ")))));
        }
    }
    qInfo() << "refusals met:" << refusals;
    if (!seeded) // the fixed order meets each kind of refusal
        QCOMPARE(refusals.size(), 3);
    QString report;
    QTextStream out(&report);
    QVERIFY2(tabletool::check(folder.path(), out), qPrintable(report));
}

QTEST_MAIN(TwoProgramsTest)
#include "tst_twoprograms.moc"
