// The five record forms as the program builds them: their controls, tab orders, bindings and
// handlers, and what is particular to each.
#include "app/startup.h"
#include "data/tables.h"
#include "data/unit6.h"
#include "forms/trecordform.h"
#include "platform/db/tdatasource.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbedit.h"
#include "platform/dbui/tdbgrid_p.h"
#include "platform/dbui/tdbnavigator.h"
#include "platform/ui/tapplication.h"
#include "tests/testsupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {

// The program's objects, with every table working on a folder of the test's own.
struct Program
{
    // Members are built in declaration order, so `folder` exists before `app` is constructed, and
    // `app` with its modules is destroyed before the folder goes away.
    Program() : app(QCoreApplication::applicationFilePath())
    {
        // The modules are created first, because the loop below walks `Data1`'s components and
        // must see every dataset before any form opens a table.
        CreateModules(app);
        for (QObject *c : Data1->Components()) {
            // Components that are not datasets are skipped. Each dataset gets the test's folder
            // path as its database name.
            if (auto *dataset = qobject_cast<TDataSet *>(c))
                dataset->setDatabaseName(folder.path());
        }
    }
    // The form with its controls, as its first showing builds them.
    TRecordForm *form(const QString &name) const
    {
        // The module is looked up by name, such as "Form3". Building the controls here lets a test
        // reach them with `findChild` before the form is ever shown.
        auto *f = qobject_cast<TRecordForm *>(app.FindModule(name));
        f->BuildControls();
        return f;
    }
    // This is the test's own folder of table files. It is declared before `app`, which the
    // constructor needs.
    AttendanceFolder folder;
    TApplication app;
};

// Shows the form modally, runs `inside`, then closes it (answering any question with Cancel).
void whileShown(TRecordForm *form, const std::function<void()> &inside)
{
    // The zero-delay timer queues the lambda, so it runs inside the modal loop that `ShowModal`
    // starts below. That is why the timer must be set before `ShowModal` blocks. `form` and
    // `inside` are captured by value.
    QTimer::singleShot(0, [form, inside] {
        inside();
        // The recorder is made after `inside` returns. It answers only boxes raised while the form
        // closes, not those raised by `inside`.
        MessageBoxRecorder cancel(mrCancel);
        form->Close();
    });
    // This call returns once `Close` ends the modal loop, so `whileShown` returns only after
    // `inside` has run.
    form->ShowModal();
}

// The tab stops of a form in the order Tab visits them, from its first.
QStringList tabOrder(QWidget *form)
{
    // Widgets that are disabled, cannot take Tab focus or have no object name are left out.
    QStringList names;
    QWidget *w = form;
    // The walk is capped at 40 steps, so a chain that never comes back to the form still ends.
    for (int i = 0; i < 40; ++i) {
        w = w->nextInFocusChain();
        if (w == form)
            break;
        // Qt names a scroll area's viewport "qt_scrollarea_viewport". Leaving it out keeps only
        // the grid itself in the list.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->objectName().isEmpty() &&
            w->objectName() != "qt_scrollarea_viewport")
            names << w->objectName();
    }
    return names;
}

// The records of each form's table for finding and filtering: employee 1001 three times and
// 1002 once; by the date that places a record in a month, three in November 2026 (the first
// record among them) and one in December. Where a table has a second date, it would place
// other records in November.
QString filterRecords(const QString &form)
{
    // Built once and shared by every call. Each key is a form name. The table's name is the third
    // space-separated word of its INSERT.
    static const QHash<QString, QString> records{
        {"Form2", "INSERT INTO ryxx (员工号, 姓名, 部门) VALUES (1001, '张伟', '语文组'), "
                  "(1002, '王芳', '数学组'), (1003, '李娜', '英语组')"},
        {"Form3", "INSERT INTO ccjl (员工号, 出差开始时间, 出差结束时间) VALUES "
                  "(1001, '2026-11-03', '2026-12-05'), (1001, '2026-12-02', '2026-11-10'), "
                  "(1002, '2026-11-20', '2026-11-21'), (1001, '2026-11-30', NULL)"},
        {"Form5", "INSERT INTO qjjl (员工号, 请假开始时间, 请假结束时间) VALUES "
                  "(1001, '2026-11-03 08:00:00.000', '2026-12-05 17:00:00.000'), "
                  "(1001, '2026-12-02 08:00:00.000', '2026-11-10 17:00:00.000'), "
                  "(1002, '2026-11-20 08:00:00.000', '2026-11-21 17:00:00.000'), "
                  "(1001, '2026-11-30 08:00:00.000', NULL)"},
        {"Form8",
         "INSERT INTO jbjl (员工号, 加班时间, 加班日期) VALUES (1001, '2', '2026-11-03'), "
         "(1001, '3', '2026-12-02'), (1002, '1', '2026-11-20'), (1001, '2', '2026-11-30')"},
        {"Form9",
         "INSERT INTO cqjl (员工号, 出入情况, 出入时间) VALUES "
         "(1001, '入', '2026-11-03 07:55:00.000'), (1001, '出', '2026-12-02 17:00:00.000'), "
         "(1002, '入', '2026-11-20 07:50:00.000'), (1001, '入', '2026-11-30 08:00:00.000')"},
    };
    // A form with no entry gives an empty string.
    return records.value(form);
}

