#pragma once

#include "platform/db/fieldtext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

struct FieldDef;

// One value as a storage engine hands it out, before it is read as a field's value: of one of
// SQLite's storage classes, which is how the table files keep values. An engine that gives
// values in other forms (a server's text) says which class each stands for, so that every
// engine lets in the same values and refuses the others in the same words.
struct StoredCell
{
    enum Type { Null, Integer, Real, Text, Blob };
    Type type = Null;
    qint64 integer = 0; // an Integer's value
    // A Text's UTF-8 bytes, a Blob's bytes, or a Real's text as the engine writes it (a Real is
    // never a field's value, so only its text is ever shown).
    QByteArrayView bytes;
};

namespace storedcell {

// The cell as a field's value. When it does not fit the field, returns a null QVariant and sets
// *problem to a description of what is there ("70000, which is outside -32768 to 32767").
QVariant read(const StoredCell &cell, const FieldDef &field, QString *problem);

// read() without the QVariant, for walks over many rows: the value in its stored form (blank,
// the whole number, or the UTF-8 text; a date or time in the form isotext writes, into
// `buffer`). Its text lies in the cell's bytes or in `buffer`. The same values fit, and one that
// does not reads as blank with the same *problem.
fieldtext::StoredValue readStored(const StoredCell &cell, const FieldDef &field, QByteArray *buffer,
                                  QString *problem);

// Reads one stored record, the cell of declared field i given by cellOf(i), into `values` in
// stored form (as readStored reads each; `buffers` hold the texts made for them): the one way
// every engine hands out whole records, so that an export, a copy and its comparison read the
// same values whichever engine holds them. Returns the index of the first field whose value
// does not fit, *problem saying why; -1 when every value fits.
template <typename CellOf>
int readRecord(const QList<FieldDef> &fields, const CellOf &cellOf, fieldtext::StoredValue *values,
               QByteArray *buffers, QString *problem)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        values[i] = readStored(cellOf(int(i)), fields[i], &buffers[i], problem);
        if (!problem->isEmpty())
            return int(i);
    }
    return -1;
}

} // namespace storedcell
