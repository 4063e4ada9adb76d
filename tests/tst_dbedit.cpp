// The data-aware edit box: what it shows in each state of its table, which keystrokes start
// Edit, which characters and how many bytes it takes, writing back when it loses the focus or
// when the table collects pending text, and the refusals on the way.
#include "data/tables.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbedit.h"
#include "platform/dbui/tdbnavigator.h"
#include "tests/testsupport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMenu>
#include <QtTest>

namespace {

// A window with an edit box over one field of a table, a line edit to move the focus to, and a
// navigator. The table file holds the records that `insert` (SQL, may be empty) puts in.
struct Bench
{
    Bench(const QString &fileName, const QString &insert, const QString &field,
          bool readOnly = false)
        : table(nullptr), source(nullptr), box(&window), other(&window), navigator(&window)
    {
        // The fields made below and the table's name both come from this definition, so fileName
        // has to be one that tables::byFileName knows.
        const TableDef *def = tables::byFileName(fileName);
        // With no insert the table file is left empty; the rows that need an empty table pass ""
        // here.
        if (!insert.isEmpty())
            folder.sql(fileName, insert);
        // Permissions are dropped only after the insert, so the SQL can still write the records
        // that the read-only cases then show.
        if (readOnly)
            QFile::setPermissions(folder.file(fileName), QFile::ReadOwner | QFile::ReadGroup);
        table.setObjectName("table");
        table.setTableName(fileName);
        table.setDatabaseName(folder.path());
        // One TField is made for each field of the definition. This happens before the data source
        // and the box are attached, so the box's DataField can be found among them.
        for (const FieldDef &f : def->fields)
            new TField(f, &table, &table);
        source.setDataSet(&table);
        box.resolveReference("DataSource", &source);
        box.setDataField(field);
        navigator.resolveReference("DataSource", &source);
        // The box and the other line edit are stacked in one column, so a Tab from the box moves
        // to the line edit.
        box.setGeometry(8, 8, 121, 21);
        other.setGeometry(8, 40, 121, 21);
        navigator.setGeometry(8, 70, 290, 25);
        window.resize(320, 110);
    }
    // The field that the box resolved from DataSource and DataField.
    TField *field() const { return box.Field(); }
    // Shows the window with the focus in the box.
    bool show()
    {
        // If the window never becomes active, the focus cannot be set, so the caller's QVERIFY
        // fails here instead of in a key check later.
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        box.setFocus();
        return box.hasFocus();
    }

    // The bench's own members are destroyed before window, and a child that is destroyed first
    // leaves its parent, so the window never deletes them a second time. folder is declared first,
    // so it is built before the table is pointed at its path and outlives the table.
    AttendanceFolder folder;
    TTable table;
    TDataSource source;
    QWidget window;
    TDBEdit box;
    QLineEdit other;
    TDBNavigator navigator;
};

// Counts the focus events a widget receives.
struct FocusEvents : QObject
{
    // The filter stays installed for as long as this object lives. leavingWritesBack makes one
    // just before the Tab, so that only the Tab's focus events are counted.
    explicit FocusEvents(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The bool is added as 0 or 1, so each FocusIn and each FocusOut adds one.
        count += event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
        // Returning false passes every event on, so counting does not change how the widget
        // behaves.
        return false;
    }
    int count = 0;
};

// Two records, so the rows that move to the next record have one to reach. The second name has
// Chinese characters in it.
const QString kOneStaff = "INSERT INTO ryxx VALUES (1, 'ab', NULL), (2, '张三', NULL)";

} // namespace

class DBEditTest : public QObject
{
    Q_OBJECT
private slots:
    void showsTheFieldAndFollowsTheTable_data();
    void showsTheFieldAndFollowsTheTable();
    void keystrokes_data();
    void keystrokes();
    void leavingWritesBack_data();
    void leavingWritesBack();
    void shownValueDropsTypedText_data();
    void shownValueDropsTypedText();
    void pendingTextIsCollected_data();
    void pendingTextIsCollected();
};

