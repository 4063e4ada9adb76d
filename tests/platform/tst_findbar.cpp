// Finding and filtering through a real grid, its find bar and context menu, a navigator and an
// edit box over the test table: where each search goes and what the bar says, the settle rule
// before a search, and what the navigator, the grid and the record count see while a filter
// is on.
#include "platform/db/localesettings_p.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbedit.h"
#include "platform/dbui/tdbgrid_p.h"
#include "platform/dbui/tdbnavigator.h"
#include "platform/ui/guard.h"
#include "tests/platform/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

using Nav = TDBNavigator;

// Code, Name, Day of the records 1 to 7: "ann" three times, in November and December 2026.
void addRecords(const TableFolder &folder)
{
    // Only record 1 has a stamp, record 7 has no day and record 6 falls in October, so the rows
    // below can tell the fields, the months and a missing day apart; "bob" is records 2 and 6,
    // "cy" record 4.
    folder.sql("items.DB", "INSERT INTO items (Code, Name, Day, Stamp) VALUES "
                           "(1, 'ann', '2026-11-03', '2026-11-03 08:05:00.000'), "
                           "(2, 'bob', '2026-11-20', NULL), (3, 'ann', '2026-12-01', NULL), "
                           "(4, 'cy', '2026-11-30', NULL), (5, 'ann', '2026-11-15', NULL), "
                           "(6, 'bob', '2026-10-31', NULL), (7, 'dan', NULL, NULL)");
}

// The test table without its record number: the code comes first.
const TableDef &fourColumns()
{
    // Built once and kept for every window; the field order puts Code in the grid's first column,
    // which rows() and every cellText(…, 0) check read.
    static const TableDef def{testtable::def().fileName,
                              {*testtable::def().field("Code"), *testtable::def().field("Name"),
                               *testtable::def().field("Day"), *testtable::def().field("Stamp")},
                              testtable::def().uniqueFields};
    return def;
}

// A window with a grid, a navigator and an edit box of the day over the test table. The grid
// has room for eleven rows and offers the filters of the same name and of the same month by
// the day.
struct FindWindow
{
    // Pass withFilters as false for a grid whose context menu has no filter entries; every other
    // test uses the default.
    explicit FindWindow(const TableFolder &folder, bool withFilters = true)
        : table(nullptr), source(nullptr)
    {
        // The table is declared with all its parts before anything is tied to it, and it is opened
        // only after the grid, navigator and edit box hold the data source.
        testtable::declare(table, "items1", folder.path(), fourColumns());
        source.setDataSet(&table);
        window.resize(430, 320);
        grid = new TDBGrid(&window);
        grid->setGeometry(8, 8, 410, 220);
        navigator = new TDBNavigator(&window);
        navigator->setGeometry(8, 236, 290, 25);
        day = new TDBEdit(&window);
        day->setGeometry(8, 270, 100, 21);
        day->setDataField("Day");
        // Each control is tied to the same data source by its property name, so all three follow
        // one current record.
        grid->resolveReference("DataSource", &source);
        navigator->resolveReference("DataSource", &source);
        day->resolveReference("DataSource", &source);
        if (withFilters) {
            // These labels are the texts the context menu shows; nothingShowsUntilAskedFor
            // compares against them, and the {menu:…} steps in the filter rows name them.
            grid->setFilterChoices({{GridFilterChoice::SameValue, "Name", "same name"},
                                    {GridFilterChoice::SameMonth, "Day", "same month"}});
        }
        table.Open();
        window.show();
        window.activateWindow();
        // Key presses sent to the window need it active; the constructor stops here if it never
        // becomes so.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Scripts start in the grid on the first record, code 1, which is where the find and
        // filter rows trace from.
        grid->setFocus();
    }

