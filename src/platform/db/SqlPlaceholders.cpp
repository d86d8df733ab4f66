#include "platform/db/SqlPlaceholders.h"

#include <QHash>
#include <mutex>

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

namespace {

TSqlPlaceholders Parse(const QString& sql)
{
    TSqlPlaceholders r;
    r.Sql = sql;
    const int n = int(sql.size());
    r.Numbered.reserve(n + 8);
    r.Positional.reserve(n);
    // Text between placeholders is copied a run at a time.
    int run = 0;
    const auto flush = [&](int end) {
        if (end > run) {
            const QStringView part = QStringView(sql).mid(run, end - run);
            r.Numbered += part;
            r.Positional += part;
        }
    };
    int i = 0;
    while (i < n) {
        const int skipped = SkipQuoted(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c != u':') {
            ++i;
            continue;
        }
        if (i + 1 < n && sql[i + 1] == u':') { // cast operator
            i += 2;
            continue;
        }
        const bool afterName = i > 0 && IsNameChar(sql[i - 1]);
        if (!afterName && i + 1 < n && IsNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            flush(i);
            const QStringView name = QStringView(sql).mid(i + 1, j - i - 1);
            int index = r.IndexOf(name);
            if (index < 0) {
                r.Names << name.toString();
                index = int(r.Names.size()) - 1;
            }
            r.Positions.push_back(index);
            r.Numbered += u'?';
            r.Numbered += QString::number(index + 1);
            r.Positional += u'?';
            i = j;
            run = j;
            continue;
        }
        ++i;
    }
    flush(n);
    r.Keyword = FirstSqlKeyword(sql);
    return r;
}

// The same texts are parsed again and again (each repository call builds its
// query anew), so parsed texts are kept for the process. The key is the whole
// text; a full cache is emptied rather than aged, as a working set of a few
// hundred statements never fills it.
constexpr int kCachedTexts = 512;
constexpr int kLongestCachedText = 4096;

struct TPlaceholderCache {
    std::mutex Lock;
    QHash<QString, TSqlPlaceholders> Parsed;
};

TPlaceholderCache& Cache()
{
    static TPlaceholderCache cache;
    return cache;
}

} // namespace

TSqlPlaceholders ParseSqlPlaceholders(const QString& sql)
{
    if (sql.size() > kLongestCachedText)
        return Parse(sql);
    TPlaceholderCache& cache = Cache();
    {
        const std::lock_guard<std::mutex> lock(cache.Lock);
        const auto it = cache.Parsed.constFind(sql);
        if (it != cache.Parsed.constEnd())
            return *it;
    }
    TSqlPlaceholders parsed = Parse(sql);
    const std::lock_guard<std::mutex> lock(cache.Lock);
    if (cache.Parsed.size() >= kCachedTexts)
        cache.Parsed.clear();
    cache.Parsed.insert(sql, parsed);
    return parsed;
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
