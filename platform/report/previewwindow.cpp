/*
 * Shows a report's pages in a modal, maximised window while they are still being laid out. A
 * zero-interval timer runs layoutSlice, which steps the ReportLayout a few rows at a time for
 * about 15 ms, and each finished page reaches addPage, which appends it to the PageStore and shows
 * page 1 the moment it exists. Saving and PDF export are queued as requests and carried out once
 * the layout is complete or, when the window closes or another report is loaded, after the rest of
 * the layout runs in a progress window. PageView draws the current page at the scale the chosen
 * zoom gives.
 */
#include "platform/report/previewwindow.h"

#include "platform/report/pagepainter.h"
#include "platform/report/pagestore.h"
#include "platform/report/printing.h"
#include "platform/report/progresswindow.h"
#include "platform/report/reportlayout.h"
#include "platform/report/tquickrep.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/guard.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/tapplication.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace {

// Rows laid out between two looks at the clock, and the time a slice may take before the
// window hears its events again.
constexpr int kRowsPerStep = 16;
// A slice ends after this many milliseconds even when work remains, and the timer starts the next
// one after pending events.
constexpr int kSliceMs = 15;

// Both letter cases are listed, so the dialog shows either spelling of the extension.
const QString kReportFilter = QStringLiteral("Report files (*.QRP *.qrp)");