    // Presses keys in the window (see pressKeys), and the test's own commands:
    //   {find:open}       what Ctrl+F does: opens the find bar
    //   {find:next}       what F3 does ({find:previous}: Shift+F3)
    //   {field:Name}      picks the field looked in ({field:} for all)
    //   {nav:nbLast}      clicks a navigator button
    //   {focus:day}       puts the focus in the edit box ({focus:grid} in the grid)
    //   {filter:remove}   clicks the find bar's button that removes the filter
    void press(const QString &script)
    {
        pressKeys(&window, script, [this](const QString &name, const QString &argument) {
            if (name == u"find" && argument == u"open") {
                // The find commands call the grid directly rather than sending keys.
                guarded([&] { grid->openFindBar(); });
            } else if (name == u"find") {
                // Any argument other than "next" searches backwards, which is how {find:previous}
                // acts as Shift+F3.
                guarded([&] { grid->findAgain(argument == u"next"); });
            } else if (name == u"field") {
                QComboBox *fields = bar()->findChild<QComboBox *>("findField");
                // An empty argument takes the first entry, all fields; a name the list lacks gives
                // -1 and fails the check below.
                const int index = argument.isEmpty() ? 0 : fields->findText(argument);
                QVERIFY(index >= 0);
                fields->setCurrentIndex(index);
                // setCurrentIndex alone does not emit activated, which Qt sends only for a user's
                // choice, so the signal is sent here to act like one.
                emit fields->activated(index);
            } else if (name == u"nav") {
                // The argument is the enum key's own text, such as nbLast, turned into its value
                // through Qt's meta enum.
                const auto kind = Nav::NavigateButton(
                    QMetaEnum::fromType<Nav::NavigateButton>().keyToValue(qPrintable(argument)));
                QAbstractButton *b = navigator->button(kind);
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            } else if (name == u"focus") {
                (argument == u"day" ? static_cast<QWidget *>(day) : grid)->setFocus();
            } else if (name == u"filter" && argument == u"remove") {
                QToolButton *remove = bar()->findChild<QToolButton *>("filterRemove");
                // The remove button only counts as there while it shows, that is while a filter is
                // on.
                QVERIFY(remove && remove->isVisible());
                remove->click();
            } else {
                // Any other command fails the test with its name.
                QFAIL(qPrintable(name));
            }
        });
    }

    // Null until the bar is first opened; nothingShowsUntilAskedFor relies on that, so the helpers
    // below check for null first.
    TDBFindBar *bar() const { return TDBGridInspector(grid).findBar(); }
    bool barShown() const { return bar() && bar()->isVisible(); }
    QString status() const
    {
        // Empty while the bar is hidden, which is why the rows with the bar closed expect "".
        return barShown() ? bar()->findChild<QLabel *>("findStatus")->text() : QString();
    }
    QString filterText() const
    {
        QLabel *label = bar() ? bar()->findChild<QLabel *>("filterText") : nullptr;
        // Empty when the label is hidden, the "" the filter rows expect with no filter on.
        return label && label->isVisible() ? label->text() : QString();
    }
    // Read from the table, not the grid, so a pending edit shows: typing 2 over code 1 reads back
    // as "2".
    QString current() const { return table.FieldByName("Code")->DisplayText(); }
    // The codes the grid shows, top to bottom.
    QString rows() const
    {
        QStringList codes;
        const TDBGridInspector shown(grid);
        // With room for eleven rows, all seven records show at once.
        for (int r = 0; r < shown.rowsInView(); ++r)
            codes << shown.cellText(r, 0);
        return codes.join(u',');
    }
    QString enabledButtons() const
    {
        QStringList names;
        // Walks the buttons in enum order, so the expected strings in filter_data list them in
        // that order, separated by spaces.
        for (int i = 0; i < Nav::kButtonCount; ++i) {
            if (navigator->button(Nav::NavigateButton(i))->isEnabled())
                names << navigator->button(Nav::NavigateButton(i))->objectName();
        }
        return names.join(u' ');
    }

    // Members are destroyed in reverse order, so the window and its controls go before the data
    // source and the table they use.
    TTable table;
    TDataSource source;
    QWidget window;
    TDBGrid *grid;
    TDBNavigator *navigator;
    TDBEdit *day;
};

} // namespace

