/*
 * Runs statements on SQLite and converts between Qt values and what SQLite stores. The constructor
 * takes a compiled statement from the connection's cache and the destructor gives it back, so a
 * statement object must not outlive that cache. Bind fills the parameters, Execute steps to the
 * first row, Next to the following ones, and the column getters read the current row. Dates are
 * kept as text of fixed width, which sorts in calendar order, and ParseSqliteDateTime reads that
 * form back.
 */
#include "base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbStatement.h"
#include "platform/db/LocalDateTimes.h"
#include "platform/db/SqliteCache.h"

#include <sqlite3.h>

#include <algorithm>

namespace vendaro {

namespace {

// "yyyy-mm-dd hh:mm:ss.zzz" into buf (24 bytes); returns the length, 23.
int WriteDateTimeText(char* buf, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    // Fills the field from its last digit to its first, so short numbers get leading zeros: 7 in a
    // width of 3 gives "007". Digits beyond the width would be dropped.
    auto put = [](char* p, int v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + v % 10);
            v /= 10;
        }
    };
    // Four places hold no more than 9999, and a negative year would give characters that are not
    // digits, so the year is held to that range.
    put(buf, std::clamp(d.year(), 0, 9999), 4);
    buf[4] = '-';
    put(buf + 5, d.month(), 2);
    buf[7] = '-';
    put(buf + 8, d.day(), 2);
    buf[10] = ' ';
    put(buf + 11, t.hour(), 2);
    buf[13] = ':';
    put(buf + 14, t.minute(), 2);
    buf[16] = ':';
    put(buf + 17, t.second(), 2);
    buf[19] = '.';
    put(buf + 20, t.msec(), 3);
    buf[23] = 0;
    return 23;
}

} // namespace

QString SqliteDateTimeText(const QDateTime& value)
{
    char buf[24];
    // The buffer is filled while the arguments are evaluated, and so before fromLatin1 reads it.
    return QString::fromLatin1(buf, WriteDateTimeText(buf, value));
}