// Toolbar glyphs, drawn in a 24 x 24 square.
QIcon glyph(const QString &name)
{
    // 48 pixels at device-pixel ratio 2, so the drawing below works in 24 x 24 logical units and
    // stays sharp on high-density screens.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x33, 0x33);
    const QPen outline(ink, 1.2);
    const auto paper = [&](const QRectF &r) {
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(r);
    };
    // A solid triangle with its base at baseX and its tip at tipX, spanning 5 to 19 vertically; a
    // tip left of the base points left.
    const auto triangle = [&](double tipX, double baseX) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2a, 0x62, 0xb0));
        p.drawPolygon(QPolygonF{{baseX, 5}, {baseX, 19}, {tipX, 12}});
    };
    // A bar beside a triangle marks the first or the last page.
    const auto bar = [&](double x) { p.fillRect(QRectF(x, 5, 2.5, 14), QColor(0x2a, 0x62, 0xb0)); };
    // A printer in the 24 square, moved by dx, dy and scaled by s; save and restore keep that
    // transform from reaching what is drawn next.
    const auto printer = [&](double dx, double dy, double s) {
        p.save();
        p.translate(dx, dy);
        p.scale(s, s);
        paper(QRectF(7, 2.5, 10, 7));
        p.setPen(outline);
        p.setBrush(QColor(0x9a, 0xa4, 0xae));
        p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);
        paper(QRectF(6.5, 14, 11, 7.5));
        p.setPen(QPen(ink, 0.8));
        p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
        p.drawLine(QPointF(8.5, 19), QPointF(13.5, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3c, 0xb0, 0x4c));
        p.drawEllipse(QPointF(18.5, 11), 1, 1);
        p.restore();
    };

    if (name == QLatin1String("ZoomToFit")) {
        paper(QRectF(8, 5, 8, 14));
        p.setPen(QPen(ink, 1.6));
        for (const QPointF &c : {QPointF(3, 3), QPointF(21, 3), QPointF(3, 21), QPointF(21, 21)}) {
            // Each corner mark points into the square: sx and sy are +1 at the left and top
            // corners and -1 at the right and bottom ones.
            const double sx = c.x() < 12 ? 1 : -1, sy = c.y() < 12 ? 1 : -1;
            p.drawLine(c, c + QPointF(4 * sx, 0));
            p.drawLine(c, c + QPointF(0, 4 * sy));
        }
    } else if (name == QLatin1String("Zoom100")) {
        p.setPen(QPen(ink, 1.6));
        p.setBrush(QColor(0xe8, 0xf0, 0xfa));
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(3, 3, 14, 14), Qt::AlignCenter, QStringLiteral("1:1"));
    } else if (name == QLatin1String("ZoomToWidth")) {
        paper(QRectF(5, 3, 14, 18));
        p.setPen(QPen(QColor(0x2a, 0x62, 0xb0), 1.6));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        p.setBrush(QColor(0x2a, 0x62, 0xb0));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF{{1, 12}, {5, 9}, {5, 15}});
        p.drawPolygon(QPolygonF{{23, 12}, {19, 9}, {19, 15}});
    } else if (name == QLatin1String("FirstPage")) {
        bar(5);
        triangle(8.5, 18);
    } else if (name == QLatin1String("PreviousPage")) {
        triangle(7, 16.5);
    } else if (name == QLatin1String("NextPage")) {
        triangle(17, 7.5);
    } else if (name == QLatin1String("LastPage")) {
        bar(16.5);
        triangle(15.5, 6);
    } else if (name == QLatin1String("PrinterSetup")) {
        // The printer is shrunk to 0.85 and moved up and left to leave the lower right corner for
        // the cog.
        printer(-1, -1, 0.85);
        // A cog over the printer's corner.
        p.translate(17, 17);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Eight teeth, each a 2 x 3 rectangle six units out, the painter turning 45 degrees after
        // each.
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-1, -6, 2, 3));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 4.2, 4.2);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 1.6, 1.6);
    } else if (name == QLatin1String("Print")) {
        printer(0, 0, 1);
    } else if (name == QLatin1String("SaveReport")) {
        p.setPen(outline);
        p.setBrush(QColor(0x2f, 0x55, 0x8c));
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 3, 18, 18), 1.5, 1.5);
        p.drawPath(body);
        p.fillRect(QRectF(6.5, 3.7, 11, 7), Qt::white);
        p.fillRect(QRectF(8, 14, 8, 6.3), QColor(0xc4, 0xcb, 0xd3));
        p.fillRect(QRectF(13, 15, 2, 4), QColor(0x2f, 0x55, 0x8c));
    } else if (name == QLatin1String("LoadReport")) {
        p.setPen(outline);
        p.setBrush(QColor(0xe0, 0xb0, 0x40));
        p.drawPolygon(QPolygonF{{2.5, 6}, {9, 6}, {11, 8}, {20, 8}, {20, 19}, {2.5, 19}});
        p.setBrush(QColor(0xf6, 0xd0, 0x6a));
        p.drawPolygon(QPolygonF{{2.5, 19}, {6, 11}, {22.5, 11}, {20, 19}});
    } else if (name == QLatin1String("ExportPdf")) {
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{{5, 2.5}, {15, 2.5}, {19, 6.5}, {19, 21.5}, {5, 21.5}});
        p.fillRect(QRectF(2, 12, 17, 7), QColor(0xc6, 0x28, 0x28));
        QFont f = p.font();
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 12, 17, 7), Qt::AlignCenter, QStringLiteral("PDF"));
    }
    // The painter is ended before the pixmap becomes the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace

// One page on a grey ground, white with a thin border and a shadow, at the zoom's scale.
class PageView : public QWidget
{
public:
    // Grey space on each side of the paper; kShadow adds to the right and bottom for the offset
    // shadow.
    static constexpr int kMargin = 12;
    static constexpr int kShadow = 3;

    using QWidget::QWidget;

    // The page is held decoded in the view, so a repaint does not go back to the store.
    void setPage(page::Page p, const QList<page::FontSpec> &fonts)
    {
        m_page = std::move(p);
        m_fonts = fonts;
        update();
    }
    // With no page, paintEvent draws nothing and only the grey ground shows.
    void clear()
    {
        m_page.reset();
        update();
    }
    const std::optional<page::Page> &shown() const { return m_page; }

