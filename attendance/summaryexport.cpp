/*
 * Writes the month summary and the month sheet as UTF-8 CSV to a device, or as .xlsx workbooks to
 * a path. Each CSV writer builds every line as a list of texts, titles first, and hands the lines
 * to writeCsvLines, which encodes and writes them in one call. Each workbook writer passes a
 * filling function to writeWorkbook. That function opens a workbook on a scratch file, makes the
 * shared bold and one-decimal formats, lets addSummary or addSheet add the sheets, and closes the
 * book. The summary exports take their rows from staffLines, so no subtotal or total line reaches
 * a file.
 */
#include "attendance/summaryexport.h"

#include "attendance/sheetmarks.h"
#include "attendance/summarytable.h"
#include "attendance/xlsx.h"
#include "platform/core/error.h"
#include "platform/files/outputfile.h"

#include <QFile>
#include <QIODevice>
#include <array>
#include <functional>
#include <optional>

namespace attendance {

namespace {

// Quotes a field only when it holds a comma, a double quote or a line break, doubling each inner
// quote: a"b,c becomes "a""b,c". Any other text, the empty one included, goes out as it is.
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
    // The whole file is gathered in memory first, so that one write and one size check cover it; a
    // short write throws with the device's error text.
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
    // summaryLines puts a subtotal after each department and a total at the end; only the staff
    // lines are kept, still in department order.
    lines.removeIf([](const SummaryLine &l) { return l.kind != SummaryLine::Kind::Staff; });
    return lines;
}

// The formats that every workbook uses.
struct Formats
{
    // Bold, for the title and the heading rows.
    lxw_format *title;
    lxw_format *hours; // hours as a number with one decimal
};

// Writes a workbook to `path` whole, `fill` adding its sheets; throws Error naming `path` when it
// cannot be written. The library writes a file by its name: a scratch file, which goes to `path`
// when the library has closed it.
void writeWorkbook(const QString &path,
                   const std::function<void(lxw_workbook *, const Formats &)> &fill)
{
    OutputFile::writeThrough(path, [&](const QString &scratch) {
        // The library opens the file by name itself, so the scratch path is passed in the file
        // system's encoding from QFile::encodeName.
        lxw_workbook *book = xlsx::workbook_new(QFile::encodeName(scratch).constData());
        // The error names `path`, not the scratch file the library was given.
        if (!book)
            throw Error(QStringLiteral("Cannot write '%1'").arg(path));
        // Both formats are made before `fill`, so every sheet of the book uses the same two.
        const Formats formats{xlsx::workbook_add_format(book), xlsx::workbook_add_format(book)};
        xlsx::format_set_bold(formats.title);
        xlsx::format_set_num_format(formats.hours, "0.0");
        fill(book, formats);
        // The library assembles and writes the file only when the workbook is closed, so write
        // errors show up here as a code that lxw_strerror turns into text.
        const lxw_error error = xlsx::workbook_close(book);
        if (error != LXW_NO_ERROR)
            throw Error(QStringLiteral("Cannot write '%1': %2")
                            .arg(path, QString::fromUtf8(xlsx::lxw_strerror(error))));
    });
}

void writeString(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text,
                 lxw_format *format = nullptr)
{
    // The library takes UTF-8; the temporary QByteArray lives to the end of the full expression,
    // so the pointer stays valid for the call.
    xlsx::worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
}

double hours(qint64 ms)
{
    // Exact hours as a double; only the cell format rounds what is shown, so sums in a spreadsheet
    // stay exact.
    return double(ms) / double(kMsPerHour);
}

void addSummary(lxw_workbook *book, const Formats &formats, const MonthSummary &summary)
{
    // The columns depend on the summary, because leave reasons add columns, so the headings and
    // every row are written from this one list.
    const QList<SummaryColumn> columns = summaryColumns(summary);
    lxw_worksheet *sheet = xlsx::workbook_add_worksheet(book, "月考勤汇总");
    for (int c = 0; c < columns.size(); ++c)
        writeString(sheet, 0, lxw_col_t(c), columns[c].title, formats.title);
    lxw_row_t r = 1;
    for (const SummaryLine &line : staffLines(summary)) {
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant value = cellValue(summary, line, columns[c]);
            // Texts go out as strings and counts as plain numbers; hours go out as numbers in the
            // one-decimal format, so a spreadsheet can sum the number columns as they are.
            switch (columns[c].type) {
            case SummaryColumn::Type::Text:
                writeString(sheet, r, lxw_col_t(c), value.toString());
                break;
            case SummaryColumn::Type::Count:
                xlsx::worksheet_write_number(sheet, r, lxw_col_t(c), double(value.toLongLong()),
                                             nullptr);
                break;
            case SummaryColumn::Type::Hours:
                xlsx::worksheet_write_number(sheet, r, lxw_col_t(c), hours(value.toLongLong()),
                                             formats.hours);
                break;
            }
        }
        ++r;
    }

