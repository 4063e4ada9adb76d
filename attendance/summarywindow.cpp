/*
 * A dialog that reads the rules and one month's records from the tables at a location, summarizes
 * them for all staff or for one department, and shows the result on three tabs: the summary
 * figures, a day-by-day sheet, and the records that could not be counted. reload reads rules and
 * records and rebuilds the department list. recompute summarizes the records already held for the
 * department chosen. fill writes the summary and problem tables and marks the sheet out of date.
 * fillSheet then builds the sheet only while its tab is in view. Every button and signal handler
 * runs through guarded. A double click on a figure, or a click or Enter on a sheet day, opens a
 * modal list of days. Preview and exports work from the summary already held.
 */
#include "attendance/summarywindow.h"

#include "attendance/punchimportdialog.h"
#include "attendance/rulefiles.h"
#include "attendance/rulesdialog.h"
#include "attendance/sheetmodel.h"
#include "attendance/summaryexport.h"
#include "attendance/summaryreport.h"
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/files/outputfile.h"
#include "platform/report/pagestore.h"
#include "platform/report/printing.h"
#include "platform/report/reportlayout.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/guard.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using attendance::SummaryColumn;
using attendance::SummaryLine;

// Builds a read-only table with hidden row numbers and columns the user can resize. It is used for
// both QTableWidget and QTableView. Rows are the font's height plus 8 pixels, so a 16-pixel font
// gives 24-pixel rows.
template <typename Table> Table *makeTable(QWidget *parent)
{
    auto *table = new Table(parent);
    // Columns are sized to the texts of the first rows, not of thousands of them.
    table->horizontalHeader()->setResizeContentsPrecision(200);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return table;
}

} // namespace

