// The data grid over a table file: what it shows, and what each key, click, wheel notch and
// drag of the scroll bar does to the table.
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbgrid_p.h"
#include "tests/platform/testsupport.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

namespace {

// The test table with three of its fields declared, Code first: what most grids here show.
const TableDef &threeColumns()
{
    // Built once on first call and kept for the program's life, so a reference to it can serve as
    // a default argument. It copies the file name and unique fields of testtable::def() and keeps
    // only Code, Name and Day, in that order. The field() results are dereferenced, so all three
    // names must be declared in testtable::def().
    static const TableDef def{testtable::def().fileName,
                              {*testtable::def().field("Code"), *testtable::def().field("Name"),
                               *testtable::def().field("Day")},
                              testtable::def().uniqueFields};
    return def;
}

// A window with a grid on the test table of the folder, and a plain box to take the focus away.
struct GridWindow
{
    // The steps run in a fixed order: declare the table, link the source to it, place the widgets,
    // and link the grid to the source. Only then is the table opened and the window shown. The
    // line edit sits at y 160, below the default grid, which ends at 8 + 137 = 145.
    explicit GridWindow(const TableFolder &folder, const TableDef &def = threeColumns(),
                        QSize size = {305, 137})
        : table(nullptr), source(nullptr)
    {
        // The table is declared under the name "items1" on the folder's file with `def`, before
        // the data source points at it.
        testtable::declare(table, "items1", folder.path(), def);
        source.setDataSet(&table);
        window.resize(330, 220);
        grid = new TDBGrid(&window);
        grid->setGeometry(QRect(QPoint(8, 8), size));
        other = new QLineEdit(&window);
        other->setGeometry(8, 160, 100, 21);
        // The grid is linked to the source by the property name "DataSource", before the table
        // opens, so the grid is already attached when the table becomes active.
        grid->resolveReference("DataSource", &source);
        table.Open();
        window.show();
        window.activateWindow();
        // Key and mouse events in the tests need an active window. QVERIFY inside a constructor
        // records a failure and returns from the constructor, which skips the setFocus below.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus is set last, so the first key a test presses reaches the grid and not the line
        // edit.
        grid->setFocus();
    }
    // The Code field's display text for the current record. Expectations use "" for a new record
    // that has no code typed yet.
    QString current() const { return table.FieldByName("Code")->DisplayText(); }
    // What the grid shows.
    TDBGridInspector shown() const { return TDBGridInspector(grid); }
    // Members are destroyed in reverse order. The window, and with it the grid and line edit it
    // parents, goes first, then the source, then the table, so the grid never outlives the data it
    // shows.
    TTable table;
    TDataSource source;
    QWidget window;
    TDBGrid *grid;
    QLineEdit *other;
};

// The stored codes in order, the first `limit` of them (all when negative).
QString codes(const TableFolder &folder, int limit = -1)
{
    // Reads the Code column of items.DB straight from the file, so it shows only what was stored,
    // not what is pending in the table. The expectations compare it with comma-separated text such
    // as "1,2,3".
    return folder.storedValues("items.DB", "Code", limit);
}

// Records with the codes 1 to `count`.
void addRecords(const TableFolder &folder, int count)
{
    // The recursive CTE starts at 1 and adds 1 while i < count, so count 3 inserts Codes 1, 2, 3.
    // The first row has no condition, so a count below 1 still inserts the single Code 1.
    folder.sql("items.DB", QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < %1) INSERT INTO items (Code) SELECT i "
                                          "FROM n")
                               .arg(count));
}

