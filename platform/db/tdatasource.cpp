/*
 * Connects one dataset to the controls linked to it. setDataSet moves the source's registration
 * from the old dataset to the new one, and resolveReference and fromReference turn a named
 * component into a dataset or a source. notify passes each dataset event on to the linked
 * controls.
 */
#include "platform/db/tdatasource.h"

#include "platform/core/error.h"
#include "platform/db/tdataset.h"

TDataSource::TDataSource(QObject *owner) : QObject(owner) {}

TDataSource::~TDataSource()
{
    // Leaves the dataset first, then detaches every control, walking a copy of the links.
    setDataSet(nullptr);
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        link->setDataSource(nullptr);
}

TDataSet *TDataSource::DataSet() const
{
    return m_dataSet;
}

void TDataSource::setDataSet(TDataSet *dataSet)
{
    // Setting the same dataset again does nothing, so it is never registered twice.
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->addDataSource(this);
}

void TDataSource::resolveReference(const QByteArray &property, QObject *component)
{
    auto *dataSet = qobject_cast<TDataSet *>(component);
    // A wrong property name or a component that is not a dataset throws; a null component leaves
    // the name blank in the message.
    if (property != "DataSet" || !dataSet) {
        throw Error(QStringLiteral("%1: %2 is not a dataset")
                        .arg(objectName(), component ? component->objectName() : QString()));
    }
    setDataSet(dataSet);
}

TDataSource *TDataSource::fromReference(const QObject *referrer, const QByteArray &property,
                                        QObject *component)
{
    auto *source = qobject_cast<TDataSource *>(component);
    if (property != "DataSource" || !source) {
        throw Error(
            QStringLiteral("%1: DataSource must name a data source").arg(referrer->objectName()));
    }
    return source;
}

void TDataSource::notify(DataEvent event, TField *field)
{
    // A control may unlink itself while it is told; walk a copy.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links) {
        // A link that an earlier control removed while being told is skipped.
        if (m_links.contains(link))
            link->dataEvent(event, field);
    }
}
