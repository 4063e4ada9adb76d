#include "platform/storage/postgres/pgsession.h"

#include "platform/core/error.h"
#include "platform/db/isotext.h"
#include "platform/db/storageengine.h"
#include "platform/db/storagemessages.h"
#include "platform/storage/postgres/libpq.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <poll.h>
#include <vector>

bool isServerLocation(const QString &location)
{
    // A folder's path has no "key=" at its start; a connection string always has.
    static const QRegularExpression keyword(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    return location.startsWith(u"postgresql://") || location.startsWith(u"postgres://") ||
           keyword.match(location).hasMatch();
}

PgResult::~PgResult()
{
    if (m_result)
        pq::PQclear(m_result);
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            pq::PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    return pq::PQntuples(m_result);
}

int PgResult::columns() const
{
    return pq::PQnfields(m_result);
}

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(pq::PQfname(m_result, column));
}

unsigned PgResult::columnType(int column) const
{
    return pq::PQftype(m_result, column);
}

int PgResult::columnModifier(int column) const
{
    return pq::PQfmod(m_result, column);
}

bool PgResult::isNull(int row, int column) const
{
    return pq::PQgetisnull(m_result, row, column) != 0;
}

QByteArrayView PgResult::value(int row, int column) const
{
    return QByteArrayView(pq::PQgetvalue(m_result, row, column),
                          pq::PQgetlength(m_result, row, column));
}

qint64 PgResult::number(int row, int column) const
{
    return value(row, column).toLongLong();
}

qint64 PgResult::changed() const
{
    return QByteArrayView(pq::PQcmdTuples(m_result)).toLongLong();
}

namespace {

// The passwords the user typed that a server took, by connection string, in memory only: every
// later connection to that server (a session's next one, another session's, a query's own) uses
// the password without asking again. Sessions live on one thread, as the sessions' map does.
QHash<QString, QByteArray> &typedPasswords()
{
    static QHash<QString, QByteArray> passwords;
    return passwords;
}

// The text of a value in a field kind's form, as the server reads it.
QByteArray parameterText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return isotext::fromDate(value.toDate()).toUtf8();
    case QMetaType::QDateTime:
        return isotext::fromDateTime(value.toDateTime()).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
        return QByteArray::number(value.toDouble(), 'g', 17);
    default:
        return value.toString().toUtf8();
    }
}

// Parameters as libpq takes them: a pointer and a length each, a null pointer for blank. Valid
// while the texts live.
struct BoundValues
{
    explicit BoundValues(const QList<QByteArray> &parameters)
    {
        for (const QByteArray &p : parameters) {
            values.push_back(p.isNull() ? nullptr : p.constData());
            lengths.push_back(int(p.size()));
        }
    }
    std::vector<const char *> values;
    std::vector<int> lengths;
};

// libpq's messages end in a line break and may run over several lines.
QString oneLine(const char *text)
{
    return QString::fromUtf8(text).simplified();
}

QString quotedValue(const QString &value)
{
    if (!value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s'\\\\]"))))
        return value;
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

std::map<QString, std::weak_ptr<PgSession>> &sessions()
{
    static std::map<QString, std::weak_ptr<PgSession>> sessions;
    return sessions;
}

} // namespace

std::optional<QString> PgSession::withoutPassword(const QString &conninfo)
{
    PQconninfoOption *options = pq::PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    if (!options)
        return std::nullopt;
    QStringList named;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (o->val && *o->val && qstrcmp(o->keyword, "password") != 0)
            named << QString::fromUtf8(o->keyword) + u'=' + quotedValue(QString::fromUtf8(o->val));
    }
    pq::PQconninfoFree(options);
    return named.join(u' ');
}

QString PgSession::named(const QString &conninfo)
{
    return QStringLiteral("PostgreSQL server \"%1\"")
        .arg(withoutPassword(conninfo).value_or(conninfo));
}

