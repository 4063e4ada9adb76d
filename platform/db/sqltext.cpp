#include "platform/db/sqltext.h"

#include <QList>

QString SqlParameters::add(const QVariant &value)
{
    m_values << value;
    return u'?' + QString::number(m_first + m_values.size() - 1);
}

namespace sqltext {

QString quoted(const QString &identifier)
{
    QString out = identifier;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString literal(const QString &text)
{
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

namespace {

// A token of SQL text as far as finding table names needs: identifiers (bare or quoted) and
// punctuation; literals, numbers and comments are "other".
struct Token
{
    enum Type { Word, QuotedName, Punct, Other } type;
    QString text; // the identifier unquoted, or the punctuation character
};

// Length of a quoted run starting at `pos` and ended by `close`, a doubled `close` standing for
// itself; the unquoted text goes to *text.
qsizetype quotedRun(const QString &sql, qsizetype pos, QChar close, QString *text)
{
    qsizetype i = pos + 1;
    for (; i < sql.size(); ++i) {
        if (sql[i] != close)
            *text += sql[i];
        else if (i + 1 < sql.size() && sql[i + 1] == close && close != u']')
            *text += sql[++i];
        else
            break;
    }
    return i + 1 - pos;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 0x7f;
}

QList<Token> tokens(const QString &sql)
{
    QList<Token> out;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        QString text;
        if (c.isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == u"--") {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end;
        } else if (sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else if (c == u'\'') {
            i += quotedRun(sql, i, c, &text);
            out.append(Token{Token::Other, QString()});
        } else if (c == u'"' || c == u'`' || c == u'[') {
            i += quotedRun(sql, i, c == u'[' ? QChar(u']') : c, &text);
            out.append(Token{Token::QuotedName, text});
        } else if (isNameChar(c) && !c.isDigit()) {
            const qsizetype start = i;
            while (i < sql.size() && isNameChar(sql[i]))
                ++i;
            out.append(Token{Token::Word, sql.mid(start, i - start)});
        } else if (c.isDigit()) {
            while (i < sql.size() && (isNameChar(sql[i]) || sql[i] == u'.'))
                ++i;
            out.append(Token{Token::Other, QString()});
        } else {
            out.append(Token{Token::Punct, QString(c)});
            ++i;
        }
    }
    return out;
}

// Whether token i is a bare word among `words`.
bool isKeyword(const QList<Token> &t, qsizetype i, std::initializer_list<const char16_t *> words)
{
    if (i >= t.size() || t[i].type != Token::Word)
        return false;
    for (const char16_t *w : words) {
        if (t[i].text.compare(QStringView(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QStringList tableNames(const QString &sql)
{
    const QList<Token> t = tokens(sql);
    const auto punct = [&](qsizetype i, char16_t c) {
        return i < t.size() && t[i].type == Token::Punct && t[i].text == QChar(c);
    };
    const auto name = [&](qsizetype i) {
        return i < t.size() && (t[i].type == Token::Word || t[i].type == Token::QuotedName);
    };
    QStringList names, commonTables;
    QList<int> fromDepths; // parenthesis depths of the FROM clauses being read
    int depth = 0;
    bool tableNext = false;
    // After INTO a parenthesis lists the columns; after FROM or JOIN it calls a function.
    bool columnsMayFollow = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // "name AS (" defines a common table expression, which is no file.
        if (name(i) && isKeyword(t, i + 1, {u"AS"}) && punct(i + 2, u'('))
            commonTables << t[i].text;
        if (tableNext && name(i)) {
            tableNext = false;
            QString table = t[i].text;
            if (punct(i + 1, u'.') && name(i + 2))
                table += u'.' + t[i += 2].text;
            if ((columnsMayFollow || !punct(i + 1, u'(')) &&
                !names.contains(table, Qt::CaseInsensitive))
                names << table;
            continue;
        }
        tableNext = false;
        columnsMayFollow = false;
        if (punct(i, u'(')) {
            ++depth;
        } else if (punct(i, u')')) {
            --depth;
            while (!fromDepths.isEmpty() && fromDepths.last() > depth)
                fromDepths.removeLast();
        } else if (isKeyword(t, i, {u"FROM"})) {
            fromDepths << depth;
            tableNext = true;
        } else if (isKeyword(t, i, {u"JOIN", u"INTO", u"UPDATE"})) {
            tableNext = true;
            columnsMayFollow = isKeyword(t, i, {u"INTO"});
        } else if (punct(i, u',')) {
            tableNext = !fromDepths.isEmpty() && fromDepths.last() == depth;
        } else if (isKeyword(t, i,
                             {u"WHERE", u"GROUP", u"HAVING", u"ORDER", u"LIMIT", u"WINDOW",
                              u"UNION", u"EXCEPT", u"INTERSECT", u"SELECT"})) {
            // The FROM clause of this depth ends.
            if (!fromDepths.isEmpty() && fromDepths.last() == depth)
                fromDepths.removeLast();
        }
    }
    for (const QString &common : std::as_const(commonTables))
        names.removeAll(common);
    return names;
}

} // namespace sqltext
