// Datasets over table files: states, the settle rule, storing, and what the controls see.
#include "platform/core/error.h"
#include "platform/db/tablestore.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "tests/platform/testsupport.h"

#include <QtTest>
#include <sqlite3.h>

namespace {

// A bound control as the dataset sees it: it holds text for one field and writes it back when
// asked, if the text was changed; it records what it was told.
class TextLink : public TDataLink
{
public:
    // Keeps the field pointer without owning it and registers with the source, so the dataset
    // sends this link its data events from then on; the field must outlive the link.
    TextLink(TDataSource *source, TField *field) : field(field) { setDataSource(source); }
    // Stands for a person typing into the control: the text is held here and marked changed, and
    // nothing reaches the field until the dataset asks for an UpdateData.
    void type(const QString &t)
    {
        text = t;
        changed = true;
    }
    // Records every event in order. On UpdateData it writes pending text to the field only when it
    // was changed, then clears the flag so a second UpdateData assigns nothing. On FieldChanged
    // for its own field it reloads the text from DisplayText, as a control showing the new value
    // would.
    void dataEvent(DataEvent event, TField *f) override
    {
        events << event;
        if (event == DataEvent::UpdateData && changed) {
            field->setText(text);
            changed = false;
        }
        if (event == DataEvent::FieldChanged && f == field)
            text = field->DisplayText();
    }
    // The field this link edits; a FieldChanged event for any other field leaves the text as it
    // is.
    TField *field;
    QString text;
    bool changed = false;
    // Every event heard since the last clear; tests clear it before the step whose events they
    // check.
    QList<DataEvent> events;
};

// The test table of a folder, opened, with a data source for controls.
struct Items
{
    // The table and source are made without an owner. The fields are declared before the source is
    // attached and the table opened, so they exist when the dataset starts sending events. With
    // open false, a test can run Open itself and catch its error, or check refusals on a closed
    // dataset.
    explicit Items(const QString &folder, bool open = true) : table(nullptr), source(nullptr)
    {
        testtable::declare(table, "items1", folder);
        source.setDataSet(&table);
        if (open)
            table.Open();
    }
    // The Code field, which the '=' operation of a script assigns to.
    TField *number() const { return table.FieldByName("Code"); }
    TTable table;
    TDataSource source;
};

// Turns a state into the one letter the test data writes for it, so an expected state fits in a
// string column; any value outside the four cases gives '?'.
char stateLetter(DataSetState state)
{
    switch (state) {
    case DataSetState::Inactive:
        return '-';
    case DataSetState::Browse:
        return 'B';
    case DataSetState::Edit:
        return 'E';
    case DataSetState::Insert:
        return 'I';
    }
    return '?';
}

} // namespace

// Each slot ending in _data fills the rows that the test slot of the same name runs once per row.
class DataSetTest : public QObject
{
    Q_OBJECT
private slots:
    void operations_data();
    void operations();
    void beginningAndEndFlags_data();
    void beginningAndEndFlags();
    void refusals_data();
    void refusals();
    void settleCollectsPendingTextFromControls();
    void failedPostKeepsTheRecordPending_data();
    void failedPostKeepsTheRecordPending();
    void postIntoATableWithoutNumbersLeft();
    void storedValuesThatDoNotFitAreReported();
    void closingDropsThePendingRecord();
    void postAfterAChangeWithoutTheLock();
    void changesByAnotherProgramShow();
    void postAfterTheConnectionWasLost_data();
    void postAfterTheConnectionWasLost();
    void openingFailuresNameTheServer_data();
    void openingFailuresNameTheServer();
};