// One notch of the mouse wheel over `target`: up (away from the user) when `up`.
void turnWheel(QWidget *target, bool up)
{
    // The centre of the target in its own coordinates. mapToGlobal gives the matching screen
    // position the event also needs.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // DefaultDeltasPerStep is one notch in Qt's angle units. A positive y means the wheel turned
    // away from the user.
    const QPoint delta(0,
                       up ? QWheelEvent::DefaultDeltasPerStep : -QWheelEvent::DefaultDeltasPerStep);
    // The pixel delta is left empty, so only the angle delta carries the notch. sendEvent delivers
    // the event synchronously, so the grid has reacted by the time this returns.
    QWheelEvent event(at, target->mapToGlobal(at), {}, delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Where a part of a scroll bar is drawn (the thumb, the groove).
QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part)
{
    // The option is filled the way a scroll bar fills it for painting, so the style computes the
    // same rectangles the user would see.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    // The horizontal state flag is set only for horizontal bars. A vertical bar leaves it clear.
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    // The rectangle is in the scroll bar's own coordinates, ready for QTest mouse calls on the
    // bar.
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Drags the thumb of a vertical scroll bar with the mouse, to each place in turn (0 the top of
// the groove, 1 its bottom), then lets it go.
void dragThumb(QScrollBar *bar, const QList<double> &places)
{
    // Both rectangles are measured once, before the press. Every later point is computed from this
    // starting layout, not from where the thumb has moved to.
    const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    const QPoint grip = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QPoint at = grip;
    for (double place : places) {
        // The thumb's top for a place p is groove top + round(p × (groove height − thumb height)).
        // For example, with a groove at 16 that is 100 high and a thumb 20 high, 0.5 gives 16 + 40
        // = 56, and 1 gives 96, which puts the thumb's bottom on the groove's bottom at 116.
        const int top = groove.top() + qRound(place * (groove.height() - thumb.height()));
        // Adding the grip's offset from the thumb's top keeps the mouse on the same spot of the
        // thumb it grabbed.
        at = QPoint(grip.x(), top + grip.y() - thumb.top());
        QTest::mouseMove(bar, at);
    }
    // The release happens at the last point moved to. With no places it happens at the grip, which
    // is a plain press and release on the thumb.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
}

// Presses keys on the grid (see pressKeys); "{click:n}" clicks into the first row of column n,
// on the part of that column that shows.
void press(TDBGrid *grid, const QString &script)
{
    // The callback handles only "click". Any other command name fails the test and reports that
    // name.
    pressKeys(grid, script, [grid](const QString &name, const QString &argument) {
        QVERIFY2(name == u"click", qPrintable(name));
        const QHeaderView *titles = TDBGridInspector(grid).titles();
        // titles->x() − viewport()->x() turns a title-row position into viewport coordinates. A
        // column scrolled partly off the left has a negative position, which is raised to 0 so the
        // click falls on the part that shows, 2 pixels inside its edge.
        const int x = titles->x() - grid->viewport()->x() +
                      qMax(0, titles->sectionViewportPosition(argument.toInt())) + 2;
        // A y of 3 falls inside the first visible row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(x, 3));
    });
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data adds rows, and X then runs once
// per row, reading the row's values with QFETCH.
class DBGridTest : public QObject
{
    Q_OBJECT
private slots:
    void columnsFollowTheDeclaredFields();
    void keys_data();
    void keys();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void cellTakesWhatItsFieldTakes_data();
    void cellTakesWhatItsFieldTakes();
    void refusedCellKeepsTheRowAndTheFocus();
    void leavingCancelsAnUntouchedNewRecord();
    void clickMakesARowCurrent();
    void showsOnlyTheRowsInView();
    void wheelMovesTheCurrentRecord_data();
    void wheelMovesTheCurrentRecord();
    void thumbDragGoesToItsPlace_data();
    void thumbDragGoesToItsPlace();
    void currentColumnComesIntoView_data();
    void currentColumnComesIntoView();
};

void DBGridTest::columnsFollowTheDeclaredFields()
{
    TableFolder folder;
    // The full test table is used, with all five fields and not just threeColumns(), so every kind
    // of field gets a column.
    GridWindow w(folder, testtable::def());
    // Digits of each kind of field: numbers 10, a string its size, a date 10, a date-time 18.
    verifyGridColumns(w.shown().titles(), w.grid->font(), testtable::def().fields,
                      {10, 10, 8, 10, 18});
}

// Each row gives: the codes stored before the grid opens, the keys pressed, then the row
// indicator, the current Code text and the codes on file afterwards.
void DBGridTest::keys_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QChar>("indicator");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("after");

    QTest::newRow("down") << "1,2,3"
                          << "{Down}" << QChar('>') << "2"
                          << "1,2,3";
    // Ctrl+End goes to the last record, and Down past it appends a new record ('*'). That record
    // has no code and nothing reaches the file.
    QTest::newRow("down on the last row appends") << "1,2,3"
                                                  << "{Ctrl+End}{Down}" << QChar('*') << ""
                                                  << "1,2,3";
    // Up from a new record that has had nothing typed drops it, and the last stored record becomes
    // current again.
    QTest::newRow("then up drops it") << "1,2,3"
                                      << "{Ctrl+End}{Down}{Up}" << QChar('>') << "3"
                                      << "1,2,3";
    QTest::newRow("down again on it does nothing") << "1,2,3"
                                                   << "{Ctrl+End}{Down}{Down}" << QChar('*') << ""
                                                   << "1,2,3";
    // Typing starts Edit ('I'), but the field still shows 1: the typed text stays in the cell
    // until Return or a move.
    QTest::newRow("typing edits") << "1,2,3"
                                  << "7" << QChar('I') << "1"
                                  << "1,2,3";
    // Return writes 7 into the Code field, Down posts it and moves on to 2, so the file reads
    // 7,2,3.
    QTest::newRow("enter writes, down stores") << "1,2,3"
                                               << "7{Return}{Down}" << QChar('>') << "2"
                                               << "7,2,3";
    QTest::newRow("a move stores what was typed") << "1,2,3"
                                                  << "{Down}8{Up}" << QChar('>') << "1"
                                                  << "1,8,3";
    // The first Esc only restores the cell's text and leaves the record in Edit. The second Esc,
    // in the next row, cancels the edit.
    QTest::newRow("escape in a changed cell restores it") << "1,2,3"
                                                          << "7{Esc}" << QChar('I') << "1"
                                                          << "1,2,3";
    QTest::newRow("escape again cancels") << "1,2,3"
                                          << "7{Esc}{Esc}" << QChar('>') << "1"
                                          << "1,2,3";
    // A letter in the numeric Code field is refused without a message box or any change of state.
    QTest::newRow("refused letter") << "1,2,3"
                                    << "x" << QChar('>') << "1"
                                    << "1,2,3";
    // Three Tabs walk Code, Name, Day of the last row, and the next Tab goes past it into a new
    // record.
    QTest::newRow("tab past the last cell of the last row")
        << "1,2,3"
        << "{Ctrl+End}{Tab}{Tab}{Tab}" << QChar('*') << ""
        << "1,2,3";
    QTest::newRow("shift-tab before the first cell") << "1,2,3"
                                                     << "{Down}{Backtab}" << QChar('>') << "1"
                                                     << "1,2,3";
    // With one record, Down appends a new one and 5 is typed into it. The second Down stores it
    // and, being again on the last row, appends another new record.
    QTest::newRow("typed new record stored by down") << "1"
                                                     << "{Down}5{Down}" << QChar('*') << ""
                                                     << "1,5";
    QTest::newRow("insert key") << "1,2,3"
                                << "{Down}{Ins}" << QChar('*') << ""
                                << "1,2,3";
    // A stored record takes its place in the order of the table: a new one comes last.
    QTest::newRow("insert, type, up stores") << "1,2,3"
                                             << "{Down}{Ins}9{Up}" << QChar('>') << "3"
                                             << "1,2,3,9";
    QTest::newRow("ctrl end, ctrl home") << "1,2,3"
                                         << "{Ctrl+End}{Ctrl+Home}" << QChar('>') << "1"
                                         << "1,2,3";
    // With twelve records in the default 305×137 grid, PgDown moves from code 1 to code 7.
    QTest::newRow("page down") << "1,2,3,4,5,6,7,8,9,10,11,12"
                               << "{PgDown}" << QChar('>') << "7"
                               << "1,2,3,4,5,6,7,8,9,10,11,12";
    // On an empty table, typing alone starts a new record, and Down stores it.
    QTest::newRow("typing on an empty table") << ""
                                              << "4{Down}" << QChar('*') << ""
                                              << "4";
    // F2 opens the editor without changing anything, so Down moves on without storing.
    QTest::newRow("f2 opens the editor only") << "1,2"
                                              << "{F2}{Down}" << QChar('>') << "2"
                                              << "1,2";
}

void DBGridTest::keys()
{
    QFETCH(QString, stored);
    QFETCH(QString, keys);
    QFETCH(QChar, indicator);
    QFETCH(QString, current);
    QFETCH(QString, after);
    TableFolder folder;
    // Each code is a separate INSERT. SkipEmptyParts makes the empty "stored" column insert
    // nothing.
    for (const QString &n : stored.split(u',', Qt::SkipEmptyParts))
        folder.sql("items.DB", QStringLiteral("INSERT INTO items (Code) VALUES (%1)").arg(n));
    GridWindow w(folder);
    // The recorder is created after the window, so it catches only the boxes the key presses
    // raise, and the test requires that none appear.
    MessageBoxRecorder boxes;
    press(w.grid, keys);
    QCOMPARE(w.shown().indicator(), indicator);
    QCOMPARE(w.current(), current);
    QCOMPARE(codes(folder), after);
    // value(0) gives a default entry when the list is empty, so the failure message can be built
    // even when no box was raised.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
}

void DBGridTest::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("after");
    // The answers are stored as int because the rows hold plain ints. The recorder answers the box
    // with this value.
    QTest::newRow("OK") << int(mrOk) << "1,3";
    QTest::newRow("Cancel") << int(mrCancel) << "1,2,3";
}

void DBGridTest::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, after);
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1), (2), (3)");
    GridWindow w(folder);
    MessageBoxRecorder boxes(answer);
    // Down goes to code 2 and Ctrl+Del asks about it. OK removes only 2; Cancel leaves all three.
    press(w.grid, "{Down}{Ctrl+Del}");
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Delete record?"));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Confirm"));
    QCOMPARE(boxes.boxes[0].icon, MsgIcon::Question);
    QCOMPARE(codes(folder), after);
}

