#include "platform/db/SqlPlaceholders.h"

namespace vendaro {

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Skips a literal, quoted identifier or comment starting at i; returns the index
// just past it, or i when there is none there.
int SkipQuoted(const QString& s, int i)
{
    const int n = int(s.size());
    const QChar c = s[i];
    if (c == u'\'' || c == u'"' || c == u'`') {
        int j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) { // doubled quote inside
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == u'[') {
        const int j = int(s.indexOf(u']', i + 1));
        return j < 0 ? n : j + 1;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const int j = int(s.indexOf(u'\n', i + 2));
        return j < 0 ? n : j + 1;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const int j = int(s.indexOf(QStringLiteral("*/"), i + 2));
        return j < 0 ? n : j + 2;
    }
    return i;
}

} // namespace

int TSqlPlaceholders::IndexOf(QStringView name) const
{
    if (name.startsWith(u':'))
        name = name.mid(1);
    // Names differing in length never match, even without case (the
    // comparison folds one character to one); a name as written matches at once.
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].size() == name.size() && Names[i] == name)
            return i;
    for (int i = 0; i < Names.size(); ++i)
        if (Names[i].size() == name.size() && Names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TSqlPlaceholders ParseSqlPlaceholders(const QString& sql)
{
    TSqlPlaceholders r;
    r.Sql = sql;
    const int n = int(sql.size());
    r.Numbered.reserve(n);
    r.Positional.reserve(n);
    int i = 0;
    while (i < n) {
        const int skipped = SkipQuoted(sql, i);
        if (skipped != i) {
            r.Numbered += QStringView(sql).mid(i, skipped - i);
            r.Positional += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c == u':' && i + 1 < n && sql[i + 1] == u':') { // cast operator
            r.Numbered += QStringLiteral("::");
            r.Positional += QStringLiteral("::");
            i += 2;
            continue;
        }
        const bool afterName = i > 0 && IsNameChar(sql[i - 1]);
        if (c == u':' && !afterName && i + 1 < n && IsNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int index = r.IndexOf(name);
            if (index < 0) {
                r.Names << name;
                index = int(r.Names.size()) - 1;
            }
            r.Positions.push_back(index);
            r.Numbered += u'?' + QString::number(index + 1);
            r.Positional += u'?';
            i = j;
            continue;
        }
        r.Numbered += c;
        r.Positional += c;
        ++i;
    }
    return r;
}

QString FirstSqlKeyword(const QString& sql)
{
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
            continue;
        }
        const int skipped = SkipQuoted(sql, i);
        if (skipped != i && (sql[i] == u'-' || sql[i] == u'/')) {
            i = skipped;
            continue;
        }
        break;
    }
    int j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

} // namespace vendaro
