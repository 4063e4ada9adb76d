// The report's preview window: its tool bar, zoom, paging, status bar, the layout while it is
// shown, closing it early, saving, loading, PDF export, printer setup and printing.
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/tfield.h"
#include "platform/db/tquery.h"
#include "platform/report/pagestore.h"
#include "platform/report/previewwindow_p.h"
#include "platform/report/printing.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/guard.h"
#include "report/unit4.h"
#include "tests/testsupport.h"

#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// The staff report over a query of the staff table holding `rows` people: 30 rows make 2
// pages, 60 make 3, 200 make 8 and 300 make 11.
struct Fixture
{
    // Rows of zero or less add no one to the staff table. The query is then named, pointed at the
    // folder, given its SQL and fields, and opened before the report is handed it, so the report
    // gets a data set that is already open.
    explicit Fixture(int rows)
    {
        if (rows > 0) {
            // The recursive CTE counts i from 1 up to `rows` and inserts one person for each: with
            // rows = 3 the table gets 1 员工1, 2 员工2 and 3 员工3, all in one department, which is why
            // 员工60 is the last name of a 60-row report.
            folder.sql("ryxx.DB", QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                 "SELECT i + 1 FROM n WHERE i < %1) INSERT INTO "
                                                 "ryxx SELECT i, '员工' || i, '部门' FROM n")
                                      .arg(rows));
        }
        query.setObjectName("Query1");
        query.setDatabaseName(folder.path());
        query.setSQL({"SELECT 员工号, 姓名, 部门 FROM ryxx ORDER BY 员工号"});
        // One TField is made for each field of the staff table's definition, in that order, before
        // Open; the query is passed to each as both of its last two arguments.
        for (const FieldDef &def : tables::staff().fields)
            new TField(def, &query, &query);
        query.Open();
        report.setDataSet(&query);
    }
    // A printer that writes a PDF file counts as installed.
    QString printToPdf()
    {
        // The PDF lands in the fixture's temporary folder, so it goes away with the fixture. Tests
        // use QFile::exists on the returned path to show that nothing was printed, and pdfPages to
        // count what was.
        const QString file = dir.filePath("printed.pdf");
        report.printer().setOutputFormat(QPrinter::PdfFormat);
        report.printer().setOutputFileName(file);
        return file;
    }

    // Members are built in the order declared, so the folder exists before the constructor body
    // fills it and points the query at it. They are destroyed in reverse order: the report first,
    // then the query, the temporary folder and the attendance folder.
    AttendanceFolder folder;
    QTemporaryDir dir;
    // No parent: the fixture owns the query as a member.
    TQuery query{nullptr};
    TQuickReport4 report;
};

// Shows each look at a progress window over the preview to `seen`, while it lives.
class ProgressWatch
{
public:
    // An interval of 0 makes the timer fire on every pass of whichever event loop runs, including
    // the loop of a modal progress dialog, so `seen` is called again and again while one is up;
    // callers drop repeats themselves. The lambda holds the preview by reference, so a watch must
    // not outlive its preview.
    ProgressWatch(const PreviewWindow &preview, std::function<void(QDialog &)> seen)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [&preview, seen = std::move(seen)] {
            // qobject_cast gives null when there is no modal widget or it is not a dialog. The
            // preview is itself modal, so it is skipped by address and only other dialogs reach
            // `seen`.
            auto *progress = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (progress && progress != &preview)
                seen(*progress);
        });
        m_timer.start();
    }

private:
    // Destroying the watch destroys the timer, which stops the calls; the printing test ends the
    // watch in a block for that reason.
    QTimer m_timer;
};

