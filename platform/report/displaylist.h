#pragma once

#include <QList>
#include <QRgb>
#include <QString>

// A laid-out page as a list of drawing items. Every measure is in hundredths of a millimetre
// from the paper's top left corner, so the screen, the printer, PDF and the page file all draw
// the same page at whatever resolution they have.
namespace page {

// A font as the report names it; the platform's fallback supplies glyphs the face lacks.
struct FontSpec
{
    QString family;
    int decipoints = 100; // size in tenths of a point
    bool bold = false;
    bool italic = false;
    int charset = 1; // the character set asked for; kept, not interpreted
    QRgb colour = 0xff000000;

    friend bool operator==(const FontSpec &, const FontSpec &) = default;
};

enum class ItemKind : quint8 { Fill = 1, Line = 2, Text = 3 };

// Text flags.
enum : quint8 {
    AlignRight = 0x01,
    AlignHCenter = 0x02,
    WordWrap = 0x04,
    Opaque = 0x08, // the box is filled with `colour` before the text is drawn
};

// One drawing item:
// - Fill: the rectangle x, y, w, h filled with `colour`;
// - Line: from (x, y) to (x + w, y + h), `width` thick, in `colour`;
// - Text: `text` in font number `font` of the page's font table, set in the box x, y, w, h from
//   its top left (or right, or centre) corner, wrapped at words when `flags` says so; with
//   Opaque the box is first filled with `colour`.
struct Item
{
    ItemKind kind = ItemKind::Fill;
    qint32 x = 0, y = 0, w = 0, h = 0;
    QRgb colour = 0xffffffff;
    qint32 width = 0;
    quint16 font = 0;
    quint8 flags = 0;
    QString text;

    friend bool operator==(const Item &, const Item &) = default;
};

struct Page
{
    qint32 width = 21000; // A4 portrait
    qint32 height = 29700;
    QList<Item> items;

    friend bool operator==(const Page &, const Page &) = default;
};

// Millimetres, tenths and hundredths.
inline qint32 fromTenths(double tenths)
{
    return qint32(tenths * 10.0 + (tenths < 0 ? -0.5 : 0.5));
}

} // namespace page
