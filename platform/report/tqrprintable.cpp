/*
 * Gives the text that a data control and a system-data control print, taken from the run's
 * context.
 */
#include "platform/report/tqrprintable.h"

#include "platform/report/reportdatasource.h"

QString TQRDBText::printText(const TQRPrintContext &context) const
{
    // Off a row, as in an empty result's detail band, or with no source, the text is empty.
    if (!context.onRow || !context.source)
        return {};
    return context.source->fieldText(DataField);
}

QString TQRSysData::printText(const TQRPrintContext &context) const
{
    switch (Data) {
    case QRSysDataType::qrsDetailCount:
        return Text + QString::number(context.detailCount);
    case QRSysDataType::qrsPageNumber:
        return Text + QString::number(context.pageNumber);
    }
    return Text;
}
