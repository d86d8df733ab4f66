/*
 * Keeps the yearly VAT deduction proportion of a company, suggests it from register turnover and
 * books the annual correction. SuggestFromRegister sums a year's entries and passes them to
 * SuggestVatProportion, which does the rounding. Save stores the preliminary and final percents;
 * AddAnnualCorrection later needs both to compute the difference, writes a register entry for
 * January of the next year and links it to the proportion row. That link is what blocks a second
 * correction while the entry exists. Throughout, -1 means a percent not set, as distinct from 0.
 */
#include "tax/vatregister/VatProportion.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <mutex>

namespace vendaro {

namespace {

const QString kTable = QStringLiteral("vat_proporcja");

// Company and year identify a row and carry cfNoUpdate; a proportion is not moved to another
// company or year by saving it.
const TRowMap<TVatProportion>& Map()
{
    using R = TVatProportion;
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&R::Year>(QStringLiteral("rok"), cfNoUpdate)
            .Integer<&R::Preliminary>(QStringLiteral("proporcja_wstepna"))
            .Amount<&R::PreliminaryTaxed>(QStringLiteral("obrot_opodatkowany_wstepny"), 2)
            .Amount<&R::PreliminaryExempt>(QStringLiteral("obrot_zwolniony_wstepny"), 2)
            .Integer<&R::Final>(QStringLiteral("proporcja_ostateczna"))
            .Amount<&R::FinalTaxed>(QStringLiteral("obrot_opodatkowany_ostateczny"), 2)
            .Amount<&R::FinalExempt>(QStringLiteral("obrot_zwolniony_ostateczny"), 2)
            .Integer<&R::CorrectionEntryId>(QStringLiteral("id_wpisu_korekty"), cfNullable)
            .Text<&R::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&R::ModifiedAt>(QStringLiteral("data_zmiany"));
        return m;
    }();
    return map;
}

// The unique constraint on company and year is what lets Find take the first row as the only one.
// The range checks repeat those of Save, with -1 allowed. The foreign key requires the table firma
// to exist already.
void Step1(TDbConnection& c)
{
    // A percent not set is -1: 0 % is a percent of its own (art. 90 ust. 10 pkt 2).
    c.ExecDirect(QStringLiteral("CREATE TABLE vat_proporcja (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, proporcja_wstepna SMALLINT "
                                  "DEFAULT -1 NOT NULL, obrot_opodatkowany_wstepny DECIMAL(18,2) DEFAULT 0 NOT NULL, "
                                  "obrot_zwolniony_wstepny DECIMAL(18,2) DEFAULT 0 NOT NULL, proporcja_ostateczna "
                                  "SMALLINT DEFAULT -1 NOT NULL, obrot_opodatkowany_ostateczny DECIMAL(18,2) DEFAULT 0 "
                                  "NOT NULL, obrot_zwolniony_ostateczny DECIMAL(18,2) DEFAULT 0 NOT NULL, "
                                  "id_wpisu_korekty INTEGER, zmienil ")
                 + SqlVarcharType(c, 50) + QStringLiteral(", data_zmiany ") + SqlDateTimeType(c)
                 + QStringLiteral(" NOT NULL, CONSTRAINT fk_vat_proporcja_firma FOREIGN KEY (id_firma) REFERENCES firma "
                                  "(id), CONSTRAINT uq_vat_proporcja_rok UNIQUE (id_firma, rok), CONSTRAINT "
                                  "ck_vat_proporcja_wstepna CHECK (proporcja_wstepna BETWEEN -1 AND 100), CONSTRAINT "
                                  "ck_vat_proporcja_ostateczna CHECK (proporcja_ostateczna BETWEEN -1 AND 100))"));
}

// The percent of taxed in the whole, in hundredths of a percent, exact to the hundredth (half up).
std::int64_t HundredthsOfPercent(Money taxed, Money total) { return MulDiv(taxed.Raw(), 10000, total.Raw()); }

// Raw amounts have four decimal places here, so hundredths are multiplied by 100: 6667 becomes raw
// 666700 and prints as 66,67.
QString PercentText(std::int64_t hundredths) { return FormatAmountPl(Money::FromRaw(hundredths * 100)); }

} // namespace