    // Pixels per hundredth of a millimetre.
    void setScale(double scale, QSizeF paper)
    {
        // The widget follows the paper at this scale plus the frame, so the scroll bars match the
        // page: 21000 hundredths at 0.03 pixels each is 630 pixels, plus 27, giving 657.
        m_scale = scale;
        resize(int(std::ceil(paper.width() * scale)) + 2 * kMargin + kShadow,
               int(std::ceil(paper.height() * scale)) + 2 * kMargin + kShadow);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_page)
            return;
        QPainter painter(this);
        // Rounded to whole pixels so the shadow, the white fill and the border line up on pixel
        // edges.
        const QRectF paper(kMargin, kMargin, std::round(m_page->width * m_scale),
                           std::round(m_page->height * m_scale));
        painter.fillRect(paper.translated(kShadow, kShadow), QColor(0x50, 0x50, 0x50));
        painter.fillRect(paper, Qt::white);
        page::paint(painter, *m_page, m_fonts, paper);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        // A cosmetic pen (width 0) half a pixel outside the paper, so the border is one pixel wide
        // at any zoom and lies just outside the white.
        painter.drawRect(paper.adjusted(-0.5, -0.5, 0.5, 0.5));
    }

private:
    std::optional<page::Page> m_page;
    QList<page::FontSpec> m_fonts;
    double m_scale = 1;
};

PreviewWindow::PreviewWindow(TQuickRep &report, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_report(report)
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(report.ReportTitle.isEmpty() ? QStringLiteral("Print Preview")
                                                : report.ReportTitle);
    setModal(true);
    // The whole screen also where no window manager maximises windows.
    if (const QScreen *where = QApplication::activeWindow() ? QApplication::activeWindow()->screen()
                                                            : QGuiApplication::primaryScreen())
        setGeometry(where->availableGeometry());
    setWindowState(Qt::WindowMaximized);

    m_toolBar = new QToolBar(this);
    buildToolBar(m_toolBar);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("PageArea"));
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    QPalette grey = m_area->palette();
    grey.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    m_area->setPalette(grey);
    m_view = new PageView;
    m_view->setObjectName(QStringLiteral("PageView"));
    m_area->setWidget(m_view);
    // The filter reapplies the fit and width zooms whenever the scroll area is resized.
    m_area->installEventFilter(this);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_progressPanel = new QLabel(QStringLiteral("0%"));
    m_progressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    m_progressPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100%", so the panel does not grow as the percentage rises.
    m_progressPanel->setMinimumWidth(
        m_progressPanel->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 16);
    m_pagePanel = new QLabel(QStringLiteral("Page"));
    m_pagePanel->setObjectName(QStringLiteral("PagePanel"));
    for (QLabel *panel : {m_progressPanel, m_pagePanel}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
    }
    status->addWidget(m_progressPanel);
    status->addWidget(m_pagePanel, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_area, 1);
    layout->addWidget(status);

    // The layout hands each finished page to addPage while step() runs; the store is made after it
    // because its font table comes from the layout.
    m_layout =
        std::make_unique<ReportLayout>(m_report, [this](page::Page &&p) { addPage(std::move(p)); });
    m_store = std::make_unique<PageStore>(m_layout->fonts());
    // Interval 0 fires as soon as the event loop is idle, so the layout runs between the user's
    // events.
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &PreviewWindow::layoutSlice);
    m_slices.start();
    // Print and printer setup stay disabled until the layout completes.
    updateButtons();
}

PreviewWindow::~PreviewWindow()
{
    // Stops the timer and drops the layout before the window's members go.
    stopLayout();
}

QToolButton *PreviewWindow::addButton(QToolBar *bar, const char *name, const QString &tip,
                                      const QIcon &icon)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

