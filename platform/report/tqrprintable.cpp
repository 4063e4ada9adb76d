#include "platform/report/tqrprintable.h"

#include "platform/db/tdataset.h"
#include "platform/db/tfield.h"

QString TQRDBText::printText(const TQRPrintContext &context) const
{
    if (!context.onRow || !context.dataSet)
        return {};
    return context.dataSet->FieldByName(DataField)->DisplayText();
}

QString TQRSysData::printText(const TQRPrintContext &context) const
{
    switch (Data) {
    case QRSysDataType::qrsDetailCount:
        return Text + QString::number(context.detailCount);
    }
    return Text;
}