// Shows the exact proportion beside the rounded one, so the user can see what the rounding did. An
// Offered value other than 100 or 0 adds no sentence.
QString TVatProportionSuggestion::Text() const
{
    if (!HasTurnover)
        return QStringLiteral("Brak sprzedaży opodatkowanej i zwolnionej w ewidencji roku - proporcji nie obliczono.");
    QString text = Format("Sprzedaż opodatkowana: %s zł, zwolniona: %s zł - proporcja %s%%, po zaokrągleniu w górę "
                          "(art. 90 ust. 4) %d%%.",
                          FormatAmountPl(Taxed), FormatAmountPl(Exempt),
                          PercentText(HundredthsOfPercent(Taxed, Taxed + Exempt)), Percent);
    if (Offered == 100)
        text += QStringLiteral(" Proporcja przekracza 98%, a nieodliczony VAT jest niższy niż 10 000 zł - można "
                               "przyjąć 100% (art. 90 ust. 10 pkt 1).");
    else if (Offered == 0)
        text += QStringLiteral(" Proporcja nie przekracza 2% - można przyjąć 0% (art. 90 ust. 10 pkt 2).");
    return text;
}

// Turns turnover into a whole percent and, near the ends of the scale, an optional 100 or 0.
// Percent keeps the computed value; Offered is only a proposal next to it.
TVatProportionSuggestion SuggestVatProportion(Money taxed, Money exempt, Money nonDeductible)
{
    TVatProportionSuggestion s;
    s.Taxed = taxed;
    s.Exempt = exempt;
    const Money total = taxed + exempt;
    // With no turnover, or a negative part, there is no meaningful ratio, so HasTurnover is not
    // set. This also keeps the divisor positive.
    if (total.Sign() <= 0 || taxed.Sign() < 0 || exempt.Sign() < 0)
        return s;
    s.HasTurnover = true;
    // Rounded up to the whole percent: any remainder counts.
    const __int128 numerator = __int128(taxed.Raw()) * 100;
    const __int128 denominator = total.Raw();
    // Taxed 200 and exempt 100 give 66 with a remainder, hence 67; an exact 50 stays 50.
    s.Percent = int(numerator / denominator + (numerator % denominator != 0 ? 1 : 0));
    // The thresholds apply to the rounded percent: 98.01 % becomes 99 and may be offered as 100,
    // while exactly 98 % may not. The non-deductible VAT must be below 10 000, not equal to it.
    // Percents of 100 and 0 need no offer.
    if (s.Percent > 98 && s.Percent < 100 && nonDeductible < Money::FromInt(10000))
        s.Offered = 100;
    else if (s.Percent > 0 && s.Percent <= 2)
        s.Offered = 0;
    return s;
}

// May be called repeatedly, as each repository constructor does; the work runs once per process.
// The company migrations are registered first because this table refers to theirs.
void RegisterVatProportionMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        if (!migrator.HasModule(kVatProportionMigrationModule))
            migrator.AddProc(kVatProportionMigrationModule, 1,
                             QStringLiteral("Proporcja odliczenia VAT (art. 90) - wstępna i ostateczna za rok"), &Step1);
    });
}

// The connection must be open and outlive the repository, which keeps only the pointer. Creating a
// repository registers the migration but does not create the table.
TVatProportionRepository::TVatProportionRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection || !connection->IsOpen())
        throw EArgumentNilError(QStringLiteral("Proporcja VAT wymaga połączenia z bazą danych."));
    RegisterVatProportionMigrations();
}

void TVatProportionRepository::CreateSchema()
{
    QString error;
    // The company tables come first, since the foreign key of vat_proporcja points to firma.
    TCompanyRepository(*FConnection).CreateSchema();
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kVatProportionMigrationModule, error))
        throw EVatProportionError(error);
}

TVatProportions TVatProportionRepository::List(int companyId)
{
    TVatProportions list;
    // Reading works before the schema has been created: a missing table simply means no
    // proportions yet.
    if (!TableExists(*FConnection, kTable))
        return list;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM ") + kTable
                                 + QStringLiteral(" WHERE id_firma = :id_firma ORDER BY rok DESC"));
    SetParamId(q, u"id_firma", companyId);
    for (q.Open(); !q.Eof(); q.Next())
        list.append(Map().Read(q));
    return list;
}

