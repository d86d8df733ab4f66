// The ledger repository: the questions other parts of the program ask of the
// KPiR — the opening state and the month summaries, the company's settings
// that steer the posting, whether a month was posted, the document behind an
// entry, the corrections of invoices and the depreciation of fixed assets.
#include "ledger/repository/LedgerRepository.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "base/Format.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QSet>
#include <algorithm>

namespace vendaro {

namespace {

// The one integer of the first row; 0 without a row or for NULL.
int IntegerOf(TDbConnection& connection, const QString& sql, int id)
{
    // The statement must have a parameter named id.
    TDbQuery q(connection, sql);
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    // The conditional operator binds last, so both tests lead to 0, and the field is not touched
    // when there is no row.
    return q.Eof() || q.Field(0).IsNull() ? 0 : q.Field(0).AsInteger();
}

// The id column of the row with that id in the table; 0 when the table is absent.
int LinkedId(TDbConnection& connection, const QString& table, const QString& column, int id)
{
    if (!TableExists(connection, table))
        return 0;
    // Table and column names cannot be parameters, so they are joined into the text; DocumentIdOf
    // passes only literals.
    return IntegerOf(connection, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                                     QStringLiteral(" WHERE id = :id"),
                     id);
}

// Joins count ids starting at from: for 4, 7, 9 with from 1 and count 2 the result is "7,9". The
// caller must keep from + count within the list.
QString IdList(const QList<int>& ids, qsizetype from, qsizetype count)
{
    QString text;
    for (qsizetype i = from; i < from + count; ++i) {
        if (i > from)
            text += u',';
        text += QString::number(ids[i]);
    }
    return text;
}

// The pointer is null when no feed is registered, so check it, or call AssetTablesExist, before
// using it.
const std::shared_ptr<const TLedgerAssetsFeed>& AssetsFeed() { return Provider<LedgerAssetsFeedProvider>(); }

// True also means that AssetsFeed() is not null, which the depreciation methods below rely on.
bool AssetTablesExist(TDbConnection& connection)
{
    const auto& assets = AssetsFeed();
    return assets && assets->SchemaExists && assets->SchemaExists(connection);
}

} // namespace

// ---- the opening state and the summaries ----

bool TLedgerRepository::FindOpening(int companyId, int year, TLedgerOpening& opening)
{
    const auto& feed = Provider<LedgerOpeningFeedProvider>();
    TLedgerOpening found;
    // The feed fills a local copy, so the caller's opening never keeps a half-filled or wrong-year
    // state. An opening of 2024 asked for 2025 gives false and a default value.
    if (feed && feed->FindLedgerOpening && feed->FindLedgerOpening(*FConnection, companyId, found) &&
        found.Year == year) {
        opening = found;
        return true;
    }
    opening = TLedgerOpening();
    return false;
}

// Without an opening in that year the totals are empty, so callers can add them without asking
// first. The revenue record takes only the amounts by rate, the other kind only the column
// amounts.
TLedgerTotals TLedgerRepository::OpeningTotals(int companyId, TLedgerKind kind, int year)
{
    TLedgerTotals totals;
    TLedgerOpening opening;
    if (!FindOpening(companyId, year, opening))
        return totals;
    if (kind == lkRevenueRecord) {
        for (const TLedgerOpeningRate& rate : opening.Rates)
            AddRateAmount(totals.Rates, rate.Rate, rate.Amount);
        totals.Rates = TLedgerRateAmountArrayHelper::Normalized(totals.Rates);
        return totals;
    }
    totals.SalesRevenue = opening.SalesRevenue;
    totals.OtherRevenue = opening.OtherRevenue;
    totals.GoodsPurchase = opening.GoodsPurchase;
    totals.IncidentalCosts = opening.IncidentalCosts;
    totals.Salaries = opening.Salaries;
    totals.OtherCosts = opening.OtherCosts;
    totals.ResearchAmount = opening.ResearchAmount;
    return totals;
}

// A month above 12 is cut to 12, and one below 1 becomes 0, which reads no entries at all.
TLedgerMonthSummaryArray TLedgerRepository::Summary(int companyId, TLedgerKind kind, int year, int toMonth)
{
    const int months = std::clamp(toMonth, 0, 12);
    const TLedgerEntryArray entries =
        months > 0 ? GetEntries(companyId, kind, year, 1, months) : TLedgerEntryArray();
    return LedgerMonthSummaries(entries, months, OpeningTotals(companyId, kind, year));
}

// The month is checked here as well as in the overload, so that a wrong one is refused before the
// entries are read.
TLedgerIncome TLedgerRepository::Income(int companyId, int year, int toMonth)
{
    if (toMonth < 1 || toMonth > 12)
        throw ELedgerError(Format(QStringLiteral("Miesiąc KPiR musi być z zakresu 1-12 (podano %d)."), toMonth));
    return Income(companyId, year, toMonth, GetEntries(companyId, lkBook, year, 1, toMonth));
}

// For a caller that already has the entries. They must be those of January to toMonth, because
// nothing here filters them; the opening totals are added here and must not be in them already.
TLedgerIncome TLedgerRepository::Income(int companyId, int year, int toMonth, const TLedgerEntryArray& entries)
{
    if (toMonth < 1 || toMonth > 12)
        throw ELedgerError(Format(QStringLiteral("Miesiąc KPiR musi być z zakresu 1-12 (podano %d)."), toMonth));
    TLedgerTotals totals = TLedgerTotals::FromEntries(entries);
    totals.AddTotals(OpeningTotals(companyId, lkBook, year));
    const TInventoryArray inventories = GetInventories(companyId);
    TInventory opening;
    // No opening inventory counts as a value of zero.
    const Money openingValue =
        FindOpeningInventory(inventories, year, opening) ? opening.NetValue() : Money();
    TInventory closing;
    // The last day of the month, found by going a month ahead and a day back: for February 2024
    // this is 1 March less a day, 29 February.
    const QDate monthEnd = QDate(year, toMonth, 1).addMonths(1).addDays(-1);
    // An inventory that opens this year is already in openingValue and must not count as the
    // closing one too. The flag is passed on separately, so that a missing inventory differs from
    // one worth zero.
    const bool hasClosing = FindInventoryOn(inventories, monthEnd, closing) && !closing.IsOpeningOf(year);
    return TLedgerIncome::Compute(totals, openingValue, hasClosing, hasClosing ? closing.NetValue() : Money());
}

// Both amounts include the opening state; with toMonth 0 or less the index rests on the opening
// alone.
Money TLedgerRepository::IncidentalIndex(int companyId, int year, int toMonth)
{
    const int months = std::clamp(toMonth, 0, 12);
    TLedgerTotals totals =
        TLedgerTotals::FromEntries(months > 0 ? GetEntries(companyId, lkBook, year, 1, months) : TLedgerEntryArray());
    totals.AddTotals(OpeningTotals(companyId, lkBook, year));
    return IncidentalCostIndex(totals.GoodsPurchase, totals.IncidentalCosts);
}

// ---- the company's settings ----

TPartnerContributionMode TLedgerRepository::PartnerContributionMode(int companyId)
{
    // A missing table, a missing row and a NULL all give the same default, pcmPartner.
    if (!TableExists(*FConnection, QStringLiteral("ksiega_ustawienia")))
        return pcmPartner;
    TDbQuery q(*FConnection, QStringLiteral("SELECT skladki_wspolnikow FROM ksiega_ustawienia WHERE id_firma = :id"));
    q.ParamByName(u"id").SetAsInteger(companyId);
    q.Open();
    if (q.Eof() || q.Field(0).IsNull())
        return pcmPartner;
    return PartnerContributionModeFromCode(q.Field(0).AsInteger());
}

// Tries the UPDATE first and inserts only when no row was there, so a company's first setting and
// a later change take the same call.
void TLedgerRepository::SetPartnerContributionMode(int companyId, TPartnerContributionMode mode,
                                                   const QString& login)
{
    LoadCompany(companyId);
    const QDateTime now = Clock::Now();
    // The parameters are named after the columns, so this one function binds both the UPDATE and
    // the INSERT.
    auto setParams = [&](TDbQuery& q) {
        q.ParamByName(u"id_firma").SetAsInteger(companyId);
        q.ParamByName(u"skladki_wspolnikow").SetAsSmallInt(qint16(PartnerContributionModeCode(mode)));
        q.ParamByName(u"zmienil").SetAsString(login);
        q.ParamByName(u"data_modyfikacji").SetAsDateTime(now);
    };
    TDbQuery update(*FConnection, QStringLiteral("UPDATE ksiega_ustawienia SET skladki_wspolnikow = "
                                                 ":skladki_wspolnikow, zmienil = :zmienil, data_modyfikacji = "
                                                 ":data_modyfikacji WHERE id_firma = :id_firma"));
    setParams(update);
    update.ExecSQL();
    if (update.RowsAffected() == 0) {
        const QString columns = QStringLiteral("id_firma, skladki_wspolnikow, zmienil, data_modyfikacji");
        InsertReturningId(QStringLiteral("ksiega_ustawienia"), columns, SqlParamList(columns), setParams);
    }
    LogInfoFmt(QStringLiteral("KPiR firmy %d: składki ZUS wspólników - %s (%s)."), companyId,
               PartnerContributionModeCaption(mode), login);
}

// True only for a company with exactly one owner whose settings for that year choose the cash
// method. Several owners, or no settings for the year, give false.
bool TLedgerRepository::CashMethodIn(int companyId, int year)
{
    const TOwners owners = Owners().GetOwners(companyId);
    if (owners.size() != 1)
        return false;
    TPitSettings pit;
    return FTaxSettings->FindPit(owners.first().Id, year, pit) && pit.CashMethod;
}

// Every owner must have the accrual method in that year; a single owner without settings makes the
// answer false.
bool TLedgerRepository::MemorialCostsIn(int companyId, int year)
{
    const TOwners owners = Owners().GetOwners(companyId);
    // Without this test the loop would have nothing to reject and a company without owners would
    // get true.
    if (owners.isEmpty())
        return false;
    for (const TOwner& owner : owners) {
        TPitSettings pit;
        if (!FTaxSettings->FindPit(owner.Id, year, pit) || pit.CostMethod != cmAccrual)
            return false;
    }
    return true;
}

// ---- posted months and the documents behind entries ----

bool TLedgerRepository::WasPosted(int companyId, TLedgerKind kind, int year, int month)
{
    if (!LedgerTablesExist())
        return false;
    // A row alone does not prove posting, since SetPeriodFields also creates one when a month is
    // closed. The month counts as posted only when ksiegowal holds more than spaces.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ksiegowal FROM ksiega_okres WHERE id_firma = :firma AND rodzaj = "
                                            ":rodzaj AND rok = :rok AND miesiac = :miesiac"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(kind)));
    q.ParamByName(u"rok").SetAsInteger(year);
    q.ParamByName(u"miesiac").SetAsInteger(month);
    q.Open();
    return !q.Eof() && !q.Field(0).IsNull() && !q.Field(0).AsString().trimmed().isEmpty();
}

