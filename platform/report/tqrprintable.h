#pragma once

#include "platform/report/displaylist.h"

#include <QObject>
#include <optional>

class ReportDataSource;

// Lines drawn inside a box along the edges named, `Width` points thick.
struct TQRFrame
{
    bool Top = false, Bottom = false, Left = false, Right = false;
    QRgb Color = 0xff000000;
    double Width = 1.0;

    bool any() const { return Top || Bottom || Left || Right; }
};

// What a control needs to know to print: the row being printed and the run's totals.
struct TQRPrintContext
{
    ReportDataSource *source = nullptr;
    bool onRow = false; // false for the empty detail band of an empty result
    qint64 detailCount = 0;
    int pageNumber = 0; // of the page being laid out, from 1
};

// A control printed inside a band. Measures are tenths of a millimetre from the band's top left
// corner. The width of an auto-sized control follows the text it prints.
class TQRPrintable : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    double Left = 0, Top = 0, Width = 0, Height = 0;
    std::optional<page::FontSpec> Font; // none: the report's font
    TQRFrame Frame;
    bool AutoSize = true;
    bool WordWrap = true;
    bool Transparent = false;
    QRgb Color = 0xffffffff;
    Qt::Alignment Alignment = Qt::AlignLeft;

    // The text this control prints now.
    virtual QString printText(const TQRPrintContext &context) const = 0;
};

// A fixed text.
class TQRLabel : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;
    QString Caption;
    QString printText(const TQRPrintContext &) const override { return Caption; }
};

// The display text of a field of the report's data source on the row being printed.
class TQRDBText : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;
    QString DataField;
    QString printText(const TQRPrintContext &context) const override;
};

enum class QRSysDataType { qrsDetailCount, qrsPageNumber };

// A figure of the run, after an optional text.
class TQRSysData : public TQRPrintable
{
    Q_OBJECT
public:
    using TQRPrintable::TQRPrintable;
    QRSysDataType Data = QRSysDataType::qrsDetailCount;
    QString Text;
    QString printText(const TQRPrintContext &context) const override;
};
