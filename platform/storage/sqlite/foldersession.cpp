#include "platform/storage/sqlite/foldersession.h"

#include "platform/core/error.h"
#include "platform/db/sqltext.h"
#include "platform/storage/sqlite/sqlite.h"
#include "platform/storage/sqlite/tablefile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a statement waits for another program's lock before it reports.
constexpr int kBusyTimeoutMs = 3000;

// Whether the file may be written and its rollback journal made next to it.
bool writable(const QString &path)
{
    return permitsWriting(path) && permitsWriting(QFileInfo(path).absolutePath());
}

} // namespace

bool permitsWriting(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    return ::stat(native.constData(), &st) == 0 &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(native.constData(), W_OK) == 0;
}

// The record locks of one table file: byte n of its lock file stands for the record whose key
// is n, and a record is locked by a write lock of the system (fcntl) on its byte. The system
// drops such locks when the program ends, however it ends, so a crash never leaves a record
// locked. They belong to the process and all go when it closes any descriptor of the file:
// the lock file is opened once, at the first lock, and closed only with this object.
class FolderSession::RecordLocks
{
public:
    explicit RecordLocks(const QString &tablePath)
        : m_tablePath(tablePath), m_path(lockFile(tablePath))
    {
    }
    ~RecordLocks()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RecordLocks(const RecordLocks &) = delete;
    RecordLocks &operator=(const RecordLocks &) = delete;

    bool lock(qint64 key)
    {
        if (auto it = m_held.find(key); it != m_held.end()) {
            ++it.value();
            return true;
        }
        open();
        if (!setLock(key, F_WRLCK)) {
            if (errno == EACCES || errno == EAGAIN)
                return false;
            throw failure(QStringLiteral("cannot be locked (%1)").arg(systemText()));
        }
        m_held.insert(key, 1);
        return true;
    }
    void unlock(qint64 key)
    {
        auto it = m_held.find(key);
        if (it == m_held.end() || --it.value() > 0)
            return;
        m_held.erase(it);
        setLock(key, F_UNLCK);
    }

private:
    void open()
    {
        if (m_fd >= 0)
            return;
        const QByteArray native = QFile::encodeName(m_path);
        constexpr int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
        int fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, 0666);
        struct stat st
        {
        };
        // Whoever may write the table may lock its records: the new file takes its permissions.
        if (fd >= 0 && ::stat(QFile::encodeName(m_tablePath).constData(), &st) == 0)
            ::fchmod(fd, st.st_mode & 0666);
        else if (fd < 0 && errno == EEXIST)
            fd = ::open(native.constData(), flags);
        if (fd < 0)
            throw failure(QStringLiteral("cannot be opened (%1)").arg(systemText()));
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw failure(QStringLiteral("is not a plain file"));
        }
        m_fd = fd;
    }
    bool setLock(qint64 key, short type) const
    {
        struct flock range
        {
        };
        range.l_type = type;
        range.l_whence = SEEK_SET;
        // Keys the program makes are positive. A negative one (written by another tool) shares
        // the byte of a huge positive key: at worst both are held at once, never neither.
        range.l_start = off_t(key & std::numeric_limits<qint64>::max());
        range.l_len = 1;
        return ::fcntl(m_fd, F_SETLK, &range) == 0;
    }
    Error failure(const QString &what) const
    {
        return Error(tablefile::lockFileFails(m_path, what));
    }
    static QString systemText() { return QString::fromLocal8Bit(std::strerror(errno)); }

    QString m_tablePath;
    QString m_path;
    int m_fd = -1;
    QHash<qint64, int> m_held; // key -> locks this program holds on it
};

QString FolderSession::lockFile(const QString &tablePath)
{
    return tablePath + QStringLiteral(".lck");
}

std::shared_ptr<FolderSession> FolderSession::forFolder(const QString &folder)
{
    static std::mutex lock;
    static std::map<QString, std::weak_ptr<FolderSession>> sessions;
    const QString key = QDir::cleanPath(QDir(folder).absolutePath());
    std::lock_guard guard(lock);
    // Sessions nobody holds any more are forgotten, so that the map stays as small as the set of
    // folders in use.
    std::erase_if(sessions, [](const auto &entry) { return entry.second.expired(); });
    if (auto existing = sessions[key].lock())
        return existing;
    std::shared_ptr<FolderSession> session(new FolderSession(key));
    sessions[key] = session;
    return session;
}

