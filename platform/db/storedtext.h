#pragma once

#include "platform/db/fieldkind.h"

namespace fieldtext {

// The value of text written in the form that values are stored and exchanged in (whole numbers,
// text, ISO dates and times as isotext reads them), converted by the rules of valueFromText but
// strictly: text beyond a String field's size is refused rather than cut, and a record number
// must be 1 or more, so that nothing converted here reads back as damaged. Empty text is blank.
// Throws Error with the reason.
QVariant strictValueFromText(const FieldDef &field, const QString &text);

} // namespace fieldtext