void DBGridTest::cellTakesWhatItsFieldTakes_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("cell");

    // The record is (1, 'ab'): a number, then a name of at most 8 bytes.
    QTest::newRow("paste takes the first line") << "5\n6"
                                                << "{F2}{Ctrl+V}"
                                                << "15";
    // Tab goes to Name "ab" and Home puts the cursor before it. The five pasted characters are cut
    // to the three that fit in front of "ab".
    QTest::newRow("paste cut to the room left") << "张三李四王"
                                                << "{Tab}{F2}{Home}{Ctrl+V}"
                                                << "张三李ab";
    // Without Home the context-menu paste goes after "ab", and "cdefghij" is cut to its first six
    // letters, giving "abcdefgh".
    QTest::newRow("menu paste cut to fit") << "cdefghij"
                                           << "{Tab}{F2}{menu:&Paste}"
                                           << "abcdefgh";
    // An input-method commit of "a5" into the numeric cell keeps the digit and drops the letter,
    // so "1" becomes "15".
    QTest::newRow("input method letter refused") << ""
                                                 << "{F2}{ime:a5}"
                                                 << "15";
}

void DBGridTest::cellTakesWhatItsFieldTakes()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, keys);
    QFETCH(QString, cell);
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code, Name) VALUES (1, 'ab')");
    GridWindow w(folder);
    // The clipboard is set before the keys, so Ctrl+V and the menu paste read this text.
    QGuiApplication::clipboard()->setText(clipboard);
    MessageBoxRecorder boxes;
    press(w.grid, keys);
    QVERIFY(w.shown().cellEditor());
    QCOMPARE(w.shown().cellEditor()->text(), cell);
    // The change started Edit, as typing does.
    QCOMPARE(w.shown().indicator(), QChar('I'));
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
}

