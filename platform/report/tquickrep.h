#pragma once

#include "platform/report/displaylist.h"
#include "platform/report/tqrband.h"

#include <QObject>
#include <QPageLayout>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;
class ReportDataSource;

// The paper and its margins, in tenths of a millimetre, as the report stores them.
struct TQRPage
{
    double PaperWidth = 2100, Length = 2970;
    double TopMargin = 100, BottomMargin = 100, LeftMargin = 100, RightMargin = 100;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;

    // The measures of the paper as laid out: width and length swap for landscape.
    double width() const { return Orientation == QPageLayout::Portrait ? PaperWidth : Length; }
    double length() const { return Orientation == QPageLayout::Portrait ? Length : PaperWidth; }
};

// What the report keeps for its printer between runs. FirstPage and LastPage 0 mean all pages.
struct TQRPrinterSettings
{
    QString PrinterName; // empty: the system's default printer
    int Copies = 1;
    bool Duplex = false;
    int FirstPage = 0, LastPage = 0;
};

// A command that the preview window offers beside its own, for what a program does with a
// report besides printing it. `run` gets the preview window as the parent of what it shows.
struct TQRPreviewAction
{
    QString name; // the tool button's object name
    QString text; // its caption
    std::function<void(QWidget *window)> run;
};

enum class TQROption { FirstPageHeader = 0x1, LastPageFooter = 0x2 };
Q_DECLARE_FLAGS(TQROptions, TQROption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQROptions)

// A banded report over a data source: its bands are its children. Preview lays it out into pages
// while the preview window already shows them; the window prints, saves and loads from there.
class TQuickRep : public QObject
{
    Q_OBJECT
public:
    explicit TQuickRep(QObject *owner = nullptr);
    ~TQuickRep() override;

    TQRPage Page;
    page::FontSpec Font{QStringLiteral("Arial"), 100};
    TQROptions Options;
    bool PrintIfEmpty = true;
    QString ReportTitle;
    bool ShowProgress = true;
    TQRPrinterSettings PrinterSettings;
    // Shown on the preview window's tool bar after its own commands, in this order.
    QList<TQRPreviewAction> PreviewActions;

    // The rows the report lays out; not owned, and must outlive every layout run.
    ReportDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(ReportDataSource *source) { m_dataSource = source; }

    QList<TQRBand *> bands() const { return findChildren<TQRBand *>(Qt::FindDirectChildrenOnly); }
    // The band of that type, or nullptr.
    TQRBand *band(TQRBandType type) const;

    // Lays the report out for the screen and shows the preview window modally; returns when it
    // closes. Does nothing while an earlier layout run is still finishing.
    void Preview();
    bool layoutInProgress() const { return m_layoutRuns > 0; }

    // The printer the report prints on, set up with the stored printer settings.
    QPrinter &printer();

private:
    friend class ReportLayout;
    ReportDataSource *m_dataSource = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    int m_layoutRuns = 0;
};