// Searches all descendants of the preview by object name; Q_ASSERT checks, in debug builds, that
// one was found, and callers use the result at once.
QToolButton *button(const PreviewWindow &w, const char *name)
{
    auto *b = w.findChild<QToolButton *>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

// The text of the label with that object name, used for the "PagePanel" and "ProgressPanel" labels
// of the status bar.
QString panel(const PreviewWindow &w, const char *name)
{
    return w.findChild<QLabel *>(QString::fromLatin1(name))->text();
}

// The checked zoom buttons, in a fixed order; comparing the result with a one-item list proves
// exactly one of the three is down.
QStringList zoomsDown(const PreviewWindow &w)
{
    QStringList down;
    for (const char *name : {"ZoomToFit", "Zoom100", "ZoomToWidth"}) {
        if (button(w, name)->isChecked())
            down << name;
    }
    return down;
}

// The layout runs once the window is shown. qWaitFor keeps processing events while it polls, so
// the layout can advance; it returns false after 30 seconds if it has not ended, which callers
// turn into a failure with QVERIFY.
bool finish(PreviewWindow &w)
{
    w.show();
    return QTest::qWaitFor([&] { return !PreviewWindowInspector(w).layoutRunning(); }, 30000);
}

// A copy of every page, index 0 up to count − 1, so the pages before and after a load or a failed
// load can be compared with ==.
QList<page::Page> pagesOf(const PageStore &store)
{
    QList<page::Page> pages;
    for (int i = 0; i < store.count(); ++i)
        pages << store.at(i);
    return pages;
}

// The text of a PDF file, pages ended by form feeds. Qt's PDF writer maps a glyph that the CJK
// font shares between a radical and an ideograph to the radical (U+2F08 for 人); compatibility
// normalisation folds such text back.
QString pdfText(const QString &file)
{
    // "-" sends the text to standard output. If pdftotext cannot be started or writes nothing, the
    // text read is empty and every check on it fails.
    QProcess p;
    p.start("pdftotext", {"-enc", "UTF-8", file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// pdftotext ends each page with a form feed, so the count is the page count: a two-page file reads
// "page 1\fpage 2\f", giving 2, and splitting it on \f gives three parts, the last empty.
int pdfPages(const QString &file)
{
    return int(pdfText(file).count(u'\f'));
}

// Called from timers that fire inside the modal loop of report.Preview(), where the test has no
// pointer to the window it made; null when no preview is visible yet.
PreviewWindow *shownPreview()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *preview = qobject_cast<PreviewWindow *>(w); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

} // namespace

// Each private slot is a Qt Test function; a slot ending in _data fills the table that the slot of
// the same name reads with QFETCH, and the test runs once per row.
class PreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void toolBarAndCaption();
    void commandsOfTheProgram();
    void zoomGroup();
    void paging_data();
    void paging();
    void statusAndButtons();
    void closingDuringLayout();
    void saveThenLoad_data();
    void saveThenLoad();
    void loadFailureLeavesPages_data();
    void loadFailureLeavesPages();
    void exportPdf_data();
    void exportPdf();
    void requestsOutliveLayout_data();
    void requestsOutliveLayout();
    void exportInSteps_data();
    void exportInSteps();
    void printerSetup_data();
    void printerSetup();
    void printing_data();
    void printing();
    void noPrinter_data();
    void noPrinter();
};

// Only direct children of the tool bar are read, and buttons Qt names with "qt_", such as the
// bar's own extension button, are skipped. A button without a tooltip is listed by its text, which
// is why Close appears as "&Close" with its mnemonic.
void PreviewTest::toolBarAndCaption()
{
    Fixture f(1);
    PreviewWindow w(f.report);
    QCOMPARE(w.windowTitle(), "Print Preview");
    QVERIFY(w.isModal());
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    QStringList tips;
    for (QObject *child : w.findChild<QToolBar *>()->children()) {
        auto *b = qobject_cast<QToolButton *>(child);
        if (b && !b->objectName().startsWith("qt_"))
            tips << (b->toolTip().isEmpty() ? b->text() : b->toolTip());
    }
    QCOMPARE(tips, QStringList({"Zoom to fit", "100%", "Zoom to width", "First page",
                                "Previous page", "Next page", "Last page", "Printer setup", "Print",
                                "Save Report", "Load Report", "Export PDF", "&Close"}));
}

void PreviewTest::commandsOfTheProgram()
{
    Fixture f(1);
    QWidget *ranOver = nullptr;
    // The actions are added before the window is built from the report; the window must show them
    // as buttons named and labelled from each action.
    f.report.PreviewActions << TQRPreviewAction{"MonthlySummary", "月考勤汇总",
                                                [&](QWidget *window) { ranOver = window; }}
                            << TQRPreviewAction{"Failing", "失败",
                                                [](QWidget *) { throw Error("cannot do that"); }};
    PreviewWindow w(f.report);
    QStringList order;
    for (QObject *child : w.findChild<QToolBar *>()->children()) {
        if (auto *b = qobject_cast<QToolButton *>(child); b && !b->objectName().startsWith("qt_"))
            order << b->objectName();
    }
    // After the preview's own commands, before Close.
    QCOMPARE(order.mid(order.indexOf("ExportPdf")),
             QStringList({"ExportPdf", "MonthlySummary", "Failing", "Close"}));
    QCOMPARE(button(w, "MonthlySummary")->text(), QStringLiteral("月考勤汇总"));
    button(w, "MonthlySummary")->click();
    // The action is given the preview window itself as its argument.
    QCOMPARE(ranOver, &w);
    // An error of a command ends in the error box; the window stays.
    MessageBoxRecorder boxes;
    button(w, "Failing")->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("cannot do that."));
}

void PreviewTest::zoomGroup()
{
    // 30 rows make 2 pages.
    Fixture f(30);
    PreviewWindow w(f.report);
    w.show();
    QCOMPARE(zoomsDown(w), QStringList{"ZoomToWidth"});
    button(w, "ZoomToFit")->click();
    QCOMPARE(zoomsDown(w), QStringList{"ZoomToFit"});
    // Page 1 appearing puts the zoom back to the width.
    QTRY_VERIFY(PreviewWindowInspector(w).shownPage() == 1);
    QCOMPARE(zoomsDown(w), QStringList{"ZoomToWidth"});

    auto *view = w.findChild<QWidget *>("PageView");
    auto *area = w.findChild<QScrollArea *>("PageArea");
    const QSize room = area->maximumViewportSize();
    QVERIFY(view->width() <= room.width());
    QVERIFY(view->width() > room.width() * 9 / 10);
    button(w, "Zoom100")->click();
    QCOMPARE(zoomsDown(w), QStringList{"Zoom100"});
    // Paper 210 mm wide at 100%: at 96 dpi that is 210 / 25.4 × 96 ≈ 793.7, so 794 pixels, with 30
    // pixels of slack either way.
    const int paper = qRound(210 / 25.4 * view->logicalDpiX());
    QVERIFY2(qAbs(view->width() - paper) <= 30, qPrintable(QString::number(view->width())));
    button(w, "ZoomToFit")->click();
    QCOMPARE(zoomsDown(w), QStringList{"ZoomToFit"});
    QVERIFY(view->height() <= room.height());
    // The zoom buttons act as an exclusive group: pressing the one already down does not release
    // it.
    button(w, "ZoomToFit")->click(); // a button down stays down
    QCOMPARE(zoomsDown(w), QStringList{"ZoomToFit"});
}

void PreviewTest::paging_data()
{
    // Each press names a tool button when one has that object name, else it is read as a key
    // sequence such as "Ctrl+PgDown". The 60-row report has 3 pages, so paging stops at 1 and 3.
    QTest::addColumn<QStringList>("presses"); // key sequences or button names
    QTest::addColumn<int>("shown");

    QTest::newRow("nothing") << QStringList{} << 1;
    QTest::newRow("PgDown") << QStringList{"PgDown"} << 2;
    QTest::newRow("PgUp before the first") << QStringList{"PgUp"} << 1;
    QTest::newRow("End") << QStringList{"End"} << 3;
    QTest::newRow("PgDown past the last") << QStringList{"End", "PgDown"} << 3;
    QTest::newRow("Ctrl+PgDown") << QStringList{"Ctrl+PgDown"} << 3;
    QTest::newRow("Home") << QStringList{"End", "Home"} << 1;
    QTest::newRow("Ctrl+PgUp") << QStringList{"End", "Ctrl+PgUp"} << 1;
    QTest::newRow("PgDown twice, PgUp") << QStringList{"PgDown", "PgDown", "PgUp"} << 2;
    QTest::newRow("buttons: next") << QStringList{"NextPage"} << 2;
    QTest::newRow("buttons: previous before the first") << QStringList{"PreviousPage"} << 1;
    QTest::newRow("buttons: last, next") << QStringList{"LastPage", "NextPage"} << 3;
    QTest::newRow("buttons: last, previous") << QStringList{"LastPage", "PreviousPage"} << 2;
    QTest::newRow("buttons: first") << QStringList{"LastPage", "FirstPage"} << 1;
}

void PreviewTest::paging()
{
    QFETCH(QStringList, presses);
    QFETCH(int, shown);

    Fixture f(60);
    PreviewWindow w(f.report);
    QVERIFY(finish(w));
    for (const QString &press : presses) {
        if (auto *b = w.findChild<QToolButton *>(press)) {
            b->click();
        } else {
            // A sequence like "Ctrl+PgDown" holds one key combination; its key and modifiers are
            // sent separately to keyClick.
            const QKeyCombination key = QKeySequence(press)[0];
            QTest::keyClick(&w, key.key(), key.keyboardModifiers());
        }
    }
    QCOMPARE(PreviewWindowInspector(w).shownPage(), shown);
    QCOMPARE(panel(w, "PagePanel"), QString("Page %1 of 3").arg(shown));
    QVERIFY(w.isVisible());
    // Escape hides the preview, whatever page it is on.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void PreviewTest::statusAndButtons()
{
    // 300 rows make 11 pages. Before the window is shown the panels read "0%" and "Page".
    Fixture f(300);
    PreviewWindow w(f.report);
    QCOMPARE(panel(w, "ProgressPanel"), "0%");
    QCOMPARE(panel(w, "PagePanel"), "Page");

    QStringList seen; // at page 1 and page 5: running, print, setup, page panel, progress panel
    // Using the window as context ends the connection with it. QString::arg takes each bool as 1
    // or 0, so "1 0 0 Page 1 of 1 …" reads: layout running, Print disabled, Printer setup
    // disabled, then the two panels.
    connect(&w, &PreviewWindow::pagesChanged, &w, [&](int count) {
        if (count == 1 || count == 5) {
            seen << QString("%1 %2 %3 %4 %5")
                        .arg(PreviewWindowInspector(w).layoutRunning())
                        .arg(button(w, "Print")->isEnabled())
                        .arg(button(w, "PrinterSetup")->isEnabled())
                        .arg(panel(w, "PagePanel"), panel(w, "ProgressPanel"));
        }
    });
    QVERIFY(finish(w));
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[0].startsWith("1 0 0 Page 1 of 1 "), qPrintable(seen[0]));
    // At page 5 of 11 the progress panel must show between 1% and 99%.
    QVERIFY2(QRegularExpression("^1 0 0 Page 1 of 5 [1-9][0-9]?%$").match(seen[1]).hasMatch(),
             qPrintable(seen[1]));
    QCOMPARE(panel(w, "PagePanel"), "Page 1 of 11");
    // Once the layout has ended the progress panel is empty and both print buttons are enabled.
    QCOMPARE(panel(w, "ProgressPanel"), "");
    QVERIFY(button(w, "Print")->isEnabled());
    QVERIFY(button(w, "PrinterSetup")->isEnabled());
}

void PreviewTest::closingDuringLayout()
{
    Fixture f(300);
    QStringList atClose;
    // report.Preview() runs the preview in its own modal loop, so this zero-delay timer fires once
    // that loop is running and finds the window with shownPreview.
    QTimer::singleShot(0, [&] {
        PreviewWindow *w = shownPreview();
        if (!w)
            return;
        connect(w, &PreviewWindow::pagesChanged, w, [&, w](int count) {
            if (count != 1)
                return;
            // After the slice that made page 1.
            QTimer::singleShot(0, w, [&, w] {
                atClose << QString("%1 %2")
                               .arg(f.report.layoutInProgress())
                               .arg(PreviewWindowInspector(*w).pages()->count());
                QTest::keyClick(w, Qt::Key_Escape);
                atClose << QString("%1 %2 %3")
                               .arg(w->isVisible())
                               .arg(PreviewWindowInspector(*w).pages() != nullptr)
                               .arg(f.report.layoutInProgress());
            });
        });
    });
    f.report.Preview();
    // "1 1": the layout was running with one page; "0 0 0": after Escape the window is hidden, its
    // pages are gone and the report's layout has stopped. These are read right after Preview()
    // returns.
    QCOMPARE(atClose, QStringList({"1 1", "0 0 0"}));

    // Pressed again, the preview lays the report out anew.
    bool finished = false;
    QString status;
    QTimer::singleShot(0, [&] {
        PreviewWindow *w = shownPreview();
        if (!w)
            return;
        // The wait runs inside the preview's modal loop, so the layout advances meanwhile; reject
        // then closes the window so that Preview() returns.
        finished =
            QTest::qWaitFor([&] { return !PreviewWindowInspector(*w).layoutRunning(); }, 30000);
        status = panel(*w, "PagePanel");
        w->reject();
    });
    f.report.Preview();
    QVERIFY(finished);
    QCOMPARE(status, "Page 1 of 11");
}

void PreviewTest::saveThenLoad_data()
{
    QTest::addColumn<bool>("duringLayout");
    QTest::newRow("saved once laid out") << false;
    QTest::newRow("asked while laying out") << true;
}

void PreviewTest::saveThenLoad()
{
    QFETCH(bool, duringLayout);

    // 60 rows make 3 pages; the dialog answer names the .QRP file, and both the save and the load
    // requests are recorded in answer.requests.
    Fixture f(60);
    const QString file = f.dir.filePath("report.QRP");
    FileDialogAnswer answer({file});
    PreviewWindow w(f.report);
    w.show();
    if (!duringLayout)
        QVERIFY(QTest::qWaitFor([&] { return !PreviewWindowInspector(w).layoutRunning(); }, 30000));
    button(w, "SaveReport")->click();
    // Asked during the layout, the save is held back, so the file is not there right after the
    // click; it appears once all pages exist, within 30 seconds.
    QCOMPARE(QFile::exists(file), !duringLayout); // written once all pages are there
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 30000);
    QVERIFY(!PreviewWindowInspector(w).layoutRunning());
    const QList<page::Page> laidOut = pagesOf(*PreviewWindowInspector(w).pages());
    const QList<page::FontSpec> fonts = PreviewWindowInspector(w).pages()->fonts();
    QCOMPARE(laidOut.size(), 3);

    // Moving to the last page before loading lets "Page 1 of 3" below show that the load puts the
    // view back at page 1.
    button(w, "LastPage")->click();
    button(w, "LoadReport")->click();
    QCOMPARE(answer.requests.size(), 2);
    const FileDialogRequest save = answer.requests[0], load = answer.requests[1];
    QCOMPARE(QString("%1 %2 %3").arg(save.save).arg(save.caption, save.defaultSuffix),
             "1 Save report QRP");
    QCOMPARE(QString("%1 %2 %3").arg(load.save).arg(load.caption, load.defaultSuffix),
             "0 Load report QRP");
    QVERIFY(save.filter.contains("*.QRP"));
    QVERIFY(pagesOf(*PreviewWindowInspector(w).pages()) == laidOut);
    QVERIFY(PreviewWindowInspector(w).pages()->fonts() == fonts);
    QCOMPARE(panel(w, "PagePanel"), "Page 1 of 3");
    // After a load Printer setup is disabled and Print stays enabled.
    QVERIFY(!button(w, "PrinterSetup")->isEnabled());
    QVERIFY(button(w, "Print")->isEnabled());

    // Loaded pages print as they are, without a new run over the query.
    f.query.Close();
    const QString pdf = f.printToPdf();
    button(w, "Print")->click();
    QCOMPARE(pdfPages(pdf), 3);
    QVERIFY(pdfText(pdf).contains("员工60"));
}