// Two Tabs reach the Day column of record 1. Down then tries to post a date that is not valid.
void DBGridTest::refusedCellKeepsTheRowAndTheFocus()
{
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1), (2)");
    GridWindow w(folder);
    MessageBoxRecorder boxes;
    // A date that does not exist, typed into the day.
    press(w.grid, "{Tab}{Tab}2023-2-29{Down}");
    QCOMPARE(boxes.boxes.size(), 1);
    // One error box names the refused text. The record stays current and in Edit.
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("'2023-2-29' is not a valid date."));
    QCOMPARE(w.table.FieldByName("Code")->DisplayText(), QStringLiteral("1"));
    QCOMPARE(w.shown().indicator(), QChar('I'));
    // The focus may be on the grid itself or on its open cell editor, a child of the grid.
    QVERIFY(w.grid->isAncestorOf(QApplication::focusWidget()) || w.grid->hasFocus());
    QVERIFY(w.shown().cellEditor());
    QCOMPARE(w.shown().cellEditor()->text(), QStringLiteral("2023-2-29"));
}

// First, a new record started straight on the table with Append, and never touched, is cancelled
// when the grid loses the focus.
void DBGridTest::leavingCancelsAnUntouchedNewRecord()
{
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1)");
    GridWindow w(folder);
    w.table.Append();
    w.other->setFocus();
    QCOMPARE(w.table.State(), DataSetState::Browse);
    // Typed text is written back instead, and stays pending.
    w.grid->setFocus();
    // Ins starts a new record through the grid, and 6 is typed into its Code cell.
    press(w.grid, "{Ins}6");
    w.other->setFocus();
    QCOMPARE(w.table.State(), DataSetState::Insert);
    QCOMPARE(w.table.FieldByName("Code")->DisplayText(), QStringLiteral("6"));
    // The file still holds only 1: the 6 was written into the field, not posted.
    QCOMPARE(codes(folder), QStringLiteral("1"));
}

