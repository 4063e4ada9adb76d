/*
 * Finds one value in a single pass over the file's lines, keeping track of whether the current
 * line lies in the wanted section.
 */
#include "platform/ui/inifile.h"

#include "platform/core/error.h"

#include <QFile>
#include <QFileInfo>

std::optional<QString> iniValue(const QString &path, const QString &section, const QString &key)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("Cannot read the settings file '%1': %2").arg(path, file.errorString()));
    // Each header line sets this again, so another section's header ends the wanted one; lines
    // before any header are never read.
    bool inSection = false;
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Trimming also removes the '\r' of a CRLF line end.
        line = line.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0 || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // The split is at the first '=', so "Key = a=b" gives "a=b".
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}