// SourceId is the document's own id for some sources and a payment's for others, which has to be
// followed to its invoice. The result is 0 when the source has no such document or the payment is
// not found.
int TLedgerRepository::DocumentIdOf(const TLedgerEntry& entry)
{
    switch (entry.Source) {
    case lsSalesInvoice:
    case lsPurchase:
    case lsSalesCashDeadline:
        return entry.SourceId;
    case lsSalesCash:
        // The key may itself carry the invoice. Only when it gives 0 is SourceId taken as the id
        // of a row in faktura_wplata.
        if (const int invoiceId = CashPaymentInvoiceOfKey(entry.SourceId); invoiceId != 0)
            return invoiceId;
        return LinkedId(*FConnection, QStringLiteral("faktura_wplata"), QStringLiteral("id_faktura"), entry.SourceId);
    case lsPurchaseCash:
        return LinkedId(*FConnection, QStringLiteral("faktura_zakupu_zaplata"), QStringLiteral("id_faktura_zakupu"),
                        entry.SourceId);
    default:
        return 0;
    }
}

// Follows corrections of corrections, one level a round. If 11 corrects 10 and 12 corrects 11,
// asking for 10 finds 11, then 12, then nothing, and returns both. Only corrections with stan = 2
// count, and the chain is not followed through others. DISTINCT works within one query, so an id
// reached by two ways can appear twice in the result.
QList<int> TLedgerRepository::CorrectionsOf(const QList<int>& invoiceIds)
{
    QList<int> result;
    if (!TableExists(*FConnection, QStringLiteral("faktura_korygowana")))
        return result;
    // Keeps each IN list short: 1100 ids are asked for in groups of 500, 500 and 100.
    constexpr qsizetype kGroup = 500;
    QList<int> current = invoiceIds;
    // The limit of rounds ends the loop even if the stored corrections point at each other in a
    // circle.
    for (int round = 0; round < 50 && !current.isEmpty(); ++round) {
        QList<int> found;
        for (qsizetype from = 0; from < current.size(); from += kGroup) {
            // Numbers read from the database or given as ints: the list is
            // written into the text, never anything a user typed.
            TDbQuery q(*FConnection,
                       QStringLiteral("SELECT DISTINCT k.id_faktura FROM faktura_korygowana k JOIN faktura f ON f.id = "
                                      "k.id_faktura WHERE f.stan = 2 AND k.id_faktura_korygowana IN (") +
                           IdList(current, from, std::min(kGroup, current.size() - from)) + u')');
            for (q.Open(); !q.Eof(); q.Next())
                found << q.Field(0).AsInteger();
        }
        result << found;
        current = found;
    }
    return result;
}

