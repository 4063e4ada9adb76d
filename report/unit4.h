#pragma once

#include "platform/core/referrer.h"
#include "platform/report/tquickrep.h"
#include "report/datasetreportsource.h"

// The staff attendance report over the report query: the heading on every page, the caption
// row once, one row per result row, and the total.
class TQuickReport4 : public TQuickRep, public Referrer
{
    Q_OBJECT
    Q_PROPERTY(QString DataSet READ dataSetName)
public:
    TQuickReport4();

    QString dataSetName() const { return QStringLiteral("Data1.Query1"); }

    QList<QByteArray> referenceProperties() const override { return {"DataSet"}; }
    void resolveReference(const QByteArray &property, QObject *component) override;

    // The dataset whose rows the report prints, through its data source.
    TDataSet *DataSet() const { return m_rows.dataSet(); }
    void setDataSet(TDataSet *dataSet);

private:
    DataSetReportSource m_rows;
};

extern TQuickReport4 *QuickReport4;
