#pragma once

#include "platform/core/referrer.h"
#include "platform/db/tdatalink.h"

#include <QList>
#include <QObject>
#include <QPointer>

class TDataSet;
class TField;

// The link through which data-aware controls reach a dataset: the dataset tells its data
// sources of every change, and each passes it on to the controls linked to it.
class TDataSource : public QObject, public Referrer
{
    Q_OBJECT
    Q_PROPERTY(QString DataSet READ dataSetName WRITE setDataSetName)
public:
    explicit TDataSource(QObject *owner);
    ~TDataSource() override;

    TDataSet *DataSet() const;
    void setDataSet(TDataSet *dataSet);

    QString dataSetName() const { return m_dataSetName; }
    void setDataSetName(const QString &name) { m_dataSetName = name; }

    QList<QByteArray> referenceProperties() const override { return {"DataSet"}; }
    void resolveReference(const QByteArray &property, QObject *component) override;

    // The data source that the "DataSource" reference of `referrer` names: what a bound
    // control or form resolves. Throws when the reference is another property or names
    // something that is not a data source.
    static TDataSource *fromReference(const QObject *referrer, const QByteArray &property,
                                      QObject *component);

    // Passes a dataset's event to every linked control. UpdateData errors go to the caller.
    void notify(DataEvent event, TField *field);

private:
    friend class TDataLink;
    void addLink(TDataLink *link) { m_links.append(link); }
    void removeLink(TDataLink *link) { m_links.removeAll(link); }

    QString m_dataSetName;
    QPointer<TDataSet> m_dataSet;
    QList<TDataLink *> m_links;
};
