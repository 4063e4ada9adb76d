#pragma once

#include <QString>

// Kinds of field. The names are those that messages print. Fields of the program are of the
// first five kinds; the rest are kinds that a stored table or a query may carry.
enum class FieldKind {
    SmallInt,
    AutoInc,
    String,
    Date,
    DateTime,
    Integer,
    LargeInt,
    Float,
    Boolean,
    Time,
    Blob,
    Memo,
    Unknown,
};

// Families of kinds: a stored field fits a declared one when both are of one family.
enum class KindFamily { Integer, String, DateTime, Float, Boolean, Binary, Unknown };

QString kindName(FieldKind kind);
KindFamily kindFamily(FieldKind kind);

// The highest number an AutoInc field holds: a table that has given it numbers no more records.
constexpr qint64 kHighestAutoNumber = 2147483647;

// A declared field. Size counts GBK bytes and matters for String fields only.
struct FieldDef
{
    QString name;
    FieldKind kind = FieldKind::Unknown;
    int size = 0;
    bool readOnly = false;
    bool calculated = false;
};
