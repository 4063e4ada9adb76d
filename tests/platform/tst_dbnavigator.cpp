// The record navigator: which buttons each situation of the table enables, what a click does,
// the delete confirmation, the buttons' layout and glyphs, and that nothing of it takes the focus.
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbnavigator.h"
#include "tests/platform/testsupport.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

namespace {

using Nav = TDBNavigator;

// A window with a navigator over the test table and a line edit that holds the focus. The
// table holds codes 1 to `records`; its file is made read-only before opening if asked.
struct Bench
{
    // Members are built in declaration order: the folder first, so it exists for the inserts, then
    // the window before the navigator and line edit that take it as parent.
    explicit Bench(int records, bool readOnly = false)
        : table(nullptr), source(nullptr), navigator(&window), other(&window)
    {
        // One INSERT per code, from 1 to `records`. A count of 0 leaves the file empty.
        for (int i = 1; i <= records; ++i)
            folder.sql("items.DB", QStringLiteral("INSERT INTO items (Code) VALUES (%1)").arg(i));
        // Only read permission for owner and group is left, before the table is declared and
        // opened, so the table sees a read-only file.
        if (readOnly)
            QFile::setPermissions(folder.file("items.DB"), QFile::ReadOwner | QFile::ReadGroup);
        // Declared with the full default field set and not opened here: scripts start with "O" to
        // open it.
        testtable::declare(table, "items1", folder.path());
        source.setDataSet(&table);
        // The navigator is linked to the source by the property name "DataSource".
        navigator.resolveReference("DataSource", &source);
        navigator.setGeometry(8, 8, 290, 25);
        other.setGeometry(8, 40, 100, 21);
        window.resize(320, 80);
    }

