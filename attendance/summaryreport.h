#pragma once

#include "attendance/monthsummary.h"
#include "attendance/summarytable.h"
#include "platform/report/reportdatasource.h"
#include "platform/report/tquickrep.h"

// The summary on paper, laid out by the report engine: A4 landscape; at the top of every page
// the title with the month and the department, the page number and the column captions; then
// one row per line of the summary (staff, subtotals, total).
class SummaryReport : public TQuickRep
{
    Q_OBJECT
public:
    // `department` is the one shown, a null string for all.
    SummaryReport(const attendance::MonthSummary &summary, const QString &department,
                  QObject *owner = nullptr);
    ~SummaryReport() override;

    // The title printed on every page: "月考勤汇总　2026年11月　全部部门".
    static QString title(const QDate &month, const QString &department);

private:
    // The lines as rows; a column's field is named by its number ("3").
    class Lines : public ReportDataSource
    {
    public:
        explicit Lines(const attendance::MonthSummary &summary);
        qint64 recordCount() override { return m_lines.size(); }
        void first() override { m_row = 0; }
        void next() override { ++m_row; }
        bool atEnd() const override { return m_row >= m_lines.size(); }
        QString fieldText(const QString &field) const override;

        const attendance::MonthSummary m_summary;
        const QList<attendance::SummaryLine> m_lines;
        const QList<attendance::SummaryColumn> m_columns;
        qsizetype m_row = 0;
    };
    Lines m_source;
};