void DBEditTest::showsTheFieldAndFollowsTheTable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readOnly");

    // Nothing in the script: the table is never opened, so the box is empty and read-only.
    QTest::newRow("closed") << "ryxx.DB"
                            << "姓名" << false << ""
                            << "" << true;
    QTest::newRow("closed again") << "ryxx.DB"
                                  << "姓名" << false << "OEX"
                                  << "" << true;
    QTest::newRow("browse") << "ryxx.DB"
                            << "姓名" << false << "O"
                            << "ab" << true;
    QTest::newRow("next record") << "ryxx.DB"
                                 << "姓名" << false << "ON"
                                 << "张三" << true;
    QTest::newRow("edit") << "ryxx.DB"
                          << "姓名" << false << "OE"
                          << "ab" << false;
    // The Insert goes in at the second record. The box shows the new record's empty field and
    // takes typing.
    QTest::newRow("insert") << "ryxx.DB"
                            << "姓名" << false << "ONI"
                            << "" << false;
    QTest::newRow("append") << "ryxx.DB"
                            << "员工号" << false << "OA"
                            << "" << false;
    QTest::newRow("cancelled") << "ryxx.DB"
                               << "姓名" << false << "OEC"
                               << "ab" << true;
    QTest::newRow("field named once open") << "ryxx.DB"
                                           << "姓名" << false << "O|"
                                           << "ab" << true;
    // With a field the table does not have, even Edit leaves the box empty and read-only.
    QTest::newRow("no such field") << "ryxx.DB"
                                   << "工资" << false << "OE"
                                   << "" << true;
    QTest::newRow("read-only table") << "ryxx.DB"
                                     << "姓名" << true << "O"
                                     << "ab" << true;
    // The ccjl.DB rows expect 记录号 read-only in every state. It is empty on an appended record and
    // shows 2 once that record is posted after the inserted one, which shows 1.
    QTest::newRow("record number") << "ccjl.DB"
                                   << "记录号" << false << "OE"
                                   << "1" << true;
    QTest::newRow("record number of a new record") << "ccjl.DB"
                                                   << "记录号" << false << "OA"
                                                   << "" << true;
    QTest::newRow("record number once posted") << "ccjl.DB"
                                               << "记录号" << false << "OAP"
                                               << "2" << true;
}

void DBEditTest::showsTheFieldAndFollowsTheTable()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(bool, readOnly);
    // ryxx.DB rows get the two records of kOneStaff. The other file gets one record with only 员工号
    // set.
    const QString insert = file == "ryxx.DB" ? kOneStaff : "INSERT INTO ccjl (员工号) VALUES (1)";
    // Before "|" the box names no field; there it is named, as a stored description would.
    const qsizetype named = script.indexOf(u'|');
    // Without a "|", indexOf gives -1 and script.left(-1) is the whole script, so everything runs
    // with the field named from the start. For "O|", left(1) runs "O", the field is then named,
    // and mid(2) runs nothing.
    Bench bench(file, insert, named < 0 ? field : QString(), readOnlyFile);
    runOperations(bench.table, script.left(named));
    if (named >= 0) {
        // The field is set through the property system, by name, not through setDataField.
        bench.box.setProperty("DataField", field);
        runOperations(bench.table, script.mid(named + 1));
    }
    QCOMPARE(bench.box.text(), text);
    QCOMPARE(bench.box.isReadOnly(), readOnly);
    // Without the focus the box shows its text from the beginning.
    QCOMPARE(bench.box.cursorPosition(), 0);
}

