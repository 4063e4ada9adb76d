/*
 * Looks up a table's fields by name and binds declared fields to stored columns, comparing names
 * without regard to case throughout. matchFields goes through the declared fields in order. It
 * throws Error at the first field that has no stored column, or whose stored column is of another
 * kind family.
 */
#include "platform/db/tabledef.h"

#include "platform/core/error.h"

#include <QFileInfo>

QString TableDef::baseName() const
{
    // completeBaseName drops only the last suffix: "ryxx.DB" gives "ryxx", and "a.b.DB" gives
    // "a.b".
    return QFileInfo(fileName).completeBaseName().toLower();
}

const FieldDef *TableDef::field(const QString &name) const
{
    for (const FieldDef &f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

int autoNumberedField(const QList<FieldDef> &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == FieldKind::AutoInc)
            return int(i);
    }
    return -1;
}

QList<int> matchFields(const QList<FieldDef> &declared, const QList<StoredField> &stored)
{
    QList<int> columns;
    for (const FieldDef &f : declared) {
        int index = -1;
        // The first stored column with a matching name is taken, and any later column of the same
        // name is ignored.
        for (int i = 0; i < stored.size() && index < 0; ++i) {
            if (stored[i].name.compare(f.name, Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(f.name));
        // Only the families are compared, so kinds of one family, such as two whole-number kinds
        // of different width, bind to each other.
        if (kindFamily(stored[index].kind) != kindFamily(f.kind)) {
            throw Error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(f.name, kindName(f.kind), kindName(stored[index].kind)));
        }
        columns << index;
    }
    return columns;
}