// The rows are written before the form is built, so its table opens with them.
void addFilterRecords(const Program &program, const QString &form)
{
    const QString sql = filterRecords(form);
    // `section(u' ', 2, 2)` takes the third word. For example, "INSERT INTO ryxx (…" gives "ryxx",
    // so the rows go into "ryxx.DB".
    program.folder.sql(sql.section(u' ', 2, 2) + ".DB", sql);
}

// The items of the grid's context menu, "(off)" after one that is disabled.
QStringList menuItems(TDBGrid *grid)
{
    // A keyboard-reason event at (30, 30) inside the grid asks for its context menu. `sendEvent`
    // delivers it at once.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(30, 30),
                            grid->mapToGlobal(QPoint(30, 30)));
    QApplication::sendEvent(grid, &event);
    QStringList items;
    // The menu is read only if it is the active popup once `sendEvent` returns. Otherwise the list
    // stays empty and the caller's comparison fails.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        for (const QAction *a : menu->actions()) {
            // Separators are left out. A disabled item gets " (off)", for example "显示全部记录 (off)"
            // while no filter is on.
            if (!a->isSeparator())
                items << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        }
        // The menu is closed so that it does not catch the keys the test sends next.
        menu->close();
    }
    return items;
}

} // namespace

// Each `_data` slot fills the rows that QtTest passes to the slot of the same name, one run per
// row.
class FormsTest : public QObject
{
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void tabOrderAndFirstFocus_data();
    void tabOrderAndFirstFocus();
    void handlersWorkOnTheFormsTable_data();
    void handlersWorkOnTheFormsTable();
    void tripFormsEditButtonAppends();
    void reasonBoxTakesTwentyBytes();
    void leaveGridShowsItsFields();
    void onlyTheStaffFormKeepsItsPixels();
    void gridReachesItsLastColumn_data();
    void gridReachesItsLastColumn();
    void findKeysInEveryForm_data();
    void findKeysInEveryForm();
    void filtersByTheFormsFields_data();
    void filtersByTheFormsFields();
};

