// The application shell: title, error box, creation and references, the main menu.
#include "app/startup.h"
#include "app/unit1.h"
#include "data/unit6.h"
#include "forms/unit2.h"
#include "forms/unit3.h"
#include "forms/unit5.h"
#include "forms/unit8.h"
#include "forms/unit9.h"
#include "platform/core/error.h"
#include "platform/core/referrer.h"
#include "platform/db/storageengine.h"
#include "platform/db/tfield.h"
#include "platform/db/tquery.h"
#include "platform/db/ttable.h"
#include "platform/dbui/tdbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/tapplication_p.h"
#include "platform/ui/tdatamodule.h"
#include "report/unit4.h"
#include "tests/testsupport.h"

#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

namespace {

// A component that refers to another by name, as the data-aware controls do.
class Link : public QObject, public Referrer
{
public:
    // The reference name goes into the "Target" property at construction, so the application can
    // read it when the component is created and resolve it once the named object exists.
    Link(QObject *parent, const QString &reference) : QObject(parent)
    {
        setObjectName(QStringLiteral("Link"));
        setProperty("Target", reference);
    }
    // Lists the one property whose value is a reference; the application reads the name to resolve
    // from it.
    QList<QByteArray> referenceProperties() const override { return {"Target"}; }
    // The application calls this once the name resolves; `target` stays null until then, which the
    // tests read as still pending.
    void resolveReference(const QByteArray &, QObject *component) override { target = component; }
    QObject *target = nullptr;
};

// A form that exists before its data module: its link names "DATAX.source" in capitals while the
// module's object name is "DataX", so resolving it also shows that module names match without
// regard to case.
class EarlyForm : public TForm
{
public:
    EarlyForm()
    {
        setObjectName(QStringLiteral("EarlyForm"));
        link = new Link(this, QStringLiteral("DATAX.source"));
    }
    Link *link;
};

// A data module holding an object named "source" and a link whose reference has no module part, so
// that reference resolves inside the module itself.
class DataX : public TDataModule
{
public:
    DataX()
    {
        setObjectName(QStringLiteral("DataX"));
        (new QObject(this))->setObjectName(QStringLiteral("source"));
        own = new Link(this, QStringLiteral("source"));
    }
    Link *own;
};

// A form whose control waits until the form is first shown, and refers to `reference` then.
class LateForm : public TForm
{
public:
    // The default reference names a module that never exists, so building its control can never be
    // bound.
    explicit LateForm(const QString &reference = QStringLiteral("NOWHERE.source"))
    {
        setObjectName(QStringLiteral("LateForm"));
        // The link is made only when the form is first shown, so until then the form has no
        // children and no pending reference.
        buildControlsWhenShown([this, reference] { link = new Link(this, reference); });
    }
    Link *link = nullptr;
};

// Filled in by app.CreateForm(), which the tests then read through these pointers.
EarlyForm *earlyForm = nullptr;
DataX *dataX = nullptr;
LateForm *lateForm = nullptr;

// Runs `check` once the next modal loop is running, then closes the form that loop shows.
void whenModal(const std::function<void(TForm *)> &check)
{
    // A zero timer fires only once an event loop runs; the caller shows a form modally right after
    // this, so the timer fires inside that modal loop and sees the form as the active modal
    // widget.
    QTimer::singleShot(0, [check] {
        auto *form = qobject_cast<TForm *>(QApplication::activeModalWidget());
        QVERIFY(form);
        check(form);
        // Closing the form ends the modal loop, so the call that showed it returns and the test
        // can go on.
        form->Close();
    });
}

} // namespace

