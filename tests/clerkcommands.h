#pragma once

// A clerk at an open table, driven one command at a time, the same in a test's own program and
// in another one (post_child edit):
//
//   edit, post, cancel, delete, refresh, append   the dataset's operations
//   set FIELD TEXT                                 the field's text assignment (TEXT may be "")
//   goto KEY                                       GotoKey
//   show                                           what the clerk sees
//
// The answer is one line: "ok"; for show "shown TAB key TAB state TAB the fields' texts joined
// by |"; or "wrong TAB -1 TAB message" when the dataset refuses.
#include "platform/core/error.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"

#include <QStringList>

inline QString clerkCommand(TTable &table, const QString &line)
{
    const QStringList words = line.split(u' ');
    const QString &command = words[0];
    try {
        if (command == u"show") {
            QStringList texts;
            for (const TField *field : table.Fields())
                texts << field->Text();
            return QStringLiteral("shown\t%1\t%2\t%3")
                .arg(table.currentKey())
                .arg(int(table.State()))
                .arg(texts.join(u'|'));
        }
        if (command == u"edit" && words.size() == 1)
            table.Edit();
        else if (command == u"post" && words.size() == 1)
            table.Post();
        else if (command == u"cancel" && words.size() == 1)
            table.Cancel();
        else if (command == u"delete" && words.size() == 1)
            table.Delete();
        else if (command == u"refresh" && words.size() == 1)
            table.Refresh();
        else if (command == u"append" && words.size() == 1)
            table.Append();
        else if (command == u"set" && words.size() == 3)
            table.FieldByName(words[1])->setText(words[2]);
        else if (command == u"goto" && words.size() == 2)
            table.GotoKey(words[1].toLongLong());
        else
            throw Error(QStringLiteral("unknown command: ") + line);
    } catch (const Error &e) {
        return QStringLiteral("wrong\t-1\t") + e.message();
    }
    return QStringLiteral("ok");
}