    // Runs the script's operations on the table. Passing the Code field gives "=value" steps a
    // field to assign, as in "ONE=7", which posts 7 in the rows below.
    void run(const QString &script) { runOperations(table, script, table.FieldByName("Code")); }
    // Walks the buttons in enum order and joins the names of the enabled ones with spaces, so the
    // expectations list names in that order. It returns "" when none are enabled.
    QString enabledButtons() const
    {
        QStringList names;
        for (int i = 0; i < Nav::kButtonCount; ++i) {
            if (navigator.button(Nav::NavigateButton(i))->isEnabled())
                names << navigator.button(Nav::NavigateButton(i))->objectName();
        }
        return names.join(u' ');
    }
    QString current() const { return table.FieldByName("Code")->DisplayText(); }
    QString stored() const { return folder.storedValues("items.DB", "Code"); }
    // Shows the window with the focus in the line edit.
    bool show()
    {
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        other.setFocus();
        return other.hasFocus();
    }
    void click(Nav::NavigateButton kind)
    {
        QAbstractButton *b = navigator.button(kind);
        // The click lands at the button's centre, in the button's own coordinates.
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

    // Declared after the window, the navigator and line edit are destroyed before it, which
    // detaches them from their parent so the window does not delete them a second time.
    TableFolder folder;
    TTable table;
    TDataSource source;
    QWidget window;
    TDBNavigator navigator;
    QLineEdit other;
};

// The four move buttons in enum order, joined in front of the other names in the rows below.
const QString kMoves = "nbFirst nbPrior nbNext nbLast";

} // namespace

class DBNavigatorTest : public QObject
{
    Q_OBJECT
private slots:
    void enabledButtonsFollowTheTable_data();
    void enabledButtonsFollowTheTable();
    void clickDoesItsOperation_data();
    void clickDoesItsOperation();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void buttonsShareTheWidth_data();
    void buttonsShareTheWidth();
    void glyphsShowAndGreyWhenDisabled();
    void nothingTakesTheFocus();
};

void DBNavigatorTest::enabledButtonsFollowTheTable_data()
{
    // Each row gives: the records on file, whether the file is read-only, the operations script,
    // and the expected enabled buttons in enum order.
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("enabled");

    // The empty script never opens the table, and a closed table enables no button.
    QTest::newRow("closed table") << 3 << false << ""
                                  << "";
    QTest::newRow("closed again") << 3 << false << "OX"
                                  << "";
    // Opened but empty: no moves and no delete, while Insert, Edit and Refresh stay on.
    QTest::newRow("empty table") << 0 << false << "O"
                                 << "nbInsert nbEdit nbRefresh";
    QTest::newRow("first record") << 3 << false << "O"
                                  << "nbNext nbLast nbInsert nbDelete nbEdit nbRefresh";
    QTest::newRow("middle record")
        << 3 << false << "ON" << kMoves + " nbInsert nbDelete nbEdit nbRefresh";
    QTest::newRow("last record") << 3 << false << "OL"
                                 << "nbFirst nbPrior nbInsert nbDelete nbEdit nbRefresh";
    // Append puts the new record last, so Next, Last and Edit go off while Post and Cancel come
    // on.
    QTest::newRow("after Append") << 3 << false << "ONA"
                                  << "nbFirst nbPrior nbInsert nbDelete nbPost nbCancel nbRefresh";
    QTest::newRow("appended record posted")
        << 3 << false << "ONA=9P" << kMoves + " nbInsert nbDelete nbEdit nbRefresh";
    QTest::newRow("edit") << 3 << false << "ONE"
                          << kMoves + " nbInsert nbDelete nbPost nbCancel nbRefresh";
    QTest::newRow("insert") << 3 << false << "ONI"
                            << kMoves + " nbInsert nbDelete nbPost nbCancel nbRefresh";
    QTest::newRow("insert into an empty table") << 0 << false << "OI"
                                                << "nbInsert nbPost nbCancel nbRefresh";
    // On a read-only file only the moves are enabled. On the last record that leaves First and
    // Prior.
    QTest::newRow("read-only table") << 3 << true << "ON" << kMoves;
    QTest::newRow("read-only table, last record") << 3 << true << "OL"
                                                  << "nbFirst nbPrior";
}

void DBNavigatorTest::enabledButtonsFollowTheTable()
{
    QFETCH(int, records);
    QFETCH(bool, readOnly);
    QFETCH(QString, script);
    QFETCH(QString, enabled);
    // The window is never shown here: the enabled state follows the table alone.
    Bench bench(records, readOnly);
    bench.run(script);
    QCOMPARE(bench.enabledButtons(), enabled);
}

void DBNavigatorTest::clickDoesItsOperation_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("script");
    QTest::addColumn<Nav::NavigateButton>("button");
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("errorBox");

    const auto browse = DataSetState::Browse;
    QTest::newRow("first") << 3 << "OL" << Nav::nbFirst << browse << "1"
                           << "1,2,3" << false;
    QTest::newRow("prior") << 3 << "OL" << Nav::nbPrior << browse << "2"
                           << "1,2,3" << false;
    QTest::newRow("next") << 3 << "O" << Nav::nbNext << browse << "2"
                          << "1,2,3" << false;
    QTest::newRow("last") << 3 << "O" << Nav::nbLast << browse << "3"
                          << "1,2,3" << false;
    QTest::newRow("insert") << 3 << "ON" << Nav::nbInsert << DataSetState::Insert << ""
                            << "1,2,3" << false;
    QTest::newRow("edit") << 3 << "ON" << Nav::nbEdit << DataSetState::Edit << "2"
                          << "1,2,3" << false;
    // With no record to edit, Edit starts a new record in Insert.
    QTest::newRow("edit on an empty table starts a new record")
        << 0 << "O" << Nav::nbEdit << DataSetState::Insert << ""
        << "" << false;
    QTest::newRow("post a change") << 3 << "ONE=7" << Nav::nbPost << browse << "7"
                                   << "1,7,3" << false;
    QTest::newRow("post a new record") << 3 << "OA=9" << Nav::nbPost << browse << "9"
                                       << "1,2,3,9" << false;
    // Setting record 2's code to 1 collides with the stored 1. The post fails with an error-icon
    // box, and the record stays in Edit showing 1.
    QTest::newRow("post refused by the storage")
        << 3 << "ONE=1" << Nav::nbPost << DataSetState::Edit << "1"
        << "1,2,3" << true;
    QTest::newRow("cancel a change") << 3 << "ONE=7" << Nav::nbCancel << browse << "2"
                                     << "1,2,3" << false;
    // Cancelling the appended record returns to record 2, where the append began.
    QTest::newRow("cancel a new record") << 3 << "ONA" << Nav::nbCancel << browse << "2"
                                         << "1,2,3" << false;
    // Next from record 2 posts the pending 7 first, then moves to 3.
    QTest::newRow("next stores a change first") << 3 << "ONE=7" << Nav::nbNext << browse << "3"
                                                << "1,7,3" << false;
    QTest::newRow("refresh stores a change first")
        << 3 << "ONE=7" << Nav::nbRefresh << browse << "7"
        << "1,7,3" << false;
}

