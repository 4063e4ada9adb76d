#pragma once

#include "platform/db/fieldkind.h"
#include "platform/db/storedcell.h"

#include <QString>

// The server's types that a column may be read as a kind of field.
namespace pgtypes {

// How a column type's modifier shows in its declared type.
enum class Modifier {
    None,
    Size,      // varchar(20): the modifier is the size plus 4
    Precision, // timestamp(3): the modifier is the digits of the seconds' fraction
    Numeric,   // numeric(10,2): precision and scale packed, plus 4
};

// A type by oid: its name as SQL writes it, the kind it stands for, and the storage class its
// text stands for.
struct ServerType
{
    unsigned oid;
    const char *name;
    FieldKind kind;
    StoredCell::Type cell;
    Modifier modifier;
};

constexpr unsigned kTimestampTz = 1184;

// The type of `oid`, or null for one that no kind of field stands for.
const ServerType *serverType(unsigned oid);
// The type as a column declares it, with its modifier ("varchar(20)").
QString declaredType(const ServerType &type, int modifier);

} // namespace pgtypes
