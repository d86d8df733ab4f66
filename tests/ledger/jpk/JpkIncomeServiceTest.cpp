// The income JPK request read from the ledger on a real SQLite file: the
// taxpayer (company or person), the period, the stocktakings, the warnings,
// generation with the form check and the schema, and the file on disk.
#include "ledger/jpk/JpkIncomeTestSupport.h"
#include "ledger/stocktaking/InventoryTestSupport.h"

#include "core/db/DbParams.h"

#include <QFile>

namespace vendaro::test {
namespace {

using JpkIncomeServiceTest = TJpkIncomeFixture;

// The cases share one database and run in table order: the first sees a single owner, the second
// adds the partner, and the later ones rewrite that partner's join and exit days. One shared day
// with January to December 2026 is enough to make the company the taxpayer: an exit on 2026-01-01
// still counts, as does a join on 2026-12-01, while an exit in 2025 or a join in 2027 leaves the
// person.
TEST_F(JpkIncomeServiceTest, TheTaxpayerIsTheCompanyOnlyWhilePartnersAreTogether)
{
    const int first = Person("Kowalski", "7740001454", "50");
    int second = 0;
    const struct {
        const char* Case;
        QDate SecondJoin, SecondExit; // the second owner's days; none before the first case
        bool Company;
    } cases[] = {
        {"one owner", {}, {}, false},
        {"two partners all year", {}, {}, true},
        {"a partner who left in 2025", {}, QDate(2025, 6, 30), false},
        {"a partner who left on the first day", {}, QDate(2026, 1, 1), true},
        {"a partner who joins in 2027", QDate(2027, 1, 1), {}, false},
        {"a partner who joined in December", QDate(2026, 12, 1), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The partner is created at the first case that expects a company, so a new one-owner case
        // has to stand before that one.
        if (second == 0 && c.Company) {
            second = Person("Nowak", "5213017228", "50");
        } else if (second != 0) {
            // The days as the share changes leave them on the owner's row.
            TDbQuery q(Db.Connection(), U("UPDATE wlasciciel SET data_przystapienia = :od, data_wystapienia = :do "
                                          "WHERE id = :id"));
            // Both days are written, set or not, so those of the previous case do not carry over.
            SetParamDate(q, u"od", c.SecondJoin);
            SetParamDate(q, u"do", c.SecondExit);
            SetParamId(q, u"id", second);
            q.ExecSQL();
        }
        QStringList warnings;
        const TJpkIncomeRequest r = Service->BuildRequest(CompanyId, first, 2026, 1, 12, jipFirst, warnings);
        EXPECT_EQ(r.Taxpayer.IsCompany, c.Company);
        if (c.Company) {
            EXPECT_EQ(r.Taxpayer.Nip, U("5261040828"));
            EXPECT_EQ(r.Taxpayer.FullName, U("Kowalski i Nowak spółka cywilna"));
            EXPECT_EQ(r.TaxOfficeCode, U("1471")); // the VAT settings' office
            // The note on the company is expected last, whatever warnings come before it. For an
            // empty list value() gets the index -1 and returns an empty string, so the comparison
            // fails without reading out of range.
            EXPECT_EQ(warnings.value(warnings.size() - 1),
                      U("Spółka - plik składa spółka (NIP spółki); wysyłka z podpisem kwalifikowanym albo zaufanym "
                        "(dane autoryzujące są tylko dla osoby fizycznej)."));
        } else {
            EXPECT_EQ(r.Taxpayer.Nip, U("7740001454"));
            EXPECT_EQ(r.Taxpayer.LastName, U("Kowalski"));
            EXPECT_EQ(r.Taxpayer.BirthDate, QDate(1980, 5, 17));
            EXPECT_EQ(r.TaxOfficeCode, U("1435")); // the owner's office
            EXPECT_FALSE(warnings.join(u'|').contains(U("Spółka")));
        }
    }
    // An owner without a NIP files under the company's.
    TDbQuery(Db.Connection(), U("UPDATE wlasciciel SET data_wystapienia = '2025-06-30 00:00:00.000' WHERE id = ")
                                  + QString::number(second))
        .ExecSQL();
    TOwner owner;
    // A failed lookup has to stop the test here, as the Save below would otherwise write back a
    // blank owner.
    ASSERT_TRUE(Repo->Owners().FindById(first, owner));
    owner.Nip.clear();
    Repo->Owners().Save(owner);
    QStringList w;
    const TJpkIncomeRequest r = Service->BuildRequest(CompanyId, first, 2026, 1, 12, jipFirst, w);
    // The NIP is borrowed from the company, but the taxpayer stays a person.
    EXPECT_FALSE(r.Taxpayer.IsCompany);
    EXPECT_EQ(r.Taxpayer.Nip, U("5261040828"));
}

TEST_F(JpkIncomeServiceTest, RefusalsAndThePeriod)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    const int stranger = AddLedgerCompany(Db.Connection(), "Inna", "5213017228");
    TOwner other = TOwner::Make(stranger, M("100"));
    other.FirstName = U("Ewa");
    other.LastName = U("Obca");
    // The save comes before the table because the table copies other.Id. This owner exists but
    // belongs to another company, and is refused with the same text as the Id 0.
    Repo->Owners().Save(other);
    QStringList w;
    // Each row breaks one rule: a first month after the last, the months 0 and 13 just outside the
    // range, an unknown company, an owner of another company, no owner at all, and a year without
    // tax settings.
    const struct {
        int Company, Owner, Year, From, To;
        const char* Message;
    } refusals[] = {
        {CompanyId, owner, 2026, 3, 2, "Wybierz miesiące okresu pliku (od - do, 1-12)."},
        {CompanyId, owner, 2026, 0, 2, "Wybierz miesiące okresu pliku (od - do, 1-12)."},
        {CompanyId, owner, 2026, 1, 13, "Wybierz miesiące okresu pliku (od - do, 1-12)."},
        {999, owner, 2026, 1, 12, "Firma o identyfikatorze 999 nie istnieje."},
        {CompanyId, other.Id, 2026, 1, 12, "Wybierz właściciela firmy - podatnika, który składa plik."},
        {CompanyId, 0, 2026, 1, 12, "Wybierz właściciela firmy - podatnika, który składa plik."},
        {CompanyId, owner, 2028, 1, 12,
         "Właściciele firmy nie mają ustawień podatku dochodowego na ten rok - ustaw formę opodatkowania w "
         "kartotece właścicieli."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(Raised<EJpkIncomeError>([&] { Service->BuildRequest(r.Company, r.Owner, r.Year, r.From, r.To, jipFirst, w); }),
                  U(r.Message));

    // The arguments are month, day, ordinal number and document: (4, 2, 2) is the second entry, of
    // 2 April. Each booking brings 100 of revenue, hence 300 for the year.
    Book(1, 10, 1, "FV 1/2026");
    Book(4, 2, 2, "FV 2/2026");
    Book(6, 30, 3, "FV 3/2026");
    const TJpkIncomeRequest year = Service->BuildRequest(CompanyId, owner, 2026, 1, 12, jipCorrection, w);
    EXPECT_EQ(year.DateFrom, QDate(2026, 1, 1));
    EXPECT_EQ(year.DateTo, QDate(2026, 12, 31));
    EXPECT_EQ(year.Purpose, jipCorrection);
    EXPECT_EQ(year.Kind, lkBook);
    EXPECT_EQ(year.CreatedAt, QDateTime(QDate(2027, 2, 15), QTime(10, 0)));
    EXPECT_EQ(year.Entries.size(), 3);
    EXPECT_EQ(year.Income.Revenue, M("300"));
    // The entries follow the chosen months, but the income runs from January to the last of them.
    // March to May holds just the April entry, yet the revenue is 200: 100 from January and 100
    // from April.
    const TJpkIncomeRequest spring = Service->BuildRequest(CompanyId, owner, 2026, 3, 5, jipFirst, w);
    EXPECT_EQ(spring.DateFrom, QDate(2026, 3, 1));
    EXPECT_EQ(spring.DateTo, QDate(2026, 5, 31));
    ASSERT_EQ(spring.Entries.size(), 1);
    EXPECT_EQ(spring.Entries[0].DocumentNo, U("FV 2/2026"));
    EXPECT_EQ(spring.Income.Revenue, M("200")); // January to May
    // The clock given to the service dates the request.
    TJpkIncomeService clocked(Repo.get(), nullptr, [] { return QDateTime(QDate(2027, 3, 1), QTime(7, 45)); });
    EXPECT_EQ(clocked.BuildRequest(CompanyId, owner, 2026, 1, 1, jipFirst, w).CreatedAt,
              QDateTime(QDate(2027, 3, 1), QTime(7, 45)));
}

TEST_F(JpkIncomeServiceTest, StocktakingsInsideThePeriodOnly)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    // A sheet dated on the first or the last day of the period is not listed, and the one of
    // 2025-12-31 lies before it. Of these four, 15 June alone remains for the whole year.
    const struct {
        QDate Date;
        TInventoryReason Reason;
    } sheets[] = {{QDate(2025, 12, 31), irYearEnd},
                  {QDate(2026, 1, 1), irYearStart},
                  {QDate(2026, 6, 15), irPartnerChange},
                  {QDate(2026, 12, 31), irYearEnd}};
    for (const auto& s : sheets) {
        TInventory sheet;
        sheet.InitNew(CompanyId, s.Date, s.Reason);
        sheet.AppendItem(InventoryLine(iikGoods, "Towar", "10", "12.50"));
        Repo->SaveInventory(sheet, U("anna"));
    }
    QStringList w;
    const TJpkIncomeRequest year = Service->BuildRequest(CompanyId, owner, 2026, 1, 12, jipFirst, w);
    ASSERT_EQ(year.Inventories.size(), 1);
    EXPECT_EQ(year.Inventories[0].Date, QDate(2026, 6, 15));
    // The sheet's value is 10 x 12.50 = 125.
    EXPECT_EQ(year.Inventories[0].Value, M("125"));
    // Ending the period on that day leaves it out as the closing one.
    EXPECT_TRUE(Service->BuildRequest(CompanyId, owner, 2026, 6, 7, jipFirst, w).Inventories.size() == 1);
    // This period ends on 31 May, before the sheet of 15 June.
    EXPECT_TRUE(Service->BuildRequest(CompanyId, owner, 2026, 1, 5, jipFirst, w).Inventories.isEmpty());
}

TEST_F(JpkIncomeServiceTest, ARevenueRecordHasNoIncomeNorStocktakings)
{
    // The lump-sum form makes the request a revenue record; RefusalsAndThePeriod leaves this
    // argument out and gets the book.
    const int owner = Person("Kowalski", "7740001454", "100", {}, {}, tfLumpSum);
    Book(2, 3, 1, "R 1/2026", lkRevenueRecord);
    TInventory sheet;
    // StocktakingsInsideThePeriodOnly lists a sheet of this same day and reason for a book, so the
    // empty list below comes from the kind of ledger and not from the date.
    sheet.InitNew(CompanyId, QDate(2026, 6, 15), irPartnerChange);
    sheet.AppendItem(InventoryLine(iikGoods, "Towar", "1", "10"));
    Repo->SaveInventory(sheet, U("anna"));
    QStringList w;
    const TJpkIncomeRequest r = Service->BuildRequest(CompanyId, owner, 2026, 1, 12, jipFirst, w);
    EXPECT_EQ(r.Kind, lkRevenueRecord);
    EXPECT_EQ(r.Entries.size(), 1);
    EXPECT_TRUE(r.Inventories.isEmpty());
    EXPECT_TRUE(r.Income.Revenue.IsZero());
    EXPECT_TRUE(r.Income.Costs().IsZero());
    const TJpkIncomeFile file = Service->Generate(CompanyId, owner, 2026, 1, 12, jipFirst);
    EXPECT_TRUE(file.IsValid()) << file.Error.toStdString();
    EXPECT_EQ(file.SchemaCode, U("JPK_EWP (4)"));
    EXPECT_EQ(file.FileName, U("JPK_EWP_7740001454_2026-01-01_2026-12-31.xml"));
}

TEST_F(JpkIncomeServiceTest, OneWarningListsTheOpenMonths)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    // January, February and November stay open. A month is reported even when it has no entries:
    // here just January has one.
    CloseMonths(lkBook, {3, 4, 5, 6, 7, 8, 9, 10, 12});
    QStringList w;
    Service->BuildRequest(CompanyId, owner, 2026, 1, 12, jipFirst, w);
    EXPECT_EQ(w, QStringList{U("Niezamknięte miesiące 2026: 01, 02, 11 - zamknij je przed wysłaniem pliku.")});
    // The list still holds the warning of the first call, so BuildRequest has to drop earlier
    // contents. March to October are all closed, and the open months outside the period are not
    // mentioned.
    Service->BuildRequest(CompanyId, owner, 2026, 3, 10, jipFirst, w);
    EXPECT_TRUE(w.isEmpty());
}

TEST_F(JpkIncomeServiceTest, GeneratedValidAndWrittenWithoutByteOrderMark)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    // The dash and the Polish letters take more than one byte each in UTF-8, so the byte
    // comparison below would show a wrong encoding.
    Book(1, 10, 1, "FV 1/2026 – żółć");
    const TJpkIncomeFile file = Service->Generate(CompanyId, owner, 2026, 1, 12, jipFirst);
    ASSERT_TRUE(file.IsValid()) << file.Error.toStdString();
    EXPECT_EQ(file.SchemaCode, U("JPK_PKPIR (3)"));
    EXPECT_EQ(file.FileName, U("JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml"));
    // The file carries the request it was built from, creation time included, so building it again
    // gives the same text.
    EXPECT_EQ(file.Xml, TJpkIncomeBuilder::Build(file.Request));
    TTempDir dir;
    const QString path = dir.Path() + U("/") + file.FileName;
    {
        // The inner block closes this file before SaveToFile opens the same path. Any of these
        // 100000 bytes left behind by the new content would break the comparison below.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    TJpkIncomeService::SaveToFile(file, path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes, file.Xml.toUtf8());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // A folder where the file should go: refused, nothing written.
    EXPECT_THROW(TJpkIncomeService::SaveToFile(file, dir.Path()), EJpkIncomeError);

    // A refusal of the request ends in Error, with no text.
    const TJpkIncomeFile refused = Service->Generate(CompanyId, owner, 2026, 5, 4, jipFirst);
    // Generate reports in Error what BuildRequest throws, so a caller has to look at the result
    // before using its text.
    EXPECT_EQ(refused.Error, U("Wybierz miesiące okresu pliku (od - do, 1-12)."));
    EXPECT_TRUE(refused.Xml.isEmpty());
    EXPECT_FALSE(refused.IsValid());
    // The month range is fine this time. It is the builder's check that finds no row, as the one
    // entry is from January.
    const TJpkIncomeFile empty = Service->Generate(CompanyId, owner, 2026, 5, 5, jipFirst);
    EXPECT_EQ(empty.Error, U("W okresie nie ma zapisów z kwotami - JPK_PKPIR wymaga co najmniej jednego wiersza."));
}

// The builder's check lets the NIP pass and the schema refuses it, so both Xml and Error are
// filled. Saving to disk and storing the submission therefore have to go by the error, not by
// whether there is text; they refuse with the same sentence, each with its own exception type.
TEST_F(JpkIncomeServiceTest, AFileAgainstTheSchemaKeepsItsTextAndIsNeitherStoredNorSaved)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    // Ten digits with a good check digit, but a NIP never starts with 0.
    TDbQuery(Db.Connection(), U("UPDATE wlasciciel SET nip = '0123456789'")).ExecSQL();
    const TJpkIncomeFile file = Service->Generate(CompanyId, owner, 2026, 1, 12, jipFirst);
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(file.Xml.isEmpty());
    EXPECT_EQ(file.SchemaCode, U("JPK_PKPIR (3)"));
    EXPECT_TRUE(file.Error.startsWith(U("Plik niezgodny ze schematem JPK_PKPIR (3): "))) << file.Error.toStdString();
    EXPECT_EQ(Raised<EJpkIncomeError>([&] { TJpkIncomeService::SaveToFile(file, Cache.Path() + U("/a.xml")); }),
              U("Pliku z błędami nie zapisuje się: ") + file.Error);
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->Save(file, CompanyId, owner, U("anna")); }),
              U("Pliku z błędami nie zapisuje się: ") + file.Error);
    EXPECT_TRUE(Submissions->GetSubmissions(CompanyId, 0).isEmpty());
    // The refusal has to come before the target is opened: not even an empty file may remain.
    EXPECT_FALSE(QFile::exists(Cache.Path() + U("/a.xml")));
}

