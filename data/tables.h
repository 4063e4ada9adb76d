#pragma once

#include "platform/db/tabledef.h"

#include <QList>
#include <QStringList>

class QObject;
class TTable;

// The five tables of the program and the report query's declaration.
namespace tables {

const TableDef &staff();      // ryxx.DB
const TableDef &trips();      // ccjl.DB
const TableDef &leave();      // qjjl.DB
const TableDef &overtime();   // jbjl.DB
const TableDef &attendance(); // cqjl.DB

// All five, in the order above.
const QList<TableDef> &all();

// The rules of the monthly summary, kept beside the five tables.
const TableDef &workRules();   // kqgz.DB: the school day; the last record is the one in force
const TableDef &calendar();    // jrap.DB: days off and extra working days
const TableDef &schedules();   // kqbc.DB: named schedules, when a school has more than one
const TableDef &assignments(); // kqfp.DB: the schedules of departments and of staff

// The clock numbers of staff whose clock machine knows them by another number than their
// staff number, kept beside the five tables; each 考勤号 (up to nine digits) once.
const TableDef &clockNumbers(); // kqhm.DB

// The rule files, in the order above.
const QList<TableDef> &ruleFiles();

// The ten tables a location holds: the five, the four of the rules, then the clock numbers.
const QList<TableDef> &allFiles();

// Keeps the ten table files at `location` (a folder; a server holds no files) from being
// written over by anything the program or the tool writes.
void protectFiles(const QString &location);

// The declaration of the ten whose file `fileName` names (letter case not minded, extension
// optional); nullptr for none.
const TableDef *byFileName(const QString &fileName);

// Sets a table component up as the program declares its tables: component name, table file,
// location and one field object per declared field, owned by `fieldOwner` (the table itself when
// null).
void declare(TTable &table, const TableDef &def, const QString &componentName,
             const QString &location, QObject *fieldOwner = nullptr);

// The report query: its statement line by line, and its nineteen fields with the names of
// their field objects.
const QStringList &reportQueryLines();
struct QueryField
{
    FieldDef def;
    QString objectName;
};
const QList<QueryField> &reportQueryFields();

} // namespace tables