bool PgSession::holdsPassword(const QString &conninfo)
{
    PQconninfoOption *options = pq::PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    bool holds = false;
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        holds = holds || (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val);
    pq::PQconninfoFree(options);
    return holds;
}

PgSession::PgSession(const QString &conninfo) : m_conninfo(conninfo)
{
    char *failure = nullptr;
    PQconninfoOption *options = pq::PQconninfoParse(conninfo.toUtf8().constData(), &failure);
    if (!options) {
        const QString why = failure ? oneLine(failure) : QStringLiteral("out of memory");
        pq::PQfreemem(failure);
        throw Error::storage(
            QStringLiteral("PostgreSQL server \"%1\": the connection string does not read: %2")
                .arg(conninfo.simplified().replace(
                         QRegularExpression(QStringLiteral("password\\s*=\\s*('[^']*'|\\S+)")),
                         QStringLiteral("password=...")),
                     why),
            0);
    }
    pq::PQconninfoFree(options);
    m_name = *withoutPassword(conninfo);
    open();
}

void PgSession::open(const QString &failing)
{
    const QByteArray conninfo = m_conninfo.toUtf8();
    const auto attempt = [&](const QByteArray &password) {
        std::vector<const char *> keys{"dbname", "client_encoding", "fallback_application_name"};
        std::vector<const char *> values{conninfo.constData(), "UTF8", "vantorel"};
        if (!password.isNull()) {
            keys.push_back("password");
            values.push_back(password.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn *conn = pq::PQconnectdbParams(keys.data(), values.data(), 1);
        pq::PQsetNoticeReceiver(conn, &PgSession::noticeReceived, this);
        return conn;
    };
    pq::PQfinish(m_conn);
    m_prepared.clear();
    m_transactionDepth = 0;
    m_endedBecause.clear();
    // A password the user gave for this server serves again without asking.
    m_conn = attempt(typedPasswords().value(m_conninfo));
    bool declined = false;
    if (pq::PQstatus(m_conn) != CONNECTION_OK && pq::PQconnectionNeedsPassword(m_conn) &&
        canAskCredentials()) {
        if (const std::optional<QString> password = askCredential(m_name)) {
            pq::PQfinish(m_conn);
            const QByteArray typed = password->toUtf8();
            m_conn = attempt(typed);
            // Only one that worked is kept: a mistyped one is asked for again next time.
            if (pq::PQstatus(m_conn) == CONNECTION_OK)
                typedPasswords().insert(m_conninfo, typed);
        } else {
            declined = true;
        }
    }
    if (pq::PQstatus(m_conn) != CONNECTION_OK) {
        QString why = oneLine(pq::PQerrorMessage(m_conn));
        if (declined)
            why = QStringLiteral("the server asks for a password, and the login was cancelled");
        else if (pq::PQconnectionNeedsPassword(m_conn))
            why = QStringLiteral("the server asks for a password, and none is known (%1)").arg(why);
        pq::PQfinish(m_conn);
        m_conn = nullptr;
        throw error(failing + why);
    }
    // Dates and times are read in ISO form whatever the server's settings say. A write that
    // meets another's lock waits a bounded time, as on table files, then reports.
    run(QStringLiteral("SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; "
                       "SET lock_timeout = '3s'"));
}

PgSession::~PgSession()
{
    m_notifier.reset();
    pq::PQfinish(m_conn);
}

int PgSession::watch(const QString &table, std::function<void(qint64 key)> changed)
{
    // Without an event loop (a tool that reads and writes once) there is no one to tell.
    if (!QCoreApplication::instance())
        return 0;
    if (!m_listening) {
        run(QStringLiteral("LISTEN ") + kChangeChannel);
        listen();
        m_listening = true;
    }
    m_watches.append({++m_lastWatch, table, std::move(changed)});
    return m_lastWatch;
}

void PgSession::listen()
{
    m_notifier = std::make_unique<QSocketNotifier>(pq::PQsocket(m_conn), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // A connection lost while idle shows here first; the next statement makes it again.
        if (!pq::PQconsumeInput(m_conn)) {
            m_notifier->setEnabled(false);
            return;
        }
        takeNotices();
    });
}

void PgSession::unwatch(int watch)
{
    m_watches.removeIf([&](const Watch &w) { return w.id == watch; });
}

void PgSession::noticeReceived(void *session, const pg_result *notice)
{
    // Warnings and notes of the server (NOTICE, WARNING) are of no use to the user here.
    const char *severity = pq::PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0) {
        static_cast<PgSession *>(session)->m_endedBecause =
            oneLine(pq::PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY));
    }
}