void FormsTest::controls_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text"); // a caption, or the bound field of an edit box
    const auto row = [](const char *form, const char *name, const char *kind, QRect g,
                        const char *text) {
        // Rows are named "form.control", for example "Form2.DBGrid1". Captions are UTF-8 in the
        // source, so they are converted with `fromUtf8`.
        QTest::addRow("%s.%s", form, name) << form << name << kind << g << QString::fromUtf8(text);
    };
    // Geometries are compared exactly, in pixels, relative to the form.
    row("Form2", "DBGrid1", "TDBGrid", QRect(8, 8, 305, 137), "");
    row("Form2", "DBEdit1", "TDBEdit", QRect(64, 192, 57, 21), "员工号");
    row("Form2", "DBEdit2", "TDBEdit", QRect(184, 192, 65, 21), "姓名");
    row("Form2", "DBEdit3", "TDBEdit", QRect(320, 192, 73, 21), "部门");
    row("Form2", "DBNavigator1", "TDBNavigator", QRect(8, 152, 300, 25), "");
    row("Form2", "Button1", "TButton", QRect(336, 40, 73, 25), "添    加");
    row("Form2", "Button3", "TButton", QRect(336, 104, 73, 25), "返回主菜单");
    row("Form2", "Label2", "QLabel", QRect(8, 192, 48, 13), "员工号：");
    row("Form2", "Label3", "QLabel", QRect(144, 192, 36, 13), "姓名：");
    row("Form2", "Label4", "QLabel", QRect(280, 192, 36, 13), "部门：");
    row("Form3", "DBGrid1", "TDBGrid", QRect(8, 8, 289, 105), "");
    row("Form3", "DBEdit1", "TDBEdit", QRect(64, 192, 65, 21), "员工号");
    row("Form3", "DBEdit2", "TDBEdit", QRect(224, 160, 73, 21), "出差开始时间");
    row("Form3", "DBEdit3", "TDBEdit", QRect(224, 192, 73, 21), "出差结束时间");
    row("Form3", "DBEdit4", "TDBEdit", QRect(64, 160, 65, 21), "记录号");
    row("Form3", "Button2", "TButton", QRect(64, 232, 49, 25), "编辑");
    row("Form3", "Button3", "TButton", QRect(192, 232, 81, 25), "返回主菜单");
    row("Form3", "DBNavigator1", "TDBNavigator", QRect(8, 120, 290, 25), "");
    row("Form3", "Label5", "QLabel", QRect(8, 160, 48, 13), "记录号：");
    row("Form3", "Label2", "QLabel", QRect(8, 192, 48, 13), "员工号：");
    row("Form3", "Label3", "QLabel", QRect(160, 160, 60, 13), "开始时间：");
    row("Form3", "Label4", "QLabel", QRect(160, 192, 60, 13), "结束时间：");
    row("Form5", "DBGrid1", "TDBGrid", QRect(8, 8, 289, 105), "");
    row("Form5", "DBEdit1", "TDBEdit", QRect(64, 192, 65, 21), "员工号");
    row("Form5", "DBEdit2", "TDBEdit", QRect(224, 160, 73, 21), "请假开始时间");
    row("Form5", "DBEdit3", "TDBEdit", QRect(224, 192, 73, 21), "请假结束时间");
    row("Form5", "DBEdit4", "TDBEdit", QRect(64, 160, 65, 21), "记录号");
    row("Form5", "Button2", "TButton", QRect(56, 264, 49, 25), "新增");
    row("Form5", "Button3", "TButton", QRect(184, 264, 81, 25), "返回主菜单");
    row("Form5", "DBNavigator1", "TDBNavigator", QRect(8, 120, 290, 25), "");
    row("Form5", "DBEdit5", "TDBEdit", QRect(64, 224, 233, 21), "请假原因");
    row("Form5", "Label5", "QLabel", QRect(8, 160, 48, 13), "记录号：");
    row("Form5", "Label2", "QLabel", QRect(8, 192, 48, 13), "员工号：");
    row("Form5", "Label3", "QLabel", QRect(160, 160, 60, 13), "开始时间：");
    row("Form5", "Label4", "QLabel", QRect(160, 192, 60, 13), "结束时间：");
    row("Form5", "Label1", "QLabel", QRect(0, 224, 60, 13), "请假原因：");
    row("Form8", "DBEdit1", "TDBEdit", QRect(56, 192, 65, 21), "记录号");
    row("Form8", "DBEdit2", "TDBEdit", QRect(56, 232, 65, 21), "员工号");
    row("Form8", "DBEdit3", "TDBEdit", QRect(232, 232, 65, 21), "加班时间");
    row("Form8", "DBEdit4", "TDBEdit", QRect(232, 192, 65, 21), "加班日期");
    row("Form8", "DBGrid1", "TDBGrid", QRect(0, 8, 313, 145), "");
    row("Form8", "DBNavigator1", "TDBNavigator", QRect(0, 160, 310, 25), "");
    row("Form8", "Button2", "TButton", QRect(328, 40, 65, 25), "新  增");
    row("Form8", "Button3", "TButton", QRect(328, 160, 65, 25), "关   闭");
    row("Form8", "Label1", "QLabel", QRect(0, 200, 48, 13), "记录号：");
    row("Form8", "Label2", "QLabel", QRect(0, 240, 48, 13), "员工号：");
    row("Form8", "Label4", "QLabel", QRect(168, 200, 60, 13), "加班日期：");
    row("Form8", "Label3", "QLabel", QRect(168, 240, 60, 13), "加班时间：");
    row("Form9", "DBEdit1", "TDBEdit", QRect(72, 184, 73, 21), "记录号");
    row("Form9", "DBEdit2", "TDBEdit", QRect(232, 224, 81, 21), "出入情况");
    row("Form9", "DBEdit3", "TDBEdit", QRect(232, 184, 81, 21), "出入时间");
    row("Form9", "DBEdit4", "TDBEdit", QRect(72, 224, 73, 21), "员工号");
    row("Form9", "DBGrid1", "TDBGrid", QRect(8, 0, 313, 121), "");
    row("Form9", "DBNavigator1", "TDBNavigator", QRect(8, 128, 310, 33), "");
    row("Form9", "Button2", "TButton", QRect(344, 40, 65, 25), "新  增");
    row("Form9", "Button3", "TButton", QRect(344, 160, 65, 25), "关   闭");
    row("Form9", "Label1", "QLabel", QRect(16, 184, 48, 13), "记录号：");
    row("Form9", "Label2", "QLabel", QRect(168, 184, 60, 13), "出入时间：");
    row("Form9", "Label3", "QLabel", QRect(16, 224, 48, 13), "员工号：");
    row("Form9", "Label4", "QLabel", QRect(168, 224, 60, 13), "出入情况：");
}

