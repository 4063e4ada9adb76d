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
    // carries the storage's result code and, once it is known, the table file it concerns.
    enum class Kind { Refused, Storage };

    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    static Error storage(QString message, int code, QString file = QString())
    {
        Error e(std::move(message));
        e.m_kind = Kind::Storage;
        e.m_code = code;
        e.m_file = std::move(file);
        return e;
    }

    // The same error told in other words: kind, code and file stay.
    Error rephrased(QString message) const
    {
        Error e(std::move(message));
        e.m_kind = m_kind;
        e.m_code = m_code;
        e.m_file = m_file;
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
    // The storage's result code for a storage error, else 0.
    int code() const noexcept { return m_code; }
    // The table file a storage error concerns; empty until it is named.
    const QString &file() const noexcept { return m_file; }

private:
    QString m_message;
    QByteArray m_utf8;
    Kind m_kind = Kind::Refused;
    int m_code = 0;
    QString m_file;
};
