#include "report/datasetreportsource.h"

void DataSetReportSource::setDataSet(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    m_fields.clear();
}

qint64 DataSetReportSource::recordCount()
{
    return m_dataSet->RecordCount();
}

void DataSetReportSource::first()
{
    // Each walk looks its fields up afresh, as the dataset's fields stand now.
    m_fields.clear();
    m_dataSet->First();
}

void DataSetReportSource::next()
{
    m_dataSet->Next();
}

bool DataSetReportSource::atEnd() const
{
    return m_dataSet->Eof();
}

QString DataSetReportSource::fieldText(const QString &name) const
{
    return field(name)->DisplayText();
}

TField *DataSetReportSource::field(const QString &name) const
{
    for (const auto &[known, f] : std::as_const(m_fields)) {
        if (known == name && f)
            return f;
    }
    // An unknown name is refused by the dataset, with its own message.
    TField *found = m_dataSet->FieldByName(name);
    m_fields.append({name, found});
    return found;
}