    // A second sheet lists the records the summary could not count, one row each, in the order of
    // summary.problems.
    lxw_worksheet *problems = xlsx::workbook_add_worksheet(book, "异常记录");
    const char *const problemTitles[] = {"表", "记录号", "问题"};
    for (int c = 0; c < 3; ++c)
        xlsx::worksheet_write_string(problems, 0, lxw_col_t(c), problemTitles[c], formats.title);
    r = 1;
    for (const Problem &p : summary.problems) {
        writeString(problems, r, 0, p.table);
        // A record number of zero or below leaves the cell empty rather than writing a number.
        if (p.record > 0)
            xlsx::worksheet_write_number(problems, r, 1, double(p.record), nullptr);
        writeString(problems, r, 2, p.what);
        ++r;
    }
}

void addSheet(lxw_workbook *book, const Formats &formats, const MonthSheet &monthSheet,
              const QString &department)
{
    using Kind = SheetCell::Kind;
    lxw_worksheet *sheet = xlsx::workbook_add_worksheet(book, "考勤明细表");
    // The day columns follow number, name and department, and the totals follow the last day. In a
    // 30-day month the days fill columns 3 to 32 and the totals start at 33.
    const int days = monthSheet.month.daysInMonth();
    const lxw_col_t firstDay = 3;
    const lxw_col_t firstTotal = firstDay + lxw_col_t(days);

    // A format per kind of day: centred on the kind's colour. A day not yet come has none.
    std::array<lxw_format *, size_t(Kind::Trip) + 1> kinds{};
    // The array is indexed by a Kind's int value up to Trip; a kind for which sheetRgb gives no
    // colour keeps a null format.
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (const std::optional<quint32> rgb = sheetRgb(Kind(k))) {
            kinds[k] = xlsx::workbook_add_format(book);
            xlsx::format_set_align(kinds[k], LXW_ALIGN_CENTER);
            xlsx::format_set_bg_color(kinds[k], *rgb);
        }
    }

    // Row 0 is the title; departmentTitle turns a null department into 全部部门 and an empty one into
    // 未填部门.
    writeString(sheet, 0, 0,
                QStringLiteral("%1年%2月 考勤明细表 %3")
                    .arg(monthSheet.month.year())
                    .arg(monthSheet.month.month())
                    .arg(departmentTitle(department)),
                formats.title);
    // Row 1 holds the headings, the same texts as the first line of the sheet's CSV.
    QStringList headings{QStringLiteral("员工号"), QStringLiteral("姓名"), QStringLiteral("部门")};
    for (int d = 0; d < days; ++d)
        headings << sheetDayTitle(monthSheet.month.addDays(d));
    headings << sheetTotalTitles();
    for (int c = 0; c < headings.size(); ++c)
        writeString(sheet, 1, lxw_col_t(c), headings[c], formats.title);

    // Staff rows start at row 2, under the title and headings, the rows the frozen panes below
    // keep in view.
    lxw_row_t r = 2;
    for (const SheetRow &row : monthSheet.rows) {
        writeString(sheet, r, 0, QString::number(row.number));
        writeString(sheet, r, 1, row.name);
        writeString(sheet, r, 2, row.department);
        // Only as many day cells as the row holds are written. A cell with text gets its kind's
        // format. An empty cell of a coloured kind gets a blank formatted cell, so the colour
        // still shows. An empty cell with no colour is skipped.
        for (int d = 0; d < row.cells.size(); ++d) {
            const SheetCell &cell = row.cells[d];
            lxw_format *format = kinds[size_t(cell.kind)];
            if (!cell.text.isEmpty())
                writeString(sheet, r, firstDay + lxw_col_t(d), cell.text, format);
            else if (format)
                xlsx::worksheet_write_blank(sheet, r, firstDay + lxw_col_t(d), format);
        }
        // Each total is taken from the row's figures by its `of`. Hour totals are converted from
        // milliseconds and get the one-decimal format; counts stay plain.
        for (qsizetype t = 0; t < sheetTotals().size(); ++t) {
            const SheetTotal &total = sheetTotals()[t];
            const qint64 value = total.of(row.figures);
            xlsx::worksheet_write_number(sheet, r, firstTotal + lxw_col_t(t),
                                         total.hours ? hours(value) : double(value),
                                         total.hours ? formats.hours : nullptr);
        }
        ++r;
    }

    // The legend, a line below the rows: each mark on its colour, and what it means.
    r += 1;
    writeString(sheet, r++, 0, QStringLiteral("图例"), formats.title);
    for (const SheetMark &m : sheetMarks()) {
        // A mark with no text still shows its colour, as a blank formatted cell.
        if (m.mark.isEmpty())
            xlsx::worksheet_write_blank(sheet, r, 0, kinds[size_t(m.kind)]);
        else
            writeString(sheet, r, 0, m.mark, kinds[size_t(m.kind)]);
        writeString(sheet, r, 1, m.meaning);
        ++r;
    }

    // Widths are in the library's character units: the number column is narrow, name and
    // department wider, the days narrowest and the totals widest.
    xlsx::worksheet_set_column(sheet, 0, 0, 8, nullptr);
    xlsx::worksheet_set_column(sheet, 1, 2, 10, nullptr);
    xlsx::worksheet_set_column(sheet, firstDay, firstTotal - 1, 5, nullptr);
    xlsx::worksheet_set_column(sheet, firstTotal, firstTotal + lxw_col_t(sheetTotals().size()) - 1,
                               11, nullptr);
    // The title and headings stay above, 员工号, 姓名 and 部门 to the left.
    xlsx::worksheet_freeze_panes(sheet, 2, firstDay);
    // On paper: A4 landscape, a page wide, as many pages down as the staff take, each with the
    // headings.
    xlsx::worksheet_set_paper(sheet, 9);
    xlsx::worksheet_set_landscape(sheet);
    xlsx::worksheet_fit_to_pages(sheet, 1, 0);
    xlsx::worksheet_repeat_rows(sheet, 1, 1);
}

} // namespace

// Hours come out through cellText, as text with one decimal, not as the exact values the workbook
// keeps.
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

// The headings match those addSheet writes. Each day gives only its mark text, without colour, and
// the totals come as texts from sheetTotalTexts.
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
    writeWorkbook(path, [&](lxw_workbook *book, const Formats &formats) {
        addSummary(book, formats, summary);
    });
}

void writeSheetXlsx(const MonthSheet &sheet, const QString &department, const QString &path)
{
    // `department` only shapes the workbook's title; the rows are written as the sheet holds them.
    writeWorkbook(path, [&](lxw_workbook *book, const Formats &formats) {
        addSheet(book, formats, sheet, department);
    });
}

} // namespace attendance
