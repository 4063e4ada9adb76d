/*
 * Maps the server's column type oids to the kinds of field they can be read as, and rebuilds a
 * column's declared type from the type modifier the server reports. serverType looks an oid up in
 * a fixed table; declaredType takes one of its rows together with a column's modifier.
 */
#include "platform/storage/postgres/pgtypes.h"

namespace pgtypes {

namespace {

// Each oid appears once. An oid not listed has no kind of field, so serverType gives null for it.
constexpr ServerType kTypes[] = {
    {16, "boolean", FieldKind::Boolean, StoredCell::Integer, Modifier::None},
    {17, "bytea", FieldKind::Blob, StoredCell::Blob, Modifier::None},
    {20, "bigint", FieldKind::LargeInt, StoredCell::Integer, Modifier::None},
    {21, "smallint", FieldKind::SmallInt, StoredCell::Integer, Modifier::None},
    {23, "integer", FieldKind::Integer, StoredCell::Integer, Modifier::None},
    {25, "text", FieldKind::String, StoredCell::Text, Modifier::None},
    {700, "real", FieldKind::Float, StoredCell::Real, Modifier::None},
    {701, "double precision", FieldKind::Float, StoredCell::Real, Modifier::None},
    {1042, "char", FieldKind::String, StoredCell::Text, Modifier::Size},
    {1043, "varchar", FieldKind::String, StoredCell::Text, Modifier::Size},
    {1082, "date", FieldKind::Date, StoredCell::Text, Modifier::None},
    {1083, "time", FieldKind::Time, StoredCell::Text, Modifier::Precision},
    {1114, "timestamp", FieldKind::DateTime, StoredCell::Text, Modifier::Precision},
    {1184, "timestamptz", FieldKind::DateTime, StoredCell::Text, Modifier::Precision},
    {1700, "numeric", FieldKind::Float, StoredCell::Real, Modifier::Numeric},
};

} // namespace

const ServerType *serverType(unsigned oid)
{
    // A linear scan over the short table. The pointer it gives is into static storage, so it stays
    // valid for the whole program.
    for (const ServerType &type : kTypes) {
        if (type.oid == oid)
            return &type;
    }
    return nullptr;
}

QString declaredType(const ServerType &type, int modifier)
{
    const QString name = QString::fromLatin1(type.name);
    switch (type.modifier) {
    case Modifier::Size:
        // The modifier is the size plus 4, so 24 gives varchar(20). Anything below 4, such as -1
        // for none, gives the bare name.
        return modifier >= 4 ? QStringLiteral("%1(%2)").arg(name).arg(modifier - 4) : name;
    case Modifier::Precision:
        // The modifier is the precision itself, so 0 is kept: time(0). Only a negative modifier
        // gives the bare name.
        return modifier >= 0 ? QStringLiteral("%1(%2)").arg(name).arg(modifier) : name;
    case Modifier::Numeric:
        // After 4 is taken off, the high 16 bits hold the precision and the low 16 the scale. For
        // example, 655366 - 4 = (10 << 16) + 2, which gives numeric(10,2).
        return modifier >= 4 ? QStringLiteral("%1(%2,%3)")
                                   .arg(name)
                                   .arg((modifier - 4) >> 16)
                                   .arg((modifier - 4) & 0xffff)
                             : name;
    case Modifier::None:
        break;
    }
    return name;
}

} // namespace pgtypes
