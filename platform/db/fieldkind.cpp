#include "platform/db/fieldkind.h"

#include <cassert>
#include <iterator>

namespace {

// One row per kind, in the enum's order: the name that messages print and the family by which a
// stored field is matched against a declared one.
struct KindInfo
{
    FieldKind kind;
    const char *name;
    KindFamily family;
};

constexpr KindInfo kKinds[] = {
    {FieldKind::SmallInt, "SmallInt", KindFamily::Integer},
    {FieldKind::AutoInc, "AutoInc", KindFamily::Integer},
    {FieldKind::String, "String", KindFamily::String},
    {FieldKind::Date, "Date", KindFamily::DateTime},
    {FieldKind::DateTime, "DateTime", KindFamily::DateTime},
    {FieldKind::Integer, "Integer", KindFamily::Integer},
    {FieldKind::LargeInt, "LargeInt", KindFamily::Integer},
    {FieldKind::Float, "Float", KindFamily::Float},
    {FieldKind::Boolean, "Boolean", KindFamily::Boolean},
    {FieldKind::Time, "Time", KindFamily::DateTime},
    {FieldKind::Blob, "Blob", KindFamily::Binary},
    {FieldKind::Memo, "Memo", KindFamily::String},
    {FieldKind::Unknown, "Unknown", KindFamily::Unknown},
};
static_assert(std::size(kKinds) == std::size_t(FieldKind::Unknown) + 1);

const KindInfo &kindInfo(FieldKind kind)
{
    const auto index = std::size_t(kind);
    assert(index < std::size(kKinds) && kKinds[index].kind == kind);
    return kKinds[index];
}

} // namespace

QString kindName(FieldKind kind)
{
    return QString::fromLatin1(kindInfo(kind).name);
}

KindFamily kindFamily(FieldKind kind)
{
    return kindInfo(kind).family;
}