// "stored" and "after" are Code values joined by commas in record order, as storedValues gives
// them, with "blank" for a blank one. "current" is Code's DisplayText after the script, "" on a
// new untouched record or when there is none.
void DataSetTest::operations_data()
{
    QTest::addColumn<QString>("stored"); // employee numbers in the file before
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("after"); // employee numbers in the file after
    QTest::addColumn<QString>("current");

    // Append alone leaves an untouched new record: insert state, a blank current value and nothing
    // stored.
    QTest::newRow("append") << "1,2,3"
                            << "A"
                            << "I"
                            << "1,2,3"
                            << "";
    QTest::newRow("append, post") << "1,2,3"
                                  << "A=9P"
                                  << "B"
                                  << "1,2,3,9"
                                  << "9";
    QTest::newRow("append, cancel") << "1,2,3"
                                    << "NA=9C"
                                    << "B"
                                    << "1,2,3"
                                    << "2";
    // A second Append on an untouched new record stores nothing and stays in insert.
    QTest::newRow("append twice untouched") << "1,2,3"
                                            << "AA"
                                            << "I"
                                            << "1,2,3"
                                            << "";
    // Trace of "A=9A": append, type 9, append again. The settle rule posts the 9 first, so the
    // file holds 1,2,3,9, and the new current record is blank.
    QTest::newRow("append after typing stores") << "1,2,3"
                                                << "A=9A"
                                                << "I"
                                                << "1,2,3,9"
                                                << "";
    QTest::newRow("move stores a changed record") << "1,2,3"
                                                  << "A=9F"
                                                  << "B"
                                                  << "1,2,3,9"
                                                  << "1";
    // "LAF": the record appended after the last one was never touched, so First drops it instead
    // of posting a blank row.
    QTest::newRow("move drops an untouched one") << "1,2,3"
                                                 << "LAF"
                                                 << "B"
                                                 << "1,2,3"
                                                 << "1";
    QTest::newRow("edit") << "1,2,3"
                          << "E"
                          << "E"
                          << "1,2,3"
                          << "1";
    // "E=7E": Edit while already editing keeps the pending change, so 7 shows while the file still
    // holds 1.
    QTest::newRow("edit twice") << "1,2,3"
                                << "E=7E"
                                << "E"
                                << "1,2,3"
                                << "7";
    QTest::newRow("edit, post") << "1,2,3"
                                << "E=7P"
                                << "B"
                                << "7,2,3"
                                << "7";
    QTest::newRow("edit, cancel") << "1,2,3"
                                  << "E=7C"
                                  << "B"
                                  << "1,2,3"
                                  << "1";
    QTest::newRow("edit, next stores") << "1,2,3"
                                       << "E=7N"
                                       << "B"
                                       << "7,2,3"
                                       << "2";
    QTest::newRow("edit untouched, next") << "1,2,3"
                                          << "EN"
                                          << "B"
                                          << "1,2,3"
                                          << "2";
    // Refresh settles first, so the pending 7 is stored, and the record stays current after the
    // reread.
    QTest::newRow("edit, refresh stores") << "1,2,3"
                                          << "E=7R"
                                          << "B"
                                          << "7,2,3"
                                          << "7";
    QTest::newRow("insert, post") << "1,2,3"
                                  << "NI=5P"
                                  << "B"
                                  << "1,2,3,5"
                                  << "5";
    QTest::newRow("delete first") << "1,2,3"
                                  << "D"
                                  << "B"
                                  << "2,3"
                                  << "2";
    QTest::newRow("delete last") << "1,2,3"
                                 << "LD"
                                 << "B"
                                 << "1,2"
                                 << "2";
    QTest::newRow("delete while editing") << "1,2,3"
                                          << "E=7D"
                                          << "B"
                                          << "2,3"
                                          << "2";
    // "NA=9D": Delete on a pending new record drops it instead of deleting a stored one, and the
    // record the append started from (2) is current again.
    QTest::newRow("delete while inserting") << "1,2,3"
                                            << "NA=9D"
                                            << "B"
                                            << "1,2,3"
                                            << "2";
    QTest::newRow("delete all") << "1"
                                << "D"
                                << "B"
                                << ""
                                << "";
    // Trace: from 1, NNNN stops at 3, BBBBB stops at 1, and the last N reaches 2.
    QTest::newRow("moves stop at the ends") << "1,2,3"
                                            << "NNNNBBBBBN"
                                            << "B"
                                            << "1,2,3"
                                            << "2";
    QTest::newRow("two forward") << "1,2,3,4"
                                 << ">"
                                 << "B"
                                 << "1,2,3,4"
                                 << "3";
    // From record 1 the first MoveBy(2) reaches 3; the second has only one record left, so it
    // stops at 4.
    QTest::newRow("two forward, stopped at the end") << "1,2,3,4"
                                                     << ">>"
                                                     << "B"
                                                     << "1,2,3,4"
                                                     << "4";
    QTest::newRow("two back") << "1,2,3,4"
                              << "L<"
                              << "B"
                              << "1,2,3,4"
                              << "2";
    QTest::newRow("moving by stores a changed record") << "1,2,3"
                                                       << "E=7>"
                                                       << "B"
                                                       << "7,2,3"
                                                       << "3";
    // Edit on an empty table has no record to edit and begins an insert instead.
    QTest::newRow("edit on an empty table inserts") << ""
                                                    << "E"
                                                    << "I"
                                                    << ""
                                                    << "";
    QTest::newRow("first record of an empty table") << ""
                                                    << "E=4P"
                                                    << "B"
                                                    << "4"
                                                    << "4";
    // "A=PA": '=' with no digits assigns a blank Code and P posts it, which the
    // unique-but-blank-allowed Code accepts. The last A leaves a new untouched record.
    QTest::newRow("blank number") << "1"
                                  << "A=PA"
                                  << "I"
                                  << "1,blank"
                                  << "";
}

