#include "platform/files/outputfile.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

MessageLanguage g_language = MessageLanguage::English;

bool chinese()
{
    return g_language == MessageLanguage::Chinese;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What SQLite and the record locks keep beside a table file.
const char *const kCompanions[] = {"", "-journal", "-wal", "-shm", ".lck"};

// A folder whose table files are never written over.
struct Protected
{
    QString folder;
    QStringList tables; // file names, as given
};

std::mutex g_lock;
std::vector<Protected> g_protected;

struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};

// The file at `path`, symbolic links followed; false when there is none.
bool idOf(const QString &path, FileId *id)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// `path` with its symbolic links followed as far as they lead, also to a file that does not
// exist yet: where a write to `path` lands.
QString destination(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            break;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        at = target;
    }
    return at;
}

// The table of `p` whose file, journal or lock file is named `name` (letter case not minded).
struct Match
{
    QString table;          // "" for none
    bool companion = false; // a journal or lock file rather than the table itself
};
Match matchName(const Protected &p, const QString &name)
{
    for (const QString &table : p.tables) {
        for (const char *companion : kCompanions) {
            if (name.compare(table + QLatin1StringView(companion), Qt::CaseInsensitive) == 0)
                return {table, *companion != 0};
        }
    }
    return {};
}

// The table file of `folder` named `table`, as the folder spells it.
QString tablePath(const QDir &folder, const QString &table)
{
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(table, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return folder.filePath(table);
}

// What a write to `path` would land on.
ProtectedFile protectedFileAtLocked(const QString &path)
{
    const QString target = destination(path);
    const QFileInfo info(target);
    FileId targetId;
    const bool exists = idOf(target, &targetId);
    FileId parentId;
    const bool parentExists = idOf(info.absolutePath(), &parentId);
    for (const Protected &p : g_protected) {
        const QDir folder(p.folder);
        FileId folderId;
        // The same folder by any spelling, and a name of its tables.
        if (parentExists && idOf(p.folder, &folderId) && folderId == parentId) {
            const Match m = matchName(p, info.fileName());
            if (!m.table.isEmpty())
                return {tablePath(folder, m.table), m.companion};
        }
        if (!exists)
            continue;
        // The same file by another name: a hard link, or a folder reached another way.
        const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &entry : entries) {
            FileId id;
            const Match m = matchName(p, entry);
            if (!m.table.isEmpty() && idOf(folder.filePath(entry), &id) && id == targetId)
                return {tablePath(folder, m.table), m.companion};
        }
    }
    return {};
}

} // namespace

void setMessageLanguage(MessageLanguage language)
{
    g_language = language;
}

void protectFiles(const QString &folder, const QStringList &fileNames)
{
    Protected p{QDir::cleanPath(QDir(folder).absolutePath()), fileNames};
    std::lock_guard guard(g_lock);
    for (const Protected &known : g_protected) {
        if (known.folder == p.folder && known.tables == p.tables)
            return;
    }
    g_protected.push_back(std::move(p));
}

ProtectedFile protectedFileAt(const QString &path)
{
    std::lock_guard guard(g_lock);
    return protectedFileAtLocked(path);
}

void refuseProtected(const QString &path, const QString &shownAs)
{
    const ProtectedFile hit = protectedFileAt(path);
    if (hit.table.isEmpty())
        return;
    if (chinese()) {
        const QString name = shownAs.isEmpty() ? QStringLiteral("“%1”").arg(shown(path)) : shownAs;
        throw Error(QStringLiteral("%1是%2表文件“%3”%4，不能用来保存，请另选一个文件名")
                        .arg(name, hit.companion ? QStringLiteral("属于") : QString(),
                             shown(hit.table),
                             hit.companion ? QStringLiteral("的日志或锁文件") : QString()));
    }
    const QString name = shownAs.isEmpty() ? QStringLiteral("'%1'").arg(shown(path)) : shownAs;
    throw Error(QStringLiteral("%1 is %2the table file '%3'; a table is never written over: "
                               "choose another file")
                    .arg(name,
                         hit.companion ? QStringLiteral("the journal or lock file of ") : QString(),
                         shown(hit.table)));
}