void DBGridTest::clickMakesARowCurrent()
{
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1), (2), (3)");
    GridWindow w(folder);
    // Typing 9 puts the first row in Edit with the text still in the cell.
    press(w.grid, "9");
    // A click 3 pixels into the third row, in viewport coordinates.
    const QPoint third(40, 2 * w.shown().rowHeight() + 3);
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(w.current(), QStringLiteral("3"));
    // The click first wrote and posted the 9 into record 1, then moved to record 3.
    QCOMPARE(codes(folder), QStringLiteral("9,2,3"));
}

void DBGridTest::showsOnlyTheRowsInView()
{
    TableFolder folder;
    // With 500 records the view can show only a few of them.
    addRecords(folder, 500);
    GridWindow w(folder);
    // The row count depends on the grid's 137-pixel height. The bounds only need it to be more
    // than three and fewer than ten.
    const int inView = w.shown().rowsInView();
    QVERIFY(inView > 3 && inView < 10);
    QCOMPARE(w.shown().cellText(0, 0), QStringLiteral("1"));
    press(w.grid, "{Ctrl+End}");
    QCOMPARE(w.shown().rowsInView(), inView);
    // After Ctrl+End the last record sits on the bottom visible row.
    QCOMPARE(w.shown().currentRowInView(), inView - 1);
    QCOMPARE(w.shown().cellText(inView - 1, 0), QStringLiteral("500"));
    press(w.grid, "{Up}{Up}");
    QCOMPARE(w.shown().currentRowInView(), inView - 3); // the view stays put while the row is in it
    QCOMPARE(w.shown().cellText(inView - 1, 0), QStringLiteral("500"));
}

