// The data-aware edit box: what it shows in each state of its table, which keystrokes start
// Edit, which characters and how many bytes it takes, writing back when it loses the focus or
// when the table collects pending text, and the refusals on the way.
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbedit.h"
#include "platform/dbui/tdbnavigator.h"
#include "tests/platform/testsupport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMenu>
#include <QtTest>

namespace {

// A window with an edit box over one field of the test table, a line edit to move the focus
// to, and a navigator. The table file holds the records that `insert` (SQL, may be empty) puts
// in.
struct Bench
{
    // The members are built in declaration order, so the window exists before the box, the line
    // edit and the navigator that take it as parent. The records and the file permissions are set
    // before the table is declared over the folder. The source is bound to the table before the
    // box and the navigator resolve it, and the box names its field only after that.
    Bench(const QString &insert, const QString &field, bool readOnly = false)
        : table(nullptr), source(nullptr), box(&window), other(&window), navigator(&window)
    {
        // An empty insert leaves the table file with no records, which the Insert-state rows of
        // the key tests rely on.
        if (!insert.isEmpty())
            folder.sql("items.DB", insert);
        // Dropping the write bits on the table file is how the read-only-table rows get a table
        // the box must not edit.
        if (readOnly)
            QFile::setPermissions(folder.file("items.DB"), QFile::ReadOwner | QFile::ReadGroup);
        testtable::declare(table, "table", folder.path());
        source.setDataSet(&table);
        box.resolveReference("DataSource", &source);
        // An empty field here leaves the box unbound until a test names the field through the
        // DataField property.
        box.setDataField(field);
        navigator.resolveReference("DataSource", &source);
        box.setGeometry(8, 8, 121, 21);
        other.setGeometry(8, 40, 121, 21);
        navigator.setGeometry(8, 70, 290, 25);
        window.resize(320, 110);
    }
    // Gives the field the box resolved; the tests only call it on rows whose field exists in the
    // table.
    TField *field() const { return box.Field(); }
    // Shows the window with the focus in the box.
    bool show()
    {
        window.show();
        // A window that never becomes active makes show() return false, so the QVERIFY in the
        // caller fails before any keystroke is sent to nowhere.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        box.setFocus();
        // Reports whether the box really took the focus, since the key and leave tests depend on
        // it.
        return box.hasFocus();
    }

    // Declared first and so destroyed last, after every widget and the table built over its files.
    TableFolder folder;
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
    // The filter stays installed for the life of this object, which the tests create only after
    // typing so that earlier focus changes are not counted.
    explicit FocusEvents(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The bool adds 1 for each FocusIn or FocusOut event and 0 for any other event.
        count += event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
        // Returning false lets every event reach the widget, so counting never changes its
        // behaviour.
        return false;
    }
    int count = 0;
};

// The message expected whenever pasted letters reach the integer field Code on write-back.
const QString kNotAnInteger = "'abc' is not a valid integer value for field 'Code'";

// Two records: No 1, Code 1, Name "ab"; No 2, Code 2, Name "张三".
const QString kTwoRecords = "INSERT INTO items (Code, Name) VALUES (1, 'ab'), (2, '张三')";

} // namespace

// Each test slot is paired with a _data slot that QtTest runs first to build its rows; the test
// then runs once per row and reads the columns with QFETCH.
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

// Each row runs a script of table operations and checks the box's text and read-only flag
// afterwards.
void DBEditTest::showsTheFieldAndFollowsTheTable_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readOnly");

    // With an empty script the table is never opened, so the box shows nothing and refuses typing.
    QTest::newRow("closed") << "Name" << false << ""
                            << "" << true;
    QTest::newRow("closed again") << "Name" << false << "OEX"
                                  << "" << true;
    QTest::newRow("browse") << "Name" << false << "O"
                            << "ab" << true;
    QTest::newRow("next record") << "Name" << false << "ON"
                                 << "张三" << true;
    QTest::newRow("edit") << "Name" << false << "OE"
                          << "ab" << false;
    QTest::newRow("insert") << "Name" << false << "ONI"
                            << "" << false;
    QTest::newRow("append") << "Code" << false << "OA"
                            << "" << false;
    QTest::newRow("cancelled") << "Name" << false << "OEC"
                               << "ab" << true;
    // Here the field is named only after the table is already open, and the box must still pick up
    // the current value.
    QTest::newRow("field named once open") << "Name" << false << "O|"
                                           << "ab" << true;
    // A field the table lacks leaves the box empty and read-only even while the table is in Edit.
    QTest::newRow("no such field") << "Price" << false << "OE"
                                   << "" << true;
    QTest::newRow("read-only table") << "Name" << true << "O"
                                     << "ab" << true;
    // The record number stays read-only during Edit. After posting an appended record, it shows 3
    // because two records came before it.
    QTest::newRow("record number") << "No" << false << "OE"
                                   << "1" << true;
    QTest::newRow("record number of a new record") << "No" << false << "OA"
                                                   << "" << true;
    QTest::newRow("record number once posted") << "No" << false << "OAP"
                                               << "3" << true;
}