void PreviewTest::loadFailureLeavesPages_data()
{
    // An empty content means no file is written, so the dialog names a path that does not exist;
    // an empty message means any non-empty text is accepted.
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("message");    // empty: any
    QTest::newRow("missing") << QByteArray() << withFullStop("File does not exist");
    QTest::newRow("not a saved report") << QByteArray("hello, world\n") << QString();
}

void PreviewTest::loadFailureLeavesPages()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    Fixture f(60);
    const QString file = f.dir.filePath("other.QRP");
    if (!content.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    FileDialogAnswer answer({file});
    MessageBoxRecorder boxes;
    PreviewWindow w(f.report);
    QVERIFY(finish(w));
    const QList<page::Page> before = pagesOf(*PreviewWindowInspector(w).pages());
    // Going to page 2 first lets "Page 2 of 3" below show that a failed load also keeps the page
    // shown.
    button(w, "NextPage")->click();
    button(w, "LoadReport")->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    if (message.isEmpty())
        QVERIFY(!boxes.boxes[0].text.isEmpty());
    else
        QCOMPARE(boxes.boxes[0].text, message);
    QVERIFY(pagesOf(*PreviewWindowInspector(w).pages()) == before);
    QCOMPARE(panel(w, "PagePanel"), "Page 2 of 3");
    QVERIFY(button(w, "PrinterSetup")->isEnabled());
}