// The records are stored by SQL, as by another program, before the table is opened, so the dataset
// reads them at Open. The script then runs on them, and the state, current value and file contents
// are compared.
void DataSetTest::operations()
{
    QFETCH(QString, stored);
    QFETCH(QString, script);
    QFETCH(QString, state);
    QFETCH(QString, after);
    QFETCH(QString, current);
    TableFolder folder;
    // SkipEmptyParts makes an empty "stored" insert nothing, giving an empty table.
    for (const QString &n : stored.split(u',', Qt::SkipEmptyParts))
        folder.sql("items.DB", QStringLiteral("INSERT INTO items (Code) VALUES (%1)").arg(n));
    Items s(folder.path());
    runOperations(s.table, script, s.number());
    QCOMPARE(QString(QChar(stateLetter(s.table.State()))), state);
    QCOMPARE(s.number()->DisplayText(), current);
    QCOMPARE(folder.storedValues("items.DB", "Code"), after);
}

// Each row gives the Bof and Eof the dataset reports once the script has run.
void DataSetTest::beginningAndEndFlags_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");

    // Right after Open, Bof is set. Eof is set as well only when the table has no records.
    QTest::newRow("opened") << "1,2"
                            << "" << true << false;
    QTest::newRow("opened empty") << ""
                                  << "" << true << true;
    QTest::newRow("next") << "1,2,3"
                          << "N" << false << false;
    QTest::newRow("last") << "1,2"
                          << "L" << false << true;
    // With two records, the second Next has nowhere to go, and that attempt sets Eof.
    QTest::newRow("next past the end") << "1,2"
                                       << "NN" << false << true;
    QTest::newRow("prior past the start") << "1,2"
                                          << "NBB" << true << false;
    QTest::newRow("first") << "1,2"
                           << "LF" << true << false;
    // An appended record counts as past the end: Eof is set, Bof is not, even though the append
    // started from record 2.
    QTest::newRow("append") << "1,2"
                            << "NA" << false << true;
    QTest::newRow("append, post") << "1,2"
                                  << "A=5P" << false << false;
    QTest::newRow("append, cancel") << "1,2"
                                    << "AC" << false << false;
    QTest::newRow("delete the only record") << "1"
                                            << "D" << true << true;
}

void DataSetTest::beginningAndEndFlags()
{
    QFETCH(QString, stored);
    QFETCH(QString, script);
    QFETCH(bool, bof);
    QFETCH(bool, eof);
    TableFolder folder;
    for (const QString &n : stored.split(u',', Qt::SkipEmptyParts))
        folder.sql("items.DB", QStringLiteral("INSERT INTO items (Code) VALUES (%1)").arg(n));
    Items s(folder.path());
    runOperations(s.table, script, s.number());
    QCOMPARE(s.table.Bof(), bof);
    QCOMPARE(s.table.Eof(), eof);
}

