/*
 * Lays a report's bands out onto pages, one small step at a time, in tenths of a millimetre. The
 * constructor numbers the fonts and collects each band's controls. step moves through the phases
 * Start, Rows, Summary and Done, sending each band through printBand, which opens a new page with
 * its header when the band does not fit. drawBand appends items to the open page, and finishPage
 * hands the page to the sink.
 */
#include "platform/report/reportlayout.h"

#include "platform/report/pagepainter.h"
#include "platform/report/reportdatasource.h"

#include <QFontMetricsF>
#include <QImage>
#include <cmath>

namespace {

// A point is 1/72 inch and an inch is 254 tenths, so a 1-point frame is about 3.53 tenths thick.
constexpr double kTenthsPerPoint = 254.0 / 72.0;
// Widths measured once per distinct text and font; the cache is emptied when it grows large.
constexpr int kWidthCacheSize = 8192;

// A device on which one pixel is a tenth of a millimetre (254 dots per inch).
const QImage &tenthsDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        // 10000 dots per metre is one dot per tenth of a millimetre, so font metrics taken on this
        // image give widths in tenths.
        i.setDotsPerMeterX(10000);
        i.setDotsPerMeterY(10000);
        return i;
    }();
    return image;
}

} // namespace

ReportLayout::ReportLayout(TQuickRep &report, Sink sink) : m_report(report), m_sink(std::move(sink))
{
    // Stays counted on the report until the destructor takes it off, so Preview refuses to start
    // while this run exists.
    ++m_report.m_layoutRuns;
    // The report's font is always number 0, which is also the number of every control without a
    // font of its own.
    m_fonts << m_report.Font;
    for (TQRBand *band : m_report.bands()) {
        std::vector<ControlMeasure> &controls = m_controls[band];
        for (TQRPrintable *control : band->controls()) {
            int index = 0;
            if (control->Font) {
                // Equal fonts share one number: a second control in the same font as the first
                // gets the first one's index instead of a new entry.
                index = int(m_fonts.indexOf(*control->Font));
                if (index < 0) {
                    index = int(m_fonts.size());
                    m_fonts << *control->Font;
                }
            }
            controls.push_back(ControlMeasure{control, index, {}, -1});
        }
    }
    for (const page::FontSpec &wanted : m_fonts) {
        m_metrics.push_back(std::make_unique<QFontMetricsF>(page::qtFont(wanted), &tenthsDevice()));
        m_widths.emplace_back();
    }
    m_context.source = m_report.dataSource();
    m_page.width = page::fromTenths(m_report.Page.width());
    m_page.height = page::fromTenths(m_report.Page.length());
}

ReportLayout::~ReportLayout()
{
    --m_report.m_layoutRuns;
}

int ReportLayout::percent() const
{
    if (finished())
        return 100;
    // With 1000 rows and 250 printed this gives 25; a source counted as empty gives 0 until the
    // run is done.
    return m_count > 0 ? int(m_printed * 100 / m_count) : 0;
}

double ReportLayout::textWidth(int font, const QString &text)
{
    QHash<QString, double> &cache = m_widths[size_t(font)];
    if (const auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    // At the limit the whole cache is dropped rather than single entries.
    if (cache.size() >= kWidthCacheSize)
        cache.clear();
    double widest = 0;
    // A text with line breaks measures as its widest line.
    for (const QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, m_metrics[size_t(font)]->horizontalAdvance(line.toString()));
    cache.insert(text, widest);
    return widest;
}

bool ReportLayout::step(int rows)
{
    ReportDataSource *data = m_context.source;
    if (m_phase == Phase::Start) {
        m_count = data->recordCount();
        m_context.detailCount = m_count;
        data->first();
        // An empty source with PrintIfEmpty off ends the run without any page, so the sink is
        // never called.
        if (data->atEnd() && !m_report.PrintIfEmpty) {
            m_phase = Phase::Done;
            return true;
        }
        printBand(m_report.band(TQRBandType::rbTitle));
        if (data->atEnd()) {
            // An empty result still prints one detail band, with empty data texts.
            m_context.onRow = false;
            printBand(m_report.band(TQRBandType::rbDetail));
            m_phase = Phase::Summary;
        } else {
            m_context.onRow = true;
            m_phase = Phase::Rows;
        }
    }
    if (m_phase == Phase::Rows) {
        TQRBand *detail = m_report.band(TQRBandType::rbDetail);
        for (int i = 0; i < rows && !data->atEnd(); ++i) {
            printBand(detail);
            ++m_printed;
            data->next();
        }
        // Rows remain: the phase stays Rows, and the next step carries on from the current row.
        if (!data->atEnd())
            return false;
        m_context.onRow = false;
        m_phase = Phase::Summary;
    }
    if (m_phase == Phase::Summary) {
        printBand(m_report.band(TQRBandType::rbSummary));
        finishPage();
        m_phase = Phase::Done;
    }
    return true;
}

void ReportLayout::printBand(TQRBand *band)
{
    if (!band)
        return;
    // With a length of 2970 and a bottom margin of 100 the limit is 2870, so a band 80 high at
    // position 2800 (70 left) goes to a new page.
    const double bottom = m_report.Page.length() - m_report.Page.BottomMargin;
    if (!m_pageOpen || bottom - m_position < band->Height)
        newPage();
    drawBand(band);
}

void ReportLayout::newPage()
{
    finishPage();
    m_pageOpen = true;
    m_position = int(std::lround(m_report.Page.TopMargin));
    const bool first = !m_startedAPage;
    m_startedAPage = true;
    ++m_context.pageNumber;
    TQRBand *header = m_report.band(TQRBandType::rbPageHeader);
    // The header is drawn directly rather than through printBand, so its height is never checked
    // against the bottom. It prints on the first page only with FirstPageHeader.
    if (header && (!first || m_report.Options.testFlag(TQROption::FirstPageHeader)))
        drawBand(header);
}

void ReportLayout::finishPage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    page::Page finished;
    finished.width = m_page.width;
    finished.height = m_page.height;
    // Moves the items out and leaves this page empty for the next one; its width and height stay.
    std::swap(finished.items, m_page.items);
    // The next page holds about as many items: room for them at once, not by growing.
    m_page.items.reserve(finished.items.size());
    m_sink(std::move(finished));
}