void FormsTest::controls()
{
    QFETCH(QString, form);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // Each row builds a fresh `Program`, so no row sees state left by another.
    Program program;
    TRecordForm *f = program.form(form);
    QWidget *control = f->findChild<QWidget *>(name);
    QVERIFY(control);
    // The exact class name is compared, so a subclass of the expected kind fails the row.
    QCOMPARE(control->metaObject()->className(), kind.toLatin1());
    QCOMPARE(control->geometry(), geometry);
    // What the `text` column means depends on the kind. Grids and navigators have "", and their
    // text is never checked.
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    if (auto *box = qobject_cast<TDBEdit *>(control)) {
        QCOMPARE(box->DataField(), text);
        // Every edit box is bound both to its field and to the form's own data source.
        QCOMPARE(box->DataSource(), f->DataSource());
    }
    if (auto *grid = qobject_cast<TDBGrid *>(control))
        QCOMPARE(grid->DataSource(), f->DataSource());
    if (auto *navigator = qobject_cast<TDBNavigator *>(control)) {
        QCOMPARE(navigator->DataSource(), f->DataSource());
        // The navigator takes no focus, which is why no tab order list below contains it.
        QCOMPARE(navigator->focusPolicy(), Qt::NoFocus);
    }
}

void FormsTest::tabOrderAndFirstFocus_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Form2") << "Form2" << QStringList{"DBGrid1", "DBEdit1", "DBEdit2",
                                                     "DBEdit3", "Button1", "Button3"};
    QTest::newRow("Form3") << "Form3" << QStringList{"DBGrid1", "DBEdit1", "DBEdit2", "DBEdit3",
                                                     "DBEdit4", "Button2", "Button3"};
    // The reason box comes last, after the buttons.
    QTest::newRow("Form5") << "Form5" << QStringList{"DBGrid1", "DBEdit1", "DBEdit2", "DBEdit3",
                                                     "DBEdit4", "Button2", "Button3", "DBEdit5"};
    // The record number box comes first: it has the focus when the form shows.
    QTest::newRow("Form8") << "Form8" << QStringList{"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4",
                                                     "DBGrid1", "Button2", "Button3"};
    // Form9 has the same order as Form8: its edit boxes come before the grid.
    QTest::newRow("Form9") << "Form9" << QStringList{"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4",
                                                     "DBGrid1", "Button2", "Button3"};
}

void FormsTest::tabOrderAndFirstFocus()
{
    QFETCH(QString, form);
    QFETCH(QStringList, order);
    Program program;
    TRecordForm *f = program.form(form);
    QString first;
    // The focus widget is read while the form is shown. Before it shows, no widget of the form has
    // the focus.
    whileShown(f, [&] {
        QVERIFY(QTest::qWaitForWindowActive(f));
        first = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    });
    QCOMPARE(first, order.first());
    // The chain is read after the form has closed. Only the object names and their order matter
    // here.
    QStringList chain = tabOrder(f);
    // The chain starts anywhere; turn it to begin with the first tab stop.
    const qsizetype at = chain.indexOf(order.first());
    QVERIFY(at >= 0);
    // For example, with the chain [Button3, DBGrid1, DBEdit1, …] and `at` = 1, `mid(1) + mid(0,
    // 1)` gives [DBGrid1, DBEdit1, …, Button3].
    chain = chain.mid(at) + chain.mid(0, at);
    QCOMPARE(chain, order);
}

