#pragma once

#include "platform/db/fieldkind.h"
#include "platform/db/sqltext.h"

#include <QString>

class SqlParameters;
struct LocaleSettings;

// The display text of stored values, computed by SQLite from a table file's stored form, so that
// a search runs in the storage over every record without reading one into the program. Each
// expression gives exactly what fieldtext::displayText gives for the value that the program
// reads (tablefile::readValue), in the locale it was built for: whole numbers in decimals,
// dates and times as datetext writes them (the date alone for a time of 00:00:00), text as it
// is; NULL for a blank value and for one that does not fit its field. One difference remains:
// the size of a String field counts GBK bytes, which SQL cannot measure, so text longer than
// its field in bytes but not in characters (only another program can store it) reads as
// text here and as blank in the program.
namespace displaytextsql {

// The display text of the value stored in `column` (an SQL expression naming it) for a field
// of `field`'s kind. Kinds that a table file cannot hold give NULL.
// On a server, whose columns hold only values of their types, the text is built by its own
// functions.
QString expression(const FieldDef &field, const QString &column, const LocaleSettings &locale,
                   SqlEngine engine = SqlEngine::Sqlite);

// An SQL condition, true when the display text of `column` contains `needle`, the letters A to Z
// compared without regard to case; the texts it compares are added to `parameters`. Empty when
// no value of the field can show the needle (a letter in a number column, say), so that the
// column costs nothing. For dates the display text is built only where it must be: a needle
// without digits can stand only between a date's numbers, which every value shows alike; the
// places another can take in the text ask for digits at fixed places of the stored text, which
// are tested first, and a needle that no date can show (a month beginning with 0) leaves the
// column out.
QString contains(const FieldDef &field, const QString &column, const LocaleSettings &locale,
                 const QString &needle, SqlParameters &parameters,
                 SqlEngine engine = SqlEngine::Sqlite);

} // namespace displaytextsql