void PreviewTest::exportPdf_data()
{
    QTest::addColumn<bool>("duringLayout");
    QTest::newRow("once laid out") << false;
    QTest::newRow("asked while laying out") << true;
}

void PreviewTest::exportPdf()
{
    QFETCH(bool, duringLayout);

    // 30 rows make 2 pages, hence two form feeds in the text.
    Fixture f(30);
    const QString file = f.dir.filePath("report.pdf");
    FileDialogAnswer answer({file});
    PreviewWindow w(f.report);
    w.show();
    if (!duringLayout)
        QVERIFY(QTest::qWaitFor([&] { return !PreviewWindowInspector(w).layoutRunning(); }, 30000));
    button(w, "ExportPdf")->click();
    QCOMPARE(QFile::exists(file), !duringLayout);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 30000);
    QCOMPARE(answer.requests.size(), 1);
    QVERIFY(answer.requests[0].save);
    QCOMPARE(answer.requests[0].caption, "Export PDF");

    const QString text = pdfText(file);
    QCOMPARE(text.count(u'\f'), 2);
    for (const char *expected : {"人员信息", "员工号", "姓名", "部门", "员工30", "总记录"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // The heading on both pages, the caption row on the first only.
    const QStringList pages = text.split(u'\f');
    // pages[1] is the second page: it repeats the heading 人员信息 but not the caption row with 员工号.
    QVERIFY(pages[1].contains("人员信息"));
    QVERIFY(!pages[1].contains("员工号"));
}

void PreviewTest::requestsOutliveLayout_data()
{
    QTest::addColumn<QStringList>("buttons"); // pressed while the layout runs
    QTest::addColumn<bool>("load");           // another report is loaded; else the window closes
    QTest::addColumn<bool>("cancel");         // the rest of the layout is cancelled

    const QStringList save{"SaveReport"}, pdf{"ExportPdf"};
    QTest::newRow("save, closed") << save << false << false;
    QTest::newRow("export, closed") << pdf << false << false;
    QTest::newRow("two exports, closed") << pdf + pdf << false << false;
    QTest::newRow("save and export, other loaded") << save + pdf << true << false;
    QTest::newRow("save, closed, cancelled") << save << false << true;
    QTest::newRow("export, other loaded, cancelled") << pdf << true << true;
}

// A save or export asked for while the pages are laid out is carried out when the pages go
// before the layout has ended, or given up in so many words.
void PreviewTest::requestsOutliveLayout()
{
    QFETCH(QStringList, buttons);
    QFETCH(bool, load);
    QFETCH(bool, cancel);

    // The small fixture saves its one-page report into this fixture's folder, so the file outlives
    // the small fixture, which is gone at the end of the block.
    Fixture f(300); // 11 pages
    const QString other = f.dir.filePath("other.QRP");
    {
        Fixture small(1);
        PreviewWindow done(small.report);
        QVERIFY(finish(done));
        PreviewWindowInspector(done).pages()->save(other);
    }
    QStringList files;
    // The files are named by their place in the list: "save and export" gives 0.QRP and 1.pdf,
    // "two exports" gives 0.pdf and 1.pdf. The saved one-page report is answered last, to the
    // load.
    for (int i = 0; i < buttons.size(); ++i)
        files << f.dir.filePath(
            QString("%1.%2").arg(i).arg(buttons[i] == "SaveReport" ? "QRP" : "pdf"));
    FileDialogAnswer answer(files + QStringList{other});
    MessageBoxRecorder boxes;
    PreviewWindow w(f.report);
    QStringList progress;
    // Titles are kept once each, as the watch calls again on every timer pass. With `cancel`, the
    // first push button of the "Completing the report" window is clicked.
    ProgressWatch watch(w, [&](QDialog &d) {
        if (!progress.contains(d.windowTitle()))
            progress << d.windowTitle();
        if (cancel && d.windowTitle() == "Completing the report")
            d.findChild<QPushButton *>()->click();
    });
    w.show();
    for (const QString &name : buttons)
        button(w, qPrintable(name))->click();
    // The clicks only queued the requests: the layout is still running when the window is closed
    // or another report is loaded.
    QVERIFY(PreviewWindowInspector(w).layoutRunning());
    if (load)
        button(w, "LoadReport")->click();
    else
        QTest::keyClick(&w, Qt::Key_Escape);

    // Only a load keeps the window shown, and it leaves the one page of the smaller report.
    QCOMPARE(w.isVisible(), load);
    if (load)
        QCOMPARE(PreviewWindowInspector(w).pages()->count(), 1);
    // Cancelling gives up every request: one warning names each file in native separators, and
    // none of them is written. Otherwise each file holds all 11 pages.
    if (cancel) {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        for (const QString &file : files) {
            QVERIFY(!QFile::exists(file));
            QVERIFY(boxes.boxes[0].text.contains(QDir::toNativeSeparators(file)));
        }
    } else {
        QCOMPARE(boxes.boxes.size(), 0);
        for (const QString &file : files) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            if (file.endsWith(".pdf"))
                QCOMPARE(pdfPages(file), 11);
            else
                QCOMPARE(PageStore::load(file)->count(), 11);
        }
    }
    // The rest of the layout ran in a progress window.
    QVERIFY(progress.contains("Completing the report"));
}