// Builds the widgets, connects them, and reads the tables last. That final reload is not wrapped
// in guarded, so an Error from reading propagates out of the constructor.
SummaryWindow::SummaryWindow(const QString &location, const QDate &today, QWidget *parent)
    : QDialog(parent), m_location(location), m_today(today)
{
    // Its exports never land on the tables it reads.
    tables::protectFiles(location);
    setWindowTitle(QStringLiteral("月考勤汇总"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    auto *choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("月份："), this));
    m_month = new QDateEdit(this);
    m_month->setObjectName(QStringLiteral("month"));
    m_month->setDisplayFormat(QStringLiteral("yyyy-MM"));
    // Starting from day 1 keeps the date valid when a month is subtracted. A today on the 15th of
    // a month gives the 1st of the month before.
    m_month->setDate(QDate(today.year(), today.month(), 1).addMonths(-1));
    // With the month section current, the arrow keys step whole months.
    m_month->setCurrentSection(QDateTimeEdit::MonthSection);
    choices->addWidget(m_month);
    choices->addSpacing(16);
    choices->addWidget(new QLabel(QStringLiteral("部门："), this));
    m_department = new QComboBox(this);
    m_department->setObjectName(QStringLiteral("department"));
    m_department->setMinimumContentsLength(8);
    choices->addWidget(m_department);
    choices->addStretch();

    // Each command is an object name, a button text and the member function the button runs.
    const struct
    {
        const char *name;
        const char16_t *text;
        void (SummaryWindow::*run)();
    } commands[] = {
        {"punches", u"导入打卡记录…", &SummaryWindow::importPunches},
        {"rules", u"考勤规则…", &SummaryWindow::editRules},
        {"preview", u"打印预览…", &SummaryWindow::previewSummary},
        {"pdf", u"导出 PDF…", &SummaryWindow::exportPdf},
        {"csv", u"导出 CSV…", &SummaryWindow::exportCsv},
        {"xlsx", u"导出 Excel…", &SummaryWindow::exportXlsx},
    };
    for (const auto &c : commands) {
        auto *button = new QPushButton(QString::fromUtf16(c.text), this);
        button->setObjectName(QString::fromLatin1(c.name));
        // Push buttons in a QDialog are auto-default. Without this, Enter in the month field would
        // click one of them and start an import or export.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, run = c.run] { guarded([&] { (this->*run)(); }); });
        choices->addWidget(button);
    }
    layout->addLayout(choices);

    m_tabs = new QTabWidget(this);
    m_table = makeTable<QTableWidget>(m_tabs);
    m_table->setObjectName(QStringLiteral("summary"));
    m_problems = makeTable<QTableWidget>(m_tabs);
    m_problems->setObjectName(QStringLiteral("problems"));
    // The sheet: a view over a model of it, a month of thousands of staff being no more than
    // the cells on the screen; under it what the marks and colours mean.
    m_sheetPage = new QWidget(m_tabs);
    auto *sheetLayout = new QVBoxLayout(m_sheetPage);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    m_sheet = makeTable<QTableView>(m_sheetPage);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_sheet->setSelectionMode(QAbstractItemView::SingleSelection);
    // The header's own minimum is the font's widest glyph, wider than a day's column.
    m_sheet->horizontalHeader()->setMinimumSectionSize(m_sheet->fontMetrics().height());
    // The model is parented to the view, so it is deleted with the view.
    m_sheetModel = new SheetModel(m_sheet);
    m_sheet->setModel(m_sheetModel);
    sheetLayout->addWidget(m_sheet, 1);
    auto *legend = new QLabel(sheetLegend(), m_sheetPage);
    legend->setObjectName(QStringLiteral("legend"));
    legend->setTextFormat(Qt::RichText);
    sheetLayout->addWidget(legend);

    m_tabs->addTab(m_table, QStringLiteral("汇总"));
    m_tabs->addTab(m_sheetPage, QStringLiteral("考勤明细表"));
    // The title stays empty here; fill sets it together with the problem count.
    m_tabs->addTab(m_problems, QString());
    layout->addWidget(m_tabs, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);

    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { guarded([&] { showDays(row, column); }); });
    connect(m_sheet, &QTableView::clicked, this,
            [this](const QModelIndex &index) { guarded([&] { showSheetDay(index); }); });
    // Enter on a day as a click on it (the view would pass it on to the dialog's buttons).
    m_sheet->installEventFilter(this);
    // Switching tabs builds the sheet if it is now shown and out of date.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this] { guarded([this] { fillSheet(); }); });
    // A new month must read the tables again. A new department only re-summarizes the records
    // already held for the whole month.
    connect(m_month, &QDateEdit::dateChanged, this, [this] { guarded([this] { reload(); }); });
    connect(m_department, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { recompute(); }); });

    resize(1000, 600);
    reload();
}

SummaryWindow::~SummaryWindow() = default;

QDate SummaryWindow::month() const
{
    const QDate d = m_month->date();
    // Whatever day the edit holds, the first of its month is returned.
    return QDate(d.year(), d.month(), 1);
}

void SummaryWindow::setMonth(const QDate &month)
{
    m_month->setDate(QDate(month.year(), month.month(), 1));
}

QString SummaryWindow::department() const
{
    const int at = m_department->currentIndex();
    // Index 0 is 全部 and gives a null string. Indexes 1 and up map to m_departments[at - 1].
    if (at <= 0 || at > m_departments.size())
        return QString();
    // The staff without a department: empty, not null (which means all).
    const QString &d = m_departments[at - 1];
    // A stored empty department may itself be null, so a non-null empty string is built to keep it
    // apart from "all".
    return d.isEmpty() ? QStringLiteral("") : d;
}

void SummaryWindow::setDepartment(const QString &department)
{
    int at = 0;
    // A null argument leaves index 0 (全部). A department not in the list also falls back to 0. The
    // loop does not break, so the last matching entry wins. A null and an empty stored department
    // both match an empty argument.
    for (qsizetype i = 0; !department.isNull() && i < m_departments.size(); ++i) {
        if (m_departments[i] == department || (m_departments[i].isEmpty() && department.isEmpty()))
            at = int(i) + 1;
    }
    // Unless signals are blocked, this fires currentIndexChanged and so recompute.
    m_department->setCurrentIndex(at);
}