class ShellTest : public QObject
{
    Q_OBJECT
private slots:
    void titleFromTheExecutable_data();
    void titleFromTheExecutable();
    void errorBoxAppendsAFullStop_data();
    void errorBoxAppendsAFullStop();
    void referencesWaitForTheirModule();
    void objectsAreCreatedInOrderAndBound();
    void controlsThatCannotBeBoundAreNotShown();
    void mainMenuIsLaidOutAsDesigned();
    void menuButtonsShowTheirFormsModally();
    void menuOpensNoFormOnAServerOutOfReach_data();
    void menuOpensNoFormOnAServerOutOfReach();
    void closeButtonEndsTheProgramDestroyingInReverse();
    void pendingRecordsAreAskedForBeforeTheProgramEnds_data();
    void pendingRecordsAreAskedForBeforeTheProgramEnds();
};

void ShellTest::titleFromTheExecutable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // An all-lowercase name stays as it is; a name with any capital becomes one capital followed
    // by lowercase, e.g. "VANTOREL.EXE" gives "Vantorel".
    QTest::newRow("plain") << "/opt/app/vantorel"
                           << "vantorel";
    QTest::newRow("capitals") << "/opt/app/VanTOREL"
                              << "Vantorel";
    QTest::newRow("extension") << "C:/Program/VANTOREL.EXE"
                               << "Vantorel";
    QTest::newRow("cut at the first dot") << "/x/Attend.old.exe"
                                          << "Attend";
    QTest::newRow("one letter") << "/x/Q"
                                << "Q";
}

void ShellTest::titleFromTheExecutable()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TApplicationInternals::titleFromExecutable(path), title);
}

void ShellTest::errorBoxAppendsAFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added unless the text ends in '.', '!', a quote, a closing bracket or '。', or
    // is empty; a '?' is not an ending, so "Why?" becomes "Why?.".
    QTest::newRow("letter") << "Cannot open"
                            << "Cannot open.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("question") << "Why?"
                              << "Why?.";
    QTest::newRow("digit") << "range 1 to 7"
                           << "range 1 to 7.";
    QTest::newRow("quote") << "for field '员工号'"
                           << "for field '员工号'";
    QTest::newRow("bracket") << "(x)"
                             << "(x)";
    QTest::newRow("chinese") << "数据没有保存"
                             << "数据没有保存.";
    QTest::newRow("ideographic full stop") << "下班时间必须晚于上班时间。"
                                           << "下班时间必须晚于上班时间。";
    QTest::newRow("empty") << ""
                           << "";
}

void ShellTest::errorBoxAppendsAFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The executable path given here sets the caption the error box shows, "vantorel".
    TApplication app(QStringLiteral("/opt/vantorel"));
    MessageBoxRecorder boxes;
    // guarded() returns false when its action throws, and the box is captured by the recorder
    // instead of being shown.
    QVERIFY(!guarded([&] { throw Error(message); }));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, shown);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("vantorel"));
    QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    QCOMPARE(boxes.boxes[0].buttons, MsgButtons::OK);
}

void ShellTest::referencesWaitForTheirModule()
{
    TApplication app(QStringLiteral("/opt/vantorel"));
    // The data module does not exist yet, so the form's reference stays pending and its target
    // null.
    app.CreateForm(earlyForm);
    QCOMPARE(earlyForm->link->target, nullptr);
    QCOMPARE(TApplicationInternals::pendingReferences(app), QStringList{"DATAX.source"});
    // Creating the module resolves both the earlier form's pending reference and the module's own.
    app.CreateForm(dataX);
    // Module names match without regard to case; a reference inside the module resolves too.
    QVERIFY(TApplicationInternals::pendingReferences(app).isEmpty());
    QCOMPARE(earlyForm->link->target, dataX->findChild<QObject *>("source"));
    QCOMPARE(dataX->own->target, dataX->findChild<QObject *>("source"));
}