// Takes "yyyy-mm-dd" alone, meaning midnight, or followed by a blank or T and "hh:mm", with
// optional seconds and a fraction. The outputs are written only on success, so a caller's values
// survive a refused text.
bool ParseSqliteDateTime(QStringView s, QDate& dateOut, QTime& timeOut)
{
    // Reads exactly len digits at pos. A sign, a blank or a text that ends too early is refused,
    // and out is then left alone.
    auto num = [&](int pos, int len, int& out) {
        if (pos + len > s.size())
            return false;
        int v = 0;
        for (int i = pos; i < pos + len; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        out = v;
        return true;
    };
    int y, mo, d;
    // The length is tested before s[4] and s[7] are read, and the order of the conditions keeps
    // those reads inside the text.
    if (!num(0, 4, y) || s.size() < 10 || s[4] != u'-' || !num(5, 2, mo) || s[7] != u'-' || !num(8, 2, d))
        return false;
    const QDate date(y, mo, d);
    // The digits alone may still name no day, as in 2023-02-30.
    if (!date.isValid())
        return false;
    if (s.size() == 10) {
        dateOut = date;
        timeOut = QTime(0, 0);
        return true;
    }
    if (s[10] != u' ' && s[10] != u'T')
        return false;
    int h, mi, sec = 0, ms = 0;
    if (!num(11, 2, h) || s.size() < 16 || s[13] != u':' || !num(14, 2, mi))
        return false;
    int pos = 16;
    if (pos < s.size() && s[pos] == u':') {
        if (!num(pos + 1, 2, sec))
            return false;
        pos += 3;
        if (pos < s.size() && s[pos] == u'.') {
            int digits = 0;
            int frac = 0;
            ++pos;
            while (pos < s.size() && s[pos].isDigit()) {
                if (digits < 3) {
                    frac = frac * 10 + (s[pos].unicode() - u'0');
                    ++digits;
                }
                ++pos;
            }
            // Digits after the third are passed over without rounding, and missing ones are filled
            // up here: ".5" becomes 500 ms, ".12" becomes 120 and ".1239" becomes 123.
            while (digits > 0 && digits < 3) {
                frac *= 10;
                ++digits;
            }
            ms = frac;
        }
    }
    // The range check is left to QTime, so hour 24 or second 60 is refused.
    const QTime time(h, mi, sec, ms);
    if (!time.isValid())
        return false;
    dateOut = date;
    timeOut = time;
    return true;
}

namespace {

class TSqliteStatement final : public TDbStatement {
public:
    TSqliteStatement(TDbConnection& connection, const TSqlPlaceholders& sql)
        : FCache(SqliteCacheOf(connection)), FDb(connection.SQLiteHandle()), FSql(sql.Numbered),
          FOriginal(sql.Sql)
    {
        // When Acquire throws, the destructor does not run and there is nothing to give back. FSql
        // is kept because Release needs the same text as its key.
        FStmt = FCache.Acquire(FSql, FOriginal);
    }

    ~TSqliteStatement() override
    {
        if (FStmt)
            FCache.Release(FSql, FStmt);
    }

    void Bind(const std::vector<TDbParam>& params) override
    {
        // SQLite refuses new values on a statement that has been stepped and not reset since.
        sqlite3_reset(FStmt);
        // The text carries ?N, so a name used twice takes one entry here: params[0] fills every
        // ?1. The params must follow the order of the placeholder names.
        for (size_t i = 0; i < params.size(); ++i)
            BindOne(int(i) + 1, params[i]);
    }

    // Returns true with the first row current, or false when the statement has finished without
    // one. The affected count is set only in the second case.
    bool Execute() override
    {
        FRowsAffected = 0;
        const int before = sqlite3_total_changes(FDb);
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE on the
            // connection, so a CREATE TABLE after an update of 5 rows would report 5. Comparing
            // the running total from before and after the step leaves the count at 0 when this
            // statement changed nothing.
            if (!sqlite3_stmt_readonly(FStmt) && sqlite3_total_changes(FDb) != before)
                FRowsAffected = sqlite3_changes(FDb);
            return false;
        }
        Fail();
    }

    // Callers have to stop at false, since SQLite starts a finished statement again on a further
    // step.
    bool Next() override
    {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        Fail();
    }

    int ColumnCount() const override { return sqlite3_column_count(FStmt); }
    QString ColumnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(FStmt, i)); }

    TDbValueKind Kind(int i) const override
    {
        switch (sqlite3_column_type(FStmt, i)) {
        case SQLITE_INTEGER: return TDbValueKind::Integer;
        case SQLITE_FLOAT: return TDbValueKind::Float;
        case SQLITE_TEXT: return TDbValueKind::Text;
        case SQLITE_BLOB: return TDbValueKind::Blob;
        default: return TDbValueKind::Null;
        }
    }

    qint64 Int64(int i) const override { return sqlite3_column_int64(FStmt, i); }
    double Double(int i) const override { return sqlite3_column_double(FStmt, i); }

    QString Text(int i) const override
    {
        // The text is asked for before its length, because that call may convert the value and
        // change the number of bytes. The pointer lasts only until the next step or conversion, so
        // the characters are copied; a NULL column gives a null string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(FStmt, i)) : QString();
    }

    QByteArray Blob(int i) const override
    {
        const void* p = sqlite3_column_blob(FStmt, i);
        return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(FStmt, i)) : QByteArray();
    }

    int RowsAffected() const override { return FRowsAffected; }
    // SQLite keeps this value per connection, so a later insert by another statement replaces it.
    qint64 LastInsertId() override { return sqlite3_last_insert_rowid(FDb); }
    void Reset() override { sqlite3_reset(FStmt); }

