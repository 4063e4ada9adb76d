#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <sqlite3.h>

class Error;

// Whether the file or folder at `path` may be written. One that carries no write permission at
// all counts as read-only: that is how a user marks it so, and it holds even for an
// administrator whom the system would let write.
bool permitsWriting(const QString &path);

// The connection to a database folder: one SQLite connection that every dataset of the folder
// shares, with each table file attached to it under the table's base name while some dataset
// has it open. So one SQL statement can join the tables of the folder. A session and the
// datasets on it are used from one thread only: neither it nor its connection locks against
// another (the connection is opened without SQLite's mutex).
class FolderSession
{
public:
    // The session of `folder`, made on first use and shared while anyone holds it.
    static std::shared_ptr<FolderSession> forFolder(const QString &folder);

    ~FolderSession();
    FolderSession(const FolderSession &) = delete;
    FolderSession &operator=(const FolderSession &) = delete;

    struct Table
    {
        QString schema; // name under which the file is attached
        QString table;  // the table's name inside the file
        QString path;   // the file
        bool readOnly = false;
    };

    // Attaches the file of `tableName` ("ryxx.DB", or "RYXX" meaning "ryxx.DB"), found in the
    // folder without regard to letter case, read-write when it can be written and read-only
    // otherwise, and checks that it holds just its table. Every attach needs its detach.
    // Throws Error with the storage's message naming the file.
    Table attach(const QString &tableName);
    void detach(const QString &schema);
    // One more hold on the file attached under `schema`, to be given back by detach; false
    // when no file is attached under it.
    bool retain(const QString &schema);

    // The lock on the record of `key` in the file attached under `schema`, held against other
    // programs until unlockRecord: taken without waiting, false when another program holds it.
    // Within this program the locks of one record are counted rather than exclusive, so that
    // one dataset's unlock leaves another's lock alone. Throws Error naming the lock file when
    // that cannot be opened.
    bool lockRecord(const QString &schema, qint64 key);
    void unlockRecord(const QString &schema, qint64 key);
    // The lock file beside a table file: "ryxx.DB.lck" for "ryxx.DB".
    static QString lockFile(const QString &tablePath);

    // Refuses, with an Error naming the file, the first write of this program to a damaged
    // file attached under `schema`: SQLite's quick check runs once per file and program, before
    // anything is written, since SQLite itself writes into a damaged file what it can.
    void requireIntact(const QString &schema);
    // The error `e`, met while reading the files attached under `schemas`, told about the file
    // that is damaged when it is one of them that is; else `e` as it is.
    Error damagedAmong(const Error &e, const QStringList &schemas);

    sqlite3 *handle() const { return m_db; }
    const QString &folder() const { return m_folder; }

    // The file in `folder` that `tableName` names, whether it exists or not.
    static QString resolveFile(const QString &folder, const QString &tableName);

private:
    explicit FolderSession(const QString &folder);

    class RecordLocks;
    struct Attached
    {
        Table table;
        int users = 0;
        std::shared_ptr<RecordLocks> locks;
        bool intact = false; // checked by requireIntact
    };
    // What SQLite's quick check finds wrong in the file attached under `schema`; "" for nothing.
    QString damage(const QString &schema);
    QString m_folder;
    sqlite3 *m_db = nullptr;
    QHash<QString, Attached> m_attached;
};