void DBEditTest::keystrokes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("input");
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<QString>("text");

    // The state each row expects after the keys. A box that refuses the keys leaves the table in
    // Browse.
    const auto browse = DataSetState::Browse, edit = DataSetState::Edit,
               insert = DataSetState::Insert;
    const QString staff = "INSERT INTO ryxx VALUES (1, 'ab', NULL)";
    const QString name = "姓名", number = "员工号";
    // Fills in ryxx.DB. Rows on other files use QTest::newRow themselves.
    auto row = [](const char *rowName) -> QTestData & {
        return QTest::newRow(rowName) << "ryxx.DB";
    };

    // Which keys start Edit (Insert on an empty table), and which do not.
    row("digit") << staff << number << false << ""
                 << "2" << edit << "12";
    row("letter on an empty table") << "" << name << false << ""
                                    << "a" << insert << "a";
    row("Backspace") << staff << name << false << ""
                     << "{Backspace}" << edit << "a";
    row("Delete") << staff << name << false << ""
                  << "{Home}{Del}" << edit << "b";
    row("Ctrl+X") << staff << name << false << ""
                  << "{Ctrl+A}{Ctrl+X}" << edit << "";
    row("Ctrl+V") << staff << name << false << "cd"
                  << "{Ctrl+V}" << edit << "abcd";
    row("Shift+Insert") << staff << name << false << "cd"
                        << "{Shift+Ins}" << edit << "abcd";
    row("input method") << staff << name << false << ""
                        << "{ime:张三}" << edit << "ab张三";
    row("paste from the menu") << staff << name << false << "cd"
                               << "{menu:&Paste}" << edit << "abcd";
    row("cut from the menu") << staff << name << false << ""
                             << "{Ctrl+A}{menu:Cu&t}" << edit << "";
    // Keys that move the cursor, select or copy change nothing, so the table stays in Browse.
    row("moving, selecting, copying") << staff << name << false << ""
                                      << "{Home}{End}{Left}{Ctrl+A}{Ctrl+C}" << browse << "ab";
    row("Escape") << staff << name << false << ""
                  << "{Esc}" << browse << "ab";

    // Boxes that cannot be typed into.
    row("read-only table") << staff << number << true << "9"
                           << "5{Backspace}{Ctrl+V}" << browse << "1";
    // The record-number field takes neither typing, deleting, pasting nor the menu's Paste, even
    // though its table is writable.
    QTest::newRow("record number") << "ccjl.DB"
                                   << "INSERT INTO ccjl (员工号) VALUES (1)"
                                   << "记录号" << false << "9"
                                   << "5{Backspace}{Ctrl+V}{menu:&Paste}" << browse << "1";

    // Characters the field refuses.
    row("letter into a number") << staff << number << false << ""
                                << "a" << browse << "1";
    // "5" is appended to "1", making "15" and starting Edit. The letter is dropped, and the minus
    // sign is kept as typed.
    row("letter into a number being edited") << staff << number << false << ""
                                             << "5a-" << edit << "15-";
    // Pasting, unlike typing, lets the letters in. leavingWritesBack's "pasted letters" row shows
    // the refusal coming only when the box is left.
    row("pasted letters are not filtered") << staff << number << false << "ab"
                                           << "{Ctrl+V}" << edit << "1ab";

    // Byte limits: 8 for a name, 2 for the attendance in/out status.
    row("8 ASCII characters") << "" << name << false << ""
                              << "abcdefghij" << insert << "abcdefgh";
    row("4 Chinese characters") << "" << name << false << ""
                                << "张三李四王" << insert << "张三李四";
    // "a" takes 1 byte and 张三李 take 6, making 7. 四 would make 9, which is over the 8-byte limit,
    // so it is dropped whole rather than half of it kept.
    row("no room for half a character") << "" << name << false << ""
                                        << "a张三李四" << insert << "a张三李";
    // The paste is cut the same way: abc (3) plus 张三 (4) makes 7, and 李 would make 9.
    row("paste cut at a character") << "" << name << false << "abc张三李四"
                                    << "{Ctrl+V}" << insert << "abc张三";
    row("paste over the selection") << staff << name << false << "张三李四王"
                                    << "{Ctrl+A}{Ctrl+V}" << edit << "张三李四";
    row("paste takes the first line") << staff << name << false << "x\ny"
                                      << "{Ctrl+V}" << edit << "abx";
    // "abcdef" already uses 6 bytes, so of the input method's text only 张 fits, bringing it to 8.
    row("input method cut to fit")
        << "INSERT INTO ryxx VALUES (1, 'abcdef', NULL)" << name << false << ""
        << "{ime:张三}" << edit << "abcdef张";
    // The 2-byte field takes one Chinese character or two ASCII letters.
    QTest::newRow("one Chinese character") << "cqjl.DB"
                                           << ""
                                           << "出入情况" << false << ""
                                           << "出入" << insert << "出";
    QTest::newRow("two ASCII characters") << "cqjl.DB"
                                          << ""
                                          << "出入情况" << false << ""
                                          << "abc" << insert << "ab";
}

