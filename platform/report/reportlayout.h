#pragma once

#include "platform/report/displaylist.h"
#include "platform/report/tquickrep.h"

#include <QHash>
#include <functional>

class QFontMetricsF;

// One run of a report's layout: walks the report's data source from its first row and places the
// bands on pages, handing each finished page to the sink. Steps are small, so that the caller can
// show the pages while the run goes on; the run holds its place between steps. Measures are tenths
// of a millimetre, the current position rounded to a whole tenth after each band.
class ReportLayout
{
public:
    using Sink = std::function<void(page::Page &&)>;

    // The report's data source must be ready to be read. Registers the run with the report until it
    // ends.
    ReportLayout(TQuickRep &report, Sink sink);
    ~ReportLayout();
    ReportLayout(const ReportLayout &) = delete;
    ReportLayout &operator=(const ReportLayout &) = delete;

    // Lays out up to `rows` more detail rows (and what precedes and follows them); returns
    // whether the run has finished. Errors of the data source propagate; the run then stays where
    // it stood.
    bool step(int rows);
    bool finished() const { return m_phase == Phase::Done; }
    // Rows printed * 100 / record count, rounded down; 100 once finished.
    int percent() const;
    qint64 recordCount() const { return m_count; }
    // The fonts the pages' texts refer to, by number.
    const QList<page::FontSpec> &fonts() const { return m_fonts; }

    // The width in tenths of a millimetre of the widest line of `text` in font number `font`.
    double textWidth(int font, const QString &text);

private:
    enum class Phase { Start, Rows, Summary, Done };

    void printBand(TQRBand *band);
    void drawBand(TQRBand *band);
    void newPage();
    void finishPage();
    // A control with its font number, and the text it printed last with that text's width.
    struct ControlMeasure
    {
        TQRPrintable *control = nullptr;
        int font = 0;
        QString lastText;
        double lastWidth = -1;
    };
    // The width of `text` printed by the control measured by `measure`.
    double controlTextWidth(ControlMeasure &measure, const QString &text);
    void addLines(const TQRFrame &frame, double x, double y, double w, double h);

    TQuickRep &m_report;
    Sink m_sink;
    Phase m_phase = Phase::Start;
    TQRPrintContext m_context;
    qint64 m_count = 0;
    qint64 m_printed = 0;
    bool m_pageOpen = false;
    bool m_startedAPage = false;
    int m_position = 0; // tenths of a millimetre from the paper's top
    page::Page m_page;
    QList<page::FontSpec> m_fonts;
    // Each band's controls in drawing order, as they stand when the run begins: looked up once
    // rather than on every band printed (a tenth of the layout's own time, measured).
    QHash<const TQRBand *, std::vector<ControlMeasure>> m_controls;
    std::vector<std::unique_ptr<QFontMetricsF>> m_metrics;
    std::vector<QHash<QString, double>> m_widths;
};