void SummaryWindow::reload()
{
    // What was shown stays until the new month has been read whole; when it cannot be read,
    // the month chosen goes back to the one shown, so that the two never disagree.
    attendance::Rules rules;
    attendance::Records records;
    // Rules and records are read into locals, so m_rules and m_records stay unchanged when either
    // read throws.
    try {
        rules = attendance::readRules(m_location);
        records = attendance::readRecords(m_location, month(), month());
    } catch (const Error &) {
        // m_summary.month is invalid until a first successful read, so there is then nothing to go
        // back to.
        if (m_summary.month.isValid()) {
            // Blocked so that restoring the date does not fire dateChanged and start another
            // reload.
            const QSignalBlocker quiet(m_month);
            m_month->setDate(m_summary.month);
        }
        throw;
    }
    m_rules = std::move(rules);
    m_records = std::move(records);

    // The departments of this month's staff; the one chosen stays chosen when it is there.
    const QString chosen = department();
    // The summary of all departments is needed first, because its departments() fill the choice.
    // It is reused when 全部 stays chosen.
    attendance::MonthSummary all = attendance::summarizeMonth(m_records, m_rules, month(), m_today);
    {
        // clear and addItem change the current index. Unblocked, each change would call recompute
        // on a half-built list.
        const QSignalBlocker quiet(m_department);
        m_departments = all.departments();
        m_department->clear();
        m_department->addItem(QStringLiteral("全部"));
        for (const QString &d : std::as_const(m_departments))
            m_department->addItem(d.isEmpty() ? QStringLiteral("（未填部门）") : d);
        // A department absent from this month's staff falls back to 全部.
        setDepartment(chosen);
    }
    if (m_department->currentIndex() == 0) {
        m_summary = std::move(all); // all departments: computed already
        fill();
    } else {
        recompute();
    }
}

void SummaryWindow::recompute()
{
    m_summary = attendance::summarizeMonth(m_records, m_rules, month(), m_today, department());
    fill();
}