void DBEditTest::keystrokes()
{
    QFETCH(QString, file);
    QFETCH(QString, insert);
    QFETCH(QString, field);
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, clipboard);
    QFETCH(QString, input);
    QFETCH(DataSetState, state);
    QFETCH(QString, text);
    Bench bench(file, insert, field, readOnlyFile);
    // The table is opened before the window is shown, so the box already shows the record when the
    // keys come.
    bench.table.Open();
    // The text before any key. It is compared below both with the field and with
    // changedSinceShown.
    const QString shown = bench.box.text();
    // Set before the keys, for the Ctrl+V, Shift+Ins and menu Paste rows.
    QGuiApplication::clipboard()->setText(clipboard);
    QVERIFY(bench.show());
    // Created after show, so only boxes raised by the keys are recorded. Every keystrokes row
    // expects none: refusals there are silent.
    MessageBoxRecorder boxes;
    pressKeys(&bench.box, input);
    QCOMPARE(bench.table.State(), state);
    QCOMPARE(bench.box.text(), text);
    // Typing only changes the box; the field gets the text when the box is left.
    QVERIFY(!bench.table.Modified());
    // In Insert the new record's field is still empty. In the other states it still holds the
    // value the box showed before typing.
    QCOMPARE(bench.field()->DisplayText(), state == DataSetState::Insert ? QString() : shown);
    // For example, Escape ends with "ab" both shown and typed, so the box reports no change.
    QCOMPARE(bench.box.changedSinceShown(), text != shown);
    QCOMPARE(boxes.boxes.size(), 0);
}

void DBEditTest::leavingWritesBack_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("value");

    // A leading plus sign is accepted while typing and dropped when the text is written back: "+7"
    // is stored as 7.
    QTest::newRow("number") << "ryxx.DB"
                            << "员工号"
                            << ""
                            << "{Ctrl+A}+7"
                            << ""
                            << "7";
    QTest::newRow("name") << "ryxx.DB"
                          << "姓名"
                          << ""
                          << "{End}cd"
                          << ""
                          << "abcd";
    QTest::newRow("number cleared") << "ryxx.DB"
                                    << "员工号"
                                    << ""
                                    << "{Ctrl+A}{Del}"
                                    << ""
                                    << "";
    // The letters got in by pasting and are refused only when the box is left. The field keeps 1.
    QTest::newRow("pasted letters") << "ryxx.DB"
                                    << "员工号"
                                    << "abc"
                                    << "{Ctrl+A}{Ctrl+V}"
                                    << "'abc' is not a valid integer value for field '员工号'"
                                    << "1";
    // 32768 is one past the top of the range the message gives, so it is refused and the field
    // keeps 1.
    QTest::newRow("number out of range")
        << "ryxx.DB"
        << "员工号"
        << ""
        << "{Ctrl+A}32768"
        << "32768 is not a valid value for field '员工号'. The allowed range is -32768 to 32767."
        << "1";
    // The ccjl.DB record was inserted with only 员工号 set, so the date field stays empty after the
    // refusal.
    QTest::newRow("invalid date") << "ccjl.DB"
                                  << "出差开始时间"
                                  << ""
                                  << "31-31-31"
                                  << "'31-31-31' is not a valid date."
                                  << "";
}

void DBEditTest::leavingWritesBack()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, input);
    QFETCH(QString, error);
    QFETCH(QString, value);
    const QString insert = file == "ryxx.DB" ? kOneStaff : "INSERT INTO ccjl (员工号) VALUES (1)";
    Bench bench(file, insert, field);
    bench.table.Open();
    QGuiApplication::clipboard()->setText(clipboard);
    QVERIFY(bench.show());
    MessageBoxRecorder boxes;
    pressKeys(&bench.box, input);
    // Taken before the Tab, to check that a refusal leaves the typed text as it was.
    const QString typed = bench.box.text();
    FocusEvents otherFocusEvents(&bench.other);
    // Leaving the box is what writes the text to the field. In the error rows the Tab is refused,
    // and the focus stays in the box.
    QTest::keyClick(&bench.box, Qt::Key_Tab);

    QCOMPARE(bench.field()->DisplayText(), value);
    // Writing back does not post: after a success as after a refusal, the table is left in Edit.
    QCOMPARE(bench.table.State(), DataSetState::Edit);
    if (error.isEmpty()) {
        QCOMPARE(boxes.boxes.size(), 0);
        QVERIFY(bench.other.hasFocus());
        QVERIFY(bench.table.Modified());
        // After the write-back the box shows the field's own text, "7" rather than "+7", and
        // counts as unchanged.
        QCOMPARE(bench.box.text(), value);
        QVERIFY(!bench.box.changedSinceShown());
    } else {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, error);
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        QVERIFY(bench.box.hasFocus());
        // For the widget the focus was going to, it never moved: it hears nothing of it.
        QCOMPARE(otherFocusEvents.count, 0);
        QVERIFY(!bench.table.Modified());
        QCOMPARE(bench.box.text(), typed);
        // The whole refused text comes back selected, so the next keystroke replaces it.
        QCOMPARE(bench.box.selectedText(), typed);
        QVERIFY(bench.box.changedSinceShown());
    }
}

