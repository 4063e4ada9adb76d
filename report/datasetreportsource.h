#pragma once

#include "platform/db/tdataset.h"
#include "platform/db/tfield.h"
#include "platform/report/reportdatasource.h"

#include <QList>
#include <QPointer>
#include <utility>

// A dataset as the rows of a report: the walk moves the dataset's own cursor, and a field's
// text is its display text. The dataset is opened by whoever starts the report.
class DataSetReportSource : public ReportDataSource
{
public:
    TDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(TDataSet *dataSet);

    qint64 recordCount() override;
    void first() override;
    void next() override;
    bool atEnd() const override;
    QString fieldText(const QString &field) const override;

private:
    TField *field(const QString &name) const;

    QPointer<TDataSet> m_dataSet;
    // The fields looked up in this walk by the names asked for: a report asks for the same few
    // on every row.
    mutable QList<std::pair<QString, QPointer<TField>>> m_fields;
};