void PreviewTest::exportInSteps_data()
{
    QTest::addColumn<QString>("atPage4"); // what happens when 4 of the 8 pages are written
    QTest::addColumn<bool>("earlier");    // a file of the name is there before
    QTest::newRow("left to run") << "" << false;
    QTest::newRow("cancelled") << "cancel" << false;
    QTest::newRow("cancelled over an earlier file") << "cancel" << true;
    QTest::newRow("preview closed meanwhile") << "close" << false;
}

// The export writes a page at a time in a progress window, with the window responsive, and
// Cancel leaves no file behind.
void PreviewTest::exportInSteps()
{
    QFETCH(QString, atPage4);
    QFETCH(bool, earlier);

    // 200 rows make 8 pages; the earlier file holds just the word "earlier".
    Fixture f(200); // 8 pages
    const QString file = f.dir.filePath("report.pdf");
    if (earlier) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("earlier");
    }
    FileDialogAnswer answer({file});
    PreviewWindow w(f.report);
    QVERIFY(finish(w));
    QStringList titles, lines;
    bool exportEnabled = false;
    // Each call logs the window title and each new line of the label, and notes whether Export PDF
    // was ever enabled while the progress window was up. At "4 of 8 pages" a second export is
    // pressed, which must not add a file dialog request, and then the export is cancelled or the
    // preview is closed.
    ProgressWatch watch(w, [&](QDialog &progress) {
        titles << progress.windowTitle();
        const QString line = progress.findChild<QLabel *>()->text();
        if (!lines.contains(line))
            lines << line;
        exportEnabled = exportEnabled || button(w, "ExportPdf")->isEnabled();
        if (line != "4 of 8 pages")
            return;
        button(w, "ExportPdf")->click(); // a second export is not taken meanwhile
        if (atPage4 == "cancel")
            progress.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)->click();
        else if (atPage4 == "close")
            w.reject();
    });
    // The checks below run right after this click, so the whole export and its progress window
    // come and go within it.
    button(w, "ExportPdf")->click();

    QVERIFY(!titles.isEmpty());
    QCOMPARE(titles.first(), "Exporting PDF");
    QVERIFY2(lines.contains("4 of 8 pages"), qPrintable(lines.join(", ")));
    for (const QString &line : lines)
        QVERIFY2(QRegularExpression("^[0-8] of 8 pages$").match(line).hasMatch(), qPrintable(line));
    QVERIFY(!exportEnabled);
    QCOMPARE(answer.requests.size(), 1);
    // A cancel leaves the folder as it was: no file at all, or the earlier file with its own
    // contents.
    if (atPage4 == "cancel") {
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files),
                 earlier ? QStringList{"report.pdf"} : QStringList{});
        if (earlier) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), "earlier");
        }
    } else {
        QCOMPARE(pdfPages(file), 8);
    }
    // A closed preview leaves a finished 8-page file; otherwise the window stays shown with Export
    // PDF enabled again.
    if (atPage4 == "close")
        QTRY_VERIFY(!w.isVisible());
    else
        QVERIFY(w.isVisible() && button(w, "ExportPdf")->isEnabled());
}

