#pragma once

#include "platform/report/displaylist.h"

#include <QFont>
#include <QRectF>

class QPainter;

namespace page {

// The font that draws a font of the table. Hinting is off, so that a text measured at one
// resolution takes the same share of the page at any other.
QFont qtFont(const FontSpec &wanted);

// Draws `p` into `target` (device coordinates of `painter`), the paper stretched to fill it.
void paint(QPainter &painter, const Page &p, const QList<FontSpec> &fonts, const QRectF &target);

} // namespace page