void DBGridTest::wheelMovesTheCurrentRecord_data()
{
    // Each row gives: the record count, the keys pressed first, whether the wheel turns over the
    // scroll bar, the notches, and then the expected current code, indicator, first three stored
    // codes and error text.
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("overBar");
    QTest::addColumn<QString>("notches"); // u: one notch up, d: one down
    QTest::addColumn<QString>("current");
    QTest::addColumn<QChar>("indicator");
    QTest::addColumn<QString>("stored"); // the first three records afterwards
    QTest::addColumn<QString>("error");  // part of the error box's text, "" for none

    // Starting on 1, one notch down moves three rows, to 4.
    QTest::newRow("a notch down moves three rows") << 30 << "" << false << "d"
                                                   << "4" << QChar('>') << "1,2,3"
                                                   << "";
    // Four Downs reach 5, and one notch up moves three rows back, to 2.
    QTest::newRow("a notch up moves three rows") << 30 << "{Down}{Down}{Down}{Down}" << false << "u"
                                                 << "2" << QChar('>') << "1,2,3"
                                                 << "";
    // d, d, u, d is +3 +3 −3 +3 = +6, so from 1 the grid lands on 7.
    QTest::newRow("notches add up") << 30 << "" << false << "ddud"
                                    << "7" << QChar('>') << "1,2,3"
                                    << "";
    // From 3, moving three rows up would pass the first record, so it stops on 1.
    QTest::newRow("up stops at the first") << 30 << "{Down}{Down}" << false << "u"
                                           << "1" << QChar('>') << "1,2,3"
                                           << "";
    // From 1, two notches would go six rows down. With five records it stops on 5, and no new
    // record is appended.
    QTest::newRow("down stops at the last, starting no record") << 5 << "" << false << "dd"
                                                                << "5" << QChar('>') << "1,2,3"
                                                                << "";
    QTest::newRow("over the scroll bar as over the rows") << 30 << "" << true << "dd"
                                                          << "7" << QChar('>') << "1,2,3"
                                                          << "";
    // A change of row: the pending record is settled first.
    QTest::newRow("a typed record is stored first") << 30 << "99" << false << "d"
                                                    << "4" << QChar('>') << "99,2,3"
                                                    << "";
    // Five records, Ctrl+End then Down appends a new record. The notch up drops it and lands on
    // code 3.
    QTest::newRow("an untouched new record is dropped") << 5 << "{Ctrl+End}{Down}" << false << "u"
                                                        << "3" << QChar('>') << "1,2,3"
                                                        << "";
    // Typing 2 over 1 collides with the stored 2. The post fails with an error box, and the grid
    // stays on that record in Edit, showing 2.
    QTest::newRow("a refused record stays pending and current")
        << 30 << "2" << false << "d"
        << "2" << QChar('I') << "1,2,3"
        << "is already used by another record";
}

void DBGridTest::wheelMovesTheCurrentRecord()
{
    QFETCH(int, records);
    QFETCH(QString, keys);
    QFETCH(bool, overBar);
    QFETCH(QString, notches);
    QFETCH(QString, current);
    QFETCH(QChar, indicator);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    TableFolder folder;
    addRecords(folder, records);
    GridWindow w(folder);
    // The keys are pressed before the recorder exists, so only boxes raised by the wheel are
    // counted.
    press(w.grid, keys);
    MessageBoxRecorder boxes;
    QWidget *target =
        overBar ? static_cast<QWidget *>(w.grid->verticalScrollBar()) : w.grid->viewport();
    // Each character of `notches` is one notch. 'u' turns the wheel up and any other character
    // turns it down.
    for (QChar notch : notches)
        turnWheel(target, notch == u'u');
    QCOMPARE(w.current(), current);
    QCOMPARE(w.shown().indicator(), indicator);
    QCOMPARE(codes(folder, 3), stored);
    QCOMPARE(boxes.boxes.size(), error.isEmpty() ? 0 : 1);
    // With no error expected, contains("") is true, so this check holds whenever no box appeared.
    QVERIFY2(boxes.boxes.value(0).text.contains(error), qPrintable(boxes.boxes.value(0).text));
}

void DBGridTest::thumbDragGoesToItsPlace_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<double>>("places");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QChar>("indicator");
    QTest::addColumn<QString>("stored"); // the first three records afterwards
    QTest::addColumn<QString>("error");  // part of the error box's text, "" for none

    // Eleven records: the middle of the bar is the sixth.
    QTest::newRow("to the bottom") << "" << QList<double>{1.0} << "11" << QChar('>') << "1,2,3"
                                   << "";
    QTest::newRow("to the middle") << "" << QList<double>{0.5} << "6" << QChar('>') << "1,2,3"
                                   << "";
    // Two Downs reach 3. The drag goes to the bottom and back to the top without letting go, and
    // ends on 1.
    QTest::newRow("down and back up")
        << "{Down}{Down}" << QList<double>{1.0, 0.0} << "1" << QChar('>') << "1,2,3"
        << "";
    QTest::newRow("a typed record is stored first")
        << "99" << QList<double>{1.0} << "11" << QChar('>') << "99,2,3"
        << "";
    // The 2 typed over 1 collides with the stored 2, so the drag cannot leave the record and it
    // stays pending.
    QTest::newRow("a refused record stays pending and current")
        << "2" << QList<double>{1.0} << "2" << QChar('I') << "1,2,3"
        << "is already used by another record";
}

