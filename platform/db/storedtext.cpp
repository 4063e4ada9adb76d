/*
 * Converts text in the form values are stored and exchanged in into a field's value, and throws
 * Error for anything that would not read back as valid. Dates and times are read by isotext
 * directly. Every other kind goes through valueFromText under the ISO locale and is then checked
 * against the field's rules.
 */
#include "platform/db/storedtext.h"

#include "platform/db/gbk.h"
#include "platform/db/localesettings.h"
#include "platform/error.h"

namespace fieldtext {

QVariant strictValueFromText(const FieldDef &field, const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    switch (field.kind) {
    case FieldKind::Date:
        // Dates are handled before valueFromText, so a malformed date is refused with a message
        // that shows the form expected.
        if (const QVariant v = isotext::toDate(text); !v.isNull())
            return v;
        throw Error(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(text));
    case FieldKind::DateTime:
        if (const QVariant v = isotext::toDateTime(text); !v.isNull())
            return v;
        throw Error(QStringLiteral("'%1' is not a date and time of the form YYYY-MM-DD HH:MM:SS")
                        .arg(text));
    default:
        break;
    }
    // Whole numbers and text read as typed; the locale plays no part in them.
    const QVariant v = valueFromText(field, text, LocaleSettings::iso());
    // For example, "0" or "-3" in an AutoInc field converts to a number below 1 and is refused.
    if (field.kind == FieldKind::AutoInc && v.toLongLong() < 1)
        throw Error(QStringLiteral("a record number must be 1 or more"));
    // The size is counted in GBK bytes, not characters, so a Chinese character takes two bytes of
    // the field's size.
    if (field.kind == FieldKind::String && gbk::byteLength(text) > field.size) {
        throw Error(QStringLiteral("'%1' takes %2 bytes, more than the field's %3")
                        .arg(text)
                        .arg(gbk::byteLength(text))
                        .arg(field.size));
    }
    return v;
}

} // namespace fieldtext