void ShellTest::objectsAreCreatedInOrderAndBound()
{
    TApplication app(QCoreApplication::applicationFilePath());
    // CreateModules makes the forms and the data module in the order checked below; the first one
    // made becomes the main form.
    CreateModules(app);
    QStringList names;
    for (QObject *m : TApplicationInternals::modules(app))
        names << m->objectName();
    // Form2, Form3 and Form5 come before Data1, so their references wait until Data1 is created.
    QCOMPARE(names, QStringList({"Form1", "Form2", "Form3", "Form5", "Data1", "Form8", "Form9",
                                 "QuickReport4"}));
    QCOMPARE(app.MainForm(), Form1);
    // Forms made before the data module waited for it; all are bound now.
    QVERIFY(TApplicationInternals::pendingReferences(app).isEmpty());
    QCOMPARE(Form2->DataSource(), Data1->renyuan);
    QCOMPARE(Form5->DataSource(), Data1->qinjia1);
    QCOMPARE(Form9->DataSource(), Data1->cqjl1);
    QCOMPARE(QuickReport4->DataSet(), Data1->Query1);
    for (QObject *m : TApplicationInternals::modules(app)) {
        if (m->isWidgetType())
            QVERIFY(!static_cast<QWidget *>(m)->isVisible());
    }
    // The record forms stand where they were designed, with their captions.
    QCOMPARE(Form2->windowTitle(), QStringLiteral("form2"));
    QCOMPARE(Form2->pos(), QPoint(205, 101));
    QCOMPARE(Form9->windowTitle(), QStringLiteral("Form9"));
    // The design gives the outer size; the window's client size is that less the frame allowance.
    QCOMPARE(Form9->size(), QSize(430 - TForm::kDesignFrameWidth, 284 - TForm::kDesignFrameHeight));
    // The main menu holds its buttons; a record form builds its controls when first shown, and
    // binds them then.
    QVERIFY(Form1->findChild<QPushButton *>("Button7"));
    // Record forms build their controls lazily, so the grid exists only after BuildControls(), and
    // its data source is bound at once because Data1 already exists.
    QVERIFY(!Form2->ControlsBuilt() && !Form2->findChild<QWidget *>("DBGrid1"));
    Form2->BuildControls();
    auto *grid = Form2->findChild<TDBGrid *>("DBGrid1");
    QVERIFY(grid);
    QCOMPARE(grid->DataSource(), Data1->renyuan);
    QVERIFY(TApplicationInternals::pendingReferences(app).isEmpty());
}

void ShellTest::controlsThatCannotBeBoundAreNotShown()
{
    TApplication app(QCoreApplication::applicationFilePath());
    CreateModules(app);
    // Made after the modules, with a reference that never resolves, so every attempt to build its
    // controls fails.
    app.CreateForm(lateForm);
    MessageBoxRecorder boxes;
    QTimer::singleShot(0, [&] {
        // Ending the application whatever the checks do lets app.Run() below return.
        const auto end = qScopeGuard([] { Application->Terminate(); });
        // Through ShowModal, and through a plain show: the error box each time, the form stays
        // hidden without its control, and the next showing tries again.
        // Should the form show after all, it is closed again, so that the check below fails.
        QTimer::singleShot(0, lateForm, [] { lateForm->Close(); });
        QVERIFY(!guarded([] { lateForm->ShowModal(); }));
        // A plain show takes the same path as ShowModal: another error box, and the form stays
        // hidden.
        lateForm->show();
        QVERIFY(!lateForm->isVisible());
        QVERIFY(!lateForm->ControlsBuilt());
        QVERIFY(lateForm->findChildren<QObject *>().isEmpty());
    });
    // Run() returns 0 because the guard calls Terminate() after the checks.
    QCOMPARE(app.Run(), 0);
    // One box for each of the two showings, both naming the reference that could not be resolved.
    QCOMPARE(boxes.boxes.size(), 2);
    for (const auto &box : boxes.boxes)
        QCOMPARE(box.text, QStringLiteral("Unresolved references: NOWHERE.source."));
    // A failed build leaves no reference behind as pending.
    QVERIFY(TApplicationInternals::pendingReferences(app).isEmpty());
}