void PreviewWindow::buildToolBar(QToolBar *bar)
{
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    // Connects a button to a member action run through guarded, as every other button's action is.
    const auto on = [this](QToolButton *button, void (PreviewWindow::*action)()) {
        connect(button, &QToolButton::clicked, this,
                [this, action] { guarded([this, action] { (this->*action)(); }); });
    };

    m_zoomGroup = new QButtonGroup(this);
    m_zoomGroup->setExclusive(true);
    const struct
    {
        const char *name;
        const char *tip;
        int zoom;
    } zooms[] = {{"ZoomToFit", "Zoom to fit", ZoomFit},
                 {"Zoom100", "100%", Zoom100},
                 {"ZoomToWidth", "Zoom to width", ZoomWidth}};
    for (const auto &z : zooms) {
        QToolButton *button =
            addButton(bar, z.name, QString::fromLatin1(z.tip), glyph(QString::fromLatin1(z.name)));
        button->setCheckable(true);
        // The button's id in the group is its zoom value, so idClicked passes it straight to
        // setZoom.
        m_zoomGroup->addButton(button, z.zoom);
    }
    // Matches the zoom addPage sets when the first page arrives.
    m_zoomGroup->button(ZoomWidth)->setChecked(true);
    connect(m_zoomGroup, &QButtonGroup::idClicked, this, &PreviewWindow::setZoom);
    bar->addSeparator();

    const struct
    {
        const char *name;
        const char *tip;
        std::function<void()> go;
    } moves[] = {{"FirstPage", "First page", [this] { showPage(1); }},
                 {"PreviousPage", "Previous page", [this] { showPage(m_shown - 1); }},
                 {"NextPage", "Next page", [this] { showPage(m_shown + 1); }},
                 {"LastPage", "Last page", [this] { showPage(lastPage()); }}};
    // Previous and next read m_shown when clicked; showPage ignores numbers outside 1 to count, so
    // at either end they do nothing.
    for (const auto &m : moves) {
        QToolButton *button =
            addButton(bar, m.name, QString::fromLatin1(m.tip), glyph(QString::fromLatin1(m.name)));
        connect(button, &QToolButton::clicked, this, [go = m.go] { guarded(go); });
    }
    bar->addSeparator();

    m_printerSetup = addButton(bar, "PrinterSetup", QStringLiteral("Printer setup"),
                               glyph(QStringLiteral("PrinterSetup")));
    on(m_printerSetup, &PreviewWindow::printerSetup);
    m_print = addButton(bar, "Print", QStringLiteral("Print"), glyph(QStringLiteral("Print")));
    on(m_print, &PreviewWindow::print);
    bar->addSeparator();

    on(addButton(bar, "SaveReport", QStringLiteral("Save Report"),
                 glyph(QStringLiteral("SaveReport"))),
       &PreviewWindow::saveReport);
    on(addButton(bar, "LoadReport", QStringLiteral("Load Report"),
                 glyph(QStringLiteral("LoadReport"))),
       &PreviewWindow::loadReport);
    on(addButton(bar, "ExportPdf", QStringLiteral("Export PDF"),
                 glyph(QStringLiteral("ExportPdf"))),
       &PreviewWindow::exportPdf);
    // Buttons the report adds, text only, after the built-in ones.
    for (const TQRPreviewAction &action : std::as_const(m_report.PreviewActions)) {
        QToolButton *button =
            addButton(bar, action.name.toLatin1().constData(), action.text, QIcon());
        button->setText(action.text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this,
                [this, run = action.run] { guarded([&] { run(this); }); });
    }
    bar->addSeparator();

    QToolButton *close = addButton(bar, "Close", QString(), QIcon());
    close->setText(QStringLiteral("&Close"));
    close->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Closing goes through reject and so through done(), which settles waiting requests first.
    connect(close, &QToolButton::clicked, this, &PreviewWindow::reject);
}