// The bytes go out in large pieces through the system's own calls, each result checked: a
// buffered file of the toolkit can lose a short write to a full disk without a word.
class OutputFile::Device : public QIODevice
{
public:
    ~Device() override { discard(); }

    // A new file beside `target`, to be renamed over it.
    void openBeside(const QString &target)
    {
        m_target = target;
        const QFileInfo info(target);
        const QString folder = info.absolutePath();
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_scratch = QDir(folder).filePath(
                QStringLiteral(".%1.%2.part")
                    .arg(info.fileName())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            // Made as any new file of the user is, under the umask.
            m_fd = ::open(QFile::encodeName(m_scratch).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd < 0 && errno != EEXIST) {
                m_error = errno;
                m_scratch.clear();
                return;
            }
        }
        if (m_fd < 0) {
            m_error = EEXIST;
            m_scratch.clear();
            return;
        }
        struct stat st
        {
        };
        // A file replaced keeps who may read it.
        if (m_fd >= 0 && ::stat(QFile::encodeName(target).constData(), &st) == 0)
            ::fchmod(m_fd, st.st_mode & 07777);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    // The target itself, which is no plain file and cannot be replaced.
    void openInPlace(const QString &target)
    {
        m_target = target;
        m_inPlace = true;
        m_fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0)
            m_error = errno;
        else
            open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    void onDescriptor(int fd)
    {
        m_fd = fd;
        m_borrowed = m_inPlace = true;
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    int error() const { return m_error; }
    bool opened() const { return m_fd >= 0; }
    // Whether the target is written itself rather than replaced.
    bool inPlace() const { return m_inPlace; }

    // Puts what is written on the disk and, for a new file, in the target's place; the error
    // number of what failed, else 0.
    int finish()
    {
        if (m_error == 0)
            drain();
        if (m_error == 0 && ::fsync(m_fd) != 0 && (!m_scratch.isEmpty() || !ignorable(errno)))
            m_error = errno;
        if (!m_borrowed) {
            if (::close(m_fd) != 0 && m_error == 0)
                m_error = errno;
            m_fd = -1;
        }
        if (m_error != 0 || m_scratch.isEmpty())
            return m_error;
        if (::rename(QFile::encodeName(m_scratch).constData(),
                     QFile::encodeName(m_target).constData()) != 0) {
            m_error = errno;
            return m_error;
        }
        m_scratch.clear();
        // The new name is on the disk too.
        const int dir = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return 0;
    }

    void discard()
    {
        if (m_fd >= 0 && !m_borrowed)
            ::close(m_fd);
        m_fd = -1;
        if (!m_scratch.isEmpty())
            ::unlink(QFile::encodeName(m_scratch).constData());
        m_scratch.clear();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error != 0)
            return -1;
        m_buffer.append(data, size);
        if (m_buffer.size() >= kChunk)
            drain();
        return m_error != 0 ? -1 : size;
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;

    // A terminal or a pipe cannot be synchronised, and need not be.
    static bool ignorable(int error) { return error == EINVAL || error == EROFS; }

    void drain()
    {
        const char *p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                setErrorString(systemText(m_error));
                break;
            }
            p += n;
            left -= n;
        }
        m_buffer.clear();
    }

    QString m_target;
    QString m_scratch; // the new file until it takes the target's name
    int m_fd = -1;
    bool m_borrowed = false; // the standard output: written, never closed
    bool m_inPlace = false;
    int m_error = 0;
    QByteArray m_buffer;
};

OutputFile::OutputFile() : m_device(std::make_unique<Device>()) {}