void ShellTest::mainMenuIsLaidOutAsDesigned()
{
    TApplication app(QCoreApplication::applicationFilePath());
    CreateModules(app);
    QCOMPARE(Form1->windowTitle(), QStringLiteral("form1"));
    // Position and size match the design, the size again less the frame allowance.
    QCOMPARE(Form1->pos(), QPoint(361, 110));
    QCOMPARE(Form1->size(), QSize(166 - TForm::kDesignFrameWidth, 357 - TForm::kDesignFrameHeight));
    auto *group = Form1->findChild<QGroupBox *>("GroupBox1");
    QCOMPARE(group->geometry(), QRect(8, 8, 137, 273));
    QCOMPARE(group->title(), QStringLiteral("Vantorel"));

    const QStringList captions{"员工信息", "出差记录",   "请假记录", "加班记录",
                               "出勤记录", "月考勤统计", "关闭"};
    // The first six buttons sit in the group box, 40 pixels apart from y 24 (24, 64, ..., 224);
    // the seventh, "关闭", sits on the form below the group at y 288 and is taller.
    for (int i = 0; i < 7; ++i) {
        auto *button = Form1->findChild<QPushButton *>(QStringLiteral("Button%1").arg(i + 1));
        QCOMPARE(button->text(), captions[i]);
        QCOMPARE(button->parentWidget(), i < 6 ? static_cast<QWidget *>(group) : Form1);
        QCOMPARE(button->geometry(),
                 i < 6 ? QRect(32, 24 + 40 * i, 73, 25) : QRect(40, 288, 73, 33));
        // With no default button, Return reaches the focused button, which
        // menuButtonsShowTheirFormsModally relies on.
        QVERIFY(!button->isDefault() && !button->autoDefault());
    }

    // Focus starts on the first button and Tab runs through all seven, round and round; Escape
    // does nothing; resizing moves nothing.
    Form1->show();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QStringList order;
    // Eight steps for seven buttons, so the last entry shows Tab wrapping back to Button1.
    for (int i = 0; i < 8; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"Button1", "Button2", "Button3", "Button4", "Button5", "Button6",
                                 "Button7", "Button1"}));
    QTest::keyClick(Form1, Qt::Key_Escape);
    QVERIFY(Form1->isVisible());
    // The group keeps its designed geometry, so nothing lays the form out again on resize.
    Form1->resize(600, 600);
    QCOMPARE(group->geometry(), QRect(8, 8, 137, 273));
}

void ShellTest::menuButtonsShowTheirFormsModally()
{
    TApplication app(QCoreApplication::applicationFilePath());
    CreateModules(app);
    AttendanceFolder folder;
    // Every dataset is pointed at a fresh folder so that each form can open its table when shown.
    for (QObject *c : Data1->Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(folder.path());
    }
    MessageBoxRecorder boxes;
    Form1->show();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    // Button n (1 to 5) opens the n-th form in this list.
    const QList<TForm *> forms{Form2, Form3, Form5, Form8, Form9};
    for (int i = 0; i < forms.size(); ++i) {
        auto *button = Form1->findChild<QPushButton *>(QStringLiteral("Button%1").arg(i + 1));
        button->setFocus();
        TForm *shown = nullptr;
        // Set up before the key press, because the press blocks in the form's modal loop until
        // whenModal closes it.
        whenModal([&](TForm *form) {
            shown = form;
            QVERIFY(form->isVisible() && form->isModal());
            QCOMPARE(form->windowModality(), Qt::ApplicationModal);
        });
        // Enter on the focused button clicks it, as a mouse click would.
        QTest::keyClick(button, i % 2 ? Qt::Key_Return : Qt::Key_Space);
        QCOMPARE(shown, forms[i]);
        QVERIFY(!forms[i]->isVisible());
        // After the modal form closes, the main menu is active again and focus returns to the
        // button that opened it.
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(QApplication::focusWidget(), button);
    }
    // The same instance every time.
    TForm *again = nullptr;
    whenModal([&](TForm *form) { again = form; });
    // A second click on Button1 shows Form2 again, the same instance, not a new one.
    Form1->findChild<QPushButton *>("Button1")->click();
    QCOMPARE(again, Form2);
    // Each form opened its table when shown, and nothing went wrong.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    // The table behind the clock-record form, Form9, was opened when the form was shown and is
    // left browsing.
    QCOMPARE(Data1->cqjl->State(), DataSetState::Browse);
}