void DBEditTest::shownValueDropsTypedText_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<QString>("selected");

    // Escape puts the field's value back but keeps the table in Edit, with the restored "ab"
    // selected. A Cancel of the table goes back to Browse and selects nothing.
    QTest::newRow("Escape") << "{Esc}" << DataSetState::Edit << "ab";
    QTest::newRow("table cancelled") << "cancel" << DataSetState::Browse << "";
}

void DBEditTest::shownValueDropsTypedText()
{
    QFETCH(QString, how);
    QFETCH(DataSetState, state);
    QFETCH(QString, selected);
    Bench bench("ryxx.DB", kOneStaff, "姓名");
    bench.table.Open();
    QVERIFY(bench.show());
    // show() leaves the cursor at the end of "ab", so the typed "cd" is appended.
    pressKeys(&bench.box, "cd");
    QCOMPARE(bench.box.text(), "abcd");
    // "cancel" calls the table directly. Any other value of how is pressed as keys in the box.
    if (how == "cancel")
        bench.table.Cancel();
    else
        pressKeys(&bench.box, how);
    QCOMPARE(bench.box.text(), "ab");
    QCOMPARE(bench.box.selectedText(), selected);
    QVERIFY(!bench.box.changedSinceShown());
    // Nothing is left to write: leaving the box changes nothing.
    QTest::keyClick(&bench.box, Qt::Key_Tab);
    QCOMPARE(bench.table.State(), state);
    QVERIFY(!bench.table.Modified());
}

void DBEditTest::pendingTextIsCollected_data()
{
    // The navigator button whose click must first collect the text still pending in the box.
    QTest::addColumn<TDBNavigator::NavigateButton>("button");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // Post writes the first record's 员工号 as 5 and stays on that record, so the box shows 5.
    QTest::newRow("post") << TDBNavigator::nbPost << ""
                          << "{Ctrl+A}5"
                          << ""
                          << "5,2"
                          << "5";
    // Next stores the pending 5 and moves on, so the box shows the second record's 2.
    QTest::newRow("move") << TDBNavigator::nbNext << ""
                          << "{Ctrl+A}5"
                          << ""
                          << "5,2"
                          << "2";
    // The pasted letters are refused before the Post. Both stored values stay "1,2", and the box
    // keeps "abc".
    QTest::newRow("post refused") << TDBNavigator::nbPost << "abc"
                                  << "{Ctrl+A}{Ctrl+V}"
                                  << "'abc' is not a valid integer value for field '员工号'"
                                  << "1,2"
                                  << "abc";
    QTest::newRow("move refused") << TDBNavigator::nbNext << "abc"
                                  << "{Ctrl+A}{Ctrl+V}"
                                  << "'abc' is not a valid integer value for field '员工号'"
                                  << "1,2"
                                  << "abc";
}

void DBEditTest::pendingTextIsCollected()
{
    QFETCH(TDBNavigator::NavigateButton, button);
    QFETCH(QString, clipboard);
    QFETCH(QString, input);
    QFETCH(QString, error);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    Bench bench("ryxx.DB", kOneStaff, "员工号");
    bench.table.Open();
    QGuiApplication::clipboard()->setText(clipboard);
    QVERIFY(bench.show());
    MessageBoxRecorder boxes;
    pressKeys(&bench.box, input);
    // The navigator takes no focus: the box still holds its text when the click comes.
    QAbstractButton *b = bench.navigator.button(button);
    // The click goes to the middle of the button, inside its rect, so the button takes it.
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());

    // Read from the table file, not through the dataset, so it shows what really reached the
    // store.
    QCOMPARE(bench.folder.storedValues("ryxx.DB", "员工号"), stored);
    QCOMPARE(bench.box.text(), shown);
    QVERIFY(bench.box.hasFocus());
    QCOMPARE(boxes.boxes.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(boxes.boxes[0].text, error);
        // The refused Post or Next leaves the table in Edit on the same record, with the box's
        // text still pending.
        QCOMPARE(bench.table.State(), DataSetState::Edit);
        QVERIFY(bench.box.changedSinceShown());
    } else {
        QCOMPARE(bench.table.State(), DataSetState::Browse);
    }
}

QTEST_MAIN(DBEditTest)
#include "tst_dbedit.moc"
