#include "attendance/sheetmodel.h"

namespace {

using Kind = attendance::SheetCell::Kind;

} // namespace

QColor sheetColour(Kind kind)
{
    switch (kind) {
    case Kind::Upcoming:
        return QColor();
    case Kind::RestDay:
        return QColor(0xd9, 0xd9, 0xd9); // grey: the person's weekend
    case Kind::DayOff:
        return QColor(0xc8, 0xe6, 0xe0); // teal: a day off by the calendar
    case Kind::Present:
        return QColor(0xd4, 0xf0, 0xd0);
    case Kind::LateOrEarly:
        return QColor(0xff, 0xf0, 0x9a);
    case Kind::MissingPunch:
        return QColor(0xff, 0xc8, 0x8a);
    case Kind::Absent:
        return QColor(0xf4, 0x9a, 0x9a);
    case Kind::Leave:
        return QColor(0xc6, 0xdc, 0xf6);
    case Kind::Trip:
        return QColor(0xdc, 0xcc, 0xf0);
    }
    return QColor();
}

QString sheetLegend()
{
    const struct
    {
        Kind kind;
        const char16_t *mark;
        const char16_t *meaning;
    } marks[] = {
        {Kind::Present, u"√", u"出勤"},
        {Kind::LateOrEarly, u"迟", u"迟到"},
        {Kind::LateOrEarly, u"早", u"早退"},
        {Kind::MissingPunch, u"缺", u"缺卡"},
        {Kind::Absent, u"旷", u"旷工"},
        {Kind::Leave, u"假/病/事…", u"请假"},
        {Kind::Trip, u"差", u"出差"},
        {Kind::DayOff, u"休", u"休息日"},
        {Kind::RestDay, u"&nbsp;&nbsp;&nbsp;", u"周末"},
    };
    QStringList parts;
    for (const auto &m : marks) {
        parts << QStringLiteral(
                     "<span style=\"background-color:%1; color:#000000\">&nbsp;%2&nbsp;</span> %3")
                     .arg(sheetColour(m.kind).name(), QString::fromUtf16(m.mark),
                          QString::fromUtf16(m.meaning));
    }
    return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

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

int SheetModel::days() const
{
    return m_sheet.month.isValid() ? m_sheet.month.daysInMonth() : 0;
}

QDate SheetModel::dayOf(int column) const
{
    const int day = column - kLeadColumns;
    return day >= 0 && day < days() ? m_sheet.month.addDays(day) : QDate();
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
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
    if (day < row.cells.size()) {
        const attendance::SheetCell &cell = row.cells[day];
        switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case KindRole:
            return int(cell.kind);
        case Qt::BackgroundRole:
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
    const int total = day - int(row.cells.size());
    if (total >= m_totals.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return attendance::sheetTotalTexts(row.figures).at(total);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    return m_totals.value(section - kLeadColumns - days());
}