void ShellTest::menuOpensNoFormOnAServerOutOfReach_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("form");
    QTest::newRow("staff") << 1 << "Form2";
    QTest::newRow("trips") << 2 << "Form3";
    QTest::newRow("leave") << 3 << "Form5";
    QTest::newRow("overtime") << 4 << "Form8";
    QTest::newRow("clock") << 5 << "Form9";
}

// A server that cannot be reached opens no record form on tables it cannot read: the error box
// names the server, and the menu's next click, once the tables can be reached, opens the form.
void ShellTest::menuOpensNoFormOnAServerOutOfReach()
{
    QFETCH(int, button);
    QFETCH(QString, form);
    TApplication app(QCoreApplication::applicationFilePath());
    CreateModules(app);
    const auto placeTables = [](const QString &location) {
        for (QObject *c : Data1->Components()) {
            if (auto *dataset = qobject_cast<TDataSet *>(c))
                dataset->setDatabaseName(location);
        }
    };
    // A server address whose socket directory does not exist, so opening any table there fails.
    const QString server = QStringLiteral("host=/nonexistent/vantorel dbname=attendance");
    placeTables(server);
    MessageBoxRecorder boxes;
    QStringList shown;
    // Every 10 ms any modal form is recorded and closed; should a form open, the click returns
    // instead of blocking, and the list shows it.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&] {
        if (auto *modal = qobject_cast<TForm *>(QApplication::activeModalWidget())) {
            shown << modal->objectName();
            modal->Close();
        }
    });
    watch.start();
    auto *menuButton = Form1->findChild<QPushButton *>(QStringLiteral("Button%1").arg(button));
    menuButton->click();
    // The failed open stops the form from showing at all.
    QCOMPARE(shown, QStringList());
    QCOMPARE(boxes.boxes.size(), 1);
    // The error text names the server in the same form that describeLocation() gives.
    QVERIFY2(boxes.boxes[0].text.contains(describeLocation(server)),
             qPrintable(boxes.boxes[0].text));

    AttendanceFolder folder;
    // Once the tables can be reached, the same button opens its form with no new box.
    placeTables(folder.path());
    menuButton->click();
    QCOMPARE(shown, QStringList{form});
    QCOMPARE(boxes.boxes.size(), 1);
}

void ShellTest::closeButtonEndsTheProgramDestroyingInReverse()
{
    TApplication app(QCoreApplication::applicationFilePath());
    CreateModules(app);
    QStringList destroyed;
    // Each module records its own name when destroyed, so the order of destruction can be checked.
    for (QObject *m : TApplicationInternals::modules(app))
        connect(m, &QObject::destroyed, this,
                [&destroyed, name = m->objectName()] { destroyed << name; });
    // Clicking the close button once the event loop runs ends the program, so app.Run() returns 0.
    QTimer::singleShot(0, [] { Form1->findChild<QPushButton *>("Button7")->click(); });
    QCOMPARE(app.Run(), 0);
    // The exact reverse of the creation order checked in objectsAreCreatedInOrderAndBound.
    QCOMPARE(destroyed, QStringList({"QuickReport4", "Form9", "Form8", "Data1", "Form5", "Form3",
                                     "Form2", "Form1"}));
}

