#pragma once

#include "attendance/workrules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct TableDef;

// The rules as they are kept: kqgz.DB (the school day), jrap.DB (the calendar), kqbc.DB (named
// schedules, empty while kqgz.DB's school day is the only one) and kqfp.DB (the schedules of
// departments and staff) beside the five tables. A missing rule file stands for the default
// rules and is made with them when the rules are first read.
namespace attendance {

// The rules kept at `location` (a folder of table files): the schedules of kqbc.DB, or when it
// has none the one of kqgz.DB's last record, the assignments of kqfp.DB and the entries of
// jrap.DB. Missing files are made first with the default rules; where the
// folder cannot be written, the defaults apply without them. A blank field of the schedule
// takes its default. Throws Error naming the file, the record and the field when a stored rule
// cannot be read or used, and the storage's message when a file cannot be read.
Rules readRules(const QString &location);

// Makes the rule files missing at `location` with the default rules (kqgz.DB with the default
// school day, the others empty). Returns the files made.
QStringList createRuleFiles(const QString &location);

// Stores `rules` at `location`: the schedules as the records of kqbc.DB (none when the default is
// the only one and judged as ever) and the default's school day as the last record of kqgz.DB,
// the assignments as kqfp.DB's records, the calendar as the entries of jrap.DB (entries of
// record 0 are added, missing ones deleted, changed ones rewritten). Refuses with an Error, storing
// nothing, when the schedule or an entry has a problem; throws the storage's message when a write
// fails.
void writeRules(const QString &location, const Rules &rules);

// A schedule as the values of a kqgz.DB record, in the declared fields' order, and back; the
// latter throws Error naming the field when a value does not read.
QList<QVariant> scheduleRecord(const Schedule &schedule);
Schedule scheduleFromRecord(const QList<QVariant> &values);
// A named schedule as the values of a kqbc.DB record, its record number blank.
QList<QVariant> namedScheduleRecord(const Schedule &schedule, bool isDefault);
// A calendar entry as the values of a jrap.DB record without its record number.
QList<QVariant> calendarRecord(const CalendarEntry &entry);

// Why a record of kqgz.DB or jrap.DB (`def`), its values in the declared fields' order, could not
// be used, by the checks and in the words of readRules: the index of the declared field at fault
// and the reason. None when it can be used (a blank value of the schedule taking its default), or
// when `def` is neither table.
struct RuleProblem
{
    int field = 0;
    QString what;
};
std::optional<RuleProblem> ruleRecordProblem(const TableDef &def, const QList<QVariant> &values);

// "一二三四五" for Monday to Friday; weekdaysFromText gives -1 for text that names no weekdays
// by those characters ("日" or "天" is Sunday).
QString weekdaysText(unsigned weekdays);
int weekdaysFromText(QStringView text);

} // namespace attendance