void FormsTest::handlersWorkOnTheFormsTable_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("addButton");
    // The `table` column is the object name of a `TTable` among `Data1`'s children, looked up with
    // `findChild` below.
    QTest::newRow("Form2") << "Form2"
                           << "renyuan1"
                           << "Button1";
    QTest::newRow("Form3") << "Form3"
                           << "chucai"
                           << "Button2";
    QTest::newRow("Form5") << "Form5"
                           << "qinjia"
                           << "Button2";
    QTest::newRow("Form8") << "Form8"
                           << "jiaban"
                           << "Button2";
    QTest::newRow("Form9") << "Form9"
                           << "cqjl"
                           << "Button2";
}

void FormsTest::handlersWorkOnTheFormsTable()
{
    QFETCH(QString, form);
    QFETCH(QString, table);
    QFETCH(QString, addButton);
    Program program;
    TRecordForm *f = program.form(form);
    auto *t = Data1->findChild<TTable *>(table);
    QCOMPARE(f->Table(), t);
    // It starts as Inactive, so if the click never ran, the comparison below fails.
    DataSetState whenAdded = DataSetState::Inactive;
    whileShown(f, [&] {
        f->findChild<QPushButton *>(addButton)->click();
        // The state is read while shown, because closing the form answers Cancel and may take the
        // table out of Insert.
        whenAdded = t->State();
    });
    QCOMPARE(whenAdded, DataSetState::Insert);
    // Every other table is left as it was.
    for (QObject *c : Data1->Components()) {
        // Only the form's own table may have left Inactive. Every other `TTable` of `Data1` must
        // be untouched.
        if (auto *other = qobject_cast<TTable *>(c); other && other != t)
            QCOMPARE(other->State(), DataSetState::Inactive);
    }
}

void FormsTest::tripFormsEditButtonAppends()
{
    Program program;
    // Two records let an append after the last one be told apart from an edit of the current one.
    program.folder.sql("ccjl.DB", "INSERT INTO ccjl (员工号) VALUES (1), (2)");
    TRecordForm *f = program.form("Form3");
    // Although its caption is 编辑, the button is expected to start an insert, as checked below.
    QCOMPARE(f->findChild<QPushButton *>("Button2")->text(), QStringLiteral("编辑"));
    whileShown(f, [&] {
        f->findChild<QPushButton *>("Button2")->click();
        QCOMPARE(Data1->chucai->State(), DataSetState::Insert);
        QCOMPARE(Data1->chucai->insertBeforeKey(), 0); // after the last record, not an edit
    });
}

void FormsTest::reasonBoxTakesTwentyBytes()
{
    Program program;
    TRecordForm *f = program.form("Form5");
    auto *reason = f->findChild<TDBEdit *>("DBEdit5");
    whileShown(f, [&] {
        // Button2 is clicked first, so the table is in Insert (as handlersWorkOnTheFormsTable
        // checks for Form5) when the box is typed into.
        f->findChild<QPushButton *>("Button2")->click();
        reason->setFocus();
        for (QChar ch : QStringLiteral("因病住院治疗需要休养一周"))
            QTest::sendKeyEvent(QTest::Click, reason, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // Twelve characters are typed and the first ten are kept. At twenty bytes, the box counts
        // each of these characters as two bytes.
        QCOMPARE(reason->text(), QStringLiteral("因病住院治疗需要休养"));
    });
}

void FormsTest::leaveGridShowsItsFields()
{
    Program program;
    TRecordForm *f = program.form("Form5");
    auto *grid = f->findChild<TDBGrid *>("DBGrid1");
    whileShown(f, [&] {
        // The titles are read while the form is shown, so they are measured with the grid's font
        // as displayed. The five numbers are passed with the leave table's fields.
        verifyGridColumns(TDBGridInspector(grid).titles(), grid->font(), tables::leave().fields,
                          {10, 10, 18, 18, 20});
    });
}

void FormsTest::onlyTheStaffFormKeepsItsPixels()
{
    Program program;
    // Form2 has Scaled off and Form3 has it on. Only the staff form is expected to keep design
    // pixels.
    QVERIFY(!program.form("Form2")->property("Scaled").toBool());
    QVERIFY(program.form("Form3")->property("Scaled").toBool());
    // On a 120-dpi screen the staff form's font keeps its 96-dpi height of 11 pixels.
    const QFont design(QStringLiteral("MS Sans Serif"), 8);
    // 8 points at 96 dpi is 8 × 96 / 72 ≈ 10.7, rounded to 11 pixels. At 120 dpi a scaled font
    // would be about 13.3, but the unscaled one stays at 11.
    QCOMPARE(TForm::unscaledFont(design, 120).pixelSize(), 11);
    // At 96 dpi nothing needs undoing, so the design font comes back unchanged.
    QCOMPARE(TForm::unscaledFont(design, 96), design);
}

void FormsTest::gridReachesItsLastColumn_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("overflows"); // whether the columns, indicator included, are wider
    QTest::newRow("Form2") << "Form2" << false;
    QTest::newRow("Form3") << "Form3" << true;
    QTest::newRow("Form5") << "Form5" << true;
    QTest::newRow("Form8") << "Form8" << false;
    QTest::newRow("Form9") << "Form9" << true;
}

