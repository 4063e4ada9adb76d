/*
 * A table model over one MonthSheet. Its columns are kLeadColumns lead columns (number, name,
 * department), then one column per day of the month, then one per title from sheetTotalTitles. Day
 * cells take their text from the sheet, their colour from sheetRgb, and black text on any coloured
 * day. setSheet swaps in a new sheet by a full model reset. With no valid month the model has no
 * columns.
 */
#include "attendance/sheetmodel.h"

#include "attendance/sheetmarks.h"

namespace {

using Kind = attendance::SheetCell::Kind;

} // namespace

// An invalid QColor stands for "no colour". Callers test isValid before using it.
QColor sheetColour(Kind kind)
{
    const std::optional<quint32> rgb = attendance::sheetRgb(kind);
    return rgb ? QColor::fromRgb(*rgb) : QColor();
}

// Builds rich text: each mark sits on a span of its kind's colour with black text, followed by its
// meaning. Entries are joined by three non-breaking spaces.
QString sheetLegend()
{
    QStringList parts;
    for (const attendance::SheetMark &m : attendance::sheetMarks()) {
        // A mark-less day is shown as a patch of its colour.
        const QString mark = m.mark.isEmpty() ? QStringLiteral("&nbsp;&nbsp;&nbsp;") : m.mark;
        parts << QStringLiteral(
                     "<span style=\"background-color:%1; color:#000000\">&nbsp;%2&nbsp;</span> %3")
                     .arg(sheetColour(m.kind).name(), mark, m.meaning);
    }
    return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

// The total titles are read once here. Their count fixes the number of trailing columns.
SheetModel::SheetModel(QObject *parent)
    : QAbstractTableModel(parent), m_totals(attendance::sheetTotalTitles())
{
}

void SheetModel::setSheet(attendance::MonthSheet sheet)
{
    beginResetModel();
    m_sheet = std::move(sheet);
    endResetModel();
}

// An invalid month gives 0 days. columnCount then gives 0, so no column is shown at all.
int SheetModel::days() const
{
    return m_sheet.month.isValid() ? m_sheet.month.daysInMonth() : 0;
}

// Example: column kLeadColumns + 4 gives month.addDays(4). Lead columns and total columns give an
// invalid date.
QDate SheetModel::dayOf(int column) const
{
    const int day = column - kLeadColumns;
    return day >= 0 && day < days() ? m_sheet.month.addDays(day) : QDate();
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_sheet.rows.size());
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_sheet.month.isValid()
               ? 0
               : kLeadColumns + days() + int(m_totals.size());
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_sheet.rows.size())
        return QVariant();
    const attendance::SheetRow &row = m_sheet.rows[index.row()];
    const int column = index.column();
    const int day = column - kLeadColumns;

    // Lead columns answer only the display role.
    if (column < kLeadColumns) {
        if (role != Qt::DisplayRole)
            return QVariant();
        switch (column) {
        case 0:
            return QString::number(row.number);
        case 1:
            return row.name;
        default:
            return row.department;
        }
    }
    // Day columns are counted against the row's own cells. A day past the row's cells falls into
    // the totals.
    if (day < row.cells.size()) {
        const attendance::SheetCell &cell = row.cells[day];
        switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case KindRole:
            return int(cell.kind);
        case Qt::BackgroundRole:
            // Upcoming days get no colour, so no background is returned and the view's default
            // shows.
            if (const QColor colour = sheetColour(cell.kind); colour.isValid())
                return colour;
            return QVariant();
        case Qt::ForegroundRole:
            // Dark on the light colours whatever the palette's text is.
            return cell.kind == Kind::Upcoming ? QVariant() : QVariant(QColor(Qt::black));
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::ToolTipRole:
            // The whole mark, also where the column is too narrow for it.
            return cell.text.isEmpty()
                       ? QVariant()
                       : QVariant(QStringLiteral("%1 %2").arg(
                             m_sheet.month.addDays(day).toString(Qt::ISODate), cell.text));
        default:
            return QVariant();
        }
    }
    // Totals start right after the row's cells. Example: with 30 cells, day 31 is total index 1.
    // An index past the titles shows nothing.
    const int total = day - int(row.cells.size());
    if (total >= m_totals.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return attendance::sheetTotalText(row.figures, total);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles go to the base class. TitleRole gives the same text as the
    // display role, but always on one line.
    if (orientation != Qt::Horizontal || section < 0 ||
        (role != Qt::DisplayRole && role != TitleRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char16_t *const lead[] = {u"员工号", u"姓名", u"部门"};
    if (section < kLeadColumns)
        return QString::fromUtf16(lead[section]);
    if (const QDate day = dayOf(section); day.isValid()) {
        // On the screen the weekday goes under the day's number, so that a month of narrow
        // columns fits a window.
        const QString title = attendance::sheetDayTitle(day);
        return role == TitleRole ? title : QString(title).replace(u'(', QStringLiteral("\n("));
    }
    // Past the day columns, value() gives a blank title for an index outside m_totals instead of
    // failing.
    return m_totals.value(section - kLeadColumns - days());
}