// Without the form's schema the file is made and kept unvalidated, and the
// form check holds its sending back.
TEST_F(JpkIncomeServiceTest, WithoutTheSchemaTheFileIsKeptButNotSent)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    // The registered schemas are shared state, so they are cleared first and the revenue record's
    // schema is then added alone. The registry is not empty, but has nothing for JPK_PKPIR.
    ClearBuiltInSchemaFiles();
    RegisterJpkSchemaSet(JpkIncomeSchemaPaths(lkRevenueRecord), U("JPK_EWP"), U("JPK_EWP (4)"), QDate(2026, 1, 1), {});
    const TJpkIncomeFile file = Service->Generate(CompanyId, owner, 2026, 1, 12, jipFirst);
    // Being valid here means that no error was found, not that a schema was applied. The empty
    // SchemaCode tells the two apart, and it is stored with the submission.
    EXPECT_TRUE(file.IsValid()) << file.Error.toStdString();
    EXPECT_EQ(file.SchemaCode, QString());
    const TJpkIncomeSubmission s = Sender->Save(file, CompanyId, owner, U("anna"));
    EXPECT_EQ(Submissions->Load(s.Id).SchemaCode, QString());
    // Storing the file succeeded above; preparing the signature is the step that stops it. The
    // message goes on after this beginning, so just its start is compared.
    EXPECT_TRUE(Raised<EJpkIncomeSendError>([&] { Sender->PrepareExternalSignature(s.Id, jgeTest); })
                    .startsWith(U("Wysyłka wstrzymana. Program nie ma wzoru JPK_PKPIR dla 2026 r.")));
}

} // namespace
} // namespace vendaro::test
