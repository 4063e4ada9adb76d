/*
 * Lays out the paper summary for the report engine. The constructor builds two bands: a page
 * header with the title, the page number and the column captions, and a detail band with one text
 * field per summary column. The column widths are split by share. The engine walks the Lines data
 * source row by row. Each field reads its column by the number set as its DataField, through
 * cellText.
 */
#include "attendance/summaryreport.h"

#include "platform/core/error.h"
#include "platform/report/tqrband.h"

namespace {

using attendance::SummaryColumn;

// How much wider than a count column each kind of column is; the columns share the page's width
// in these proportions.
double share(const SummaryColumn &column)
{
    switch (column.type) {
    case SummaryColumn::Type::Text:
        // fixed 0 is the 员工号 column, kept as narrow as a count; the other text columns (name,
        // department, month) are half as wide again.
        return column.fixed == 0 ? 1.0 : 1.5;
    case SummaryColumn::Type::Count:
        return 1.0;
    case SummaryColumn::Type::Hours:
        return 1.3;
    }
    // Reached only for a type value outside the enum.
    return 1.0;
}

// The header band stacks the title area over the caption area, 220 tenths of a millimetre in all.
constexpr double kTitleHeight = 110;   // tenths of a millimetre
constexpr double kCaptionHeight = 110; // two lines of captions
constexpr double kRowHeight = 55;

} // namespace

SummaryReport::Lines::Lines(const attendance::MonthSummary &summary)
    : m_summary(summary), m_lines(attendance::summaryLines(summary)),
      m_columns(attendance::summaryColumns(summary))
{
}

QString SummaryReport::Lines::fieldText(const QString &field) const
{
    bool ok = false;
    const int column = field.toInt(&ok);
    // A field name that is not a column index throws, so a wrong DataField shows up when the
    // report runs, not as an empty cell.
    if (!ok || column < 0 || column >= m_columns.size())
        throw Error(QStringLiteral("The summary has no column '%1'").arg(field));
    return attendance::cellText(m_summary, m_lines[m_row], m_columns[column]);
}

QString SummaryReport::title(const QDate &month, const QString &department)
{
    return QStringLiteral("月考勤汇总　%1年%2月　%3")
        .arg(month.year())
        .arg(month.month())
        .arg(attendance::departmentTitle(department));
}

SummaryReport::SummaryReport(const attendance::MonthSummary &summary, const QString &department,
                             QObject *owner)
    : TQuickRep(owner), m_source(summary)
{
    Page.Orientation = QPageLayout::Landscape;
    Font = page::FontSpec{QStringLiteral("Noto Sans CJK SC"), 80};
    Options = TQROption::FirstPageHeader;
    ReportTitle = title(summary.month, department);
    setDataSource(&m_source);

    const double left = 0;
    // The printable width between the margins; the columns are placed from 0 across it.
    const double width = Page.width() - Page.LeftMargin - Page.RightMargin;

    auto *header = new TQRBand(TQRBandType::rbPageHeader, this);
    header->setObjectName(QStringLiteral("PageHeader"));
    header->Height = kTitleHeight + kCaptionHeight;
    auto *titleLabel = new TQRLabel(header);
    titleLabel->Caption = ReportTitle;
    titleLabel->Font = page::FontSpec{QStringLiteral("Noto Sans CJK SC"), 140, true};
    titleLabel->Left = left;
    titleLabel->Top = 10;
    titleLabel->Height = 80;
    auto *pageNumber = new TQRSysData(header);
    pageNumber->Data = QRSysDataType::qrsPageNumber;
    pageNumber->Text = QStringLiteral("页码：");
    pageNumber->AutoSize = false;
    pageNumber->Alignment = Qt::AlignRight;
    pageNumber->Left = width - 400;
    pageNumber->Width = 400;
    pageNumber->Top = 40;
    pageNumber->Height = 50;

    auto *detail = new TQRBand(TQRBandType::rbDetail, this);
    detail->setObjectName(QStringLiteral("Detail"));
    detail->Height = kRowHeight;
    detail->Frame.Bottom = true;
    detail->Frame.Width = 0.5;

    // With the fourteen fixed columns alone, the shares sum to 16.1 (1 + 3×1.5 + 8×1 + 2×1.3). A
    // count column then takes width/16.1, and each leave-reason column takes 1.3 of that.
    double shares = 0;
    for (const SummaryColumn &column : m_source.m_columns)
        shares += share(column);
    double x = left;
    for (int i = 0; i < m_source.m_columns.size(); ++i) {
        const SummaryColumn &column = m_source.m_columns[i];
        const double w = width * share(column) / shares;
        const Qt::Alignment align =
            column.type == SummaryColumn::Type::Text ? Qt::AlignLeft : Qt::AlignRight;

        auto *caption = new TQRLabel(header);
        caption->Caption = column.title;
        caption->AutoSize = false;
        caption->WordWrap = true;
        caption->Alignment = align;
        // Captions and cells are inset by 8 on each side of the column's slot, leaving a 16-unit
        // gap between neighbours; they share x and w, so each caption sits over its values.
        caption->Left = x + 8;
        caption->Top = kTitleHeight + 5;
        caption->Width = w - 16;
        caption->Height = kCaptionHeight - 10;

        auto *cell = new TQRDBText(detail);
        // The field name is the column's index, which Lines::fieldText parses back.
        cell->DataField = QString::number(i);
        cell->AutoSize = false;
        // Detail cells stay on one line, so every row keeps kRowHeight; only the captions wrap,
        // into the two-line caption area.
        cell->WordWrap = false;
        cell->Alignment = align;
        cell->Left = x + 8;
        cell->Top = 10;
        cell->Width = w - 16;
        cell->Height = kRowHeight - 15;
        x += w;
    }
    header->Frame.Bottom = true;
}

SummaryReport::~SummaryReport() = default;