private:
    [[noreturn]] void Fail()
    {
        // Code and message are taken before the reset, as later SQLite calls may overwrite them.
        const int code = sqlite3_extended_errcode(FDb);
        const QString message = QString::fromUtf8(sqlite3_errmsg(FDb));
        sqlite3_reset(FStmt);
        throw EDatabaseError(message, code, FOriginal);
    }

    void BindText(int index, const QString& text)
    {
        // The database keeps UTF-8; converting here is cheaper than in SQLite.
        const QByteArray utf8 = text.toUtf8();
        // The buffer ends with this method, so SQLITE_TRANSIENT makes SQLite take its own copy. An
        // empty string is bound as empty text, not as NULL.
        sqlite3_bind_text(FStmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }

    void BindDateTime(int index, const QDateTime& dt)
    {
        // An invalid date and time has no digits to write, so it is stored as NULL.
        if (!dt.isValid()) {
            sqlite3_bind_null(FStmt, index);
            return;
        }
        char buf[24];
        sqlite3_bind_text(FStmt, index, buf, WriteDateTimeText(buf, dt), SQLITE_TRANSIENT);
    }

    void BindMoney(int index, Money m)
    {
        // Whole amounts as integers, others as a double that reads back exactly
        // at four places; a text would compare as text against numbers.
        if (m.Raw() % Money::Scale == 0)
            sqlite3_bind_int64(FStmt, index, m.Raw() / Money::Scale);
        else
            sqlite3_bind_double(FStmt, index, m.ToDouble());
    }

    // Goes by the type the variant holds, for the parameters whose declared type BindOne does not
    // handle itself.
    void BindVariant(int index, const QVariant& v)
    {
        if (v.isNull()) {
            sqlite3_bind_null(FStmt, index);
            return;
        }
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            sqlite3_bind_int64(FStmt, index, v.toBool() ? 1 : 0);
            return;
        case QMetaType::Int:
            // The type was just matched, so the stored int can be read in place; other widths go
            // through a conversion below.
            sqlite3_bind_int64(FStmt, index, *static_cast<const int*>(v.constData()));
            return;
        case QMetaType::LongLong:
            sqlite3_bind_int64(FStmt, index, *static_cast<const qlonglong*>(v.constData()));
            return;
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
            sqlite3_bind_int64(FStmt, index, v.toLongLong());
            return;
        case QMetaType::ULongLong:
            sqlite3_bind_int64(FStmt, index, qint64(v.toULongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(FStmt, index, v.toDouble());
            return;
        case QMetaType::QDate:
            // The day's local midnight, as Qt makes it (none on a day that
            // skips it), with the zone asked once per day of the statement.
            BindDateTime(index, FLocalTimes.Make(*static_cast<const QDate*>(v.constData()), QTime(0, 0)));
            return;
        case QMetaType::QDateTime:
            BindDateTime(index, *static_cast<const QDateTime*>(v.constData()));
            return;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(FStmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            return;
        }
        default:
            break;
        }
        // The type id of Money is given at run time and cannot be a case label, so it is compared
        // here.
        if (v.metaType() == QMetaType::fromType<Money>()) {
            BindMoney(index, v.value<Money>());
            return;
        }
        BindText(index, v.toString());
    }

    // The declared type decides before the type of the value: an int 3 in an ftFloat parameter is
    // bound as 3.0, and the string "12" in an ftInteger one as the integer 12.
    void BindOne(int index, const TDbParam& p)
    {
        if (p.IsNull()) {
            sqlite3_bind_null(FStmt, index);
            return;
        }
        const QVariant& v = p.Value();
        switch (p.DataType()) {
        case ftWideString:
        case ftWideMemo:
            if (v.metaType().id() == QMetaType::QString)
                BindText(index, *static_cast<const QString*>(v.constData()));
            else
                BindText(index, v.toString());
            return;
        case ftInteger:
        case ftSmallint:
        case ftLargeint:
        case ftBoolean:
            // The setters store an int or a qlonglong: read it without a conversion.
            if (v.metaType().id() == QMetaType::Int)
                sqlite3_bind_int64(FStmt, index, *static_cast<const int*>(v.constData()));
            else if (v.metaType().id() == QMetaType::LongLong)
                sqlite3_bind_int64(FStmt, index, *static_cast<const qlonglong*>(v.constData()));
            else
                sqlite3_bind_int64(FStmt, index, v.toLongLong());
            return;
        case ftFloat:
            sqlite3_bind_double(FStmt, index, v.toDouble());
            return;
        default:
            BindVariant(index, v);
        }
    }

    TSqliteCache& FCache;
    sqlite3* FDb;
    QString FSql;
    QString FOriginal;
    sqlite3_stmt* FStmt = nullptr;
    int FRowsAffected = 0;
    TLocalDateTimes FLocalTimes; // the zone's offset per day, for the days bound
};

} // namespace

std::unique_ptr<TDbStatement> CreateSqliteStatement(TDbConnection& connection, const TSqlPlaceholders& sql)
{
    return std::make_unique<TSqliteStatement>(connection, sql);
}

} // namespace vendaro