void DBNavigatorTest::clickDoesItsOperation()
{
    QFETCH(int, records);
    QFETCH(QString, script);
    QFETCH(Nav::NavigateButton, button);
    QFETCH(DataSetState, state);
    QFETCH(QString, current);
    QFETCH(QString, stored);
    QFETCH(bool, errorBox);
    // The script runs before the window shows, and the recorder is created just before the click,
    // so only the click's boxes count.
    Bench bench(records);
    bench.run(script);
    QVERIFY(bench.show());
    MessageBoxRecorder boxes;
    bench.click(button);
    QCOMPARE(bench.table.State(), state);
    QCOMPARE(bench.current(), current);
    QCOMPARE(bench.stored(), stored);
    QCOMPARE(boxes.boxes.size(), errorBox ? 1 : 0);
    if (errorBox)
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    // After every click the focus is still in the line edit: no button took it.
    QVERIFY(bench.other.hasFocus());
}

void DBNavigatorTest::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("answer");
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("stored");

    const auto browse = DataSetState::Browse;
    // OK on record 2 deletes it, and record 3 becomes current.
    QTest::newRow("OK") << "ON" << int(mrOk) << browse << "3"
                        << "1,3";
    QTest::newRow("OK on the last record") << "OL" << int(mrOk) << browse << "2"
                                           << "1,2";
    // Deleting while editing removes the record itself, so the typed 7 never reaches the file.
    QTest::newRow("OK while editing") << "ONE=7" << int(mrOk) << browse << "3"
                                      << "1,3";
    // OK on a new appended record only drops it. The file keeps all three, and record 2 is current
    // again.
    QTest::newRow("OK on a new record drops it") << "ONA" << int(mrOk) << browse << "2"
                                                 << "1,2,3";
    QTest::newRow("Cancel") << "ON" << int(mrCancel) << browse << "2"
                            << "1,2,3";
    // Cancel leaves the edit pending, with the typed 7 still in the field.
    QTest::newRow("Cancel while editing") << "ONE=7" << int(mrCancel) << DataSetState::Edit << "7"
                                          << "1,2,3";
}

void DBNavigatorTest::deleteAsksFirst()
{
    QFETCH(QString, script);
    QFETCH(int, answer);
    QFETCH(DataSetState, state);
    QFETCH(QString, current);
    QFETCH(QString, stored);
    Bench bench(3);
    bench.run(script);
    QVERIFY(bench.show());
    MessageBoxRecorder boxes(answer);
    bench.click(Nav::nbDelete);
    QCOMPARE(boxes.boxes.size(), 1);
    const MessageBoxRequest &box = boxes.boxes[0];
    QCOMPARE(box.text, "Delete record?");
    QCOMPARE(box.caption, "Confirm");
    QCOMPARE(box.icon, MsgIcon::Question);
    QCOMPARE(box.buttons, MsgButtons::OKCancel);
    // The question box must be centred on the screen.
    QVERIFY(box.centredOnScreen);
    QCOMPARE(bench.table.State(), state);
    QCOMPARE(bench.current(), current);
    QCOMPARE(bench.stored(), stored);
}