OutputFile::OutputFile(const QString &path, const QString &failure)
    : m_path(path), m_failure(failure), m_device(std::make_unique<Device>())
{
    refuseProtected(path);
    const QString target = destination(path);
    const QFileInfo info(target);
    if (info.isDir())
        fail(EISDIR);
    // A file its owner marked read-only is not replaced behind that mark.
    if (info.exists() &&
        (!(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)) ||
         ::access(QFile::encodeName(target).constData(), W_OK) != 0))
        fail(EACCES);
    if (info.exists() && !info.isFile())
        m_device->openInPlace(target);
    else
        m_device->openBeside(target);
    if (!m_device->opened())
        fail(m_device->error());
}

std::unique_ptr<OutputFile> OutputFile::standardOutput()
{
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->m_path = QStringLiteral("/dev/stdout");
    out->m_failure = chinese() ? QStringLiteral("无法写到标准输出")
                               : QStringLiteral("Cannot write to standard output");
    refuseProtected(QStringLiteral("/proc/self/fd/1"),
                    chinese() ? QStringLiteral("标准输出") : QStringLiteral("The standard output"));
    out->m_device->onDescriptor(STDOUT_FILENO);
    return out;
}

OutputFile::~OutputFile() = default;

QIODevice &OutputFile::device()
{
    return *m_device;
}

void OutputFile::write(QByteArrayView bytes)
{
    if (m_device->write(bytes.data(), bytes.size()) != bytes.size())
        fail(m_device->error());
}

void OutputFile::check() const
{
    if (m_device->error() != 0)
        fail(m_device->error());
}

void OutputFile::commit()
{
    const int error = m_device->finish();
    if (error != 0) {
        m_device->discard();
        fail(error);
    }
}

void OutputFile::fail(int error) const
{
    QString failure = m_failure;
    if (failure.isEmpty()) {
        failure = chinese() ? QStringLiteral("无法写入“%1”").arg(shown(m_path))
                            : QStringLiteral("Cannot write '%1'").arg(shown(m_path));
    }
    const bool full = error == ENOSPC || error == EDQUOT;
    // The target is only ever replaced whole: a file there stays as it was.
    const bool kept = !m_device->inPlace() && QFileInfo(m_path).isFile();
    QString why;
    if (chinese()) {
        why = full              ? QStringLiteral("磁盘已满（%1）").arg(systemText(error))
              : error == EISDIR ? QStringLiteral("这是一个文件夹")
              : error == ENOENT
                  ? QStringLiteral("文件夹“%1”不存在").arg(shown(QFileInfo(m_path).absolutePath()))
              : error == EACCES ? QStringLiteral("没有写入权限")
                                : systemText(error);
        if (kept)
            why += QStringLiteral("，原有的同名文件保持不变");
    } else {
        why = full              ? QStringLiteral("the disk is full (%1)").arg(systemText(error))
              : error == EISDIR ? QStringLiteral("it is a folder")
              : error == ENOENT ? QStringLiteral("the folder '%1' does not exist")
                                      .arg(shown(QFileInfo(m_path).absolutePath()))
              : error == EACCES ? QStringLiteral("permission denied")
                                : systemText(error);
        if (kept)
            why += QStringLiteral("; the earlier file of that name is left as it was");
    }
    throw Error(failure + (chinese() ? QStringLiteral("：") : QStringLiteral(": ")) + why);
}

void OutputFile::writeThrough(const QString &path,
                              const std::function<void(const QString &scratch)> &write)
{
    OutputFile out(path);
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        throw Error(
            QStringLiteral("Cannot make a scratch folder: %1").arg(scratchDir.errorString()));
    const QString scratch = scratchDir.filePath(QFileInfo(path).fileName());
    write(scratch);
    QFile made(scratch);
    if (!made.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read back '%1': %2").arg(scratch, made.errorString()));
    QByteArray chunk;
    while (!(chunk = made.read(1 << 20)).isEmpty())
        out.write(chunk);
    if (made.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read back '%1': %2").arg(scratch, made.errorString()));
    out.commit();
}