// Each row runs a script on a table holding one record and expects the message of the error it
// ends with, or "" when it runs to its end.
void DataSetTest::refusals_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");

    const QString closed = "items1: Cannot perform this operation on a closed dataset";
    const QString readOnly = "items1: Cannot modify a read-only dataset";
    // addRow formats the operation into the row name. Each of these operations on a closed dataset
    // gives the same message.
    for (const char *op : {"A", "I", "E", "P", "D", "F", "N", "L", "B", "R"})
        QTest::addRow("closed %s", op) << false << false << op << closed;
    // Cancel on a closed dataset is not refused.
    QTest::newRow("closed cancel does nothing") << false << false << "C"
                                                << "";
    for (const char *op : {"A", "I", "E", "D"})
        QTest::addRow("read-only %s", op) << true << true << op << readOnly;
    // Moving and refreshing only read, so a read-only table allows them.
    QTest::newRow("read-only moves") << true << true << "NLFBR"
                                     << "";
    QTest::newRow("post in browse") << true << false << "P"
                                    << "items1: Dataset not in edit or insert mode";
    QTest::newRow("assign in browse") << true << false << "=5"
                                      << "items1: Dataset not in edit or insert mode";
    // "DD": the first Delete removes the only record; the second finds the dataset empty.
    QTest::newRow("delete on empty") << true << false << "DD"
                                     << "items1: Cannot perform this operation on an empty dataset";
}

// The single record is inserted before makeReadOnly, so read-only rows still have a record for
// moves and refusals.
void DataSetTest::refusals()
{
    QFETCH(bool, open);
    QFETCH(bool, readOnly);
    QFETCH(QString, script);
    QFETCH(QString, message);
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1)");
    if (readOnly)
        folder.makeReadOnly("items.DB");
    Items s(folder.path(), open);
    // errorOf gives "" when the script runs to its end, so rows expecting "" check that no
    // operation throws.
    QCOMPARE(errorOf([&] { runOperations(s.table, script, s.number()); }), message);
}

void DataSetTest::settleCollectsPendingTextFromControls()
{
    TableFolder folder;
    Items s(folder.path());
    TextLink box(&s.source, s.number());

    // Typed but not yet written back: the settle rule collects it, and stores the record.
    s.table.Append();
    // The text stays in the link until the dataset collects it. First collects it through
    // UpdateData, posts the record, and leaves browse state.
    box.type("12");
    s.table.First();
    QCOMPARE(folder.storedValues("items.DB", "Code"), QStringLiteral("12"));
    QCOMPARE(s.table.State(), DataSetState::Browse);
    QCOMPARE(box.text, QStringLiteral("12"));

    // Nothing typed: the new record goes without a trace.
    s.table.Append();
    // Nothing was typed into this second appended record, so First drops it; the count stays at
    // the one stored record.
    s.table.First();
    QCOMPARE(folder.scalar("items.DB", "SELECT count(*) FROM items"), QStringLiteral("1"));

    // The controls hear of every change of state, record and field.
    box.events.clear();
    s.table.Edit();
    // Setting the field directly raises FieldChanged, which the link uses to reload its text.
    s.number()->setText("13");
    QVERIFY(box.events.contains(DataEvent::StateChanged));
    QVERIFY(box.events.contains(DataEvent::RecordChanged));
    QVERIFY(box.events.contains(DataEvent::FieldChanged));
    QCOMPARE(box.text, QStringLiteral("13"));
}

// "message" only has to appear somewhere in the error; "lock" makes another connection hold the
// table file while the post runs.
void DataSetTest::failedPostKeepsTheRecordPending_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("message");

    // The record stored first has Code 1, so typing 1 collides with it.
    QTest::newRow("number taken")
        << "1" << false << "the value 1 of field 'Code' is already used by another record";
    QTest::newRow("refused text") << "abc" << false
                                  << "'abc' is not a valid integer value for field 'Code'";
    QTest::newRow("out of range")
        << "40000" << false
        << "40000 is not a valid value for field 'Code'. The allowed range is -32768 to 32767";
    QTest::newRow("file locked") << "8" << true << "is locked by another program";
}

