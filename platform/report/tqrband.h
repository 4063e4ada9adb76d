#pragma once

#include "platform/report/tqrprintable.h"

#include <QList>
#include <QObject>

enum class TQRBandType { rbPageHeader, rbTitle, rbDetail, rbSummary };

// A band: a strip across the page that prints its controls at the current position, filled
// with `Color` and framed by `Frame`. Its controls are its children, in the order they draw.
class TQRBand : public QObject
{
    Q_OBJECT
public:
    TQRBand(TQRBandType type, QObject *owner) : QObject(owner), BandType(type) {}

    TQRBandType BandType;
    double Height = 0; // tenths of a millimetre
    TQRFrame Frame;
    QRgb Color = 0xffffffff;

    QList<TQRPrintable *> controls() const
    {
        return findChildren<TQRPrintable *>(Qt::FindDirectChildrenOnly);
    }
};