void DBEditTest::showsTheFieldAndFollowsTheTable()
{
    QFETCH(QString, field);
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(bool, readOnly);
    // Before "|" the box names no field; there it is named, as a stored description would.
    const qsizetype named = script.indexOf(u'|');
    // Without a "|" the index is -1 and left(-1) returns the whole script, so the constructor
    // binds the field and the whole script runs before the checks.
    Bench bench(kTwoRecords, named < 0 ? field : QString(), readOnlyFile);
    runOperations(bench.table, script.left(named));
    if (named >= 0) {
        // Setting the field through the Qt property system, not setDataField, checks the path a
        // stored description would take.
        bench.box.setProperty("DataField", field);
        runOperations(bench.table, script.mid(named + 1));
    }
    QCOMPARE(bench.box.text(), text);
    QCOMPARE(bench.box.isReadOnly(), readOnly);
    // Without the focus the box shows its text from the beginning.
    QCOMPARE(bench.box.cursorPosition(), 0);
}

// Every row starts with the focus in the box and checks the table state, the box text and, in
// keystrokes(), that the field itself is untouched.
void DBEditTest::keystrokes_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("input");
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<QString>("text");

    const auto browse = DataSetState::Browse, edit = DataSetState::Edit,
               insert = DataSetState::Insert;
    const QString one = "INSERT INTO items (Code, Name) VALUES (1, 'ab')";
    const QString name = "Name", number = "Code";
    // Shortens the many newRow calls below.
    auto row = [](const char *rowName) -> QTestData & { return QTest::newRow(rowName); };

    // Which keys start Edit (Insert on an empty table), and which do not.
    row("digit") << one << number << false << ""
                 << "2" << edit << "12";
    row("letter on an empty table") << "" << name << false << ""
                                    << "a" << insert << "a";
    row("Backspace") << one << name << false << ""
                     << "{Backspace}" << edit << "a";
    row("Delete") << one << name << false << ""
                  << "{Home}{Del}" << edit << "b";
    row("Ctrl+X") << one << name << false << ""
                  << "{Ctrl+A}{Ctrl+X}" << edit << "";
    row("Ctrl+V") << one << name << false << "cd"
                  << "{Ctrl+V}" << edit << "abcd";
    row("Shift+Insert") << one << name << false << "cd"
                        << "{Shift+Ins}" << edit << "abcd";
    row("input method") << one << name << false << ""
                        << "{ime:张三}" << edit << "ab张三";
    row("paste from the menu") << one << name << false << "cd"
                               << "{menu:&Paste}" << edit << "abcd";
    row("cut from the menu") << one << name << false << ""
                             << "{Ctrl+A}{menu:Cu&t}" << edit << "";
    row("moving, selecting, copying") << one << name << false << ""
                                      << "{Home}{End}{Left}{Ctrl+A}{Ctrl+C}" << browse << "ab";
    row("Escape") << one << name << false << ""
                  << "{Esc}" << browse << "ab";

    // Boxes that cannot be typed into.
    row("read-only table") << one << number << true << "9"
                           << "5{Backspace}{Ctrl+V}" << browse << "1";
    row("record number") << one << "No" << false << "9"
                         << "5{Backspace}{Ctrl+V}{menu:&Paste}" << browse << "1";

    // Characters the field refuses.
    row("letter into a number") << one << number << false << ""
                                << "a" << browse << "1";
    // The letter is refused while the minus sign is accepted, so 1 plus 5a- becomes 15-.
    row("letter into a number being edited") << one << number << false << ""
                                             << "5a-" << edit << "15-";
    // Only typed characters are filtered; pasted letters are accepted here and refused only when
    // the text is written back.
    row("pasted letters are not filtered") << one << number << false << "ab"
                                           << "{Ctrl+V}" << edit << "1ab";

    // Byte limits: Name takes 8 GBK bytes, a Chinese character two of them.
    row("8 ASCII characters") << "" << name << false << ""
                              << "abcdefghij" << insert << "abcdefgh";
    row("4 Chinese characters") << "" << name << false << ""
                                << "张三李四王" << insert << "张三李四";
    // Counting bytes, a takes 1 and 张三李 take 6, which makes 7; 四 would bring the total to 9, so it
    // is dropped whole.
    row("no room for half a character") << "" << name << false << ""
                                        << "a张三李四" << insert << "a张三李";
    // abcdef uses 6 bytes and 出 fills bytes 7 and 8, so 入 has no room.
    row("a Chinese character in the last two bytes") << "" << name << false << ""
                                                     << "abcdef出入" << insert << "abcdef出";
    // 张三李 use 6 bytes, a and b take the last two, and c is dropped.
    row("two ASCII characters in the last two bytes") << "" << name << false << ""
                                                      << "张三李abc" << insert << "张三李ab";
    // abc and 张三 make 7 bytes; 李 would make 9, so the paste is cut before it.
    row("paste cut at a character") << "" << name << false << "abc张三李四"
                                    << "{Ctrl+V}" << insert << "abc张三";
    // The pasted text replaces the selected ab, so all 8 bytes are free and four characters fit.
    row("paste over the selection") << one << name << false << "张三李四王"
                                    << "{Ctrl+A}{Ctrl+V}" << edit << "张三李四";
    row("paste takes the first line") << one << name << false << "x\ny"
                                      << "{Ctrl+V}" << edit << "abx";
    // The stored abcdef already uses 6 bytes, so only 张 fits in the remaining two.
    row("input method cut to fit")
        << "INSERT INTO items (Code, Name) VALUES (1, 'abcdef')" << name << false << ""
        << "{ime:张三}" << edit << "abcdef张";
}