class FindBarTest : public QObject
{
    Q_OBJECT
private slots:
    // Set once for every test: the searches and filters type and read dates as year-month-day, the
    // form the expected texts use.
    void initTestCase() { setCurrentLocaleSettings(LocaleSettings::iso()); }
    void find_data();
    void find();
    void countFollowsTheText();
    void findSettlesFirst_data();
    void findSettlesFirst();
    void escapeGivesTheFocusBack();
    void nothingShowsUntilAskedFor();
    void filter_data();
    void filter();
    void recordStoredWhileFilteredStaysUntilRefresh_data();
    void recordStoredWhileFilteredStaysUntilRefresh();
    void removingTheFilterKeepsTheCurrentRecord();
};

void FindBarTest::find_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("current"); // the code of the current record afterwards
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("shown"); // whether the bar shows

    // From the first record; "ann" are the records 1, 3 and 5.
    QTest::newRow("next") << "{find:open}ann{Return}"
                          << "3"
                          << "3 条匹配" << true;
    // From 1, each Return moves to the next "ann": 3, then 5.
    QTest::newRow("next again") << "{find:open}ann{Return}{Return}"
                                << "5"
                                << "3 条匹配" << true;
    // Nothing comes before record 1, so the backwards search goes round to the last "ann", 5, and
    // the status says it started again from the end.
    QTest::newRow("previous goes round from the end") << "{find:open}ann{Shift+Return}"
                                                      << "5"
                                                      << "已从末尾开始，3 条匹配" << true;
    // Ctrl+End reaches 7 and two Ups reach 5; no "ann" follows 5, so the search goes round to 1.
    QTest::newRow("next goes round from the start") << "{Ctrl+End}{Up}{Up}{find:open}ann{Return}"
                                                    << "1"
                                                    << "已从头开始，3 条匹配" << true;
    // On record 4 the search starts past it and comes round to the same record, so it stays 4 with
    // one match.
    QTest::newRow("the only match is the current record")
        << "{Down}{Down}{Down}{find:open}cy{Return}"
        << "4"
        << "已从头开始，1 条匹配" << true;
    // With no match the current record stays where it was, 2.
    QTest::newRow("no match") << "{Down}{find:open}zzz{Return}"
                              << "2"
                              << "无匹配" << true;
    QTest::newRow("letters in either case") << "{find:open}AnN{Return}"
                                            << "3"
                                            << "3 条匹配" << true;
    // "3" shows in the codes, in days (the 3rd, the 30th, the 31st) and in the stamp.
    QTest::newRow("all fields") << "{find:open}3{Return}"
                                << "3"
                                << "4 条匹配" << true;
    // In Day alone, "3" shows in 2026-11-03, 2026-11-30 and 2026-10-31, the records 1, 4 and 6, so
    // from 1 the next is 4.
    QTest::newRow("one field") << "{find:open}3{field:Day}{Return}"
                               << "4"
                               << "3 条匹配" << true;
    // Only record 3 has a December day.
    QTest::newRow("the date as shown") << "{find:open}2026-12{Return}"
                                       << "3"
                                       << "1 条匹配" << true;
    // Only record 1 has a stamp; starting from 2, the search goes round to reach it.
    QTest::newRow("the date and time as shown") << "{Down}{find:open}11-03 08:05{Return}"
                                                << "1"
                                                << "已从头开始，1 条匹配" << true;
    // Esc closes the bar but the text is kept: two F3 presses go 1, 3, 5, and the status is ""
    // because the bar is hidden.
    QTest::newRow("F3 after the bar is closed") << "{find:open}ann{Esc}{find:next}{find:next}"
                                                << "5"
                                                << "" << false;
    // Backwards from 1 goes round to the last "ann", 5.
    QTest::newRow("Shift+F3 after the bar is closed") << "{find:open}ann{Esc}{find:previous}"
                                                      << "5"
                                                      << "" << false;
    // With no text yet, F3 only opens the bar; nothing moves and the status is still empty.
    QTest::newRow("F3 before any search opens the bar") << "{find:next}"
                                                        << "1"
                                                        << "" << true;
    // F3 in the open bar searches forward as Return does: from 1 to 2, then 6.
    QTest::newRow("F3 in the open bar") << "{find:open}bob{find:next}{find:next}"
                                        << "6"
                                        << "2 条匹配" << true;
}