void PreviewWindow::layoutSlice()
{
    // Stopped while the slice runs: an error box or a page sink must not start another one.
    m_slices.stop();
    // guarded returns false when the slice threw; the layout is then dropped and waiting requests
    // are given up with a message.
    const bool ok = guarded([this] {
        QElapsedTimer clock;
        clock.start();
        // The slice that finishes page 1 ends with it, so that it shows at once.
        const bool hadPage = m_store->count() > 0;
        bool finished = false;
        do {
            finished = m_layout->step(kRowsPerStep);
            showProgress(m_layout->percent());
        } while (!finished && !clock.hasExpired(kSliceMs) && (hadPage || m_store->count() == 0));
        // The timer restarts only for an unfinished layout; a finished one goes to finishLayout,
        // which runs the waiting requests.
        if (finished)
            finishLayout();
        else
            m_slices.start();
    });
    if (!ok) {
        stopLayout();
        giveUpRequests();
    }
}

void PreviewWindow::addPage(page::Page &&p)
{
    // A failed append (a full disk) throws up through the layout's step into layoutSlice's
    // guarded.
    m_store->append(p);
    // Only the first page is shown by itself; later pages only change the count.
    if (m_store->count() == 1) {
        showPage(1);
        setZoom(ZoomWidth);
    }
    updateStatus();
    emit pagesChanged(m_store->count());
}

void PreviewWindow::finishLayout()
{
    // The layout is released as soon as it ends; m_complete then lets request() carry out new
    // requests at once.
    m_layout.reset();
    m_complete = true;
    updateButtons();
    updateStatus();
    carryOutRequests();
}

void PreviewWindow::stopLayout()
{
    m_slices.stop();
    m_layout.reset();
}

// Before the layout completes, requests wait in the order made; once it has, this one runs with
// any still waiting.
void PreviewWindow::request(Request r)
{
    m_requests.push_back(std::move(r));
    if (m_complete)
        carryOutRequests();
}

// In the order asked; an error ends only the request it arose in.
void PreviewWindow::carryOutRequests()
{
    working([this] {
        while (!m_requests.empty()) {
            // Copied and removed before it runs, so a throw still leaves it removed and a request
            // added meanwhile is taken in a later turn of the loop.
            const Request r = m_requests.front();
            m_requests.erase(m_requests.begin());
            guarded([&] {
                if (r.pdf)
                    printing::exportPdf(*m_store, r.fileName, this);
                else
                    m_store->save(r.fileName);
            });
        }
    });
}

// Before the pages go (the window closes, or another report is loaded), requests still waiting
// for the layout are carried out: the layout is finished first, in a progress window. Cancelling
// it, or an error of the layout, gives them up, and the user is told.
void PreviewWindow::settleRequests()
{
    if (m_requests.empty())
        return;
    bool finished = false;
    // finished stays false when there is no layout left or completeLayout throws, and the requests
    // are then given up.
    guarded([&] { working([&] { finished = m_layout && completeLayout(); }); });
    if (finished) {
        finishLayout();
    } else {
        stopLayout();
        giveUpRequests();
    }
}

// Runs the rest of the layout in a progress window; returns whether it reached the end.
bool PreviewWindow::completeLayout()
{
    // The timer is stopped so slices do not run alongside the progress window's own steps.
    m_slices.stop();
    const ProgressJob job{QStringLiteral("LayoutProgress"), QStringLiteral("Completing the report"),
                          [this] {
                              const bool finished = m_layout->step(kRowsPerStep);
                              showProgress(m_layout->percent());
                              return finished;
                          },
                          [this] { return m_layout->percent(); },
                          [](int shown) { return QStringLiteral("%1% laid out").arg(shown); }};
    // Its result decides in settleRequests whether the waiting requests run or are given up.
    return runWithProgress(job, this);
}

void PreviewWindow::giveUpRequests()
{
    if (m_requests.empty())
        return;
    QStringList names;
    // The list is emptied before the message box opens, so none of these can be carried out
    // afterwards.
    for (const Request &r : std::exchange(m_requests, {}))
        names << QDir::toNativeSeparators(r.fileName);
    showMessageBox({QStringLiteral("The report was not laid out to its end, so it was not "
                                   "written to:\n%1")
                        .arg(names.join(u'\n')),
                    TApplication::title(), MsgButtons::OK, MsgIcon::Warning});
}

