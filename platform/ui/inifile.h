#pragma once

#include <QString>
#include <optional>

// The value of `key` in the section `[section]` of the settings file at `path`: the text after
// the first "=" of its line up to the line's end, blanks at both ends removed, taken as it is
// (no quotes, escapes or lists are read into it, so a connection string keeps every character).
// Section and key names compare without regard to letter case; lines that start with ";" or "#"
// are comments; the file is UTF-8. None when the file, the section or the key is not there.
// Throws Error naming the file when it exists but cannot be read.
std::optional<QString> iniValue(const QString &path, const QString &section, const QString &key);
