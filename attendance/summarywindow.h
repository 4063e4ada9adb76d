#pragma once

#include "attendance/monthreader.h"
#include "attendance/monthsummary.h"
#include "attendance/summarytable.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QModelIndex;
class QTabWidget;
class QTableView;
class QTableWidget;
class SheetModel;

// The window "月考勤汇总": the month and the department chosen above, one row per member of
// staff with a subtotal per department and the total, and the records the summary could not
// count on a tab of their own. A double click on a figure lists the days behind it. From here
// a clock machine's punches are imported, the rules edited, and the summary previewed, printed
// and exported. The tab 考勤明细表 shows the month's sheet of the same staff, a mark for each day;
// a click on a day lists that day as the days behind a figure are listed.
class SummaryWindow : public QDialog
{
    Q_OBJECT
public:
    // The summary of the tables at `location`; `today` cuts the current month (the days after it
    // count for nothing). Shows the month before today's.
    SummaryWindow(const QString &location, const QDate &today, QWidget *parent = nullptr);
    ~SummaryWindow() override;

    // The month shown (its first day); setting it reads the tables again.
    QDate month() const;
    void setMonth(const QDate &month);
    // The department shown; a null string for all, an empty one for the staff without one.
    QString department() const;
    void setDepartment(const QString &department);
    const attendance::MonthSummary &summary() const { return m_summary; }

    // The days behind the figure in `column` of summary line `line`, as the day list shows them:
    // date, in-time, out-time, what was judged. Empty for a line that is not a staff member's.
    QList<QStringList> daysBehind(int line, int column) const;

    // The commands of the window, as its buttons run them.
    void importPunches();
    void editRules();
    void previewSummary();
    void exportPdf();
    void exportCsv();
    // The sheet while its tab is the current one, else the summary.
    void exportXlsx();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void recompute();
    void fill();
    // The sheet of the month and department chosen, when its tab is shown and it is not yet.
    void fillSheet();
    void showDays(int line, int column);
    void showSheetDay(const QModelIndex &index);
    // The list of days that both the summary's figures and the sheet's days open.
    void showDayList(const QString &title, int number, const QString &department,
                     const QList<QStringList> &rows);

    QString m_location;
    QDate m_today;
    attendance::Rules m_rules;
    attendance::Records m_records;
    attendance::MonthSummary m_summary;
    QList<attendance::SummaryLine> m_lines;
    QList<attendance::SummaryColumn> m_columns;
    QStringList m_departments; // those of the month's staff, as the department choice lists them

    QDateEdit *m_month = nullptr;
    QComboBox *m_department = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_table = nullptr;
    QTableWidget *m_problems = nullptr;
    QWidget *m_sheetPage = nullptr;
    QTableView *m_sheet = nullptr;
    SheetModel *m_sheetModel = nullptr;
    bool m_sheetCurrent = false; // whether the sheet shown is that of the month and department
    QLabel *m_status = nullptr;
};