void FindBarTest::find()
{
    QFETCH(QString, keys);
    QFETCH(QString, current);
    QFETCH(QString, status);
    QFETCH(bool, shown);
    TableFolder folder;
    addRecords(folder);
    FindWindow w(folder);
    // Records any message box, so a search that asks or complains fails the test below.
    MessageBoxRecorder boxes;
    w.press(keys);
    QCOMPARE(w.current(), current);
    // The count follows the move.
    QTRY_COMPARE(w.status(), status);
    QCOMPARE(w.barShown(), shown);
    // A search never leaves the table in edit or insert mode.
    QCOMPARE(w.table.State(), DataSetState::Browse);
    // value(0) gives an empty entry when there are no boxes, so the message only means something
    // when the check fails.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    // The grid shows the record found as its current row.
    const TDBGridInspector grid(w.grid);
    // The row the grid marks as current holds the same code as the table's current record.
    QCOMPARE(grid.cellText(grid.currentRowInView(), 0), current);
}

void FindBarTest::countFollowsTheText()
{
    TableFolder folder;
    addRecords(folder);
    FindWindow w(folder);
    w.press("{find:open}b");
    // The count is shown as soon as text is typed, before any Return; "b" is in "bob" twice, 2 and
    // 6.
    QTRY_COMPARE(w.status(), QStringLiteral("2 条匹配"));
    // The text becomes "bob"; Return moves from 1 to 2.
    w.press("ob{Return}");
    QCOMPARE(w.current(), QStringLiteral("2"));
    // A record stored since is counted.
    w.press("{focus:grid}{Ctrl+End}{Down}8{Tab}bob{nav:nbPost}{find:open}{Return}");
    QCOMPARE(w.current(), QStringLiteral("2"));
    QTRY_COMPARE(w.status(), QStringLiteral("已从头开始，3 条匹配"));
    // No code holds "bob"; checked at once, with no wait.
    w.press("{field:Code}");
    QCOMPARE(w.status(), QStringLiteral("无匹配"));
}

void FindBarTest::findSettlesFirst_data()
{
    QTest::addColumn<QString>("keys");
    // An empty part always matches, so rows without an error only need the box count to be zero.
    QTest::addColumn<QString>("error"); // part of the error box's text, "" for none
    QTest::addColumn<QChar>("indicator");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("stored"); // the codes stored afterwards

    // Typing 9 on record 1 replaces its code; the search stores that first and then moves to the
    // first "bob", 2.
    QTest::newRow("a change is stored, then the search moves") << "9{find:open}bob{Return}"
                                                               << "" << QChar('>') << "2"
                                                               << "9,2,3,4,5,6,7";
    // Code 2 is taken, so storing fails with a box, the record stays in edit mode and current()
    // reads the pending 2.
    QTest::newRow("a code in use: the record stays pending, nothing moves")
        << "2{find:open}bob{Return}"
        << "is already used by another record" << QChar('I') << "2"
        << "1,2,3,4,5,6,7";
    // Two Backspaces on 2026-11-03 leave 2026-11-, and 31 makes a day November lacks; the F3 from
    // the edit box hits the same stop, with record 1 still current.
    QTest::newRow("a day that does not convert: the same, by F3 from the edit box")
        << "{find:open}bob{Esc}{focus:day}{End}{Backspace}{Backspace}31{find:next}"
        << "'2026-11-31' is not a valid date" << QChar('I') << "1"
        << "1,2,3,4,5,6,7";
    // The appended record is still being inserted after the failed store, so the grid shows the
    // insert mark.
    QTest::newRow("a new record with a code in use stays pending")
        << "{Ctrl+End}{Down}5{find:open}bob{Shift+Return}"
        << "is already used by another record" << QChar('*') << "5"
        << "1,2,3,4,5,6,7";
    // Nothing was typed into the appended record, so it goes without a box and the backwards
    // search lands on 6, the last "bob".
    QTest::newRow("an untouched new record is dropped")
        << "{Ctrl+End}{Down}{find:open}bob{Shift+Return}"
        << "" << QChar('>') << "6"
        << "1,2,3,4,5,6,7";
}