// ---- depreciation ----

QStringList TLedgerRepository::PrepareDepreciation(int companyId, int year, int month)
{
    const auto& assets = AssetsFeed();
    if (!AssetTablesExist(*FConnection) || !assets->GenerateDepreciation)
        return {};
    try {
        // Generates the month's write-offs as of today and returns the summary only when there are
        // differences. A refusal by the feed or a company error becomes a message for the user
        // instead of stopping the caller; other exceptions pass through.
        const TLedgerDepreciationGeneration generation =
            assets->GenerateDepreciation(*FConnection, companyId, year, month, Today());
        if (!generation.Differences.isEmpty())
            return {generation.Summary};
    } catch (const ELedgerFeedRefusal& e) {
        return {QStringLiteral("Odpisy amortyzacyjne nie zostały wygenerowane: ") + e.Message()};
    } catch (const ECompanyError& e) {
        return {QStringLiteral("Odpisy amortyzacyjne nie zostały wygenerowane: ") + e.Message()};
    }
    return {};
}

// Lists the months up to toMonth with depreciation still waiting to be posted, in rising order. It
// is more than a read: PrepareDepreciation runs first and may generate records, and its messages
// are dropped here.
QList<int> TLedgerRepository::DepreciationOutsideLedger(int companyId, int year, int toMonth)
{
    QList<int> months;
    if (toMonth < 1 || toMonth > 12 || !AssetTablesExist(*FConnection))
        return months;
    PrepareDepreciation(companyId, year, toMonth);
    int firstMonth = 1;
    const auto& opening = Provider<LedgerOpeningFeedProvider>();
    const QDate transition =
        opening && opening->TransitionDate ? opening->TransitionDate(*FConnection, companyId) : QDate();
    // Months before the transition are left out. With a transition in April 2024, asking for 2024
    // up to June looks at April to June, up to March gives nothing, and 2025 starts from January.
    if (transition.isValid()) {
        if (year < transition.year())
            return months;
        if (year == transition.year())
            firstMonth = transition.month();
    }
    if (toMonth < firstMonth || !AssetsFeed()->GetDepreciation)
        return months;
    QSet<int> marked;
    for (const TLedgerDepreciation& record :
         AssetsFeed()->GetDepreciation(*FConnection, companyId, year, firstMonth, toMonth))
        if (record.State == ldsPending && !record.Deductible().IsZero() && record.Month >= 1 && record.Month <= 12)
            marked.insert(record.Month);
    months = QList<int>(marked.begin(), marked.end());
    // QSet keeps no order, so the months are sorted before they are returned.
    std::sort(months.begin(), months.end());
    return months;
}

} // namespace vendaro