void SummaryWindow::fill()
{
    // Lines and columns are kept, because double-click row and column indexes are looked up in
    // them later.
    m_lines = attendance::summaryLines(m_summary);
    m_columns = attendance::summaryColumns(m_summary);

    m_table->clear();
    m_table->setColumnCount(int(m_columns.size()));
    m_table->setRowCount(int(m_lines.size()));
    QStringList titles;
    for (const SummaryColumn &c : std::as_const(m_columns))
        titles << c.title;
    m_table->setHorizontalHeaderLabels(titles);
    QFont bold = m_table->font();
    bold.setBold(true);
    for (int r = 0; r < m_lines.size(); ++r) {
        const SummaryLine &line = m_lines[r];
        for (int c = 0; c < m_columns.size(); ++c) {
            auto *item = new QTableWidgetItem(attendance::cellText(m_summary, line, m_columns[c]));
            if (m_columns[c].type != SummaryColumn::Type::Text)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Subtotal and total lines are set apart in bold on the alternate background.
            if (line.kind != SummaryLine::Kind::Staff) {
                item->setFont(bold);
                item->setBackground(palette().alternateBase());
            }
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();

    m_problems->clear();
    m_problems->setColumnCount(3);
    m_problems->setHorizontalHeaderLabels(
        {QStringLiteral("表"), QStringLiteral("记录号"), QStringLiteral("问题")});
    m_problems->setRowCount(int(m_summary.problems.size()));
    for (int r = 0; r < m_summary.problems.size(); ++r) {
        const attendance::Problem &p = m_summary.problems[r];
        m_problems->setItem(r, 0, new QTableWidgetItem(p.table));
        m_problems->setItem(
            r, 1, new QTableWidgetItem(p.record > 0 ? QString::number(p.record) : QString()));
        m_problems->setItem(r, 2, new QTableWidgetItem(p.what));
    }
    m_problems->resizeColumnsToContents();
    m_problems->horizontalHeader()->setStretchLastSection(true);
    m_tabs->setTabText(m_tabs->indexOf(m_problems),
                       QStringLiteral("异常记录（%1）").arg(m_summary.problems.size()));

    m_status->setText(QStringLiteral("%1 人；%2")
                          .arg(m_summary.rows.size())
                          .arg(attendance::rulesText(m_summary, m_rules)));

    // The sheet is now out of date. fillSheet rebuilds it at once if its tab is shown, otherwise
    // on the next switch to that tab.
    m_sheetCurrent = false;
    fillSheet();
}

void SummaryWindow::fillSheet()
{
    // Returns at once when the sheet already matches, or when it is not visible, so a month of
    // thousands of staff is built only on demand.
    if (m_sheetCurrent || m_tabs->currentWidget() != m_sheetPage)
        return;
    m_sheetModel->setSheet(
        attendance::monthSheet(m_records, m_rules, month(), m_today, department()));
    m_sheetCurrent = true;

    // A day's column as wide as the two lines of its title or a mark of two characters: a month
    // of narrow columns, the same for every month. A longer mark is elided and in the tool tip.
    const QFontMetrics metrics = m_sheet->fontMetrics();
    const QFontMetrics header = m_sheet->horizontalHeader()->fontMetrics();
    // The widest of the header texts "30" and "(三)" and the cell text "迟早", plus 14 pixels of
    // margin. If these measure 14, 22 and 26 pixels, every day column gets 40.
    const int dayWidth = std::max({header.horizontalAdvance(QStringLiteral("30")),
                                   header.horizontalAdvance(QStringLiteral("(三)")),
                                   metrics.horizontalAdvance(QStringLiteral("迟早"))}) +
                         14;
    QHeaderView *columns = m_sheet->horizontalHeader();
    for (int c = 0; c < m_sheetModel->columnCount(); ++c) {
        // Columns without a day, such as the staff columns, are sized to their contents instead.
        if (m_sheetModel->dayOf(c).isValid())
            columns->resizeSection(c, dayWidth);
        else
            m_sheet->resizeColumnToContents(c);
    }
}

// Works out all of the staff member's day details for the month on each call. It keeps only the
// days that dayCounts says add to the figure in that column. Out-of-range indexes give an empty
// list.
QList<QStringList> SummaryWindow::daysBehind(int line, int column) const
{
    QList<QStringList> rows;
    if (line < 0 || line >= m_lines.size() || column < 0 || column >= m_columns.size() ||
        m_lines[line].kind != SummaryLine::Kind::Staff)
        return rows;
    for (const attendance::DayDetail &day :
         attendance::dayDetails(m_records, m_rules, month(), m_today, m_lines[line].number)) {
        if (attendance::dayCounts(m_columns[column], day))
            rows << attendance::dayRow(day);
    }
    return rows;
}

void SummaryWindow::showDays(int line, int column)
{
    // Text columns such as names have no days behind them, so a double click there opens nothing.
    if (line < 0 || line >= m_lines.size() || m_lines[line].kind != SummaryLine::Kind::Staff ||
        m_columns[column].type == SummaryColumn::Type::Text)
        return;
    const SummaryLine &staff = m_lines[line];
    showDayList(QStringLiteral("%1 %2：%3")
                    .arg(staff.name, attendance::monthText(month()), m_columns[column].title),
                staff.number, staff.department, daysBehind(line, column));
}

// Return and Enter on the sheet open the current day and are consumed. Returning true keeps them
// from reaching the dialog. Every other event goes on to QDialog.
bool SummaryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheet && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { showSheetDay(m_sheet->currentIndex()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SummaryWindow::showSheetDay(const QModelIndex &index)
{
    const attendance::MonthSheet &sheet = m_sheetModel->sheet();
    const QDate day = m_sheetModel->dayOf(index.column());
    // An invalid index has column -1, for which dayOf gives an invalid date. Both checks together
    // reject clicks off the day columns.
    if (!index.isValid() || !day.isValid() || index.row() >= sheet.rows.size())
        return;
    const attendance::SheetRow &staff = sheet.rows[index.row()];
    QList<QStringList> rows;
    for (const attendance::DayDetail &d :
         attendance::dayDetails(m_records, m_rules, sheet.month, m_today, staff.number)) {
        if (d.day == day)
            rows << attendance::dayRow(d);
    }
    showDayList(QStringLiteral("%1 %2").arg(staff.name, day.toString(Qt::ISODate)), staff.number,
                staff.department, rows);
}

// A modal dialog on the stack. Its widgets are parented to it and freed when the method returns.
// Each row must hold at least four strings, one per column.
void SummaryWindow::showDayList(const QString &title, int number, const QString &department,
                                const QList<QStringList> &rows)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("days"));
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    // The schedule shown is the one scheduleOf picks: the staff member's own, then the
    // department's, then the default.
    auto *schedule =
        new QLabel(QStringLiteral("班次：") +
                       attendance::scheduleText(m_rules.scheduleOf(number, department), true),
                   &dialog);
    schedule->setObjectName(QStringLiteral("schedule"));
    layout->addWidget(schedule);
    auto *table = makeTable<QTableWidget>(&dialog);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("上班打卡"),
                                      QStringLiteral("下班打卡"), QStringLiteral("判定")});
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto *close = new QPushButton(QStringLiteral("关闭"), &dialog);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog.resize(560, 420);
    dialog.exec();
}