FolderSession::FolderSession(const QString &folder) : m_folder(folder)
{
    // The session, like its datasets, lives on one thread: without SQLite's per-connection
    // mutex every step and column read skips a lock and an unlock (a few per cent of a walk
    // over a query, measured).
    m_db = sqlite::openHardened(QStringLiteral(":memory:"),
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

FolderSession::~FolderSession()
{
    sqlite3_close_v2(m_db);
}

QString FolderSession::resolveFile(const QString &folder, const QString &tableName)
{
    QString name = tableName;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".DB");
    const QDir dir(folder);
    if (dir.exists(name))
        return dir.absoluteFilePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return dir.absoluteFilePath(name);
}

FolderSession::Table FolderSession::attach(const QString &tableName)
{
    const QString schema = QFileInfo(tableName).completeBaseName().toLower();
    auto it = m_attached.find(schema);
    if (it != m_attached.end()) {
        ++it->users;
        return it->table;
    }

    Table t;
    t.schema = schema;
    t.path = resolveFile(m_folder, tableName);
    if (!QFileInfo(m_folder).isDir())
        throw Error(
            QStringLiteral("The folder '%1' of the table files does not exist").arg(m_folder));
    if (!QFileInfo::exists(t.path))
        throw Error(QStringLiteral("Table file '%1' does not exist").arg(t.path));
    t.readOnly = !writable(t.path);

    const QString uri = QStringLiteral("file:%1?mode=%2")
                            .arg(QString::fromUtf8(QUrl::toPercentEncoding(t.path, "/")),
                                 t.readOnly ? QStringLiteral("ro") : QStringLiteral("rw"));
    try {
        sqlite::exec(
            m_db,
            QStringLiteral("ATTACH %1 AS %2").arg(sqltext::literal(uri), sqltext::quoted(schema)));
    } catch (const Error &e) {
        // The engine's own text names the file by its internal address; the file's path is
        // named already.
        throw tablefile::inFile(
            Error::storage(QString::fromUtf8(sqlite3_errstr(e.code())), e.code()), t.path);
    }
    try {
        t.table = tablefile::checkSchema(m_db, schema, schema, t.path);
        // The engine may have fallen back to reading only.
        t.readOnly = t.readOnly || sqlite3_db_readonly(m_db, schema.toUtf8().constData()) == 1;
        if (!t.readOnly) {
            sqlite::exec(m_db, QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA "
                                              "%1.synchronous=FULL")
                                   .arg(sqltext::quoted(schema)));
        }
    } catch (const Error &e) {
        sqlite::exec(m_db, QStringLiteral("DETACH %1").arg(sqltext::quoted(schema)));
        throw tablefile::inFile(e, t.path);
    }
    m_attached.insert(schema, Attached{t, 1, std::make_shared<RecordLocks>(t.path)});
    return t;
}

void FolderSession::detach(const QString &schema)
{
    auto it = m_attached.find(schema);
    if (it == m_attached.end() || --it->users > 0)
        return;
    m_attached.erase(it);
    // Detaching fails only while a statement on the file is still running; the file is then
    // released when the session closes.
    sqlite3_exec(m_db,
                 QStringLiteral("DETACH %1").arg(sqltext::quoted(schema)).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
}

bool FolderSession::retain(const QString &schema)
{
    auto it = m_attached.find(schema);
    if (it == m_attached.end())
        return false;
    ++it->users;
    return true;
}

bool FolderSession::lockRecord(const QString &schema, qint64 key)
{
    auto it = m_attached.find(schema);
    if (it == m_attached.end())
        throw Error(QStringLiteral("No table file is open as '%1'").arg(schema));
    return it->locks->lock(key);
}

void FolderSession::unlockRecord(const QString &schema, qint64 key)
{
    auto it = m_attached.find(schema);
    if (it != m_attached.end())
        it->locks->unlock(key);
}

QString FolderSession::damage(const QString &schema)
{
    try {
        SqliteStatement check(
            m_db, QStringLiteral("PRAGMA %1.quick_check(1)").arg(sqltext::quoted(schema)));
        check.step();
        // "*** in database cqjl ***" heads the findings; the file is named apart.
        QStringList findings = check.columnText(0).split(u'\n', Qt::SkipEmptyParts);
        findings.removeIf([](const QString &line) { return line.startsWith(u"*** "); });
        const QString result = findings.join(QStringLiteral("; "));
        return result == u"ok" ? QString() : result;
    } catch (const Error &e) {
        // Damage may stop the check itself.
        const int code = e.code() & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            return e.message();
        throw;
    }
}

void FolderSession::requireIntact(const QString &schema)
{
    auto it = m_attached.find(schema);
    if (it == m_attached.end() || it->intact)
        return;
    // Files found intact by this program, by device and inode: the check reads the whole file,
    // so it runs once, not at every post, and not again when a file is attached anew.
    static std::mutex lock;
    static std::set<std::pair<dev_t, ino_t>> intact;
    struct stat st
    {
    };
    const bool known = ::stat(QFile::encodeName(it->table.path).constData(), &st) == 0;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    {
        std::lock_guard guard(lock);
        if (known && intact.contains(id)) {
            it->intact = true;
            return;
        }
    }
    QString problem;
    try {
        problem = damage(schema);
    } catch (const Error &e) {
        // Another program writing the file, say.
        throw tablefile::inFile(e, it->table.path);
    }
    if (!problem.isEmpty()) {
        throw Error::storage(tablefile::damaged(it->table.path, problem, true), SQLITE_CORRUPT,
                             it->table.path);
    }
    it->intact = true;
    if (known) {
        std::lock_guard guard(lock);
        intact.insert(id);
    }
}

Error FolderSession::damagedAmong(const Error &e, const QStringList &schemas)
{
    const int code = e.code() & 0xff;
    if (!e.isStorage() || !e.where().isEmpty() || (code != SQLITE_CORRUPT && code != SQLITE_NOTADB))
        return e;
    for (const QString &schema : schemas) {
        auto it = m_attached.find(schema);
        if (it == m_attached.end())
            continue;
        const QString problem = damage(schema);
        if (!problem.isEmpty())
            return Error::storage(tablefile::damaged(it->table.path, problem), e.code(),
                                  it->table.path);
    }
    return e;
}
