#include "platform/db/pgsession.h"

#include "platform/db/isotext.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <libpq-fe.h>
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
    PQclear(m_result);
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    return PQntuples(m_result);
}

int PgResult::columns() const
{
    return PQnfields(m_result);
}

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

unsigned PgResult::columnType(int column) const
{
    return PQftype(m_result, column);
}

int PgResult::columnModifier(int column) const
{
    return PQfmod(m_result, column);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QByteArrayView PgResult::value(int row, int column) const
{
    return QByteArrayView(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 PgResult::number(int row, int column) const
{
    return value(row, column).toLongLong();
}

qint64 PgResult::changed() const
{
    return QByteArrayView(PQcmdTuples(m_result)).toLongLong();
}

namespace {

PgSession::PasswordPrompt &passwordPrompt()
{
    static PgSession::PasswordPrompt prompt;
    return prompt;
}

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
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    if (!options)
        return std::nullopt;
    QStringList named;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (o->val && *o->val && qstrcmp(o->keyword, "password") != 0)
            named << QString::fromUtf8(o->keyword) + u'=' + quotedValue(QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    return named.join(u' ');
}

QString PgSession::named(const QString &conninfo)
{
    return QStringLiteral("PostgreSQL server \"%1\"")
        .arg(withoutPassword(conninfo).value_or(conninfo));
}

bool PgSession::holdsPassword(const QString &conninfo)
{
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    bool holds = false;
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        holds = holds || (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val);
    PQconninfoFree(options);
    return holds;
}

PgSession::PgSession(const QString &conninfo) : m_conninfo(conninfo)
{
    char *failure = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &failure);
    if (!options) {
        const QString why = failure ? oneLine(failure) : QStringLiteral("out of memory");
        PQfreemem(failure);
        throw Error::storage(
            QStringLiteral("PostgreSQL server \"%1\": the connection string does not read: %2")
                .arg(conninfo.simplified().replace(
                         QRegularExpression(QStringLiteral("password\\s*=\\s*('[^']*'|\\S+)")),
                         QStringLiteral("password=...")),
                     why),
            0);
    }
    PQconninfoFree(options);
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
        PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 1);
        PQsetNoticeReceiver(conn, &PgSession::noticeReceived, this);
        return conn;
    };
    PQfinish(m_conn);
    m_prepared.clear();
    m_transactionDepth = 0;
    m_endedBecause.clear();
    // A password the user gave for this server serves again without asking.
    m_conn = attempt(typedPasswords().value(m_conninfo));
    bool declined = false;
    if (PQstatus(m_conn) != CONNECTION_OK && PQconnectionNeedsPassword(m_conn) &&
        passwordPrompt()) {
        if (const std::optional<QString> password = passwordPrompt()(m_name)) {
            PQfinish(m_conn);
            const QByteArray typed = password->toUtf8();
            m_conn = attempt(typed);
            // Only one that worked is kept: a mistyped one is asked for again next time.
            if (PQstatus(m_conn) == CONNECTION_OK)
                typedPasswords().insert(m_conninfo, typed);
        } else {
            declined = true;
        }
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        QString why = oneLine(PQerrorMessage(m_conn));
        if (declined)
            why = QStringLiteral("the server asks for a password, and the login was cancelled");
        else if (PQconnectionNeedsPassword(m_conn))
            why = QStringLiteral("the server asks for a password, and none is known (%1)").arg(why);
        PQfinish(m_conn);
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
    PQfinish(m_conn);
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
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // A connection lost while idle shows here first; the next statement makes it again.
        if (!PQconsumeInput(m_conn)) {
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
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0) {
        static_cast<PgSession *>(session)->m_endedBecause =
            oneLine(PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY));
    }
}

void PgSession::takeNotices()
{
    if (!m_conn || !m_notifier)
        return;
    const bool idle = m_notices.isEmpty();
    while (PGnotify *notice = PQnotifies(m_conn)) {
        // This program's own writes are known to it already.
        if (notice->be_pid != PQbackendPID(m_conn)) {
            const QString payload = QString::fromUtf8(notice->extra);
            m_notices.append({payload.section(u' ', 0, 0), payload.section(u' ', 1).toLongLong()});
        }
        PQfreemem(notice);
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

PgSession::PasswordPrompt PgSession::setPasswordPrompt(PasswordPrompt prompt)
{
    return std::exchange(passwordPrompt(), std::move(prompt));
}

QString PgSession::message(const QString &what) const
{
    return QStringLiteral("%1: %2").arg(named(m_name), what);
}

Error PgSession::error(const QString &what) const
{
    return Error::storage(message(what), 0, named(m_name));
}

PgResult PgSession::checked(pg_result *result)
{
    PgResult answer(result);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ||
        status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
        return answer;
    m_sqlState = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    m_constraint =
        result ? QString::fromUtf8(PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME)) : QString();
    QString why = result ? oneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    // A connection the server ended between statements: libpq only knows it closed.
    if (why.isEmpty() && !connected() && !m_endedBecause.isEmpty())
        why = QStringLiteral("the server ended the connection: ") + m_endedBecause;
    if (why.isEmpty())
        why = oneLine(PQerrorMessage(m_conn));
    if (why.isEmpty())
        why = QStringLiteral("the connection is lost");
    throw Error::storage(message(why), 0, named(m_name));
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
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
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
    const QHash<QPair<qint32, qint32>, int> held = std::exchange(m_locks, {});
    QHash<QPair<qint32, qint32>, int> lost;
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

void PgSession::reconnectWhenLost()
{
    // Also a server that could not be reached the last time is tried again.
    if (m_transactionDepth == 0 && !connected())
        reconnect();
}

PgResult PgSession::execText(const QString &sql, const QList<QByteArray> &parameters)
{
    // A connection lost outside a transaction is made again, and a statement that failed with
    // it is run once more: it was a transaction of its own, which the server undid whole.
    // Inside a transaction the failure stands, as the earlier statements are lost.
    reconnectWhenLost();
    const bool alone = aloneInItsTransaction();
    try {
        return execOnce(sql, parameters);
    } catch (const Error &) {
        if (!alone || connected())
            throw;
    }
    reconnect();
    return execOnce(sql, parameters);
}

bool PgSession::aloneInItsTransaction() const
{
    // Also a transaction that a statement began (BEGIN), as a long read's does.
    return m_transactionDepth == 0 && m_conn && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

PgResult PgSession::execOnce(const QString &sql, const QList<QByteArray> &parameters)
{
    if (!m_conn)
        throw error(QStringLiteral("not connected"));
    const QByteArray name = prepared(sql);
    std::vector<const char *> values(size_t(parameters.size()));
    std::vector<int> lengths(size_t(parameters.size()));
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        values[size_t(i)] = parameters[i].isNull() ? nullptr : parameters[i].constData();
        lengths[size_t(i)] = int(parameters[i].size());
    }
    PgResult result = checked(PQexecPrepared(m_conn, name.constData(), int(parameters.size()),
                                             values.data(), lengths.data(), nullptr, 0));
    takeNotices();
    return result;
}

PgResult PgSession::describe(const QString &sql)
{
    reconnectWhenLost();
    if (!m_conn)
        throw error(QStringLiteral("not connected"));
    return checked(PQdescribePrepared(m_conn, prepared(sql).constData()));
}

QByteArray PgSession::prepared(const QString &sql)
{
    m_sqlState.clear();
    m_constraint.clear();
    auto prepared = m_prepared.constFind(sql);
    if (prepared == m_prepared.constEnd()) {
        const QByteArray name = "v" + QByteArray::number(m_prepared.size() + 1);
        checked(PQprepare(m_conn, name.constData(), serverParameters(sql).toUtf8().constData(), 0,
                          nullptr));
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
    const bool alone = aloneInItsTransaction();
    try {
        checked(PQexec(m_conn, sql.toUtf8().constData()));
        return;
    } catch (const Error &) {
        if (!alone || connected())
            throw;
    }
    reconnect();
    checked(PQexec(m_conn, sql.toUtf8().constData()));
}

void PgSession::inTransaction(const std::function<void()> &work)
{
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    run(QStringLiteral("BEGIN"));
    m_transactionDepth = 1;
    try {
        work();
        m_transactionDepth = 0;
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        m_transactionDepth = 0;
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
            PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
}

bool PgSession::tryLock(qint32 table, qint32 key)
{
    const PgResult r = exec(QStringLiteral("SELECT pg_try_advisory_lock(?1::int4, ?2::int4)"),
                            {QVariant(table), QVariant(key)});
    const bool taken = r.value(0, 0) == "t";
    if (taken)
        ++m_locks[{table, key}];
    return taken;
}

void PgSession::unlock(qint32 table, qint32 key)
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
            execOnce(QStringLiteral("SELECT pg_advisory_unlock(?1::int4, ?2::int4)"),
                     {QByteArray::number(table), QByteArray::number(key)});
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
