#pragma once
// What the register's store tests share: short texts and amounts, a single
// value read straight from the database, and the store that can put a card
// in as it stands (no checks), for the state a test starts from.
#include "assets/FixedAssetRepository.h"
#include "platform/db/DbQuery.h"

namespace vendaro::test {

inline QString S(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The first column of the first row as text; empty without a row and for
// NULL. Named apart from the other suites' readers, which tell those apart:
// the window tests link them into one program.
inline QString StoredValue(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? QString() : q.Field(0).AsString();
}

class TInsertingRepository : public TFixedAssetRepository {
public:
    using TFixedAssetRepository::TFixedAssetRepository;

    // Stores the card as it stands; its new id.
    int Insert(const TFixedAsset& card)
    {
        const QString columns = CardColumnsWithoutId();
        return InsertReturningId(QStringLiteral("srodek_trwaly"), columns, ParamList(columns),
                                 [&](TDbQuery& q) { SetAssetParams(q, card); });
    }
};

} // namespace vendaro::test