void FormsTest::gridReachesItsLastColumn()
{
    QFETCH(QString, form);
    QFETCH(bool, overflows);
    Program program;
    TRecordForm *f = program.form(form);
    auto *grid = f->findChild<TDBGrid *>("DBGrid1");
    whileShown(f, [&] {
        QCoreApplication::processEvents(); // the scroll bars show or hide after a queued call
        QHeaderView *titles = TDBGridInspector(grid).titles();
        QWidget *view = grid->viewport();
        // The title row stands over the view right of the indicator column.
        const int indicator = titles->x() - view->x();
        QCOMPARE(titles->geometry().right(), view->geometry().right());
        // For example, an indicator of 11 and titles 300 wide against a view 285 wide give 311 >
        // 285, so the grid overflows and must show its scroll bar.
        QCOMPARE(indicator + titles->length() > view->width(), overflows);
        QScrollBar *bar = grid->horizontalScrollBar();
        QCOMPARE(bar->isVisible(), overflows);
        // Scrolled to its end, the last column ends on the last pixel of the view.
        bar->setValue(bar->maximum());
        // `logicalIndex(count - 1)` picks the column shown last, even if columns were moved.
        const int last = titles->logicalIndex(titles->count() - 1);
        const int right = titles->sectionViewportPosition(last) + titles->sectionSize(last);
        // With a scroll bar, the last column's right edge meets the header's width. Without one,
        // nothing scrolls, so it ends at the sum of the section sizes.
        QCOMPARE(right, overflows ? titles->width() : titles->length());
    });
}

void FormsTest::findKeysInEveryForm_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("found"); // the record of employee 1002
    // 1002 is the second staff record inserted in `filterRecords`, and the third record in each
    // other table. That place is the key expected.
    QTest::newRow("Form2") << "Form2" << 2;
    QTest::newRow("Form3") << "Form3" << 3;
    QTest::newRow("Form5") << "Form5" << 3;
    QTest::newRow("Form8") << "Form8" << 3;
    QTest::newRow("Form9") << "Form9" << 3;
}

// Ctrl+F opens the grid's find bar from wherever the focus is, F3 finds again, Escape gives the
// focus back; before Ctrl+F nothing of it shows.
void FormsTest::findKeysInEveryForm()
{
    QFETCH(QString, form);
    QFETCH(int, found);
    Program program;
    addFilterRecords(program, form);
    TRecordForm *f = program.form(form);
    auto *grid = f->findChild<TDBGrid *>("DBGrid1");
    whileShown(f, [&] {
        QVERIFY(QTest::qWaitForWindowActive(f));
        // The widget that has the focus when the form shows is remembered, to check later that
        // Escape gives it back.
        QWidget *first = QApplication::focusWidget();
        // No find bar exists yet, so `findBar()` gives null until Ctrl+F makes one.
        QVERIFY(!TDBGridInspector(grid).findBar());
        // Ctrl+F goes to the focused widget rather than the grid, so the shortcut must work from
        // wherever the focus is.
        QTest::keyClick(first, Qt::Key_F, Qt::ControlModifier);
        auto *text = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(text && text->objectName() == "findText" && grid->isAncestorOf(text));
        // From here on, any message box is recorded instead of shown. It must stay empty.
        MessageBoxRecorder boxes;
        // Text in braces names a key, so this types "1002" and then presses Return.
        pressKeys(text, "1002{Return}");
        QCOMPARE(f->Table()->currentKey(), found);
        QCOMPARE(f->Table()->FieldByName("员工号")->DisplayText(), QStringLiteral("1002"));
        // The only match: F3 comes round to it again.
        QTest::keyClick(text, Qt::Key_F3);
        QCOMPARE(f->Table()->currentKey(), found);
        // The status label may change only after the search has run, so the comparison is retried
        // until it matches or times out.
        QTRY_COMPARE(TDBGridInspector(grid).findBar()->findChild<QLabel *>("findStatus")->text(),
                     QStringLiteral("已从头开始，1 条匹配"));
        pressKeys(text, "{Esc}");
        QVERIFY(!TDBGridInspector(grid).findBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), first);
        // Shift+F3 with the bar closed looks for the same text.
        QTest::keyClick(first, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(f->Table()->currentKey(), found);
        QVERIFY(!TDBGridInspector(grid).findBar()->isVisible());
        // `value(0)` gives a default request when no box was raised, so the failure message can
        // always be built.
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    });
}