void PgSession::takeNotices()
{
    if (!m_conn || !m_notifier)
        return;
    const bool idle = m_notices.isEmpty();
    while (PGnotify *notice = pq::PQnotifies(m_conn)) {
        // This program's own writes are known to it already.
        if (notice->be_pid != pq::PQbackendPID(m_conn)) {
            const QString payload = QString::fromUtf8(notice->extra);
            m_notices.append({payload.section(u' ', 0, 0), payload.section(u' ', 1).toLongLong()});
        }
        pq::PQfreemem(notice);
    }
    // Delivered later, from the event loop: a notice may arrive in the middle of the work of a
    // dataset that it would tell to read again.
    if (idle && !m_notices.isEmpty())
        QTimer::singleShot(0, m_notifier.get(), [this] { deliverNotices(); });
}

void PgSession::deliverNotices()
{
    const QList<QPair<QString, qint64>> notices = std::exchange(m_notices, {});
    for (const auto &[table, key] : notices) {
        // A listener may end watches, its own or others', while it is told.
        QList<int> ids;
        for (const Watch &w : std::as_const(m_watches)) {
            if (w.table == table)
                ids << w.id;
        }
        for (int id : std::as_const(ids)) {
            for (const Watch &w : std::as_const(m_watches)) {
                if (w.id == id) {
                    const std::function<void(qint64)> changed = w.changed;
                    changed(key);
                    break;
                }
            }
        }
    }
}

std::shared_ptr<PgSession> PgSession::forServer(const QString &conninfo)
{
    std::weak_ptr<PgSession> &slot = sessions()[conninfo];
    std::shared_ptr<PgSession> session = slot.lock();
    if (!session) {
        session.reset(new PgSession(conninfo));
        slot = session;
    }
    return session;
}

std::unique_ptr<PgSession> PgSession::connect(const QString &conninfo)
{
    return std::unique_ptr<PgSession>(new PgSession(conninfo));
}

QString PgSession::message(const QString &what) const
{
    return QStringLiteral("%1: %2").arg(named(m_name), what);
}

Error PgSession::error(const QString &what) const
{
    Error e = Error::storage(message(what), 0, named(m_name));
    return e.withDetail(what);
}

QString PgSession::place() const
{
    return named(m_name);
}