// Each row makes the same post fail for another reason. The record must stay in insert with
// everything typed into it, and the file must be unchanged. Once the cause is gone, the same
// pending record must post.
void DataSetTest::failedPostKeepsTheRecordPending()
{
    QFETCH(QString, typed);
    QFETCH(bool, lock);
    QFETCH(QString, message);
    TableFolder folder;
    // Only a table file can be locked this way, so the lock row is skipped on a server.
    if (lock && folder.onServer())
        QSKIP("a table file's own lock");
    folder.sql("items.DB", "INSERT INTO items (Code, Name) VALUES (1, '甲')");
    Items s(folder.path());
    TextLink box(&s.source, s.number());
    s.table.Append();
    // Name is set on the field at once, while Code waits in the link until Post asks for
    // UpdateData.
    s.table.FieldByName("Name")->setText("乙");
    box.type(typed);

    // A second SQLite connection of its own. BEGIN EXCLUSIVE holds the file until COMMIT, so the
    // dataset's Post cannot write.
    sqlite3 *other = nullptr;
    if (lock) {
        sqlite3_open(folder.file("items.DB").toUtf8().constData(), &other);
        sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    const QString error = errorOf([&] { s.table.Post(); });
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(s.table.State(), DataSetState::Insert);
    QCOMPARE(s.table.FieldByName("Name")->DisplayText(), QStringLiteral("乙"));
    // The lock is released before storedValues, which reads the same file.
    if (other) {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // Only the first record's name: the refused post stored nothing.
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("甲"));

    // Once the cause is gone, the same record posts.
    box.type("2");
    // The link holds "2", marked changed, and Post's UpdateData writes it over the refused value.
    s.table.Post();
    QCOMPARE(folder.storedValues("items.DB", "Code"), QStringLiteral("1,2"));
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("甲,乙"));
}

void DataSetTest::postIntoATableWithoutNumbersLeft()
{
    TableFolder folder;
    // With `kept` true, a record numbered with the largest 32-bit signed value stays in the table,
    // so the next auto-number has no value left.
    folder.useUpNumbers("items.DB", "No", true);
    Items s(folder.path());
    s.table.Append();
    s.table.FieldByName("Name")->setText("乙");
    const QString error = errorOf([&] { s.table.Post(); });
    // The error must name where the table is, the field that ran out, and that nothing was stored.
    QVERIFY2(error.contains(tableLocation(folder.path(), "items.DB")) &&
                 error.contains("记录号已用尽: the field 'No' has reached 2147483647") &&
                 error.contains("nothing was stored"),
             qPrintable(error));
    // What was typed stays, as after any refused post.
    QCOMPARE(s.table.State(), DataSetState::Insert);
    QCOMPARE(s.table.FieldByName("Name")->DisplayText(), QStringLiteral("乙"));
    // Only the record that used up the numbers is there.
    QCOMPARE(folder.storedValues("items.DB", "No"), QStringLiteral("2147483647"));
}

void DataSetTest::storedValuesThatDoNotFitAreReported()
{
    // Another program made this file without the checks and stored what it liked.
    TableFolder folder(true);
    if (folder.onServer())
        QSKIP("a server's columns hold values of their types only");
    // The table is made without checks, and records 2 to 4 each hold a value the field cannot
    // take: text in a SmallInt, 70000 beyond 32767, and six Chinese characters, 12 bytes in GBK,
    // in an eight-byte String.
    folder.sql("items.DB", testtable::uncheckedCreate() +
                               "; INSERT INTO items (Code, Name) VALUES (1, '甲'), ('abc', '乙'), "
                               "(70000, '丙'), (4, '一二三四五六')");
    Items s(folder.path());
    // Record 1 fits, so Open reads it without an error.
    QCOMPARE(s.number()->DisplayText(), QStringLiteral("1"));
    const QString path = folder.file("items.DB");
    // The error names the table file's path, the record number and the value as stored.
    QCOMPARE(errorOf([&] { s.table.Next(); }),
             QStringLiteral("Table file '%1', record 2: field 'Code' holds 'abc', which is not a "
                            "whole number")
                 .arg(path));
    // The record is current all the same, so that it can be mended or deleted; the value that
    // does not fit reads as blank and is never written back unless assigned.
    QCOMPARE(s.number()->DisplayText(), QString());
    QCOMPARE(s.table.FieldByName("Name")->DisplayText(), QStringLiteral("乙"));
    // Only Name is assigned. Code is never written back, so the stored 'abc' stays and the query
    // reads "abc" followed by the new name.
    s.table.Edit();
    s.table.FieldByName("Name")->setText("新");
    s.table.Post();
    QCOMPARE(folder.scalar("items.DB", "SELECT Code || Name FROM items WHERE rowid = 2"),
             QStringLiteral("abc新"));

    // Each further Next reaches the next broken record and reports it in the same way, numbered by
    // its place in the file.
    QVERIFY(errorOf([&] {
                s.table.Next();
            }).contains("record 3: field 'Code' holds 70000, which is outside -32768 to 32767"));
    // Six characters of two GBK bytes each make the 12 bytes the message reports.
    QVERIFY(
        errorOf([&] {
            s.table.Next();
        }).contains("record 4: field 'Name' holds text of 12 bytes, longer than the field's 8"));
}

