#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The one way the program and its tool write a file for the user (CSV, workbooks, PDF, report
// files): the bytes go to a new file beside the target, and only once all of them are on the
// disk does it take the target's name, so that a refusal, a full disk or a killed program leaves
// the earlier file exactly as it was. Every write is checked. A target that is not a plain file
// (a terminal, a pipe, a device) cannot be replaced and is written in place.
//
// Files that hold the user's tables are never a target: a folder's table files, with their
// journals and lock files, are named with protectFiles, and any path that is one of them, by
// another spelling, through a symbolic link or as a hard link, is refused before anything is
// opened for writing.

// Messages for a person at the windows are in Chinese; the tool's in English.
enum class MessageLanguage { English, Chinese };
void setMessageLanguage(MessageLanguage language);

// Keeps the files `fileNames` of `folder` (with the journals and lock files beside them) from
// ever being written over. The names are matched without regard to letter case, as the tables
// are found. A folder that does not exist is remembered by name and checked when it is asked.
void protectFiles(const QString &folder, const QStringList &fileNames);

// What a write to a path would land on: a protected table file (its path, "" for none), or its
// journal or lock file.
struct ProtectedFile
{
    QString table;
    bool companion = false;
};
ProtectedFile protectedFileAt(const QString &path);
// Throws Error when `path` is a protected file, naming both; `shownAs` names the path in the
// message when it is not the path itself.
void refuseProtected(const QString &path, const QString &shownAs = QString());

class OutputFile
{
public:
    // Opens a file to take the place of `path` when committed. Throws Error, having written
    // nothing, when `path` is a protected file or a folder, or the new file cannot be made.
    // `failure` begins the messages of failures ("Cannot save the report to 'X'"); by default
    // "Cannot write 'X'" in the message language.
    explicit OutputFile(const QString &path, const QString &failure = QString());
    // The standard output; it cannot be replaced, only written. Refused like a path when it is
    // a protected file (a shell's ">>" onto a table).
    static std::unique_ptr<OutputFile> standardOutput();
    // A new file left unfinished is removed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Where to write: a write that fails returns -1 and is reported again by commit().
    QIODevice &device();
    // Writes all of `bytes`; throws Error when they cannot be written.
    void write(QByteArrayView bytes);
    // Throws Error when a write so far failed.
    void check() const;
    // Puts the new file on the disk and in the target's place. Throws Error when any write
    // failed, the disk is full or the file cannot take the name; the target is then untouched
    // and the new file gone.
    void commit();

    // Writes `path` through a library that wants a file name of its own: `write` gets the name
    // of a scratch file to write, which then goes to `path` as above. Throws what `write` throws.
    static void writeThrough(const QString &path,
                             const std::function<void(const QString &scratch)> &write);

private:
    OutputFile();
    class Device;
    void fail(int error) const;

    QString m_path;    // the target as the user named it
    QString m_failure; // begins the messages of failures
    std::unique_ptr<Device> m_device;
};
