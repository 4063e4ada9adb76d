#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

// The one error type of the program. Whatever ends a user action throws it; the guard where the
// toolkit calls into our code catches it and shows the message in the error box.
class Error : public std::exception
{
public:
    // What raised it: a rule of the program refused, or the storage failed. A storage error
    // carries what the engine said of it apart from the message, so that a message is composed
    // from its parts and never cut out of another.
    enum class Kind { Refused, Storage };

    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    // A storage error: the message, the engine's result code (SQLite's extended result code; 0
    // for an engine that has none) and where it happened (a table file's path, a server, a
    // table on it), empty until it is known. The storage's own words (reason()) are the message
    // until given apart.
    static Error storage(QString message, int code, QString where = QString())
    {
        Error e(std::move(message));
        e.m_kind = Kind::Storage;
        e.m_code = code;
        e.m_where = std::move(where);
        return e;
    }

    // The engine's own account, given apart from the message: its words without the place
    // (what the storage says went wrong), the SQLSTATE of a server's refusal ("23505" for a key
    // used twice) and the constraint it names.
    Error &withDetail(QString reason, QByteArray sqlState = QByteArray(),
                      QString constraint = QString())
    {
        m_reason = std::move(reason);
        m_sqlState = std::move(sqlState);
        m_constraint = std::move(constraint);
        return *this;
    }

    // The same error told in other words: kind, code, place and the engine's account stay.
    Error rephrased(QString message) const
    {
        Error e(*this);
        e.m_message = std::move(message);
        e.m_utf8 = e.m_message.toUtf8();
        return e;
    }

    // The same storage error said of another place: "where: what".
    Error toldAt(const QString &where) const
    {
        Error e = rephrased(QStringLiteral("%1: %2").arg(where, reason()));
        e.m_where = where;
        return e;
    }

    // An error that a component raises about itself: "name: message".
    static Error fromComponent(const QString &componentName, const QString &message)
    {
        return Error(QStringLiteral("%1: %2").arg(componentName, message));
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    Kind kind() const noexcept { return m_kind; }
    bool isStorage() const noexcept { return m_kind == Kind::Storage; }
    // The engine's result code for a storage error (SQLite's extended code), else 0.
    int code() const noexcept { return m_code; }
    // Where a storage error happened (a table file's path, a server, a table on it); empty
    // until it is named.
    const QString &where() const noexcept { return m_where; }
    // The storage's own words, without the place; the message where none were given apart.
    const QString &reason() const noexcept { return m_reason.isNull() ? m_message : m_reason; }
    // A server's SQLSTATE for the failure, and the constraint it names; empty for other engines.
    const QByteArray &sqlState() const noexcept { return m_sqlState; }
    const QString &constraint() const noexcept { return m_constraint; }

private:
    QString m_message;
    QByteArray m_utf8;
    Kind m_kind = Kind::Refused;
    int m_code = 0;
    QString m_where;
    QString m_reason;
    QByteArray m_sqlState;
    QString m_constraint;
};