void PreviewTest::printerSetup_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void PreviewTest::printerSetup()
{
    QFETCH(bool, confirm);

    Fixture f(60);
    // With the printer set to write a PDF, it counts as installed, so the setup dialog is reached.
    const QString pdf = f.printToPdf();
    PreviewWindow w(f.report);
    QVERIFY(finish(w));
    QString preset;
    // The handler takes the place of the print dialog: it records what the dialog is offered, then
    // asks for 2 copies, landscape and pages 2 to 3, and returns `confirm` as the dialog's answer.
    // The earlier handler is put back right after the click.
    PrintDialogHandler previous = setPrintDialogHandler([&](QPrinter &p, int pageCount, QWidget *) {
        preset = QString("%1 pages, all %2, %3 copies, landscape %4")
                     .arg(pageCount)
                     .arg(p.printRange() == QPrinter::AllPages)
                     .arg(p.copyCount())
                     .arg(p.pageLayout().orientation() == QPageLayout::Landscape);
        p.setCopyCount(2);
        p.setPageOrientation(QPageLayout::Landscape);
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(2, 3);
        return confirm;
    });
    button(w, "PrinterSetup")->click();
    setPrintDialogHandler(previous);

    // The dialog is offered all 3 pages, one copy and portrait.
    QCOMPARE(preset, "3 pages, all 1, 1 copies, landscape 0");
    QVERIFY(!QFile::exists(pdf)); // nothing printed
    const TQRPrinterSettings &s = f.report.PrinterSettings;
    // Only a confirmed dialog changes the report's settings; cancelled, they stay at one copy and
    // pages 0 to 0, the range that prints all pages.
    QCOMPARE(QString("%1 copies, %2 to %3, landscape %4")
                 .arg(s.Copies)
                 .arg(s.FirstPage)
                 .arg(s.LastPage)
                 .arg(f.report.Page.Orientation == QPageLayout::Landscape),
             confirm ? "2 copies, 2 to 3, landscape 1" : "1 copies, 0 to 0, landscape 0");

    // A later run lays out on pages of the orientation chosen.
    PreviewWindow later(f.report);
    QVERIFY(finish(later));
    const page::Page first = PreviewWindowInspector(later).pages()->at(0);
    // Landscape pages are wider than tall, so only a confirmed setup gives a later layout wide
    // pages.
    QCOMPARE(first.width > first.height, confirm);
}