void DataSetTest::closingDropsThePendingRecord()
{
    TableFolder folder;
    Items s(folder.path());
    s.table.Append();
    s.number()->setText("5");
    // Close discards a pending insert without posting it, unlike a move, which settles it.
    s.table.Close();
    QCOMPARE(s.table.State(), DataSetState::Inactive);
    QCOMPARE(folder.scalar("items.DB", "SELECT count(*) FROM items"), QStringLiteral("0"));
    s.table.Open();
    // Reopening shows the record was never stored.
    QVERIFY(s.table.IsEmpty());
}

// On a server the post checks that the row is still the version that was read when Edit began.
void DataSetTest::postAfterAChangeWithoutTheLock()
{
    TableFolder folder;
    if (!folder.onServer())
        QSKIP("a table file keeps no row versions");
    folder.sql("items.DB", "INSERT INTO items (Code, Name) VALUES (1, 'a')");
    Items s(folder.path());
    TField *name = s.table.FieldByName("Name");
    s.table.Edit();
    name->setText("mine");
    // A script changes the record, taking no lock.
    folder.sql("items.DB", "UPDATE items SET Name = 'script'");
    // The row changed under the edit, so the post is refused; the edit stays pending, with what
    // was typed.
    const QString error = errorOf([&] { s.table.Post(); });
    QVERIFY2(error.contains("changed by another user since it was read; nothing was stored"),
             qPrintable(error));
    QCOMPARE(s.table.State(), DataSetState::Edit);
    QCOMPARE(name->DisplayText(), QStringLiteral("mine"));
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("script"));
    // Told, the user posts again: what was typed is stored.
    s.table.Post();
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("mine"));
}

void DataSetTest::changesByAnotherProgramShow()
{
    // Changes made elsewhere reach this dataset asynchronously, so the checks use QTRY, which
    // processes events while it waits for the condition.
    TableFolder folder;
    if (!folder.onServer())
        QSKIP("table files tell no one of their changes");
    folder.sql("items.DB", "INSERT INTO items (Code, Name) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    Items mine(folder.path());
    // Another connection string is another session: another program to the server.
    Items other(folder.path() + " application_name=other");
    // The link watches Name, so its events show what the dataset tells its controls.
    TextLink box(&mine.source, mine.table.FieldByName("Name"));
    TField *name = mine.table.FieldByName("Name");

    // The current record, changed elsewhere, is read again where it stands.
    other.table.Edit();
    other.table.FieldByName("Name")->setText("x");
    other.table.Post();
    QTRY_COMPARE(name->DisplayText(), QStringLiteral("x"));
    // Rereading keeps the same record current; it does not move.
    QCOMPARE(mine.table.currentKey(), 1);

    // A pending edit is left alone; the controls hear that other records changed.
    mine.table.Edit();
    name->setText("typed");
    box.events.clear();
    // The other program changes record 2, not the one being edited here.
    other.table.Next();
    other.table.Edit();
    other.table.FieldByName("Name")->setText("y");
    other.table.Post();
    // The pending edit is not overwritten: the state and the typed text are checked right after
    // the notice arrives.
    QTRY_VERIFY(box.events.contains(DataEvent::RowsChanged));
    QCOMPARE(mine.table.State(), DataSetState::Edit);
    QCOMPARE(name->DisplayText(), QStringLiteral("typed"));
    mine.table.Cancel();

    // The current record deleted elsewhere: the nearest one shows.
    other.table.First();
    other.table.Delete();
    // Record 1 is gone, and the nearest one, record 2, is current, showing the "y" stored a moment
    // before.
    QTRY_COMPARE(mine.table.currentKey(), 2);
    QCOMPARE(name->DisplayText(), QStringLiteral("y"));
}

void DataSetTest::postAfterTheConnectionWasLost_data()
{
    // Whether another program locks the record between the lost connection and the post.
    QTest::addColumn<bool>("lockedMeanwhile");
    QTest::addColumn<QString>("message");
    QTest::newRow("stored on a new connection") << false << "";
    QTest::newRow("locked meanwhile") << true << "another user locked a record";
}

// The edit began, and took its record lock, on a connection the server then ends. The post must
// either store on a new connection, or refuse when another program has locked the record
// meanwhile.
void DataSetTest::postAfterTheConnectionWasLost()
{
    QFETCH(bool, lockedMeanwhile);
    QFETCH(QString, message);
    TableFolder folder;
    if (!folder.onServer())
        QSKIP("a table file has no connection to lose");
    folder.sql("items.DB", "INSERT INTO items (Code, Name) VALUES (1, 'a')");
    Items s(folder.path());
    // The other program is not opened yet, so it holds nothing until the lockedMeanwhile case
    // opens it and edits.
    Items other(folder.path() + " application_name=other", false);
    TField *name = s.table.FieldByName("Name");
    s.table.Edit();
    name->setText("kept");
    // The server ends the program's connection; the record lock goes with it.
    folder.endConnections();
    if (lockedMeanwhile) {
        other.table.Open();
        // The other program's Edit takes the record lock the dataset lost.
        other.table.Edit();
    }
    const QString error = errorOf([&] { s.table.Post(); });
    // With no one else holding the lock, the post reconnects and stores the typed value.
    if (message.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("kept"));
        return;
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(s.table.State(), DataSetState::Edit);
    QCOMPARE(name->DisplayText(), QStringLiteral("kept"));
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("a"));
    // Nor does a second post (or a delete) store over the other's lock; once cancelled, the
    // record is the other's until it lets go.
    for (void (TDataSet::*op)() : {&TDataSet::Post, &TDataSet::Delete}) {
        const QString again = errorOf([&] { (s.table.*op)(); });
        QVERIFY2(again.contains(QStringLiteral("another user locked the record meanwhile")),
                 qPrintable(again));
    }
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("a"));
    // After Cancel, a fresh Edit is refused while the other program still holds the lock.
    s.table.Cancel();
    QVERIFY(
        errorOf([&] { s.table.Edit(); }).contains(QStringLiteral("record locked by another user")));
    // Once the other program lets go, the same record can be edited and posted.
    other.table.Cancel();
    s.table.Edit();
    name->setText("kept");
    s.table.Post();
    QCOMPARE(folder.storedValues("items.DB", "Name"), QStringLiteral("kept"));
}