// Runs a job that shows a progress window of its own. Meanwhile the tool bar rests, and a close
// of the window waits until the job has ended, so that the pages outlive the job.
void PreviewWindow::working(const std::function<void()> &job)
{
    // A nested job runs as it is; only the outermost one disables the tool bar and handles a
    // deferred close.
    if (m_working) {
        job();
        return;
    }
    m_working = true;
    m_toolBar->setEnabled(false);
    // Also runs when the job throws, so the tool bar is always enabled again.
    const auto rest = qScopeGuard([this] {
        m_working = false;
        m_toolBar->setEnabled(true);
        if (m_closeWith) {
            // Queued rather than done here, so the close happens after the job's call stack has
            // unwound.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (const auto result = std::exchange(m_closeWith, std::nullopt))
                        done(*result);
                },
                Qt::QueuedConnection);
        }
    });
    job();
}

void PreviewWindow::done(int result)
{
    // A close during a job is remembered and replayed by working() when the job ends.
    if (m_working) {
        m_closeWith = result;
        return;
    }
    // Waiting saves and exports are finished or given up before the pages are dropped.
    settleRequests();
    m_closeWith.reset();
    stopLayout();
    // The store and its scratch file go with the window, and the view is cleared so it holds none
    // of their pages.
    m_store.reset();
    m_complete = false;
    m_shown = 0;
    m_view->clear();
    QDialog::done(result);
}

void PreviewWindow::showPage(int number)
{
    // Out-of-range numbers are ignored, so previous on page 1 and next on the last page do
    // nothing.
    if (!m_store || number < 1 || number > m_store->count())
        return;
    m_shown = number;
    // at() may throw when the scratch file cannot be read back; the button and key callers pass
    // through guarded or the event loop.
    m_view->setPage(m_store->at(number - 1), m_store->fonts());
    applyZoom();
    // Each newly shown page starts at its top.
    m_area->verticalScrollBar()->setValue(0);
    updateStatus();
}

int PreviewWindow::lastPage() const
{
    return m_store ? m_store->count() : 0;
}

void PreviewWindow::setZoom(int zoom)
{
    m_zoom = zoom;
    m_zoomGroup->button(zoom)->setChecked(true);
    applyZoom();
}

void PreviewWindow::applyZoom()
{
    // Until a page is shown, the report's paper size, converted from tenths to hundredths of a
    // millimetre (2100 becomes 21000), sizes the view.
    QSizeF paper(page::fromTenths(m_report.Page.width()), page::fromTenths(m_report.Page.length()));
    if (const auto &p = m_view->shown())
        paper = QSizeF(p->width, p->height);
    const int frame = 2 * PageView::kMargin + PageView::kShadow;
    const QSize room = m_area->maximumViewportSize() - QSize(frame, frame);
    // At 100% a hundredth of a millimetre is 1/2540 inch, so the scale is the screen's dots per
    // inch over 2540: about 0.0378 at 96 dpi.
    double scale = m_view->logicalDpiX() / 2540.0;
    if (m_zoom == ZoomWidth) {
        // The page is taller than the window at this zoom, so a vertical scroll bar shows.
        const int bar = m_area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // E.g. room 1000 pixels wide, a 16-pixel bar and paper 21000 wide give 984 / 21000, about
        // 0.0469.
        scale = (room.width() - bar) / paper.width();
    } else if (m_zoom == ZoomFit) {
        // The smaller of the two ratios, so the whole page shows in both directions.
        scale = std::min(room.width() / paper.width(), room.height() / paper.height());
    }
    // The floor keeps the view from collapsing to nothing in a tiny window.
    m_view->setScale(std::max(scale, 0.0005), paper);
}