void DBEditTest::keystrokes()
{
    QFETCH(QString, insert);
    QFETCH(QString, field);
    QFETCH(bool, readOnlyFile);
    QFETCH(QString, clipboard);
    QFETCH(QString, input);
    QFETCH(DataSetState, state);
    QFETCH(QString, text);
    Bench bench(insert, field, readOnlyFile);
    bench.table.Open();
    // Captured after Open and before any key, so it is the field's text as first shown.
    const QString shown = bench.box.text();
    QGuiApplication::clipboard()->setText(clipboard);
    QVERIFY(bench.show());
    // Set up just before the keys, so the count checked below covers only what the keystrokes
    // raised.
    MessageBoxRecorder boxes;
    pressKeys(&bench.box, input);
    QCOMPARE(bench.table.State(), state);
    QCOMPARE(bench.box.text(), text);
    // Typing only changes the box; the field gets the text when the box is left.
    QVERIFY(!bench.table.Modified());
    // A record being inserted has no value yet, so its display text is empty; in every other state
    // the field still holds what was shown before typing.
    QCOMPARE(bench.field()->DisplayText(), state == DataSetState::Insert ? QString() : shown);
    // For example, Escape leaves ab equal to the shown text, so the flag is false, while Ctrl+V
    // gives abcd, so it is true.
    QCOMPARE(bench.box.changedSinceShown(), text != shown);
    QCOMPARE(boxes.boxes.size(), 0);
}

void DBEditTest::leavingWritesBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("value");

    // The typed +7 is written back and shown as 7, so the box takes the field's own formatting
    // after leaving.
    QTest::newRow("number") << "Code"
                            << ""
                            << "{Ctrl+A}+7"
                            << ""
                            << "7";
    QTest::newRow("name") << "Name"
                          << ""
                          << "{End}cd"
                          << ""
                          << "abcd";
    QTest::newRow("number cleared") << "Code"
                                    << ""
                                    << "{Ctrl+A}{Del}"
                                    << ""
                                    << "";
    QTest::newRow("pasted letters") << "Code"
                                    << "abc"
                                    << "{Ctrl+A}{Ctrl+V}" << kNotAnInteger << "1";
    // 32768 is one past the largest value the message allows, so the write is refused and Code
    // keeps 1.
    QTest::newRow("number out of range")
        << "Code"
        << ""
        << "{Ctrl+A}32768"
        << "32768 is not a valid value for field 'Code'. The allowed range is -32768 to 32767."
        << "1";
    // The inserted records set no Day, so a refused date leaves the field empty.
    QTest::newRow("invalid date") << "Day"
                                  << ""
                                  << "31-31-31"
                                  << "'31-31-31' is not a valid date."
                                  << "";
}