void PreviewTest::printing_data()
{
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("cancelAt"); // percent; -1: never
    QTest::addColumn<int>("printed");

    QTest::newRow("all pages") << 0 << 0 << -1 << 8;
    QTest::newRow("pages 2 to 3") << 2 << 3 << -1 << 2;
    // 100 of 200 rows laid out: pages 1 to 3 are finished, page 4 is not.
    QTest::newRow("cancelled at 50%") << 0 << 0 << 50 << 3;
}

void PreviewTest::printing()
{
    QFETCH(int, firstPage);
    QFETCH(int, lastPage);
    QFETCH(int, cancelAt);
    QFETCH(int, printed);

    // 200 rows make 8 pages. The page range is set on the report before the window is built.
    Fixture f(200);
    const QString pdf = f.printToPdf();
    f.report.PrinterSettings.FirstPage = firstPage;
    f.report.PrinterSettings.LastPage = lastPage;
    PreviewWindow w(f.report);
    QVERIFY(finish(w));

    QString title, lineAtCancel;
    QList<int> values;
    {
        // The watch ends with the block, before the checks. A bar whose range is not 0 to 100 is
        // logged as −1; otherwise a value is logged only when it changes. Once the value reaches
        // cancelAt, the label is read and the first push button is clicked.
        ProgressWatch watch(w, [&](QDialog &progress) {
            title = progress.windowTitle();
            auto *bar = progress.findChild<QProgressBar *>();
            if (bar->minimum() != 0 || bar->maximum() != 100)
                values << -1;
            else if (values.isEmpty() || values.last() != bar->value())
                values << bar->value();
            if (cancelAt >= 0 && bar->value() >= cancelAt) {
                lineAtCancel = progress.findChild<QLabel *>()->text();
                progress.findChild<QPushButton *>()->click();
            }
        });
        button(w, "Print")->click();
    }

    QCOMPARE(title, "Printing progress");
    QVERIFY(!values.isEmpty() && values.first() == 0);
    QStringList shown;
    for (int value : values)
        shown << QString::number(value);
    // After the first 0, each logged value must be a multiple of 5 and higher than the one before:
    // 0 5 10 passes, 0 5 5 or 0 7 fail, and a logged −1 fails because −1 % 5 is −1.
    for (int i = 1; i < values.size(); ++i)
        QVERIFY2(values[i] % 5 == 0 && values[i] > values[i - 1], qPrintable(shown.join(u' ')));
    if (cancelAt >= 0)
        QCOMPARE(lineAtCancel, "50%  Completed");
    QCOMPARE(pdfPages(pdf), printed);
    // Printing, even when cancelled, leaves the preview shown with all 8 laid-out pages and no
    // layout running.
    QVERIFY(!f.report.layoutInProgress());
    QVERIFY(w.isVisible());
    QCOMPARE(PreviewWindowInspector(w).pages()->count(), 8);
}

void PreviewTest::noPrinter_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Print") << "Print";
    QTest::newRow("Printer setup") << "PrinterSetup";
}

void PreviewTest::noPrinter()
{
    QFETCH(QString, button);
    // The test only means something where no printer is installed.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("a printer is installed here");

    Fixture f(5);
    PreviewWindow w(f.report);
    QVERIFY(finish(w));
    MessageBoxRecorder boxes;
    bool asked = false;
    // The handler returns false, so had it been called it would have acted as a cancelled dialog;
    // `asked` shows it never was.
    PrintDialogHandler previous = setPrintDialogHandler([&](QPrinter &, int, QWidget *) {
        asked = true;
        return false;
    });
    w.findChild<QToolButton *>(button)->click();
    setPrintDialogHandler(previous);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, "No printer is installed.");
    QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
    QVERIFY(!asked);
    QVERIFY(!f.report.layoutInProgress());
}

// QTEST_MAIN makes the program's main, which creates the application object and runs each test
// slot of PreviewTest in the order declared.
QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