// Returns false for a missing table as well as a missing row, and in both cases leaves proportion
// unchanged.
bool TVatProportionRepository::Find(int companyId, int year, TVatProportion& proportion)
{
    if (!TableExists(*FConnection, kTable))
        return false;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM ") + kTable
                                 + QStringLiteral(" WHERE id_firma = :id_firma AND rok = :rok"));
    SetParamId(q, u"id_firma", companyId);
    SetParamInteger(q, u"rok", year);
    q.Open();
    if (q.Eof())
        return false;
    proportion = Map().Read(q);
    return true;
}

// Inserts or updates the row for the company and year, whatever Id the caller passed. Validation
// comes before any database work.
void TVatProportionRepository::Save(TVatProportion& proportion, const QString& login)
{
    // -1 passes as "not set", although the message names only the range a user can enter.
    for (int percent : {proportion.Preliminary, proportion.Final})
        if (percent < -1 || percent > 100)
            throw EVatProportionError(QStringLiteral("Proporcja VAT to liczba całkowita od 0 do 100%."));
    if (proportion.Year < 2000 || proportion.Year > 2100)
        throw EVatProportionError(QStringLiteral("Podaj rok proporcji VAT."));
    CreateSchema();
    // Work goes on in a copy, and the caller's object is assigned only after the transaction, so a
    // failed save leaves it as it was.
    TVatProportion p = proportion;
    p.ModifiedBy = login.trimmed().left(50);
    p.ModifiedAt = Clock::Now();
    RunInTransaction(*FConnection, [&] {
        TVatProportion stored;
        if (Find(p.CompanyId, p.Year, stored)) {
            p.Id = stored.Id;
            // A caller that does not know the correction entry passes 0; keeping the stored link
            // stops an ordinary edit of the percents from cutting it and allowing a second
            // correction.
            if (p.CorrectionEntryId == 0)
                p.CorrectionEntryId = stored.CorrectionEntryId;
            Map().Update(*FConnection, kTable, p);
        } else {
            p.Id = int(Map().Insert(*FConnection, kTable, p));
        }
    });
    proportion = p;
}

// A percent set for the year wins, even 0. Otherwise the previous year's final percent serves:
// with nothing set for 2025 and a final 67 for 2024, the result is 67. It looks back one year only
// and may return -1.
int TVatProportionRepository::PreliminaryFor(int companyId, int year)
{
    TVatProportion p;
    if (Find(companyId, year, p) && p.Preliminary >= 0)
        return p.Preliminary;
    return FinalFor(companyId, year - 1);
}

// Here -1 covers both a year without a row and a row whose final percent is not set.
int TVatProportionRepository::FinalFor(int companyId, int year)
{
    TVatProportion p;
    return Find(companyId, year, p) ? p.Final : -1;
}

// Reads all twelve months of the register and only suggests; nothing is stored.
TVatProportionSuggestion TVatProportionRepository::SuggestFromRegister(TVatRegisterRepository& vatRegister,
                                                                       int companyId, int year)
{
    Money taxed, exempt, nonDeductible;
    for (const TVatRegisterEntry& e : vatRegister.GetEntries(companyId, year, 1, 12)) {
        if (e.Kind == vrkSales) {
            for (TJpkField f : {jf13, jf15, jf17, jf19, jf21, jf22, jf31})
                taxed += e.Amounts.GetValue(f);
            exempt += e.Amounts.GetValue(jf10);
        } else if (!e.ProportionVat.IsZero()) {
            // The non-deductible part is what the entry's own percent leaves over, rounded per
            // entry: 230.00 at 67 % deducts 154.10 and leaves 75.90.
            nonDeductible += e.ProportionVat - MulDivToGrosz(e.ProportionVat, Money::FromInt(e.Proportion),
                                                             Money::FromInt(100));
        }
    }
    return SuggestVatProportion(taxed, exempt, nonDeductible);
}