void FindBarTest::findSettlesFirst()
{
    QFETCH(QString, keys);
    QFETCH(QString, error);
    QFETCH(QChar, indicator);
    QFETCH(QString, current);
    QFETCH(QString, stored);
    TableFolder folder;
    addRecords(folder);
    FindWindow w(folder);
    MessageBoxRecorder boxes;
    w.press(keys);
    // Exactly one box when an error is expected, none otherwise.
    QCOMPARE(boxes.boxes.size(), error.isEmpty() ? 0 : 1);
    QVERIFY2(boxes.boxes.value(0).text.contains(error), qPrintable(boxes.boxes.value(0).text));
    QCOMPARE(TDBGridInspector(w.grid).indicator(), indicator);
    QCOMPARE(w.current(), current);
    // Read from the file itself, so it shows what was really written, not what the table holds.
    QCOMPARE(folder.storedValues("items.DB", "Code"), stored);
}

void FindBarTest::escapeGivesTheFocusBack()
{
    TableFolder folder;
    addRecords(folder);
    // Six more records make thirteen, more than the grid's rows, so the rows shrink visibly when
    // the bar takes room.
    folder.sql("items.DB", "INSERT INTO items (Code) VALUES (11), (12), (13), (14), (15), (16)");
    FindWindow w(folder);
    // Taken before the bar ever opens.
    const int rows = TDBGridInspector(w.grid).rowsInView();
    w.press("{focus:day}{find:open}");
    QVERIFY(w.barShown());
    // Opening the bar puts the focus in its text field.
    QCOMPARE(QApplication::focusWidget(), w.bar()->findChild<QLineEdit *>("findText"));
    // The rows make room for the bar.
    QVERIFY(TDBGridInspector(w.grid).rowsInView() < rows);
    w.press("ann{Esc}");
    QVERIFY(!w.barShown());
    // Esc gives the focus back to the control the bar was opened from, here the edit box.
    QCOMPARE(QApplication::focusWidget(), w.day);
    QCOMPARE(TDBGridInspector(w.grid).rowsInView(), rows);
    // Opened from the grid, closed by its button: the focus goes back to the grid.
    w.press("{focus:grid}{find:open}");
    w.bar()->findChild<QToolButton *>("findClose")->click();
    QCOMPARE(QApplication::focusWidget(), w.grid);
    // Typing without Return does not move the record, and closing does not either.
    QCOMPARE(w.current(), QStringLiteral("1"));
}

void FindBarTest::nothingShowsUntilAskedFor()
{
    TableFolder folder;
    addRecords(folder);
    // Once with and once without filter choices, both over the same folder.
    for (const bool withFilters : {false, true}) {
        FindWindow w(folder, withFilters);
        // No bar exists until one is asked for.
        QVERIFY(!w.bar());
        // A keyboard context menu event sent straight to the grid, at a point inside it.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(20, 30),
                               w.grid->mapToGlobal(QPoint(20, 30)));
        QApplication::sendEvent(w.grid, &menu);
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // The grid shows a menu only when it has filter choices.
        QCOMPARE(popup != nullptr, withFilters);
        if (popup) {
            QStringList items;
            for (const QAction *a : popup->actions()) {
                // Separators are skipped and disabled entries are marked, so the check sees both
                // text and state.
                if (!a->isSeparator())
                    items << a->text() + (a->isEnabled() ? "" : " (disabled)");
            }
            // The show-all entry is disabled while no filter is on.
            QCOMPARE(items, QStringList({"same name", "same month", "显示全部记录 (disabled)"}));
            popup->close();
        }
        // Opening the menu does not open the bar either.
        QVERIFY(!w.barShown());
    }
}