void SummaryWindow::importPunches()
{
    const QString name = askFileName(
        {false, QStringLiteral("导入打卡记录"),
         QStringLiteral("打卡记录 (*.dat *.txt *.log *.csv);;所有文件 (*)"), QString()});
    // An empty name means the file dialog was cancelled.
    if (name.isEmpty())
        return;
    PunchImportDialog dialog(m_location, name, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Said before the tables are read again: the punches are stored even when that fails.
    // The lines left out, up to 50, go in the box's details: listed in its text they would make
    // it taller than the screen.
    const attendance::PunchImportResult &result = dialog.importResult();
    showMessageBox({attendance::resultHeadline(result), QStringLiteral("导入打卡记录"),
                    MsgButtons::OK, MsgIcon::Information, false, attendance::resultLines(result)});
    // Reads the tables again, so the summary includes the punches just stored.
    reload();
}

void SummaryWindow::editRules()
{
    RulesDialog dialog(m_location, m_rules, this);
    // Only an accepted dialog makes the tables be read again.
    if (dialog.exec() == QDialog::Accepted)
        reload();
}

void SummaryWindow::previewSummary()
{
    // Previews the summary and department as they are shown, without reading the tables again.
    SummaryReport report(m_summary, department());
    report.Preview();
}

void SummaryWindow::exportPdf()
{
    const QString name = askFileName({true, QStringLiteral("导出 PDF"),
                                      QStringLiteral("PDF files (*.pdf)"), QStringLiteral("pdf")});
    if (name.isEmpty())
        return;
    SummaryReport report(m_summary, department());
    // A summary is a few pages: laid out whole, then written.
    QList<page::Page> laid;
    ReportLayout layout(report, [&](page::Page &&p) { laid << std::move(p); });
    // step(1000) is called until it returns true. Each finished page reaches the lambda and is
    // collected in `laid`.
    while (!layout.step(1000)) {
    }
    // The store is built from the layout's fonts only after layout has finished, then filled with
    // the collected pages.
    PageStore pages(layout.fonts());
    for (const page::Page &p : std::as_const(laid))
        pages.append(p);
    printing::exportPdf(pages, name, this);
}

void SummaryWindow::exportCsv()
{
    const QString name = askFileName({true, QStringLiteral("导出 CSV"),
                                      QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv")});
    if (name.isEmpty())
        return;
    OutputFile file(name);
    attendance::writeCsv(m_summary, file.device());
    // If writeCsv throws, commit is not reached.
    file.commit();
}

void SummaryWindow::exportXlsx()
{
    const QString name =
        askFileName({true, QStringLiteral("导出 Excel"), QStringLiteral("Excel workbooks (*.xlsx)"),
                     QStringLiteral("xlsx")});
    if (name.isEmpty())
        return;
    // The tab in view says which: the sheet while it is shown, else the summary.
    if (m_tabs->currentWidget() == m_sheetPage) {
        // The sheet tab is in view, so this builds the sheet when it is out of date before it is
        // written.
        fillSheet();
        attendance::writeSheetXlsx(m_sheetModel->sheet(), department(), name);
    } else {
        attendance::writeXlsx(m_summary, name);
    }
}
