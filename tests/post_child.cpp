// Appends COUNT clock-in records to FOLDER/cqjl.DB, typed as text, while another program may be
// posting to the same file. Record i has employee number TAG * 1000 + i. Once the table is open
// it prints "ready" and waits for a line on its input before it posts. For each try it prints
// one line:
//
//   landed TAB i TAB record number        the Post stored the record
//   busy TAB i TAB message                the file was locked; the record stays pending and is
//                                         posted again (i is -1 while opening)
//   wrong TAB i TAB message               anything else; the program then stops
//
//   post_child FOLDER TAG COUNT
//
// With "edit" it is instead a clerk at the staff table FOLDER/ryxx.DB, on its first record. It
// prints "ready" once the table is open, then answers each command on its input as
// tests/clerkcommands.h says.
//
//   post_child edit FOLDER
#include "data/tables.h"
#include "platform/core/error.h"
#include "platform/db/fieldtext.h"
#include "platform/db/localesettings.h"
#include "platform/db/tfield.h"
#include "platform/db/ttable.h"
#include "tests/clerkcommands.h"

#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Each try waits out the storage's own busy timeout first; this bounds the whole run when the
// file never comes free.
constexpr int kMaxTries = 100;

void say(const char *what, int i, const QString &detail)
{
    const QByteArray line =
        QStringLiteral("%1\t%2\t%3\n").arg(QString::fromUtf8(what)).arg(i).arg(detail).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

bool isBusy(const Error &e)
{
    return e.message().contains(QStringLiteral("is locked by another program; try again when "
                                               "it is free"));
}

QString recordNumber(const TTable &table)
{
    return QString::number(table.FieldByName(QStringLiteral("记录号"))->Value().toLongLong());
}

// The clerk at the staff table: one command a line, one answer a line.
int runEditor(const QString &folder)
{
    TTable table(nullptr);
    try {
        tables::declare(table, tables::staff(), QStringLiteral("renyuan1"), folder);
        table.Open();
    } catch (const Error &e) {
        say("wrong", -1, e.message());
        return 1;
    }
    say("ready", -1, {});
    for (std::string line; std::getline(std::cin, line);) {
        const QByteArray answer = clerkCommand(table, QString::fromStdString(line)).toUtf8() + '\n';
        std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::string(argv[1]) == "edit")
        return runEditor(QString::fromLocal8Bit(argv[2]));
    if (argc != 4) {
        std::fprintf(stderr, "usage: post_child FOLDER TAG COUNT | post_child edit FOLDER\n");
        return 2;
    }
    const int tag = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    TTable table(nullptr);
    try {
        tables::declare(table, tables::attendance(), QStringLiteral("cqjl"),
                        QString::fromLocal8Bit(argv[1]));
    } catch (const Error &e) {
        say("wrong", -1, e.message());
        return 1;
    }
    for (int tries = 1;; ++tries) {
        try {
            table.Open();
            break;
        } catch (const Error &e) {
            if (!isBusy(e) || tries == kMaxTries) {
                say("wrong", -1, e.message());
                return 1;
            }
            say("busy", -1, e.message());
        }
    }
    say("ready", -1, {});
    std::string go;
    if (!std::getline(std::cin, go))
        return 1;

    const QDateTime base(QDate(2026, 12, 11), QTime(8, 0), Qt::UTC);
    const QString names[] = {QStringLiteral("员工号"), QStringLiteral("出入情况"),
                             QStringLiteral("出入时间")};
    for (int i = 0; i < count; ++i) {
        TField *time = table.FieldByName(names[2]);
        const QStringList typed = {QString::number(tag * 1000 + i), QStringLiteral("入"),
                                   fieldtext::displayText(time->def(),
                                                          base.addSecs(tag * 10000 + i),
                                                          currentLocaleSettings())};
        try {
            table.Append();
            for (int f = 0; f < 3; ++f)
                table.FieldByName(names[f])->setText(typed[f]);
        } catch (const Error &e) {
            say("wrong", i, e.message());
            return 1;
        }
        for (int tries = 1;; ++tries) {
            try {
                table.Post();
                say("landed", i, recordNumber(table));
                break;
            } catch (const Error &e) {
                // Stored, though reading it back failed: it landed, under the number it got.
                if (table.State() == DataSetState::Browse &&
                    e.message().startsWith(QStringLiteral("The record was stored"))) {
                    say("landed", i, recordNumber(table));
                    break;
                }
                bool pending = table.State() == DataSetState::Insert;
                for (int f = 0; f < 3; ++f)
                    pending = pending && table.FieldByName(names[f])->Text() == typed[f];
                if (!pending) {
                    say("wrong", i, e.message() + QStringLiteral(" (no longer pending as typed)"));
                    return 1;
                }
                if (!isBusy(e) || tries == kMaxTries) {
                    say("wrong", i, e.message());
                    return 1;
                }
                say("busy", i, e.message());
            }
        }
    }
    return 0;
}
