#pragma once

#include "platform/report/displaylist.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PageStore;
class PageView;
class QButtonGroup;
class QLabel;
class QScrollArea;
class QToolBar;
class QToolButton;
class ReportLayout;
class TQuickRep;

// The report's preview window. It lays the report out while it is shown, in slices on the
// user-interface thread between events, and shows one page at a time as soon as it is
// finished. From here the user zooms, pages, sets up the printer, prints, saves, loads and
// exports. Closing it stops a run still going and drops every page; but a save or export asked
// for while the run went on is carried out first, the run finishing in a progress window (or
// given up, and the user told, if he cancels it).
class PreviewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PreviewWindow(TQuickRep &report, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    void done(int result) override;

signals:
    // Pages were added to those shown, or replaced by loaded ones; `count` is how many there are.
    void pagesChanged(int count);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PreviewWindowInspector; // what it shows, for the tests (previewwindow_p.h)

    enum Zoom { ZoomFit, Zoom100, ZoomWidth };
    // A save or export of the pages; kept until the layout has finished.
    struct Request
    {
        bool pdf; // else a saved report
        QString fileName;
    };

    void buildToolBar(QToolBar *bar);
    QToolButton *addButton(QToolBar *bar, const char *name, const QString &tip, const QIcon &icon);
    void layoutSlice();
    void addPage(page::Page &&p);
    void finishLayout();
    void stopLayout();
    void request(Request r);
    void carryOutRequests();
    void settleRequests();
    bool completeLayout();
    void giveUpRequests();
    void working(const std::function<void()> &job);
    void showPage(int number);
    // The number of the last page there is so far; 0 when there is none.
    int lastPage() const;
    void setZoom(int zoom);
    void applyZoom();
    void showProgress(int percent);
    void updateStatus();
    void updateButtons();

    void printerSetup();
    void print();
    void saveReport();
    void loadReport();
    void exportPdf();

    TQuickRep &m_report;
    std::unique_ptr<PageStore> m_store;
    std::unique_ptr<ReportLayout> m_layout;
    QTimer m_slices;
    bool m_complete = false; // every page is in the store
    bool m_loaded = false;   // the pages came from a file
    int m_shown = 0;
    int m_zoom = ZoomWidth;
    int m_lastPercent = 0;
    std::vector<Request> m_requests; // waiting for the layout, in the order asked
    bool m_working = false;          // a job with a progress window of its own runs
    std::optional<int> m_closeWith;  // the window was closed meanwhile, with that result

    QToolBar *m_toolBar = nullptr;
    QButtonGroup *m_zoomGroup = nullptr;
    QToolButton *m_printerSetup = nullptr;
    QToolButton *m_print = nullptr;
    QScrollArea *m_area = nullptr;
    PageView *m_view = nullptr;
    QLabel *m_progressPanel = nullptr;
    QLabel *m_pagePanel = nullptr;
};
