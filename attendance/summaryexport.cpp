#include "attendance/summaryexport.h"

#include "attendance/summarytable.h"
#include "attendance/xlsx.h"
#include "platform/core/error.h"
#include "platform/files/outputfile.h"

#include <QFile>
#include <QIODevice>

namespace attendance {

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Writes the lines, the first the titles, as UTF-8 CSV.
void writeCsvLines(const QList<QStringList> &lines, QIODevice &out)
{
    QByteArray text;
    for (const QStringList &line : lines) {
        for (qsizetype c = 0; c < line.size(); ++c) {
            if (c > 0)
                text += ',';
            text += csvField(line[c]).toUtf8();
        }
        text += '\n';
    }
    if (out.write(text) != text.size())
        throw Error(QStringLiteral("Cannot write the CSV: %1").arg(out.errorString()));
}

QList<SummaryLine> staffLines(const MonthSummary &summary)
{
    QList<SummaryLine> lines = summaryLines(summary);
    lines.removeIf([](const SummaryLine &l) { return l.kind != SummaryLine::Kind::Staff; });
    return lines;
}

// Writes the workbook to the file `file`; messages name it `path`, as the user knows it.
void writeWorkbook(const MonthSummary &summary, const QString &file, const QString &path)
{
    lxw_workbook *book = xlsx::workbook_new(QFile::encodeName(file).constData());
    if (!book)
        throw Error(QStringLiteral("Cannot write '%1'").arg(path));
    lxw_format *hours = xlsx::workbook_add_format(book);
    xlsx::format_set_num_format(hours, "0.0");
    lxw_format *title = xlsx::workbook_add_format(book);
    xlsx::format_set_bold(title);

    const QList<SummaryColumn> columns = summaryColumns(summary);
    lxw_worksheet *sheet = xlsx::workbook_add_worksheet(book, "月考勤汇总");
    for (int c = 0; c < columns.size(); ++c) {
        xlsx::worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(),
                                     title);
    }
    lxw_row_t r = 1;
    for (const SummaryLine &line : staffLines(summary)) {
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant value = cellValue(summary, line, columns[c]);
            switch (columns[c].type) {
            case SummaryColumn::Type::Text:
                xlsx::worksheet_write_string(sheet, r, lxw_col_t(c),
                                             value.toString().toUtf8().constData(), nullptr);
                break;
            case SummaryColumn::Type::Count:
                xlsx::worksheet_write_number(sheet, r, lxw_col_t(c), double(value.toLongLong()),
                                             nullptr);
                break;
            case SummaryColumn::Type::Hours:
                xlsx::worksheet_write_number(
                    sheet, r, lxw_col_t(c), double(value.toLongLong()) / double(kMsPerHour), hours);
                break;
            }
        }
        ++r;
    }

    lxw_worksheet *problems = xlsx::workbook_add_worksheet(book, "异常记录");
    const char *const problemTitles[] = {"表", "记录号", "问题"};
    for (int c = 0; c < 3; ++c)
        xlsx::worksheet_write_string(problems, 0, lxw_col_t(c), problemTitles[c], title);
    r = 1;
    for (const Problem &p : summary.problems) {
        xlsx::worksheet_write_string(problems, r, 0, p.table.toUtf8().constData(), nullptr);
        if (p.record > 0)
            xlsx::worksheet_write_number(problems, r, 1, double(p.record), nullptr);
        xlsx::worksheet_write_string(problems, r, 2, p.what.toUtf8().constData(), nullptr);
        ++r;
    }

    const lxw_error error = xlsx::workbook_close(book);
    if (error != LXW_NO_ERROR)
        throw Error(QStringLiteral("Cannot write '%1': %2")
                        .arg(path, QString::fromUtf8(xlsx::lxw_strerror(error))));
}

} // namespace

void writeCsv(const MonthSummary &summary, QIODevice &out)
{
    const QList<SummaryColumn> columns = summaryColumns(summary);
    QList<QStringList> lines;
    QStringList &titles = lines.emplaceBack();
    for (const SummaryColumn &column : columns)
        titles << column.title;
    for (const SummaryLine &line : staffLines(summary)) {
        QStringList &cells = lines.emplaceBack();
        for (const SummaryColumn &column : columns)
            cells << cellText(summary, line, column);
    }
    writeCsvLines(lines, out);
}

void writeCsv(const MonthSheet &sheet, QIODevice &out)
{
    QList<QStringList> lines;
    QStringList &titles = lines.emplaceBack();
    titles << QStringLiteral("员工号") << QStringLiteral("姓名") << QStringLiteral("部门");
    for (int d = 0; d < sheet.month.daysInMonth(); ++d)
        titles << sheetDayTitle(sheet.month.addDays(d));
    titles << sheetTotalTitles();
    for (const SheetRow &row : sheet.rows) {
        QStringList &cells = lines.emplaceBack();
        cells << QString::number(row.number) << row.name << row.department;
        for (const SheetCell &cell : row.cells)
            cells << cell.text;
        cells << sheetTotalTexts(row.figures);
    }
    writeCsvLines(lines, out);
}

void writeXlsx(const MonthSummary &summary, const QString &path)
{
    // The library writes a file by its name: a scratch file, which goes to `path` whole.
    OutputFile::writeThrough(
        path, [&](const QString &scratch) { writeWorkbook(summary, scratch, path); });
}

} // namespace attendance