void FormsTest::filtersByTheFormsFields_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<int>("sameStaff");  // records in view: of employee 1001
    QTest::addColumn<int>("both");       // of employee 1001 in November 2026
    QTest::addColumn<QString>("filter"); // what the find bar says with both on

    // The staff form offers no month item. "Show all" stays disabled until a filter is on.
    const QStringList staffOnly{"只显示此员工的记录", "显示全部记录 (off)"};
    const QStringList both{"只显示此员工的记录", "只显示本月", "显示全部记录 (off)"};
    // 1001 appears once among the three staff, so both filters leave one record.
    QTest::newRow("Form2") << "Form2" << staffOnly << 1 << 1 << "筛选：员工号 = 1001";
    for (const char *form : {"Form3", "Form5", "Form8", "Form9"})
        QTest::newRow(form) << form << both << 3 << 2 << "筛选：员工号 = 1001，2026年11月";
}

// Each form names its staff field and the date that places a record in a month: the grid's
// menu filters by them, the month alone taking the three records of November by that date.
void FormsTest::filtersByTheFormsFields()
{
    QFETCH(QString, form);
    QFETCH(QStringList, menu);
    QFETCH(int, sameStaff);
    QFETCH(int, both);
    QFETCH(QString, filter);
    Program program;
    addFilterRecords(program, form);
    TRecordForm *f = program.form(form);
    auto *grid = f->findChild<TDBGrid *>("DBGrid1");
    // The month steps run only for forms whose menu offers the month item.
    const bool byMonth = menu.contains("只显示本月");
    whileShown(f, [&] {
        QVERIFY(QTest::qWaitForWindowActive(f));
        // The grid gets the focus so that the menu and the keys below act on it.
        grid->setFocus();
        // The menu is read before any filter, so "show all" is still off.
        QCOMPARE(menuItems(grid), menu);
        MessageBoxRecorder boxes;
        TDataSet *table = f->Table();
        // "{menu:…}" picks the context menu item with that text.
        pressKeys(grid, "{menu:只显示此员工的记录}");
        QCOMPARE(table->RecordCount(), sameStaff);
        if (byMonth) {
            pressKeys(grid, "{menu:只显示本月}");
            QCOMPARE(table->RecordCount(), both);
        }
        // The find bar shows while a filter is on, and its label states the filters.
        const TDBFindBar *bar = TDBGridInspector(grid).findBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->findChild<QLabel *>("filterText")->text(), filter);
        if (byMonth) {
            // The month alone: November by the form's date, not by another.
            pressKeys(grid, "{menu:只显示此员工的记录}");
            // Picking the staff item a second time leaves the month alone. Three records fall in
            // November by the form's date: 11-03, 11-20 and 11-30.
            QCOMPARE(table->RecordCount(), 3);
        }
        pressKeys(grid, "{menu:显示全部记录}");
        // Form2's table holds three staff records, and each other table holds four.
        QCOMPARE(table->RecordCount(), form == "Form2" ? 3 : 4);
        // With the filters cleared, the table is back on key 1, the first record.
        QCOMPARE(table->currentKey(), 1);
        QVERIFY(!bar->isVisible());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    });
}

// `QTEST_MAIN` makes the application object the forms and widgets need, then runs every private
// slot.
QTEST_MAIN(FormsTest)
#include "tst_forms.moc"