void FindBarTest::filter_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("count");       // the record count
    QTest::addColumn<QString>("current"); // the code of the current record
    QTest::addColumn<QString>("rows");    // the codes the grid shows
    QTest::addColumn<QString>("enabled"); // the navigator buttons enabled
    QTest::addColumn<QString>("filter");  // what the bar says, "" when it does not show

    // Starts with a space so it can follow either list of move buttons.
    const QString edits = " nbInsert nbDelete nbEdit nbRefresh";
    const QString moves = "nbFirst nbPrior nbNext nbLast";
    // Record 1's name "ann" keeps 1, 3 and 5; right after the filter goes on all four move buttons
    // are enabled.
    QTest::newRow("same name") << "{menu:same name}" << 3 << "1"
                               << "1,3,5" << moves + edits << "筛选：Name = ann";
    QTest::newRow("same name, next") << "{menu:same name}{nav:nbNext}" << 3 << "3"
                                     << "1,3,5" << moves + edits << "筛选：Name = ann";
    // Only after moving to the first record do First and Prior turn off.
    QTest::newRow("same name, first") << "{menu:same name}{nav:nbNext}{nav:nbFirst}" << 3 << "1"
                                      << "1,3,5"
                                      << "nbNext nbLast" + edits << "筛选：Name = ann";
    QTest::newRow("same name, last") << "{menu:same name}{nav:nbLast}" << 3 << "5"
                                     << "1,3,5"
                                     << "nbFirst nbPrior" + edits << "筛选：Name = ann";
    QTest::newRow("same name, prior from the last")
        << "{menu:same name}{nav:nbLast}{nav:nbPrior}" << 3 << "3"
        << "1,3,5" << moves + edits << "筛选：Name = ann";
    // Record 1's day is in November, which keeps 1, 2, 4 and 5; 3 is December, 6 October and 7 has
    // no day.
    QTest::newRow("same month") << "{menu:same month}" << 4 << "1"
                                << "1,2,4,5" << moves + edits << "筛选：2026年11月";
    // From record 3, December holds only 3.
    QTest::newRow("same month, from December") << "{Down}{Down}{menu:same month}" << 1 << "3"
                                               << "3" << moves + edits << "筛选：2026年12月";
    // Record 7 has no day, so no filter comes on: all seven stay, the last is current and the bar
    // does not show.
    QTest::newRow("no month for a record without a day")
        << "{Ctrl+End}{menu:same month}" << 7 << "7"
        << "1,2,3,4,5,6,7"
        << "nbFirst nbPrior" + edits << "";
    // The filters combine: "ann" in November is 1 and 5, and the bar lists them in the order they
    // were picked.
    QTest::newRow("both") << "{menu:same name}{menu:same month}" << 2 << "1"
                          << "1,5" << moves + edits << "筛选：Name = ann，2026年11月";
    // nbLast makes 5 current; its name "ann" then keeps 1 and 5, and 5 stays current.
    QTest::newRow("both, in the other order")
        << "{menu:same month}{nav:nbLast}{menu:same name}" << 2 << "5"
        << "1,5" << moves + edits << "筛选：2026年11月，Name = ann";
    // Picking a filter that is on turns it off, leaving the month alone.
    QTest::newRow("one turned off again")
        << "{menu:same name}{menu:same month}{menu:same name}" << 4 << "1"
        << "1,2,4,5" << moves + edits << "筛选：2026年11月";
    // Showing all records clears both filters and returns to record 1.
    QTest::newRow("all shown again")
        << "{menu:same name}{menu:same month}{menu:显示全部记录}" << 7 << "1"
        << "1,2,3,4,5,6,7" << moves + edits << "";
    // Under the month filter the "ann" records are 1 and 5: Return goes to 5 and the next Return
    // comes round to 1, skipping 3.
    QTest::newRow("the search sees the filter")
        << "{menu:same month}{find:open}ann{Return}{Return}" << 4 << "1"
        << "1,2,4,5" << moves + edits << "筛选：2026年11月";
}