void DBEditTest::leavingWritesBack()
{
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, input);
    QFETCH(QString, error);
    QFETCH(QString, value);
    Bench bench(kTwoRecords, field);
    bench.table.Open();
    QGuiApplication::clipboard()->setText(clipboard);
    QVERIFY(bench.show());
    MessageBoxRecorder boxes;
    pressKeys(&bench.box, input);
    // Taken before Tab so that, after a refusal, the box can be checked to hold exactly this text.
    const QString typed = bench.box.text();
    // Attached only now, so the count covers just the focus change the Tab attempts.
    FocusEvents otherFocusEvents(&bench.other);
    QTest::keyClick(&bench.box, Qt::Key_Tab);

    QCOMPARE(bench.field()->DisplayText(), value);
    // Typing put the table in Edit, and writing the field back does not post it, whether or not
    // the write succeeds.
    QCOMPARE(bench.table.State(), DataSetState::Edit);
    if (error.isEmpty()) {
        QCOMPARE(boxes.boxes.size(), 0);
        QVERIFY(bench.other.hasFocus());
        QVERIFY(bench.table.Modified());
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
        // After a refusal all of the typed text is selected and the box keeps the focus.
        QCOMPARE(bench.box.selectedText(), typed);
        QVERIFY(bench.box.changedSinceShown());
    }
}

// Escape only drops the typed text and selects the restored value, while cancelling the table also
// leaves Edit and selects nothing.
void DBEditTest::shownValueDropsTypedText_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<QString>("selected");

    QTest::newRow("Escape") << "{Esc}" << DataSetState::Edit << "ab";
    QTest::newRow("table cancelled") << "cancel" << DataSetState::Browse << "";
}

void DBEditTest::shownValueDropsTypedText()
{
    QFETCH(QString, how);
    QFETCH(DataSetState, state);
    QFETCH(QString, selected);
    Bench bench(kTwoRecords, "Name");
    bench.table.Open();
    QVERIFY(bench.show());
    // Typing cd appends to ab and puts the table in Edit.
    pressKeys(&bench.box, "cd");
    QCOMPARE(bench.box.text(), "abcd");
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

// stored lists the Code values found in the table file, in file order and joined by commas.
void DBEditTest::pendingTextIsCollected_data()
{
    QTest::addColumn<TDBNavigator::NavigateButton>("button");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("post") << TDBNavigator::nbPost << ""
                          << "{Ctrl+A}5"
                          << ""
                          << "5,2"
                          << "5";
    // Moving first writes and posts the pending 5 to record 1, then shows record 2's Code.
    QTest::newRow("move") << TDBNavigator::nbNext << ""
                          << "{Ctrl+A}5"
                          << ""
                          << "5,2"
                          << "2";
    // When the write is refused, the file keeps 1,2, the box keeps abc and the table stays in
    // Edit.
    QTest::newRow("post refused") << TDBNavigator::nbPost << "abc"
                                  << "{Ctrl+A}{Ctrl+V}" << kNotAnInteger << "1,2"
                                  << "abc";
    QTest::newRow("move refused") << TDBNavigator::nbNext << "abc"
                                  << "{Ctrl+A}{Ctrl+V}" << kNotAnInteger << "1,2"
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
    Bench bench(kTwoRecords, "Code");
    bench.table.Open();
    QGuiApplication::clipboard()->setText(clipboard);
    QVERIFY(bench.show());
    MessageBoxRecorder boxes;
    pressKeys(&bench.box, input);
    // The navigator takes no focus: the box still holds its text when the click comes.
    QAbstractButton *b = bench.navigator.button(button);
    // Clicking at the centre of the button ensures the click falls inside the button.
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());

    QCOMPARE(bench.folder.storedValues("items.DB", "Code"), stored);
    QCOMPARE(bench.box.text(), shown);
    // The box keeps the focus in every row, whether the pending text was accepted or refused.
    QVERIFY(bench.box.hasFocus());
    QCOMPARE(boxes.boxes.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(boxes.boxes[0].text, error);
        QCOMPARE(bench.table.State(), DataSetState::Edit);
        QVERIFY(bench.box.changedSinceShown());
    } else {
        QCOMPARE(bench.table.State(), DataSetState::Browse);
    }
}

// Creates the application object that the widgets and the clipboard need, then runs every slot
// above.
QTEST_MAIN(DBEditTest)
#include "tst_dbedit.moc"
