#include "platform/db/storedcell.h"

#include "platform/db/fieldkind.h"
#include "platform/db/gbk.h"
#include "platform/db/isotext.h"

#include <QVarLengthArray>
#include <algorithm>

namespace storedcell {

namespace {

// The cell's value as text, for messages about a value that does not fit.
QString textOf(const StoredCell &cell)
{
    return cell.type == StoredCell::Integer ? QString::number(cell.integer)
                                            : QString::fromUtf8(cell.bytes);
}

bool inRange(FieldKind kind, qint64 v)
{
    if (kind == FieldKind::LargeInt)
        return true;
    return kind == FieldKind::SmallInt ? v >= -32768 && v <= 32767
                                       : v >= -2147483648LL && v <= 2147483647LL;
}

} // namespace

QVariant read(const StoredCell &cell, const FieldDef &field, QString *problem)
{
    if (cell.type == StoredCell::Null)
        return {};
    const auto wrong = [&](const QString &what) {
        *problem = what;
        return QVariant();
    };
    switch (kindFamily(field.kind)) {
    case KindFamily::Integer: {
        if (cell.type != StoredCell::Integer)
            return wrong(QStringLiteral("'%1', which is not a whole number").arg(textOf(cell)));
        const qint64 v = cell.integer;
        if (!inRange(field.kind, v)) {
            const qint64 lo = field.kind == FieldKind::SmallInt ? -32768 : -2147483648LL;
            const qint64 hi = field.kind == FieldKind::SmallInt ? 32767 : 2147483647LL;
            return wrong(QStringLiteral("%1, which is outside %2 to %3").arg(v).arg(lo).arg(hi));
        }
        return v;
    }
    case KindFamily::String: {
        if (cell.type != StoredCell::Text)
            return wrong(QStringLiteral("a value that is not text"));
        const QString text = QString::fromUtf8(cell.bytes);
        const int bytes = gbk::byteLength(text);
        if (bytes < 0)
            return wrong(QStringLiteral("text with a character that is not in the GBK set"));
        if (field.kind == FieldKind::String && bytes > field.size)
            return wrong(QStringLiteral("text of %1 bytes, longer than the field's %2")
                             .arg(bytes)
                             .arg(field.size));
        return text;
    }
    case KindFamily::DateTime: {
        // Widened byte by byte into a buffer on the stack rather than decoded into a QString:
        // a walk over a join reads a date or two on every row, and the QString's allocation
        // cost about 6% of a walk over the report query (measured). Only ASCII can make a
        // date, and a byte beyond it widens to a character that is not part of one either.
        QVarLengthArray<char16_t, 32> text;
        if (cell.type == StoredCell::Text) {
            text.resize(cell.bytes.size());
            std::transform(cell.bytes.begin(), cell.bytes.end(), text.begin(),
                           [](char c) { return char16_t(static_cast<unsigned char>(c)); });
        }
        const QStringView view(text.constData(), text.size());
        const QVariant v =
            field.kind == FieldKind::Date ? isotext::toDate(view) : isotext::toDateTime(view);
        if (v.isNull()) {
            return wrong(QStringLiteral("'%1', which is not a %2")
                             .arg(textOf(cell), field.kind == FieldKind::Date
                                                    ? QStringLiteral("date")
                                                    : QStringLiteral("date and time")));
        }
        return v;
    }
    default:
        return wrong(QStringLiteral("a value of a kind the program cannot read"));
    }
}

fieldtext::StoredValue readStored(const StoredCell &cell, const FieldDef &field, QByteArray *buffer,
                                  QString *problem)
{
    using fieldtext::StoredValue;
    if (cell.type == StoredCell::Null)
        return {};
    // The common values are taken here; the rest go through read(), which decides and says why
    // a value does not fit.
    switch (kindFamily(field.kind)) {
    case KindFamily::Integer:
        if (cell.type == StoredCell::Integer && inRange(field.kind, cell.integer))
            return {StoredValue::Number, cell.integer, {}};
        break;
    case KindFamily::String:
        if (cell.type == StoredCell::Text) {
            const int bytes = gbk::byteLengthOfUtf8(cell.bytes);
            if (bytes >= 0 && (field.kind != FieldKind::String || bytes <= field.size))
                return {StoredValue::Text, 0, cell.bytes};
        }
        break;
    case KindFamily::DateTime:
        if (cell.type == StoredCell::Text) {
            buffer->resize(23);
            const int bytes = field.kind == FieldKind::Date
                                  ? isotext::storedDate(cell.bytes, buffer->data())
                                  : isotext::storedDateTime(cell.bytes, buffer->data());
            if (bytes)
                return {StoredValue::Text, 0, QByteArrayView(buffer->constData(), bytes)};
        }
        break;
    default:
        break;
    }
    const QVariant v = read(cell, field, problem);
    return v.isNull() ? StoredValue{} : fieldtext::storedValue(field, v, buffer);
}

} // namespace storedcell