void FindBarTest::filter()
{
    QFETCH(QString, keys);
    QFETCH(int, count);
    QFETCH(QString, current);
    QFETCH(QString, rows);
    QFETCH(QString, enabled);
    QFETCH(QString, filter);
    TableFolder folder;
    addRecords(folder);
    FindWindow w(folder);
    MessageBoxRecorder boxes;
    w.press(keys);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QCOMPARE(w.table.RecordCount(), count);
    QCOMPARE(w.current(), current);
    // The edit box follows the current record under the filter.
    QCOMPARE(w.day->text(), w.table.FieldByName("Day")->DisplayText());
    QCOMPARE(w.rows(), rows);
    QCOMPARE(w.enabledButtons(), enabled);
    QCOMPARE(w.filterText(), filter);
    // The bar shows while a filter is on or while its find part is open.
    QCOMPARE(w.barShown(), !filter.isEmpty() || (w.bar() && w.bar()->findShown()));
}

void FindBarTest::recordStoredWhileFilteredStaysUntilRefresh_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("rows");    // the codes shown before the refresh
    QTest::addColumn<QString>("current"); // the current record before it and after it
    QTest::addColumn<QString>("after");   // the codes shown after it

    // The new record 8 "eve" stays in view after it is stored and stays current; the refresh drops
    // it and 5 becomes current.
    QTest::newRow("a new record of another name") << "{Ctrl+End}{Down}8{Tab}eve{nav:nbPost}"
                                                  << "1,3,5,8"
                                                  << "8 5"
                                                  << "1,3,5";
    // Record 3 renamed stays in view until the refresh drops it, leaving 5 current.
    QTest::newRow("a record given another name") << "{Down}{Tab}zed{nav:nbPost}"
                                                 << "1,3,5"
                                                 << "3 5"
                                                 << "1,5";
    // A new record that matches the filter stays after the refresh too.
    QTest::newRow("a new record of the name") << "{Ctrl+End}{Down}8{Tab}ann{nav:nbPost}"
                                              << "1,3,5,8"
                                              << "8 8"
                                              << "1,3,5,8";
}

void FindBarTest::recordStoredWhileFilteredStaysUntilRefresh()
{
    QFETCH(QString, keys);
    QFETCH(QString, rows);
    QFETCH(QString, current);
    QFETCH(QString, after);
    TableFolder folder;
    addRecords(folder);
    FindWindow w(folder);
    MessageBoxRecorder boxes;
    w.press("{menu:same name}" + keys);
    QCOMPARE(w.rows(), rows);
    // The record count agrees with the rows shown, stored records included.
    QCOMPARE(w.table.RecordCount(), int(rows.split(u',').size()));
    // The first code of the pair is the current record before the refresh.
    QCOMPARE(w.current(), current.section(u' ', 0, 0));
    // Moving about leaves it in view.
    w.press("{nav:nbFirst}{nav:nbLast}");
    QCOMPARE(w.rows(), rows);
    // The refresh button shows what the filter shows.
    w.press("{nav:nbRefresh}");
    QCOMPARE(w.rows(), after);
    QCOMPARE(w.table.RecordCount(), int(after.split(u',').size()));
    // The second code of the pair is the current record after the refresh.
    QCOMPARE(w.current(), current.section(u' ', 1, 1));
    // The refresh keeps the filter on.
    QCOMPARE(w.filterText(), QStringLiteral("筛选：Name = ann"));
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
}

void FindBarTest::removingTheFilterKeepsTheCurrentRecord()
{
    TableFolder folder;
    addRecords(folder);
    FindWindow w(folder);
    // Within the filter, nbNext twice goes 1, 3, 5.
    w.press("{menu:same name}{nav:nbNext}{nav:nbNext}");
    QCOMPARE(w.current(), QStringLiteral("5"));
    w.press("{filter:remove}");
    QCOMPARE(w.current(), QStringLiteral("5"));
    // All seven records are back.
    QCOMPARE(w.table.RecordCount(), 7);
    // The bar showed only for the filter, so it hides with it.
    QVERIFY(!w.barShown());
    const TDBGridInspector grid(w.grid);
    QCOMPARE(grid.cellText(grid.currentRowInView(), 0), QStringLiteral("5"));
    // The rows around it are the table's own again.
    w.press("{nav:nbPrior}");
    // In the full table the record before 5 is 4, where under the filter it was 3.
    QCOMPARE(w.current(), QStringLiteral("4"));
}

QTEST_MAIN(FindBarTest)
#include "tst_findbar.moc"
