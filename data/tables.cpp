/*
 * Declares every table file of the program once each, as function-local statics built on first
 * call from small field-maker helpers, and hands them out by reference. all(), ruleFiles() and
 * allFiles() gather copies of those declarations into fixed lists, and allFiles() in turn drives
 * file protection and lookup by file name. declare() turns one declaration into a configured table
 * component with a field object per field. The report query is described the same way: its SQL
 * text line by line, and the nineteen fields it exposes with the object names each field must
 * carry.
 */
#include "data/tables.h"

#include "platform/db/storageengine.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "platform/files/outputfile.h"

#include <QFileInfo>

namespace tables {

namespace {

FieldDef smallInt(const QString &name)
{
    // Only name and kind are given; the size and the later members keep the defaults of FieldDef.
    return {name, FieldKind::SmallInt};
}

FieldDef recordNumber()
{
    // The auto-increment key of every table except staff, work rules and clock numbers; its size
    // is 0 and its fourth member is true, unlike the other helpers.
    return {QStringLiteral("记录号"), FieldKind::AutoInc, 0, true};
}

// The size is the FieldDef's third member, given only for string fields here.
FieldDef string(const QString &name, int size)
{
    return {name, FieldKind::String, size};
}

FieldDef date(const QString &name)
{
    return {name, FieldKind::Date};
}

FieldDef dateTime(const QString &name)
{
    return {name, FieldKind::DateTime};
}

} // namespace

const TableDef &staff()
{
    // Employee numbers are unique among staff records, so the report's join never doubles a
    // person; a blank number stays allowed.
    static const TableDef def{QStringLiteral("ryxx.DB"),
                              {smallInt(QStringLiteral("员工号")),
                               string(QStringLiteral("姓名"), 8),
                               string(QStringLiteral("部门"), 10)},
                              {QStringLiteral("员工号")}};
    return def;
}

const TableDef &trips()
{
    // The last list is empty, unlike staff and clock numbers: no field is named there, so one
    // employee number may appear on many trips.
    static const TableDef def{QStringLiteral("ccjl.DB"),
                              {recordNumber(), smallInt(QStringLiteral("员工号")),
                               date(QStringLiteral("出差开始时间")),
                               date(QStringLiteral("出差结束时间"))},
                              {}};
    return def;
}

const TableDef &leave()
{
    // A string field declared without a size has 20 bytes.
    static const TableDef def{QStringLiteral("qjjl.DB"),
                              {recordNumber(), smallInt(QStringLiteral("员工号")),
                               dateTime(QStringLiteral("请假开始时间")),
                               dateTime(QStringLiteral("请假结束时间")),
                               string(QStringLiteral("请假原因"), 20)},
                              {}};
    return def;
}

const TableDef &overtime()
{
    static const TableDef def{QStringLiteral("jbjl.DB"),
                              {recordNumber(), smallInt(QStringLiteral("员工号")),
                               string(QStringLiteral("加班时间"), 6),
                               date(QStringLiteral("加班日期"))},
                              {}};
    return def;
}

const TableDef &attendance()
{
    static const TableDef def{QStringLiteral("cqjl.DB"),
                              {recordNumber(), smallInt(QStringLiteral("员工号")),
                               string(QStringLiteral("出入情况"), 2),
                               dateTime(QStringLiteral("出入时间"))},
                              {}};
    return def;
}

const QList<TableDef> &all()
{
    // Holds copies of the five definitions, in this order; the fuzz test picks a table by index
    // into this list, so the order is part of its contract.
    static const QList<TableDef> list{staff(), trips(), leave(), overtime(), attendance()};
    return list;
}

const TableDef &workRules()
{
    // Times of day as "HH:MM" text, as a clerk reads them in any tool; working weekdays as the
    // characters of their names, "一二三四五" for Monday to Friday.
    static const TableDef def{
        QStringLiteral("kqgz.DB"),
        {string(QStringLiteral("上班时间"), 8), string(QStringLiteral("下班时间"), 8),
         string(QStringLiteral("午休开始"), 8), string(QStringLiteral("午休结束"), 8),
         smallInt(QStringLiteral("迟到宽限分钟")), smallInt(QStringLiteral("早退宽限分钟")),
         string(QStringLiteral("工作日"), 14)},
        {}};
    return def;
}

const TableDef &calendar()
{
    // 类型 is "休" (a day off) or "班" (a working day); a blank 结束日期 means the one day.
    static const TableDef def{QStringLiteral("jrap.DB"),
                              {recordNumber(), date(QStringLiteral("开始日期")),
                               date(QStringLiteral("结束日期")), string(QStringLiteral("类型"), 2),
                               string(QStringLiteral("说明"), 20)},
                              {}};
    return def;
}

const TableDef &clockNumbers()
{
    static const TableDef def{
        QStringLiteral("kqhm.DB"),
        {{QStringLiteral("考勤号"), FieldKind::Integer}, smallInt(QStringLiteral("员工号"))},
        {QStringLiteral("考勤号")}};
    return def;
}

// The fields are concatenated: record number and name, then the seven fields of workRules() in
// their order, then three more, twelve in all, so any change to workRules() changes this file's
// layout too.
const TableDef &schedules()
{
    // A school day as in kqgz.DB under a name, with how its days are judged (判断方式:
    // "按出入情况" or "按时间") and what must be punched (打卡要求: "上下班打卡", "只打上班卡" or
    // "免打卡"); 默认 "是" marks the default schedule.
    static const TableDef def{QStringLiteral("kqbc.DB"),
                              QList<FieldDef>{recordNumber(), string(QStringLiteral("名称"), 20)} +
                                  workRules().fields +
                                  QList<FieldDef>{string(QStringLiteral("判断方式"), 10),
                                                  string(QStringLiteral("打卡要求"), 10),
                                                  string(QStringLiteral("默认"), 2)},
                              {}};
    return def;
}

const TableDef &assignments()
{
    // A record gives a department (员工号 blank) or a member of staff a schedule by its name.
    static const TableDef def{QStringLiteral("kqfp.DB"),
                              {recordNumber(), string(QStringLiteral("部门"), 10),
                               smallInt(QStringLiteral("员工号")),
                               string(QStringLiteral("班次"), 20)},
                              {}};
    return def;
}

const QList<TableDef> &ruleFiles()
{
    static const QList<TableDef> list{workRules(), calendar(), schedules(), assignments()};
    return list;
}

const QList<TableDef> &allFiles()
{
    // Five record tables, four rule tables, then clock numbers: ten entries, and byFileName()
    // returns pointers into this list's copies, not to the statics of staff() and the others.
    static const QList<TableDef> list = all() + ruleFiles() + QList<TableDef>{clockNumbers()};
    return list;
}

void protectFiles(const QString &location)
{
    // A location that is not a folder of table files, such as a server connection string, has no
    // files to keep.
    if (!tablesAreFiles(location))
        return;
    QStringList names;
    // Collects the file names of all ten declarations, so a table added to allFiles() is protected
    // without further changes.
    for (const TableDef &def : allFiles())
        names << def.fileName;
    ::protectFiles(location, names);
}

const TableDef *byFileName(const QString &fileName)
{
    // Directories and the last suffix are dropped: "C:/data/RYXX.db" and "ryxx" both give a base
    // that matches ryxx.DB, since the comparison ignores case.
    const QString base = QFileInfo(fileName).completeBaseName();
    for (const TableDef &def : allFiles()) {
        if (def.baseName().compare(base, Qt::CaseInsensitive) == 0)
            return &def;
    }
    // Callers that dereference the result, as TData1's constructor does, need the name to be one
    // of the ten.
    return nullptr;
}

void declare(TTable &table, const TableDef &def, const QString &componentName,
             const QString &location, QObject *fieldOwner)
{
    // The component name is also the prefix of every field object name: component "renyuan1" with
    // field 员工号 gives the object "renyuan1员工号".
    table.setObjectName(componentName);
    table.setTableName(def.fileName);
    table.setDatabaseName(location);
    for (const FieldDef &f : def.fields) {
        // Each field is created for the table; its QObject parent is fieldOwner when given,
        // otherwise the table itself, which then deletes it.
        auto *field = new TField(f, &table, fieldOwner ? fieldOwner : &table);
        field->setObjectName(componentName + f.name);
    }
}

const QStringList &reportQueryLines()
{
    // An inner join on 员工号: an employee with 2 trips, 3 attendance records, 1 overtime and 1 leave
    // record yields 2 × 3 × 1 × 1 = 6 rows, and one with no record in any of the five tables
    // yields none.
    static const QStringList lines{
        QStringLiteral("Select * from CCJL,CQJL,JBJL,QJJL,RYXX"),
        QStringLiteral("  Where"),
        QStringLiteral("  CCJL.员工号 = RYXX.员工号"),
        QStringLiteral("  and"),
        QStringLiteral("  CQJL.员工号 = RYXX.员工号"),
        QStringLiteral("  and"),
        QStringLiteral("  JBJL.员工号 = RYXX.员工号"),
        QStringLiteral("  and"),
        QStringLiteral("  QJJL.员工号 = RYXX.员工号"),
        QString(),
    };
    return lines;
}

const QList<QueryField> &reportQueryFields()
{
    // Differs from the plain helpers only in its fourth and fifth members, false and true; it is
    // used just for the last seven entries.
    const auto calculated = [](const QString &name, FieldKind kind) {
        return FieldDef{name, kind, 0, false, true};
    };
    // Twelve fields taken from the tables, then seven made by calculated(). Each object name is
    // bound to its field, not to its position: 姓名 and 部门 carry Designer12 and 13 though they come
    // second and third.
    static const QList<QueryField> fields{
        {smallInt(QStringLiteral("员工号")), QStringLiteral("Query1BDEDesigner2")},
        {string(QStringLiteral("姓名"), 8), QStringLiteral("Query1BDEDesigner12")},
        {string(QStringLiteral("部门"), 10), QStringLiteral("Query1BDEDesigner13")},
        {date(QStringLiteral("出差开始时间")), QStringLiteral("Query1BDEDesigner3")},
        {date(QStringLiteral("出差结束时间")), QStringLiteral("Query1BDEDesigner4")},
        {string(QStringLiteral("出入情况"), 2), QStringLiteral("Query1BDEDesigner5")},
        {dateTime(QStringLiteral("出入时间")), QStringLiteral("Query1BDEDesigner6")},
        {string(QStringLiteral("加班时间"), 6), QStringLiteral("Query1BDEDesigner7")},
        {date(QStringLiteral("加班日期")), QStringLiteral("Query1BDEDesigner8")},
        {dateTime(QStringLiteral("请假开始时间")), QStringLiteral("Query1BDEDesigner9")},
        {dateTime(QStringLiteral("请假结束时间")), QStringLiteral("Query1BDEDesigner10")},
        {string(QStringLiteral("请假原因"), 20), QStringLiteral("Query1BDEDesigner11")},
        {calculated(QStringLiteral("年月"), FieldKind::Date), QStringLiteral("Query1NY")},
        {calculated(QStringLiteral("请假总时间"), FieldKind::Integer),
         QStringLiteral("Query1Field")},
        {calculated(QStringLiteral("加班总时间"), FieldKind::Integer),
         QStringLiteral("Query1Field2")},
        {calculated(QStringLiteral("出差总时间"), FieldKind::Integer),
         QStringLiteral("Query1Field3")},
        {calculated(QStringLiteral("迟到次数"), FieldKind::Integer),
         QStringLiteral("Query1Field4")},
        {calculated(QStringLiteral("早退次数"), FieldKind::Integer),
         QStringLiteral("Query1Field5")},
        {calculated(QStringLiteral("旷工次数"), FieldKind::Integer),
         QStringLiteral("Query1Field6")},
    };
    return fields;
}

} // namespace tables