void DBGridTest::thumbDragGoesToItsPlace()
{
    QFETCH(QString, keys);
    QFETCH(QList<double>, places);
    QFETCH(QString, current);
    QFETCH(QChar, indicator);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    TableFolder folder;
    // Eleven records, so the thumb's places map to the codes listed in the rows.
    addRecords(folder, 11);
    GridWindow w(folder);
    press(w.grid, keys);
    // The recorder starts after the keys, so only boxes raised by the drag count.
    MessageBoxRecorder boxes;
    dragThumb(w.grid->verticalScrollBar(), places);
    QCOMPARE(w.current(), current);
    QCOMPARE(w.shown().indicator(), indicator);
    QCOMPARE(codes(folder, 3), stored);
    QCOMPARE(boxes.boxes.size(), error.isEmpty() ? 0 : 1);
    QVERIFY2(boxes.boxes.value(0).text.contains(error), qPrintable(boxes.boxes.value(0).text));
}

void DBGridTest::currentColumnComesIntoView_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("column");

    // Three Tabs from Code reach column 3, which the narrow grid starts out cutting off.
    QTest::newRow("tab to the end") << "{Tab}{Tab}{Tab}" << 3;
    QTest::newRow("tab to the last") << "{Tab}{Tab}{Tab}{Tab}" << 4;
    QTest::newRow("right to the last") << "{Right}{Right}{Right}{Right}" << 4;
    // Backtab from the first cell of the second row goes to the last cell of the first row.
    QTest::newRow("shift-tab to the last cell of the row above") << "{Down}{Backtab}" << 4;
    QTest::newRow("typing into the last") << "{Tab}{Tab}{Tab}{Tab}1" << 4;
    QTest::newRow("left back to the first") << "{Tab}{Tab}{Tab}{Tab}{Left}{Left}{Left}{Left}" << 0;
    // Ctrl+End, then four Tabs to the last column, and the fifth goes into a new record's first
    // column.
    QTest::newRow("tab past the last cell to a new record")
        << "{Ctrl+End}{Tab}{Tab}{Tab}{Tab}{Tab}" << 0;
    // The click case checks below that column 3 starts out reaching past the right edge of the
    // title row.
    QTest::newRow("a click on a column the edge cuts") << "{click:3}" << 3;
}

void DBGridTest::currentColumnComesIntoView()
{
    QFETCH(QString, keys);
    QFETCH(int, column);
    TableFolder folder;
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (1), (2)");
    // All five columns in a view far narrower than they are.
    GridWindow w(folder, testtable::def(), {289, 105});
    const QHeaderView *titles = w.shown().titles();
    // The columns together are wider than the visible title row, so some column must scroll into
    // view.
    QVERIFY(titles->length() > titles->width());
    // For a click, the column is first confirmed to be cut by the right edge, so the test shows
    // the click scrolling it whole into view.
    if (keys.startsWith("{click:"))
        QVERIFY(titles->sectionViewportPosition(column) + titles->sectionSize(column) >
                titles->width());
    MessageBoxRecorder boxes;
    press(w.grid, keys);
    QCOMPARE(w.shown().currentColumn(), column);
    // The title row spans the view right of the indicator column: the column shows whole there.
    const int left = titles->sectionViewportPosition(column);
    QVERIFY2(
        left >= 0 && left + titles->sectionSize(column) <= titles->width(),
        qPrintable(
            QStringLiteral("column at %1 in a title row of %2").arg(left).arg(titles->width())));
    // When a cell editor is open, it must also lie wholly inside the viewport.
    if (QLineEdit *editor = w.shown().cellEditor())
        QVERIFY(w.grid->viewport()->rect().contains(editor->geometry()));
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
}

QTEST_MAIN(DBGridTest)
#include "tst_dbgrid.moc"
