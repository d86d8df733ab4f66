/*
 * Prepares a database with one company on a fixed day and gives owner-card tests the steps to fill
 * it. SetUp has to run first, because the helpers rely on Repo and on the Id the saved Company
 * received. A test stores owners with Saved, then may change shares or settle a month, and finally
 * opens the card on the same repository, so the card works on the rows written before. The small
 * functions are inline because several test sources may include this header.
 */
#pragma once
// The fixture of the owner-card tests: a migrated database with a business
// company of two partners' names, owners saved through the repository, and
// the card opened for a clerk or an administrator on a fixed day.
#include "base/Clock.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "windows/owners/OwnerForm.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QDate D(int y, int m, int d) { return QDate(y, m, d); }
inline QString U(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

class OwnerCardTest : public TWindowTest {
protected:
    // There is no default constructor, which TEST_F needs, so a derived fixture must supply one
    // and pick its day there.
    explicit OwnerCardTest(const QDate& today) : FToday(today) {}

    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(FToday, QTime(10, 0)));
        RegisterOwnersModule();
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        // Clear comes before the fields are set, as it resets the record for the given kind.
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski s.c.");
        Company.Name = U("Kowalski i Nowak s.c.");
        Company.Nip = U("5260250995");
        Repo->Companies().Save(Company);
    }
    void TearDown() override
    {
        // Repo is released while Db is still open, and the clock is freed so that the fixed day
        // does not leak into other tests.
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    // The share is given as text, such as "50". The returned owner is the saved one, with its Id.
    TOwner Saved(const char* first, const char* last, const char* share)
    {
        TOwner o = TOwner::Make(Company.Id, M(share));
        o.FirstName = U(first);
        o.LastName = U(last);
        Repo->Owners().Save(o);
        return o;
    }

    // The form is returned initialized but not shown. It gets a bare pointer to Repo, so it must
    // be destroyed before TearDown; a local variable in the test body is.
    std::unique_ptr<TfrmOwner> Open(const TOwner& owner, bool admin = false, bool canDeleteHistory = true)
    {
        TUser user;
        user.Login = admin ? U("admin") : U("jnowak");
        user.IsAdmin = admin;
        auto form = std::make_unique<TfrmOwner>();
        form->SetCanDeleteHistory(canDeleteHistory);
        form->Initialize(Repo.get(), owner, Company, user);
        return form;
    }

    // A submitted ZUS declaration of the owner's month: that month is settled.
    void FileDeclaration(int ownerId, int year, int month)
    {
        // Created on demand, so calls for several months can follow one another.
        Db.Connection().ExecDirect(U("CREATE TABLE IF NOT EXISTS zus_deklaracja (id INTEGER PRIMARY KEY "
                                     "AUTOINCREMENT, id_firma INTEGER, id_wlasciciel INTEGER, rok INTEGER, miesiac "
                                     "INTEGER, stan INTEGER)"));
        TDbQuery q(Db.Connection(), U("INSERT INTO zus_deklaracja (id_firma, id_wlasciciel, rok, miesiac, stan) "
                                      "VALUES (:f, :w, :r, :m, 2)"));
        q.ParamByName(u"f").SetAsInteger(Company.Id);
        q.ParamByName(u"w").SetAsInteger(ownerId);
        q.ParamByName(u"r").SetAsInteger(year);
        q.ParamByName(u"m").SetAsInteger(month);
        q.ExecSQL();
    }

    // Returns the validation result unchecked, so a test can examine refusals too. An exitId of 0
    // names no leaving owner; without a joining owner an empty one is passed, otherwise the
    // caller's own object and not a copy.
    TOwnerValidationResult Change(TOwnerShareChangeKind kind, const QDate& date, const TOwnerParts& shares,
                                  int exitId = 0, TOwner* joining = nullptr)
    {
        TOwnerShareChange change;
        change.Kind = kind;
        change.Date = date;
        change.Shares = shares;
        change.ExitOwnerId = exitId;
        TOwner none;
        return Repo->Owners().ApplyShareChange(Company.Id, change, joining ? *joining : none);
    }

    QDate FToday;
    // Must stay above Repo, which is destroyed first and uses this connection.
    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    TCompany Company;
};

} // namespace vendaro::test