void DataSetTest::openingFailuresNameTheServer_data()
{
    // A change containing '=' is added to the database's connection string; anything else is SQL
    // run on the table before the open.
    QTest::addColumn<QString>("change"); // to the test database's connection string, or a table
    QTest::addColumn<QString>("says");
    // A socket folder where no server runs, so the connection itself fails.
    QTest::newRow("server not running") << "host=/nonexistent"
                                        << "PostgreSQL server \"user=vantorel dbname=";
    QTest::newRow("database missing") << "dbname=vantorel_missing"
                                      << "database \"vantorel_missing\" does not exist";
    QTest::newRow("user unknown") << "user=vantorel_nobody"
                                  << "vantorel_nobody";
    QTest::newRow("table missing") << "DROP TABLE items"
                                   << "Table items on PostgreSQL server";
    // A field that does not fit is the table's own refusal, as with a table file.
    QTest::newRow("table of another shape")
        << "ALTER TABLE items ALTER COLUMN code TYPE varchar(6)"
        << "items1: Type mismatch for field 'Code', expecting: SmallInt actual: String";
}

// A server that cannot be reached, or a database that is not what the program expects: the
// table does not open, and the message names the server and says what is wrong.
void DataSetTest::openingFailuresNameTheServer()
{
    QFETCH(QString, change);
    QFETCH(QString, says);
    TableFolder folder;
    if (!folder.onServer())
        QSKIP("the messages of a server");
    QString location = folder.path();
    // The '=' tells a connection string keyword from an SQL statement.
    if (change.contains(u'='))
        location += u' ' + change;
    else
        folder.sql("items.DB", change);
    // Not opened by the constructor, so that errorOf catches the error of Open itself.
    Items s(location, false);
    const QString message = errorOf([&] { s.table.Open(); });
    QVERIFY2(message.contains(says), qPrintable(message));
    // A failed Open leaves the table inactive.
    QVERIFY(!s.table.Active());
}

// Tests run with a QCoreApplication only; its event loop is enough for QTRY to deliver the
// server's change notices.
QTEST_GUILESS_MAIN(DataSetTest)
#include "tst_dataset.moc"