PgResult PgSession::checked(pg_result *result)
{
    PgResult answer(result);
    const ExecStatusType status = result ? pq::PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ||
        status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
        return answer;
    m_sqlState =
        result ? QByteArray(pq::PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    m_constraint = result
                       ? QString::fromUtf8(pq::PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME))
                       : QString();
    QString why =
        result ? oneLine(pq::PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    // A connection the server ended between statements: libpq only knows it closed.
    if (why.isEmpty() && !connected() && !m_endedBecause.isEmpty())
        why = QStringLiteral("the server ended the connection: ") + m_endedBecause;
    if (why.isEmpty())
        why = oneLine(pq::PQerrorMessage(m_conn));
    if (why.isEmpty())
        why = storagemessages::connectionLost();
    Error refused = Error::storage(message(why), 0, named(m_name));
    throw refused.withDetail(why, m_sqlState, m_constraint);
}

PgResult PgSession::exec(const QString &sql, const QList<QVariant> &parameters)
{
    QList<QByteArray> texts;
    texts.reserve(parameters.size());
    for (const QVariant &v : parameters)
        texts << parameterText(v);
    return execText(sql, texts);
}

bool PgSession::connected() const
{
    return m_conn && pq::PQstatus(m_conn) == CONNECTION_OK;
}

void PgSession::reconnect()
{
    m_notifier.reset();
    // A server that is down (stopped, restarting) fails here; the locks and the listening stay
    // as they were, to be taken up by the connection the next statement makes.
    open(QStringLiteral("the connection was lost, and connecting again failed: "));
    if (m_listening) {
        run(QStringLiteral("LISTEN ") + kChangeChannel);
        listen();
        // What the others stored while the connection was down went unheard: every table
        // watched is read again, as after a load. The new notifier delivers these and any
        // notices whose delivery went with the old one.
        for (const Watch &w : std::as_const(m_watches)) {
            if (!m_notices.contains(qMakePair(w.table, qint64(0))))
                m_notices.append({w.table, 0});
        }
        if (!m_notices.isEmpty())
            QTimer::singleShot(0, m_notifier.get(), [this] { deliverNotices(); });
    }
    // The locks went with the lost connection; taken again, so that what the program holds
    // stays held. One that another program took meanwhile is lost: a write under it must fail.
    // Such a lock is remembered as lost until it is given back, so that no later write
    // goes ahead as if it were held.
    const QHash<QPair<qint32, qint64>, int> held = std::exchange(m_locks, {});
    QHash<QPair<qint32, qint64>, int> lost;
    try {
        for (auto it = held.begin(); it != held.end(); ++it) {
            for (int i = 0; i < it.value(); ++i) {
                if (!tryLock(it.key().first, it.key().second))
                    ++lost[it.key()];
            }
        }
    } catch (const Error &) {
        // Lost again part way: the next connection takes all of them again.
        if (!connected())
            m_locks = held;
        throw;
    }
    if (!lost.isEmpty()) {
        for (auto it = lost.cbegin(); it != lost.cend(); ++it)
            m_lost[it.key()] += it.value();
        throw error(QStringLiteral("the connection was lost, and another user locked a record "
                                   "that this program held meanwhile; cancel, and edit it again "
                                   "when it is free"));
    }
}

void PgSession::readWhileIdle()
{
    // The server's last words and the end of the connection may come in two reads.
    for (int read = 0; read < 4 && connected(); ++read) {
        pollfd socket{pq::PQsocket(m_conn), POLLIN, 0};
        if (poll(&socket, 1, 0) <= 0 || !pq::PQconsumeInput(m_conn))
            break;
    }
    takeNotices();
}

void PgSession::reconnectWhenLost()
{
    if (m_transactionDepth > 0)
        return;
    // In a transaction that a statement began (a long read's), the loss is for that
    // transaction's next statement to meet and report.
    if (connected() && pq::PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        readWhileIdle();
    // Also a server that could not be reached the last time is tried again.
    if (!connected())
        reconnect();
}

bool PgSession::lostJustNow()
{
    // A server that went down (crashed) may leave a last warning ahead of the connection's end:
    // libpq fails the statement on it yet still calls the connection good until it reads on.
    if (connected() && m_sqlState.isEmpty())
        pq::PQconsumeInput(m_conn);
    return !connected();
}

bool PgSession::repeatable(const QString &sql)
{
    static const QRegularExpression reading(
        QStringLiteral("^\\s*(SELECT|SHOW|SET|LISTEN|BEGIN)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return reading.match(sql).hasMatch();
}

PgResult PgSession::execText(const QString &sql, const QList<QByteArray> &parameters)
{
    // A connection lost outside a transaction is made again, and a statement that only reads
    // and failed with it is run once more. Inside a transaction the failure stands, as the
    // earlier statements are lost; a statement that writes is write()'s.
    reconnectWhenLost();
    const bool alone = aloneInItsTransaction() && repeatable(sql);
    try {
        return execOnce(sql, parameters);
    } catch (const Error &) {
        if (!alone || !lostJustNow())
            throw;
    }
    reconnect();
    return execOnce(sql, parameters);
}

bool PgSession::aloneInItsTransaction() const
{
    // Also a transaction that a statement began (BEGIN), as a long read's does.
    return m_transactionDepth == 0 && m_conn && pq::PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

PgResult PgSession::execOnce(const QString &sql, const QList<QByteArray> &parameters)
{
    if (!m_conn)
        throw error(QStringLiteral("not connected"));
    const QByteArray name = prepared(sql);
    const BoundValues bound(parameters);
    PgResult result =
        checked(pq::PQexecPrepared(m_conn, name.constData(), int(parameters.size()),
                                   bound.values.data(), bound.lengths.data(), nullptr, 0));
    takeNotices();
    return result;
}

PgResult PgSession::describe(const QString &sql)
{
    reconnectWhenLost();
    if (!m_conn)
        throw error(QStringLiteral("not connected"));
    return checked(pq::PQdescribePrepared(m_conn, prepared(sql).constData()));
}

QByteArray PgSession::prepared(const QString &sql)
{
    m_sqlState.clear();
    m_constraint.clear();
    auto prepared = m_prepared.constFind(sql);
    if (prepared == m_prepared.constEnd()) {
        const QByteArray name = "v" + QByteArray::number(m_prepared.size() + 1);
        checked(pq::PQprepare(m_conn, name.constData(), serverParameters(sql).toUtf8().constData(),
                              0, nullptr));
        prepared = m_prepared.insert(sql, name);
    }
    return *prepared;
}

void PgSession::run(const QString &sql)
{
    // As execText: outside a transaction, once more on a new connection when it was lost.
    reconnectWhenLost();
    if (!m_conn)
        throw error(QStringLiteral("not connected"));
    const bool alone = aloneInItsTransaction() && repeatable(sql);
    try {
        checked(pq::PQexec(m_conn, sql.toUtf8().constData()));
        return;
    } catch (const Error &) {
        if (!alone || !lostJustNow())
            throw;
    }
    reconnect();
    checked(pq::PQexec(m_conn, sql.toUtf8().constData()));
}

void PgSession::inTransaction(const std::function<void()> &work)
{
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    run(QStringLiteral("BEGIN"));
    m_transactionDepth = 1;
    Commit commit;
    try {
        work();
        m_transactionDepth = 0;
        commit = commitWith({}, {});
    } catch (...) {
        m_transactionDepth = 0;
        if (connected())
            pq::PQclear(pq::PQexec(m_conn, "ROLLBACK"));
        throw;
    }
    if (!settle(commit))
        throw notStored();
}

bool PgSession::settle(Commit &commit)
{
    if (commit.refused) {
        // A refused COMMIT ended the transaction; a refusal before it left it to be ended.
        if (connected() && pq::PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            pq::PQclear(pq::PQexec(m_conn, "ROLLBACK"));
        checked(commit.refusal.release());
    }
    if (!commit.sent) {
        if (connected())
            throw error(oneLine(pq::PQerrorMessage(m_conn)));
        return false;
    }
    if (!commit.lost || commit.id == 0)
        return true;
    if (!commit.id)
        throw inDoubt();
    switch (outcomeOf(*commit.id)) {
    case Outcome::Committed:
        return true;
    case Outcome::Undone:
        return false;
    case Outcome::Unknown:
        break;
    }
    throw inDoubt();
}

PgResult PgSession::write(const QString &sql, const QList<QVariant> &parameters)
{
    if (m_transactionDepth > 0)
        return exec(sql, parameters);
    QList<QByteArray> texts;
    texts.reserve(parameters.size());
    for (const QVariant &v : parameters)
        texts << parameterText(v);
    for (int attempt = 0;; ++attempt) {
        reconnectWhenLost();
        if (!m_conn)
            throw error(QStringLiteral("not connected"));
        // A transaction that a statement began (a long read's) takes the write in.
        if (!aloneInItsTransaction())
            return execOnce(sql, texts);
        QByteArray statement;
        try {
            statement = prepared(sql);
        } catch (const Error &) {
            // Lost before anything of the write went out: as a connection lost while idle.
            if (connected() || attempt > 0)
                throw;
            reconnect();
            continue;
        }
        Commit commit = commitWith(statement, texts);
        if (settle(commit))
            return std::move(commit.answer);
        // The server undid it whole: once more on a new connection, as a statement that met a
        // connection lost while idle.
        if (attempt > 0)
            throw notStored();
        if (!connected())
            reconnect();
    }
}

PgSession::Commit PgSession::commitWith(const QByteArray &statement,
                                        const QList<QByteArray> &parameters)
{
    Commit commit;
    // A server that ended the session before the commit went out has undone the transaction.
    readWhileIdle();
    if (!connected())
        return commit;
    QByteArray transactionId;
    try {
        transactionId = prepared(QStringLiteral("SELECT txid_current_if_assigned()"));
    } catch (const Error &) {
        if (connected())
            throw;
        return commit;
    }
    const BoundValues bound(parameters);
    // One round trip: the statement (its transaction is the implicit one that the Sync ends, or
    // the open one that the COMMIT ends), the transaction's id flushed to us before the commit
    // begins, then the commit. A commit that hangs (a synchronous standby that does not answer)
    // and is cut off leaves us knowing which transaction to ask about.
    commit.sent = pq::PQenterPipelineMode(m_conn) == 1;
    if (commit.sent && !statement.isNull()) {
        commit.sent =
            pq::PQsendQueryPrepared(m_conn, statement.constData(), int(parameters.size()),
                                    bound.values.data(), bound.lengths.data(), nullptr, 0) == 1;
    }
    commit.sent = commit.sent && pq::PQsendQueryPrepared(m_conn, transactionId.constData(), 0,
                                                         nullptr, nullptr, nullptr, 0) == 1;
    commit.sent = commit.sent && pq::PQsendFlushRequest(m_conn) == 1;
    if (commit.sent && statement.isNull()) {
        commit.sent =
            pq::PQsendQueryParams(m_conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    }
    commit.sent = commit.sent && pq::PQpipelineSync(m_conn) == 1;

    // The answers, in the order sent: each query's result followed by a null, then the Sync's.
    // A refusal of the server (an ERROR) ends the transaction undone; a FATAL one, or none, is
    // the connection going, after which the outcome is asked.
    const auto next = [&]() -> PgResult {
        PgResult result(pq::PQgetResult(m_conn));
        const ExecStatusType status =
            result.handle() ? pq::PQresultStatus(result.handle()) : PGRES_FATAL_ERROR;
        if (status != PGRES_PIPELINE_SYNC) {
            while (connected()) {
                PGresult *rest = pq::PQgetResult(m_conn);
                if (!rest)
                    break;
                pq::PQclear(rest);
            }
        }
        if (status == PGRES_FATAL_ERROR && result.handle() && !commit.refused &&
            qstrcmp(pq::PQresultErrorField(result.handle(), PG_DIAG_SEVERITY_NONLOCALIZED),
                    "ERROR") == 0) {
            commit.refused = true;
            commit.refusal = std::move(result);
        }
        return result;
    };
    bool synced = false;
    if (commit.sent) {
        if (!statement.isNull())
            commit.answer = next();
        if (connected()) {
            const PgResult id = next();
            if (id.handle() && pq::PQresultStatus(id.handle()) == PGRES_TUPLES_OK && id.rows() == 1)
                commit.id = id.isNull(0, 0) ? 0 : id.number(0, 0);
        }
        if (connected() && statement.isNull())
            next();
        if (connected()) {
            const PgResult sync = next();
            synced = sync.handle() && pq::PQresultStatus(sync.handle()) == PGRES_PIPELINE_SYNC;
        }
    }
    if (connected())
        pq::PQexitPipelineMode(m_conn);
    takeNotices();
    commit.lost = !synced && !commit.refused;
    return commit;
}

PgSession::Outcome PgSession::outcomeOf(qint64 id)
{
    try {
        reconnect();
    } catch (const Error &) {
        // Also when a lock held went to another meanwhile: the connection is made, and what
        // became of the transaction can still be asked.
        if (!connected())
            return Outcome::Unknown;
    }
    // The ended session's transaction may still be being wound up on the server for a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            const PgResult r = execOnce(QStringLiteral("SELECT txid_status(?1::bigint)"),
                                        {QByteArray::number(id)});
            if (r.isNull(0, 0))
                return Outcome::Unknown;
            if (r.value(0, 0) == "committed")
                return Outcome::Committed;
            if (r.value(0, 0) == "aborted")
                return Outcome::Undone;
        } catch (const Error &) {
            return Outcome::Unknown;
        }
        QThread::msleep(50);
    }
    return Outcome::Unknown;
}

Error PgSession::notStored() const
{
    return error(storagemessages::lostBeforeCommit());
}

Error PgSession::inDoubt() const
{
    return error(storagemessages::commitInDoubt());
}

QString PgSession::lockCall(const char *function, qint32 table, qint64 key,
                            QList<QByteArray> *values)
{
    // A key of 32 bits locks (table, key) as two numbers, as it always has. A larger one (the
    // hidden key of a table without record numbers, after four thousand million records) is
    // packed with the table into one 64-bit number, in the space of locks named by one number;
    // those above 2^32 are never a table's oid, which a load locks there.
    if (key >= 0 && key <= 0xFFFFFFFFLL) {
        *values = {QByteArray::number(table), QByteArray::number(qint32(quint32(key)))};
        return QStringLiteral("SELECT %1(?1::int4, ?2::int4)").arg(QLatin1String(function));
    }
    const quint32 oid = quint32(table);
    if (key < 0 || key >= (qint64(1) << 40) || oid >= (1u << 24))
        throw error(QStringLiteral("the record with the key %1 cannot be locked").arg(key));
    *values = {QByteArray::number((qint64(oid) << 40) | key)};
    return QStringLiteral("SELECT %1(?1::int8)").arg(QLatin1String(function));
}

bool PgSession::tryLock(qint32 table, qint64 key)
{
    QList<QByteArray> values;
    const QString call = lockCall("pg_try_advisory_lock", table, key, &values);
    const PgResult r = execText(call, values);
    const bool taken = r.value(0, 0) == "t";
    if (taken)
        ++m_locks[{table, key}];
    return taken;
}

void PgSession::unlock(qint32 table, qint64 key)
{
    // A lock not held (lost with a connection and taken by another meanwhile) is not the
    // server's to give back.
    if (const auto lost = m_lost.find({table, key}); lost != m_lost.end()) {
        if (--lost.value() == 0)
            m_lost.erase(lost);
        return;
    }
    const auto held = m_locks.find({table, key});
    if (held == m_locks.end())
        return;
    if (--held.value() == 0)
        m_locks.erase(held);
    // A lost connection has let go of its locks already.
    try {
        if (connected()) {
            QList<QByteArray> values;
            const QString call = lockCall("pg_advisory_unlock", table, key, &values);
            execOnce(call, values);
        }
    } catch (const Error &) {
    }
}

QString PgSession::serverParameters(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int highest = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c != u'?') {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && sql[j].isDigit())
            ++j;
        const int number = j > i + 1 ? QStringView(sql).mid(i + 1, j - i - 1).toInt() : highest + 1;
        highest = std::max(highest, number);
        out += u'$' + QString::number(number);
        i = j - 1;
    }
    return out;
}