void DBNavigatorTest::buttonsShareTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("buttonWidth");

    // Each button gets an equal whole-pixel share of the width, starting at x 0 with no gaps.
    QTest::newRow("290") << 290 << 25 << 29;
    QTest::newRow("300") << 300 << 25 << 30;
    QTest::newRow("310") << 310 << 25 << 31;
    // At 315 the share rounds down to 31, and the leftover pixels stay unused at the right. The
    // height follows the navigator's height of 33.
    QTest::newRow("315, remainder left over") << 315 << 33 << 31;
}

void DBNavigatorTest::buttonsShareTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, buttonWidth);
    Bench bench(1);
    bench.navigator.resize(width, height);
    QVERIFY(bench.show());
    for (int i = 0; i < Nav::kButtonCount; ++i) {
        QAbstractButton *b = bench.navigator.button(Nav::NavigateButton(i));
        // Buttons sit left to right in enum order, each as tall as the navigator.
        QCOMPARE(b->geometry(), QRect(i * buttonWidth, 0, buttonWidth, height));
        // Object names equal the enum keys, which is why enabledButtons yields names such as
        // nbFirst.
        QCOMPARE(b->objectName(), QMetaEnum::fromType<Nav::NavigateButton>().valueToKey(i));
        QCOMPARE(b->toolTip(), QString());
    }
}

void DBNavigatorTest::glyphsShowAndGreyWhenDisabled()
{
    // Enabled, a button draws its glyph in the button text colour; disabled, in greys only.
    Bench bench(1);
    QList<QImage> enabledLooks;
    for (int i = 0; i < Nav::kButtonCount; ++i) {
        QAbstractButton *b = bench.navigator.button(Nav::NavigateButton(i));
        // The ink is the active button-text colour. Dark is the grey the disabled glyph must use.
        const QRgb ink = b->palette().color(QPalette::Active, QPalette::ButtonText).rgb();
        const QRgb grey = b->palette().color(QPalette::Dark).rgb();
        // Counts only the pixels that exactly match `colour`. Blended edge pixels do not count.
        auto inkCount = [](const QImage &image, QRgb colour) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, y) == colour;
            }
            return n;
        };
        // grab() renders the widget without the window being shown, so each state is captured
        // directly.
        b->setEnabled(true);
        const QImage enabled = b->grab().toImage();
        b->setEnabled(false);
        const QImage disabled = b->grab().toImage();
        // The frame's outer edge is drawn in the shadow colour, so count the inside only.
        const QRect inside = b->rect().adjusted(3, 3, -3, -3);
        // More than 6 pixels of ink must appear when enabled. Disabled, no ink may appear and more
        // than 6 grey pixels must.
        QVERIFY2(inkCount(enabled.copy(inside), ink) > 6, b->objectName().toLatin1());
        QCOMPARE(inkCount(disabled.copy(inside), ink), 0);
        QVERIFY2(inkCount(disabled.copy(inside), grey) > 6, b->objectName().toLatin1());
        // Each enabled image must differ from every earlier one, so no two buttons draw the same
        // glyph.
        QVERIFY2(!enabledLooks.contains(enabled), b->objectName().toLatin1());
        enabledLooks << enabled;
    }
}

void DBNavigatorTest::nothingTakesTheFocus()
{
    Bench bench(3);
    QCOMPARE(bench.navigator.focusPolicy(), Qt::NoFocus);
    for (int i = 0; i < Nav::kButtonCount; ++i)
        QCOMPARE(bench.navigator.button(Nav::NavigateButton(i))->focusPolicy(), Qt::NoFocus);
    // Tab from the line edit goes round without ever landing on the navigator.
    bench.run("O");
    QVERIFY(bench.show());
    // The window holds only the navigator and the line edit. With both navigator and buttons at
    // NoFocus, each Tab must come back to the line edit.
    for (int i = 0; i < 3; ++i) {
        // The Tab is sent to whatever widget holds the focus at that moment, as a real key press
        // would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &bench.other);
    }
}

QTEST_MAIN(DBNavigatorTest)
#include "tst_dbnavigator.moc"
