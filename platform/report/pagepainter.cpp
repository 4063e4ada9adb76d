#include "platform/report/pagepainter.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

namespace page {

namespace {

// Texts are set at the resolution the layout measures them at, a tenth of a millimetre a pixel,
// and scaled onto the target: a font rounds its pixel size at each resolution, so a box sized
// to its text at one resolution would otherwise wrap its last word at another.
constexpr double kLayoutDpi = 254.0;
// Room for a box's width rounded down to hundredths, in tenths of a millimetre.
constexpr double kSlack = 0.1;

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

QFont qtFont(const FontSpec &wanted)
{
    substituteChineseFaces();
    QFont font(wanted.family);
    font.setPointSizeF(wanted.decipoints / 10.0);
    font.setBold(wanted.bold);
    font.setItalic(wanted.italic);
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
    // Point sizes are for the device's own resolution; scaled so that a font takes as many
    // units of the device as it takes tenths of a millimetre at the layout's resolution.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    const double pointScale = kLayoutDpi / dpi;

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
            const FontSpec &wanted = fonts.at(item.font);
            painter.setFont(scaled.at(item.font));
            painter.setPen(QColor::fromRgba(wanted.colour));
            int flags = Qt::AlignTop;
            flags |= (item.flags & AlignRight)     ? Qt::AlignRight
                     : (item.flags & AlignHCenter) ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
            if (item.flags & WordWrap)
                flags |= Qt::TextWordWrap;
            painter.save();
            painter.translate(box.topLeft());
            painter.scale(sx * 10, sy * 10);
            const QRectF room(0, 0, item.w / 10.0 + kSlack, item.h / 10.0);
            painter.setClipRect(room, Qt::IntersectClip);
            painter.drawText(room, flags, item.text);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

} // namespace page
