#pragma once
// What the ledger's tests share: short literals, a company, the program log's
// new lines and single values read straight from the database.
#include "base/Money.h"
#include "core/Logger.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {

inline QString U(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The first field of the first row; "(brak)" without a row, "(null)" for NULL.
inline QString Value(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? U("(brak)") : (q.Field(0).IsNull() ? U("(null)") : q.Field(0).AsString());
}

inline int Count(TDbConnection& c, const QString& table)
{
    return Value(c, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// A company of the tests; its id.
inline int AddLedgerCompany(TDbConnection& c, const char* name, const char* nip, TCompanyKind kind = ckBusiness)
{
    TCompanyRepository companies(c);
    TCompany company;
    company.Clear(kind);
    company.ShortName = U(name);
    company.Name = U(name) + U(" s.c.");
    company.Nip = U(nip);
    company.FirstName = U("Jan");
    company.LastName = U("Kowalski");
    company.AddressLine1 = U("ul. Polna 1");
    company.AddressLine2 = U("00-001 Warszawa");
    company.Email = U("biuro") + U(nip) + U("@example.com");
    companies.Save(company);
    return company.Id;
}

// A SQLite file in `folder` that calls itself by another database's name: the
// SQL Server texts and the refusals of other databases without such a server.
inline std::unique_ptr<TDbConnection> OpenCalledAs(const QString& folder, const char* provider)
{
    auto c = std::make_unique<TDbConnection>();
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = U(provider);
    params.Database = folder + U("/inna.db");
    c->Open(params);
    return c;
}

// The text the program log gained since it was made.
class TLedgerLogTail {
public:
    TLedgerLogTail() : FStart(QFileInfo(LogFileName()).size()) {}
    QString Text() const
    {
        FlushLog();
        QFile file(LogFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(std::min(FStart, file.size()));
        return QString::fromUtf8(file.readAll());
    }

private:
    qint64 FStart;
};

} // namespace vendaro::test
