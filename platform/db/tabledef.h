#pragma once

#include "platform/db/fieldkind.h"

#include <QList>
#include <QString>
#include <QStringList>

// A table as the program declares it: its file and its fields in order.
struct TableDef
{
    QString fileName;         // "ryxx.DB": the file in the database folder
    QList<FieldDef> fields;   // declared order = column order
    QStringList uniqueFields; // the storage refuses a second record with the same (non-blank) value

    // The file name without extension, lower case: the name of the table inside the file.
    QString baseName() const;
    const FieldDef *field(const QString &name) const;
};

// The index of the auto-numbered (AutoInc) field among `fields`, or -1 when none is.
int autoNumberedField(const QList<FieldDef> &fields);

// A column of a stored table, with the kind its declared type stands for.
struct StoredField
{
    QString name;
    QString declaredType;
    FieldKind kind = FieldKind::Unknown;
};

// For each declared field, the index of the stored column it binds to. Throws Error with
// "Field '%s' not found" or the type-mismatch message when a field does not fit.
QList<int> matchFields(const QList<FieldDef> &declared, const QList<StoredField> &stored);
