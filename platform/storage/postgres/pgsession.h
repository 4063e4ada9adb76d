#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class Error;
class QSocketNotifier;
struct pg_conn;
struct pg_result;

// Whether `location` names a database on a PostgreSQL server, as a libpq connection string
// ("host=office-pc dbname=attendance", or a "postgresql://" address), rather than a folder.
bool isServerLocation(const QString &location);

// The answer of a server to one statement: rows of text, as libpq gives them. Owns the result.
class PgResult
{
public:
    explicit PgResult(pg_result *result = nullptr) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    // The type of a column's values: the server's type oid.
    unsigned columnType(int column) const;
    // The declared size of a column, as the type modifier says it (varchar(20): 24); -1 for none.
    int columnModifier(int column) const;
    bool isNull(int row, int column) const;
    // A value's text (UTF-8), valid while the result lives.
    QByteArrayView value(int row, int column) const;
    qint64 number(int row, int column) const;
    // The number of rows the statement changed.
    qint64 changed() const;

    pg_result *handle() const { return m_result; }
    // Gives the result up, to an owner of its own.
    pg_result *release() { return std::exchange(m_result, nullptr); }

private:
    pg_result *m_result;
};

// One connection to a database on a PostgreSQL server, through libpq. The stores of a program
// that name the same server share one session (forServer), so that the program holds its
// record locks in one server session and counts them there; a long read takes a connection of
// its own (connect). The client speaks UTF-8 and reads dates and times in ISO form.
//
// Values pass as bound parameters only, never in the statement's text. A statement is written
// with SQLite's parameters ("?1", "?2", or "?" for the next number): the session turns them into
// the server's "$1", "$2" and prepares each statement once per connection.
//
// Every failure throws a storage Error whose message names the server ("PostgreSQL server
// "host=office-pc dbname=attendance": ..."), the password left out, followed by the server's
// words. A session is used from one thread only.
class PgSession
{
public:
    // The shared session of the server `conninfo`, connected on first use. Throws when the
    // server cannot be reached, refuses the login or has no such database.
    static std::shared_ptr<PgSession> forServer(const QString &conninfo);
    // A connection of its own to the server `conninfo`.
    static std::unique_ptr<PgSession> connect(const QString &conninfo);

    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    // The connection string without its password: how messages name the server.
    const QString &name() const { return m_name; }
    // "PostgreSQL server "name": what".
    QString message(const QString &what) const;
    // A storage Error with `what` said about the server.
    Error error(const QString &what) const;
    // How messages name the server: where its errors happen (Error::where).
    QString place() const;

    // Runs `sql` with the values of its parameters, each in a field kind's form (see
    // fieldtext.h; a null QVariant for blank), and gives the server's answer. Throws the
    // server's message when it refuses, with its SQLSTATE and constraint (Error::sqlState).
    PgResult exec(const QString &sql, const QList<QVariant> &parameters = {});
    // The same with values given as text already (a null QByteArray for blank).
    PgResult execText(const QString &sql, const QList<QByteArray> &parameters);
    // Prepares `sql` as exec() does, without running it, and gives the server's description of
    // its result: the columns' names, types and type modifiers, and no rows (no columns for a
    // statement that gives no rows). Throws the server's message when the statement is wrong.
    PgResult describe(const QString &sql);
    // Runs statements that take no parameters, one after the other (";" between them).
    void run(const QString &sql);

    // Runs `sql`, a statement that writes, as exec() does, but never guesses its outcome. Alone,
    // it is a transaction of its own whose id the server gives before it commits: when the
    // connection is lost before the commit's answer came, a new connection asks the server what
    // became of that transaction. Committed: the statement's answer is given as if nothing had
    // happened. Undone: the statement runs once more on the new connection. Not to be told (the
    // server cannot be reached, or the id never came): throws saying that it is unknown whether
    // the write was stored. Inside a transaction, its commit decides.
    PgResult write(const QString &sql, const QList<QVariant> &parameters);

    // Runs `work` inside one transaction: committed when it returns, rolled back when it
    // throws (the error goes on). Nested calls join the outer transaction. A commit whose
    // answer is lost with the connection is settled as write() settles it: success when the
    // server committed, an error saying nothing was stored when it did not, an error saying so
    // when that cannot be told.
    void inTransaction(const std::function<void()> &work);

    // The server's advisory lock of record `key` of table `table` (an oid) in this session,
    // taken without waiting: false when another session holds it. Taking it again in this
    // session counts, and each take needs its unlock. Every key has a lock of its own; a key
    // beyond what a lock can name (2^40 in a table whose oid is past 2^24) is refused.
    bool tryLock(qint32 table, qint64 key);
    void unlock(qint32 table, qint64 key);
    // Whether a lock this program held went to another program while the connection was lost:
    // so until it is given back with unlock.
    bool lostLock(qint32 table, qint64 key) const { return m_lost.contains({table, key}); }

    pg_conn *handle() const { return m_conn; }

    // The channel on which programs tell each other of the records they wrote: the notice is
    // the table's name, a blank and the record's key (0 for any records).
    static inline const QString kChangeChannel = QStringLiteral("vantorel_changes");
    // Calls `changed` with the key of each record of `table` that another program reports
    // written (0 for any records), from the event loop; returns the watch's number for unwatch
    // (0, watching nothing, in a program without an event loop).
    int watch(const QString &table, std::function<void(qint64 key)> changed);
    void unwatch(int watch);