// Settles the difference between the preliminary and the final percent for a finished year. All
// checks come before the first write, so a refusal leaves the register and the proportion
// unchanged.
TVatRegisterEntry TVatProportionRepository::AddAnnualCorrection(TVatRegisterRepository& vatRegister, int companyId,
                                                                int year, const QString& login)
{
    TVatProportion p;
    if (!Find(companyId, year, p) || p.Preliminary < 0 || p.Final < 0)
        throw EVatProportionError(Format("Korekta roczna wymaga proporcji wstępnej i ostatecznej za %d r.", year));
    TVatRegisterEntry existing;
    // A stored link alone does not block: the entry must still be found. Once it has been deleted
    // from the register, the correction can be computed again and the link is overwritten.
    if (p.CorrectionEntryId != 0 && vatRegister.FindById(p.CorrectionEntryId, existing))
        throw EVatProportionError(Format("Korekta roczna proporcji VAT za %d r. jest już w ewidencji (wpis za %s). "
                                         "Aby ją policzyć ponownie, usuń najpierw ten wpis.",
                                         year, existing.PeriodText()));
    // This sums the VAT before the proportion was applied, taken from purchases only, because the
    // correction applies the change in percent to the full amount.
    Money fullVat;
    for (const TVatRegisterEntry& e : vatRegister.GetEntries(companyId, year, 1, 12))
        if (e.Kind == vrkPurchase)
            fullVat += e.ProportionVat;
    // The sign follows the percents: on 1000.00 of VAT, going from 60 to 67 gives +70.00 and from
    // 67 to 60 gives -70.00. A result that rounds to zero is refused, so no empty entry is booked.
    const Money correction = MulDivToGrosz(fullVat, Money::FromInt(p.Final - p.Preliminary), Money::FromInt(100));
    if (correction.IsZero())
        throw EVatProportionError(Format("Korekta roczna proporcji VAT za %d r.: brak kwoty korekty (proporcje równe "
                                         "albo brak zakupów objętych proporcją).",
                                         year));
    TCompany company;
    vatRegister.Companies().FindById(companyId, company);
    // The correction for a year belongs to January of the next one, and both document dates are
    // set to 1 January to match. The company itself stands as the counterparty, as the document is
    // internal.
    TVatRegisterEntry entry = NewVatRegisterEntry(companyId, vrkPurchase, year + 1, 1);
    entry.DocumentNumber = Format("KOREKTA-PROPORCJI/%d", year);
    entry.IssueDate = QDate(year + 1, 1, 1);
    entry.ReceiptDate = entry.IssueDate;
    entry.CounterpartyCountry = QStringLiteral("PL");
    entry.CounterpartyTaxId = company.Nip;
    entry.CounterpartyName = company.Name.trimmed().isEmpty() ? QStringLiteral("brak") : company.Name.left(256);
    entry.KsefMarker = jkmOtherDocument;
    entry.PurchaseDocument = jpdInternal;
    entry.Amounts.SetValue(jf45, correction);
    entry.Notes = Format("Korekta roczna odliczenia VAT (art. 91 ust. 1) za %d r.: VAT zakupów objętych proporcją "
                         "%s zł, proporcja wstępna %d%%, ostateczna %d%%.",
                         year, FormatAmountPl(fullVat), p.Preliminary, p.Final);
    // The entry and its link are written together, so that a failure does not leave a booked
    // correction the proportion row knows nothing of. This relies on vatRegister working over the
    // same connection.
    RunInTransaction(*FConnection, [&] {
        vatRegister.Save(entry);
        // The Id is read after Save, which gives the new entry its key.
        p.CorrectionEntryId = entry.Id;
        TDbQuery q(*FConnection, QStringLiteral("UPDATE vat_proporcja SET id_wpisu_korekty = :wpis, zmienil = :zmienil, "
                                                "data_zmiany = :data WHERE id = :id"));
        SetParamId(q, u"wpis", entry.Id);
        SetParamTextNullIfBlank(q, u"zmienil", login.trimmed().left(50));
        SetParamDate(q, u"data", Clock::Now());
        SetParamId(q, u"id", p.Id);
        q.ExecSQL();
    });
    return entry;
}

} // namespace vendaro
