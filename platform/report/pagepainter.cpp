#include "platform/report/pagepainter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace page {

namespace {

// Chinese face names that reports ask for, drawn by the CJK face that is installed.
void substituteChineseFaces()
{
    static const bool done = [] {
        const QStringList cjk{QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("WenQuanYi Zen Hei"),
                              QStringLiteral("Droid Sans Fallback")};
        for (const QString &face : {QStringLiteral("黑体"), QStringLiteral("SimHei"),
                                    QStringLiteral("宋体"), QStringLiteral("SimSun")})
            QFont::insertSubstitutions(face, cjk);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

QFont qtFont(const FontSpec &spec)
{
    substituteChineseFaces();
    QFont font(spec.family);
    font.setPointSizeF(spec.decipoints / 10.0);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

void paint(QPainter &painter, const Page &p, const QList<FontSpec> &fonts, const QRectF &target)
{
    const double sx = target.width() / p.width;
    const double sy = target.height() / p.height;
    const auto rect = [&](const Item &i) {
        return QRectF(target.left() + i.x * sx, target.top() + i.y * sy, i.w * sx, i.h * sy);
    };
    // Point sizes are for the device's own resolution; a hundredth of a millimetre is 1/2540
    // inch, so a font of `pt` points is pt / 72 * 2540 hundredths tall on the paper.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    const double pointScale = sy * 2540.0 / dpi;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QList<QFont> scaled;
    for (const FontSpec &f : fonts) {
        QFont font = qtFont(f);
        font.setPointSizeF(f.decipoints / 10.0 * pointScale);
        scaled << font;
    }
    for (const Item &item : p.items) {
        switch (item.kind) {
        case ItemKind::Fill:
            painter.fillRect(rect(item), QColor::fromRgba(item.colour));
            break;
        case ItemKind::Line: {
            QPen pen(QColor::fromRgba(item.colour), std::max(1.0, item.width * sy), Qt::SolidLine,
                     Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(target.left() + item.x * sx, target.top() + item.y * sy),
                             QPointF(target.left() + (item.x + item.w) * sx,
                                     target.top() + (item.y + item.h) * sy));
            break;
        }
        case ItemKind::Text: {
            const QRectF box = rect(item);
            if (item.flags & Opaque)
                painter.fillRect(box, QColor::fromRgba(item.colour));
            const FontSpec &spec = fonts.at(item.font);
            painter.setFont(scaled.at(item.font));
            painter.setPen(QColor::fromRgba(spec.colour));
            int flags = Qt::AlignTop;
            flags |= (item.flags & AlignRight)     ? Qt::AlignRight
                     : (item.flags & AlignHCenter) ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
            if (item.flags & WordWrap)
                flags |= Qt::TextWordWrap;
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            painter.drawText(box, flags, item.text);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

} // namespace page
