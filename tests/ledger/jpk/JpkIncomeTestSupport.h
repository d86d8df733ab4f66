#pragma once
// A ledger on a real SQLite file for the income JPK files: a company, its
// owners with their tax forms and data, the VAT settings' tax office, book
// entries of 2026, the official schemas in the database's schema store and
// the service, store and sender over them. The clock stands at 15 February 2027.
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "ledger/jpk/JpkIncomeSender.h"
#include "ledger/jpk/JpkIncomeService.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "tax/jpkvat/JpkVatSchemas.h"
#include "support/FakeGateways.h"
#include "support/Raised.h"

namespace vendaro::test {

inline const QString kJpkIncomeSigSchema = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/SIG-2008_v2-0.xsd");

class TJpkIncomeFixture : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        Clock::SetFixed(QDateTime(QDate(2027, 2, 15), QTime(10, 0)));
        ClearBuiltInSchemaFiles();
        RegisterJpkIncomeSchemas();
        Schemas = std::make_unique<TXmlSchemaRepository>(&Db.Connection());
        Schemas->CreateSchema();
        Schemas->AddMissing(BuiltInSchemaFiles());
        Validator = std::make_unique<TXmlSchemaValidator>(Schemas.get(), Cache.Path());
        Service = std::make_unique<TJpkIncomeService>(Repo.get(), Validator.get());
        Submissions = std::make_unique<TJpkIncomeRepository>(&Db.Connection());
        Submissions->CreateSchema();
        Sender = std::make_unique<TJpkIncomeSender>(Submissions.get(), Repo.get());
        TCompany company = Repo->Companies().Load(CompanyId);
        company.Name = U("Kowalski i Nowak spółka cywilna");
        company.Nip = U("5261040828");
        Repo->Companies().Save(company);
        TVatSettings vat = NewVatSettings(CompanyId, QDate(2026, 1, 1));
        vat.TaxOfficeCode = U("1471");
        Repo->TaxSettings().SaveVat(vat, NewTaxContext(QDateTime(QDate(2025, 12, 1), QTime(9, 0))));
    }
    void TearDown() override
    {
        Sender.reset();
        Service.reset();
        ClearBuiltInSchemaFiles();
        TLedgerRepositoryFixture::TearDown();
    }

    // An owner with the data a person's file needs, taxed on the scale in 2026 and 2027.
    int Person(const char* last, const char* nip, const char* share, const QDate& join = {}, const QDate& exit = {},
               TTaxForm form = tfScale)
    {
        TOwner owner = TOwner::Make(CompanyId, M(share));
        owner.FirstName = U("Jan");
        owner.LastName = U(last);
        owner.Nip = U(nip);
        owner.BirthDate = QDate(1980, 5, 17);
        owner.TaxOfficeCode = U("1435");
        owner.Email = U("jan@example.com");
        owner.JoinDate = join;
        owner.ExitDate = exit;
        Repo->Owners().Save(owner);
        for (int year : {2026, 2027})
            SetPit(owner.Id, year, form, form == tfLumpSum ? "8.5" : "0");
        return owner.Id;
    }
    // A book entry (or a revenue-record entry at 8.5%) of 2026.
    void Book(int month, int day, int ordinal, const char* number, TLedgerKind kind = lkBook)
    {
        TLedgerEntry e = Entry(kind, QDate(2026, month, day), number);
        e.OrdinalNo = ordinal;
        e.ContractorName = U("Hurtownia Elektronika sp. z o.o.");
        e.ContractorTaxId = U("5260250995");
        Insert(e);
    }
    void CloseMonths(TLedgerKind kind, std::initializer_list<int> months)
    {
        for (int month : months)
            Repo->SetPeriodFields(CompanyId, kind, 2026, month, U("zamkniety = 1"), [](TDbQuery&) {});
    }
    // A valid year's file of the owner, stored.
    TJpkIncomeSubmission Stored(int ownerId, TJpkIncomePurpose purpose = jipFirst)
    {
        const TJpkIncomeFile file = Service->Generate(CompanyId, ownerId, 2026, 1, 12, purpose);
        EXPECT_TRUE(file.IsValid()) << file.Error.toStdString();
        return Sender->Save(file, CompanyId, ownerId, U("anna"));
    }
    void UseFake(TFakeJpkGateway& fake)
    {
        Sender->GatewayAddress = fake.BaseUrl();
        Sender->GatewayCertificate = fake.CertificateDer();
    }
    TJpkAuthData Auth(int ownerId)
    {
        TJpkAuthData auth = Sender->DefaultAuthData(ownerId, QDate(2027, 2, 15));
        auth.Amount = M("120000");
        return auth;
    }

    TTempDir Cache;
    std::unique_ptr<TXmlSchemaRepository> Schemas;
    std::unique_ptr<TXmlSchemaValidator> Validator;
    std::unique_ptr<TJpkIncomeService> Service;
    std::unique_ptr<TJpkIncomeRepository> Submissions;
    std::unique_ptr<TJpkIncomeSender> Sender;
};

} // namespace vendaro::test