double ReportLayout::controlTextWidth(ControlMeasure &measure, const QString &text)
{
    // A data text often prints what it printed on the row before; no need to look it up again.
    if (measure.lastWidth < 0 || measure.lastText != text) {
        measure.lastWidth = textWidth(measure.font, text);
        measure.lastText = text;
    }
    return measure.lastWidth;
}

void ReportLayout::addLines(const TQRFrame &frame, double x, double y, double w, double h)
{
    if (!frame.any())
        return;
    // Each line lies half its thickness inside the edge, so its outer side falls on the box's
    // edge.
    const double thick = frame.Width * kTenthsPerPoint;
    const double half = thick / 2;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        page::Item item;
        item.kind = page::ItemKind::Line;
        item.x = page::fromTenths(x1);
        item.y = page::fromTenths(y1);
        item.w = page::fromTenths(x2) - item.x;
        item.h = page::fromTenths(y2) - item.y;
        item.colour = frame.Color;
        item.width = page::fromTenths(thick);
        m_page.items.append(std::move(item));
    };
    // Drawn inside the box along each edge named.
    if (frame.Top)
        line(x, y + half, x + w, y + half);
    if (frame.Bottom)
        line(x, y + h - half, x + w, y + h - half);
    if (frame.Left)
        line(x + half, y, x + half, y + h);
    if (frame.Right)
        line(x + w - half, y, x + w - half, y + h);
}

void ReportLayout::drawBand(TQRBand *band)
{
    const double x0 = m_report.Page.LeftMargin;
    const double y0 = m_position;
    const double bandWidth =
        m_report.Page.width() - m_report.Page.LeftMargin - m_report.Page.RightMargin;
    page::Item fill;
    fill.x = page::fromTenths(x0);
    fill.y = page::fromTenths(y0);
    fill.w = page::fromTenths(bandWidth);
    fill.h = page::fromTenths(band->Height);
    fill.colour = band->Color;
    m_page.items.append(fill);

    for (ControlMeasure &measure : m_controls[band]) {
        const TQRPrintable *control = measure.control;
        page::Item text;
        text.kind = page::ItemKind::Text;
        text.text = control->printText(m_context);
        double width = control->Width;
        // An auto-sized control is as wide as its text plus its left and right frame lines: 200
        // tenths of text framed on both sides at 1 point gives about 207.06.
        if (control->AutoSize) {
            const double thick = control->Frame.Width * kTenthsPerPoint;
            width = controlTextWidth(measure, text.text) + (control->Frame.Left ? thick : 0) +
                    (control->Frame.Right ? thick : 0);
        }
        const double x = x0 + control->Left, y = y0 + control->Top;
        text.x = page::fromTenths(x);
        text.y = page::fromTenths(y);
        text.w = page::fromTenths(width);
        text.h = page::fromTenths(control->Height);
        text.font = quint16(measure.font);
        text.colour = control->Color;
        // AlignRight is tested before AlignHCenter; any other alignment sets neither flag.
        text.flags = (control->WordWrap ? page::WordWrap : 0) |
                     (control->Transparent ? 0 : page::Opaque) |
                     (control->Alignment & Qt::AlignRight     ? page::AlignRight
                      : control->Alignment & Qt::AlignHCenter ? page::AlignHCenter
                                                              : 0);
        m_page.items.append(std::move(text));
        addLines(control->Frame, x, y, width, control->Height);
    }
    addLines(band->Frame, x0, y0, bandWidth, band->Height);
    // The position is rounded to a whole tenth after each band, so a height of 95.6 moves it by
    // 96.
    m_position += int(std::lround(band->Height));
}