void ShellTest::pendingRecordsAreAskedForBeforeTheProgramEnds_data()
{
    QTest::addColumn<bool>("staffPending");
    QTest::addColumn<bool>("clockPending");
    QTest::addColumn<bool>("duplicateStaff");
    // The answers given, one per box, in the order the boxes come: the question ("Q"), which
    // is answered with OK or Cancel, or an error box ("E"), answered with OK.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("staffStored");
    QTest::addColumn<QString>("clocksStored");
    // How often the main menu is closed; the program must end with the last.
    QTest::addColumn<int>("closes");

    // Rows give, in order: a staff record left pending, a clock record left pending, a staff
    // number 7 already stored, the boxes with their answers, the staff numbers stored, the count
    // of clock records stored, and how often the menu is closed.
    QTest::newRow("nothing pending: no question") << false << false << false << QStringList() << ""
                                                  << "0" << 1;
    QTest::newRow("OK stores, Cancel drops, in creation order")
        << true << true << false << QStringList{"Q:ok", "Q:cancel"} << "7"
        << "0" << 1;
    QTest::newRow("both stored") << true << true << false << QStringList{"Q:ok", "Q:ok"} << "7"
                                 << "1" << 1;
    // A store that fails keeps the program running with the record pending; the second close
    // asks again.
    QTest::newRow("a refused store keeps the program")
        << true << false << true << QStringList{"Q:ok", "E:ok", "Q:cancel"} << "7"
        << "0" << 2;
}

void ShellTest::pendingRecordsAreAskedForBeforeTheProgramEnds()
{
    QFETCH(bool, staffPending);
    QFETCH(bool, clockPending);
    QFETCH(bool, duplicateStaff);
    QFETCH(QStringList, boxes);
    QFETCH(QString, staffStored);
    QFETCH(QString, clocksStored);
    QFETCH(int, closes);

    AttendanceFolder folder;
    TApplication app(QCoreApplication::applicationFilePath());
    CreateModules(app);
    for (QObject *c : Data1->Components()) {
        if (auto *dataset = qobject_cast<TDataSet *>(c))
            dataset->setDatabaseName(folder.path());
    }
    // Posted in full before anything is left pending, so that the pending record's number is a
    // duplicate.
    if (duplicateStaff) {
        Data1->renyuan1->Open();
        Data1->renyuan1->Append();
        Data1->renyuan1->FieldByName("员工号")->setText("7");
        Data1->renyuan1->Post();
    }
    // Append and setText without Post leave the record pending, which the close is to ask about.
    if (staffPending) {
        Data1->renyuan1->Open();
        Data1->renyuan1->Append();
        Data1->renyuan1->FieldByName("员工号")->setText("7");
    }
    if (clockPending) {
        Data1->cqjl->Open();
        Data1->cqjl->Append();
        Data1->cqjl->FieldByName("员工号")->setText("8");
    }

    MessageBoxRecorder recorder;
    // One answer queued per expected box in order: ":ok" gives mrOk, anything else mrCancel.
    for (const QString &box : std::as_const(boxes))
        recorder.answers << (box.endsWith(QStringLiteral(":ok")) ? int(mrOk) : int(mrCancel));
    auto *close = Form1->findChild<QPushButton *>("Button7");
    // Each click schedules the next until `closes` reaches zero; the program must end on the last
    // one, or app.Run() would not return.
    std::function<void()> closeMenu = [&] {
        close->click();
        if (--closes > 0)
            QTimer::singleShot(0, close, closeMenu);
    };
    QTimer::singleShot(0, close, closeMenu);
    QCOMPARE(app.Run(), 0);
    QStringList seen;
    for (qsizetype i = 0; i < recorder.boxes.size(); ++i) {
        const MessageBoxRequest &r = recorder.boxes[i];
        // A box is taken as the question by its text; any other box counts as an error box.
        const bool question = r.text == QStringLiteral("数据没有保存,需要保存吗?");
        if (question)
            QCOMPARE(r.caption, QStringLiteral("提示"));
        // The answer part comes from the expected row, so this checks the kind and number of boxes
        // in order, while the answers themselves act through what is stored.
        seen << (question ? QStringLiteral("Q:") : QStringLiteral("E:")) +
                    boxes.value(i).section(u':', 1);
    }
    QCOMPARE(seen, boxes);

    // What reached the files.
    QCOMPARE(folder.scalar("ryxx.DB", "SELECT group_concat(员工号) FROM ryxx"), staffStored);
    QCOMPARE(folder.scalar("cqjl.DB", "SELECT count(*) FROM cqjl"), clocksStored);
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
