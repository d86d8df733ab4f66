#pragma once
// The fixture of the owner-card tests: a migrated database with a business
// company of two partners' names, owners saved through the repository, and
// the card opened for a clerk or an administrator on a fixed day.
#include "base/Clock.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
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
    explicit OwnerCardTest(const QDate& today) : FToday(today) {}

    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(FToday, QTime(10, 0)));
        RegisterOwnersModule();
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        Company.Clear(ckBusiness);
        Company.ShortName = U("Kowalski s.c.");
        Company.Name = U("Kowalski i Nowak s.c.");
        Company.Nip = U("5260250995");
        Repo->Companies().Save(Company);
    }
    void TearDown() override
    {
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    TOwner Saved(const char* first, const char* last, const char* share)
    {
        TOwner o = TOwner::Make(Company.Id, M(share));
        o.FirstName = U(first);
        o.LastName = U(last);
        Repo->Owners().Save(o);
        return o;
    }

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

    QDate FToday;
    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    TCompany Company;
};

} // namespace vendaro::test