void PreviewWindow::showProgress(int percent)
{
    // Both ends clear the panel; between them the text changes only after a rise of 5 or more, so
    // after 0, the percents 3, 5, 8, 10 show 5 and then 10.
    if (percent == 0 || percent == 100) {
        m_progressPanel->clear();
        m_lastPercent = percent;
    } else if (percent - m_lastPercent >= 5) {
        m_progressPanel->setText(QString::number(percent) + u'%');
        m_lastPercent = percent;
    }
}

void PreviewWindow::updateStatus()
{
    m_pagePanel->setText(m_shown > 0 ? QStringLiteral("Page %1 of %2").arg(m_shown).arg(lastPage())
                                     : QStringLiteral("Page"));
}

void PreviewWindow::updateButtons()
{
    // Printer setup works on the laid-out report, so it stays off for a loaded file, while
    // printing works for both.
    m_printerSetup->setEnabled(m_complete && !m_loaded);
    m_print->setEnabled(m_complete);
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Home:
        showPage(1);
        break;
    case Qt::Key_End:
        showPage(lastPage());
        break;
    case Qt::Key_PageUp:
        // Ctrl+PageUp and Ctrl+PageDown go to the first and the last page.
        showPage(ctrl ? 1 : m_shown - 1);
        break;
    case Qt::Key_PageDown:
        showPage(ctrl ? lastPage() : m_shown + 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Arrow keys scroll by a single step rather than turning pages.
        const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
        const bool back = event->key() == Qt::Key_Up || event->key() == Qt::Key_Left;
        (vertical ? m_area->verticalScrollBar() : m_area->horizontalScrollBar())
            ->triggerAction(back ? QAbstractSlider::SliderSingleStepSub
                                 : QAbstractSlider::SliderSingleStepAdd);
        break;
    }
    default:
        // Other keys go to QDialog, so Escape still closes through reject.
        QDialog::keyPressEvent(event);
    }
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    // At 100% the scale does not depend on the window's size, so resizes are left alone.
    if (watched == m_area && event->type() == QEvent::Resize && m_zoom != Zoom100)
        applyZoom();
    return QDialog::eventFilter(watched, event);
}

void PreviewWindow::printerSetup()
{
    printing::setUpPrinter(m_report, m_store->count(), this);
}

void PreviewWindow::print()
{
    // A loaded report prints its stored pages; otherwise printing goes through printReport with
    // the report itself.
    if (m_loaded)
        printing::printPages(m_report, *m_store, this);
    else
        printing::printReport(m_report, this);
}

void PreviewWindow::saveReport()
{
    const QString name =
        askFileName({true, QStringLiteral("Save report"), kReportFilter, QStringLiteral("QRP")});
    if (name.isEmpty())
        return;
    request({false, name});
}

void PreviewWindow::loadReport()
{
    const QString name =
        askFileName({false, QStringLiteral("Load report"), kReportFilter, QStringLiteral("QRP")});
    if (name.isEmpty())
        return;
    // Loaded completely before anything changes, so a damaged file throws and leaves the shown
    // pages and the requests as they were.
    std::unique_ptr<PageStore> loaded = PageStore::load(name);
    // Requests waiting on the current layout are settled against the old store before it is
    // replaced.
    settleRequests();
    stopLayout();
    m_store = std::move(loaded);
    // A loaded store is complete from the start, and m_loaded makes printing use its stored pages.
    m_loaded = m_complete = true;
    m_shown = 0;
    m_view->clear();
    m_progressPanel->clear();
    showPage(1);
    setZoom(ZoomWidth);
    updateButtons();
    updateStatus();
    emit pagesChanged(m_store->count());
}

void PreviewWindow::exportPdf()
{
    const QString name = askFileName(
        {true, QStringLiteral("Export PDF"), QStringLiteral("PDF files (*.pdf)"), "pdf"});
    if (name.isEmpty())
        return;
    // Queued like a save, so the PDF is written from the finished pages.
    request({true, name});
}