    // A server that wants a password libpq does not know has it asked for through the storage's
    // credential prompt (setCredentialPrompt), named without its password. A password given that
    // the server takes serves every later connection to the same connection string too (the
    // session's next one, another session's), kept in memory only.

    // The connection string `conninfo` without its password (as name() gives it), none when it
    // does not read; and whether it holds one.
    static std::optional<QString> withoutPassword(const QString &conninfo);
    static bool holdsPassword(const QString &conninfo);
    // How messages name the server `conninfo` ("PostgreSQL server "host=... dbname=...""),
    // without connecting to it.
    static QString named(const QString &conninfo);

    // The statement `sql` with SQLite's parameters turned into the server's: "?N" into "$N",
    // and "?" into the number after the highest so far. Quoted text is left alone.
    static QString serverParameters(const QString &sql);

private:
    explicit PgSession(const QString &conninfo);
    // Connects; throws `failing` followed by why it cannot, and then has no connection.
    void open(const QString &failing = QString());
    bool connected() const;
    // Connects again after the connection was lost: statements prepared again as used, the
    // changes of others listened to, and the record locks this program held taken again. When
    // the server cannot be reached, throws and keeps all of that for the next attempt, which
    // the next statement makes.
    // Outside a transaction, makes a connection that was lost (or never made) again. A server
    // that ended the connection while it was idle has said so on its socket: that is read first,
    // so that no statement is sent into a connection known to be gone.
    void reconnectWhenLost();
    void reconnect();
    PgResult execOnce(const QString &sql, const QList<QByteArray> &parameters);
    // Whether the statement that just failed failed because the connection went.
    bool lostJustNow();
    // Whether a statement run now is a transaction of its own.
    bool aloneInItsTransaction() const;
    // Whether `sql` may run again on a new connection after the first was lost under it: one
    // that only reads (or takes a session's lock, which went with the connection). A statement
    // that may have written goes through write(), whose outcome is asked, not guessed.
    static bool repeatable(const QString &sql);

    // What a commit sent in one round trip with the question of its transaction's id came to.
    struct Commit
    {
        PgResult answer;          // the statement's, when one went with the commit
        std::optional<qint64> id; // the transaction's id once told; 0: it wrote nothing
        bool sent = false;        // all of it went out; if not, the server never had the commit
        bool refused = false;     // the server refused the statement or the commit: undone
        PgResult refusal;         // and how
        bool lost = false;        // the connection went before the commit's answer came
    };
    // What a commit came to, when it was refused, lost or never sent: throws the refusal, that
    // nothing was stored, or that it cannot be told; gives whether it was stored (false: undone,
    // as a commit never sent is).
    bool settle(Commit &commit);
    // Sends the prepared statement `statement` (none: the COMMIT of the open transaction) with
    // its parameters, the question of the transaction's id, and the commit, pipelined: the
    // server answers the id before it commits. Reads every answer it can.
    Commit commitWith(const QByteArray &statement, const QList<QByteArray> &parameters);
    enum class Outcome { Committed, Undone, Unknown };
    // Connects again and asks what became of transaction `id`, whose connection was lost.
    Outcome outcomeOf(qint64 id);
    // The errors of a commit whose outcome is known to be nothing stored, or cannot be told.
    Error notStored() const;
    Error inDoubt() const;
    // Reads what the server sent on an idle connection: its notices, or that it ended it.
    void readWhileIdle();
    // The key of the advisory lock of (table, key): two numbers, or one for a key past 32 bits.
    QString lockCall(const char *function, qint32 table, qint64 key, QList<QByteArray> *values);
    // Watches the connection for the notices of others.
    void listen();
    // Throws the error that `result` (or, when null, the connection) reports, unless it is
    // a success.
    PgResult checked(pg_result *result);
    // The name under which `sql` is prepared on this connection, preparing it the first time.
    QByteArray prepared(const QString &sql);

    // Keeps what a server says outside the answer to a statement (why it ends the connection)
    // for the messages, rather than have libpq print it on standard error.
    static void noticeReceived(void *session, const pg_result *notice);

    // Takes the notices libpq has received and has them delivered from the event loop.
    void takeNotices();
    void deliverNotices();

    struct Watch
    {
        int id;
        QString table;
        std::function<void(qint64)> changed;
    };

    QString m_conninfo;
    QString m_name;
    pg_conn *m_conn = nullptr;
    QHash<QString, QByteArray> m_prepared; // statement text -> name prepared on this connection
    int m_transactionDepth = 0;
    QByteArray m_sqlState;
    QString m_constraint;
    QString m_endedBecause; // the server's reason for ending the connection, once it has said
    QHash<QPair<qint32, qint64>, int> m_locks; // advisory locks held, and how often
    QHash<QPair<qint32, qint64>, int> m_lost;  // held, but taken by another on a lost connection
    bool m_listening = false;                  // to the changes of others, once anything watched
    QList<Watch> m_watches;
    int m_lastWatch = 0;
    std::unique_ptr<QSocketNotifier> m_notifier; // while anything is watched
    QList<QPair<QString, qint64>> m_notices;     // received, to be delivered
};
