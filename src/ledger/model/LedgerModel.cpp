/*
 * Holds the rules for a single ledger entry and for arrays of entries, without a database or
 * shared state. The entry's Kind decides which amounts count: the book uses its columns, the
 * revenue record its amounts by rate, and NormalizedLedgerEntry clears what belongs to the other.
 * ValidateLedgerEntry checks a normalised copy and leaves the caller's entry as it was, so code
 * that keeps the entry has to normalise it too. SortForBook orders by the stored Year and Month
 * before the date, and normalising is what brings these into line with the event date.
 */
#include "ledger/model/LedgerModel.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include "base/Format.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace vendaro {

namespace {

// Lets captions stay char16_t literals, which a constexpr table can hold, and builds the QString
// only when one is asked for.
QString L(const char16_t* text) { return QString::fromUtf16(text); }

// Indexed by the numeric value of TLedgerSource, so the order must follow the enumeration. With a
// fixed size of 19, a forgotten caption would still compile and leave a null pointer at the end.
constexpr std::array<const char16_t*, 19> kSourceCaptions{
    u"Zapis ręczny",
    u"Faktura sprzedaży",
    u"Raport kasowy",
    u"Faktura zakupu",
    u"Pozostały przychód",
    u"Amortyzacja",
    u"Spis z natury",
    u"Składki ZUS",
    u"Zbycie / likwidacja środka trwałego",
    u"Zapłata faktury sprzedaży (metoda kasowa)",
    u"Faktura sprzedaży - 2 lata bez zapłaty (metoda kasowa)",
    u"Zapłata faktury zakupu (metoda kasowa)",
    u"Rozliczenie kosztów (metoda memoriałowa)",
    u"Rachunek umowy zlecenia / o dzieło",
    u"Lista płac - wynagrodzenia",
    u"Lista płac - składki płatnika",
    u"Rachunek umowy - składki płatnika",
    u"Lista płac - wpłaty PPK pracodawcy",
    u"Delegacja (podróż służbowa)",
};

// The largest amount the money columns hold: 999 999 999.99.
constexpr Money kMaxLedgerAmount = Money::FromRaw(9'999'999'999'900);

// Both signs are bounded, as amounts may be negative. The limit itself passes: 999 999 999.99 is
// accepted, 1 000 000 000.00 is not.
bool TooLarge(Money value) { return value > kMaxLedgerAmount || value < -kMaxLedgerAmount; }

} // namespace

// ---- codes and captions ----

int LedgerKindCode(TLedgerKind kind) { return int(kind) + 1; }

// Undoes the + 1 of LedgerKindCode by explicit cases, so that 0 or 3 raises instead of being cast
// to a kind that does not exist.
TLedgerKind LedgerKindFromCode(int code)
{
    switch (code) {
    case 1: return lkBook;
    case 2: return lkRevenueRecord;
    default: throw ELedgerError(Format(L(u"Nieznany rodzaj ewidencji: %d."), code));
    }
}

QString LedgerKindCaption(TLedgerKind kind)
{
    return kind == lkRevenueRecord ? L(u"Ewidencja przychodów") : L(u"Podatkowa księga przychodów i rozchodów");
}

QString LedgerKindShortCaption(TLedgerKind kind)
{
    return kind == lkRevenueRecord ? L(u"Ewidencja przychodów") : QStringLiteral("KPiR");
}

// The value itself is the code, without the + 1 used for kinds, so reordering the enumeration
// would change the meaning of codes already kept.
int LedgerSourceCode(TLedgerSource source) { return int(source); }

// Checked before the cast, which would accept any number. A source added after lsBusinessTrip is
// refused until this bound is moved, and LedgerSourceCaption has the same bound.
TLedgerSource LedgerSourceFromCode(int code)
{
    if (code < int(lsManual) || code > int(lsBusinessTrip))
        throw ELedgerError(Format(L(u"Nieznane źródło zapisu księgi: %d."), code));
    return TLedgerSource(code);
}

// Unlike the conversion from a code, this does not raise: a value out of range gets the first
// caption instead of reading past the table.
QString LedgerSourceCaption(TLedgerSource source)
{
    const int code = int(source);
    return L(kSourceCaptions[code >= 1 && code <= int(lsBusinessTrip) ? size_t(code) : 0]);
}

int PartnerContributionModeCode(TPartnerContributionMode mode) { return int(mode) + 1; }

// Only 2 means the company's book; an unknown code such as 0 or 7 counts as pcmPartner and raises
// nothing.
TPartnerContributionMode PartnerContributionModeFromCode(int code)
{
    return code == 2 ? pcmCompanyBook : pcmPartner;
}

QString PartnerContributionModeCaption(TPartnerContributionMode mode)
{
    return mode == pcmCompanyBook ? L(u"w KPiR spółki, przypisane do wspólnika")
                                  : L(u"poza KPiR spółki - w rozliczeniu wspólnika");
}

// ---- one entry ----

Money TLedgerEntry::Revenue() const
{
    // Amounts of the other kind are ignored even when filled, so the sum is right for an entry not
    // yet normalised.
    return Kind == lkRevenueRecord ? RateAmountsTotal(Rates) : SalesRevenue + OtherRevenue;
}

Money TLedgerEntry::PurchaseCosts() const { return Kind == lkRevenueRecord ? Money() : GoodsPurchase + IncidentalCosts; }

Money TLedgerEntry::Expenses() const { return Kind == lkRevenueRecord ? Money() : Salaries + OtherCosts; }

bool TLedgerEntry::IsEmptyEntry() const
{
    // FreeAmount and ResearchAmount are in none of the three sums, so they are tested on their
    // own: an entry with only a research cost is not empty.
    return Revenue().IsZero() && Expenses().IsZero() && PurchaseCosts().IsZero() && FreeAmount.IsZero()
        && ResearchAmount.IsZero();
}

// The KSeF number goes before the document's own number when both are given.
QString TLedgerEntry::DocumentRef() const { return KsefNumber.isEmpty() ? DocumentNo : KsefNumber; }

// A guess from the words alone, made only for entries with an amount in OtherCosts. The spaces
// between the fields stop the end of one and the start of the next from forming a match.
bool TLedgerEntry::LooksLikeZusContribution() const
{
    if (OtherCosts.IsZero())
        return false;
    const QString text = (DocumentNo + u' ' + Description + u' ' + ContractorName).toUpper();
    // The upper case makes the search blind to case, and the cut stem finds both "składka" and
    // "składki".
    return text.contains(u"ZUS") || text.contains(L(u"ZAKŁAD UBEZPIECZEŃ")) || text.contains(L(u"SKŁADK"));
}

TLedgerEntry NewLedgerEntry(int companyId, TLedgerKind kind, const QDate& date)
{
    TLedgerEntry e;
    e.CompanyId = companyId;
    e.Kind = kind;
    e.EventDate = date;
    e.EntryDate = date;
    // An invalid date leaves Year and Month at their defaults; ValidateLedgerEntry later refuses
    // such an entry.
    if (date.isValid()) {
        e.Year = date.year();
        e.Month = date.month();
    }
    e.Source = lsManual;
    return e;
}

TLedgerEntry NormalizedLedgerEntry(const TLedgerEntry& entry)
{
    // Dates are whole days by their type; only year and month follow them.
    TLedgerEntry e = entry;
    // Year and Month given by the caller are overwritten whenever the event date is valid, and
    // kept otherwise.
    if (e.EventDate.isValid()) {
        e.Year = e.EventDate.year();
        e.Month = e.EventDate.month();
    }
    // Unicode upper case: the same text on every machine, whatever its locale.
    e.KsefNumber = e.KsefNumber.trimmed().toUpper();
    e.DocumentNo = e.DocumentNo.trimmed();
    // Makes different spellings of one id equal: " pl 123-456-78-90 " becomes "PL1234567890".
    QString taxId = e.ContractorTaxId.trimmed();
    taxId.remove(u' ');
    taxId.remove(u'-');
    e.ContractorTaxId = taxId.toUpper();
    e.ContractorName = e.ContractorName.trimmed();
    e.ContractorAddress = e.ContractorAddress.trimmed();
    // With a tax id, the name and address are dropped. The test comes after the cleaning, so an id
    // of only spaces and hyphens counts as none and the name stays.
    if (!e.ContractorTaxId.isEmpty()) {
        e.ContractorName.clear();
        e.ContractorAddress.clear();
    }
    e.Description = e.Description.trimmed();
    e.FreeText = e.FreeText.trimmed();
    e.ResearchDescription = e.ResearchDescription.trimmed();
    e.Notes = e.Notes.trimmed();
    // Only a manual entry in the book may belong to a project. The next two steps depend on this
    // one: no project means no markup flag, and no flag means a zero markup. A purchase invoice
    // with project 5 and a 10% markup thus loses all three.
    if (e.Source != lsManual || e.Kind != lkBook || e.ProjectId < 0)
        e.ProjectId = 0;
    if (e.ProjectId == 0)
        e.HasProjectMarkup = false;
    if (!e.HasProjectMarkup)
        e.ProjectMarkup = Money();
    // The book keeps no entry date and no rates; the revenue record keeps no columns, free text or
    // contractor name, but does keep the contractor's tax id.
    if (e.Kind == lkBook) {
        e.Rates.clear();
        e.EntryDate = QDate();
    } else {
        e.SalesRevenue = e.OtherRevenue = e.GoodsPurchase = e.IncidentalCosts = e.Salaries = e.OtherCosts = Money();
        e.FreeText.clear();
        e.ResearchDescription.clear();
        e.FreeAmount = e.ResearchAmount = Money();
        e.ContractorName.clear();
        e.ContractorAddress.clear();
        e.Rates = TLedgerRateAmountArrayHelper::Normalized(e.Rates);
        // A missing entry date becomes the event date, which satisfies the date order checked in
        // validation.
        if (!e.EntryDate.isValid())
            e.EntryDate = e.EventDate;
    }
    return e;
}

// Gives the text of the first rule broken, or an empty string when all hold. Since the copy is
// normalised, a text of blanks counts as missing and lengths are measured after trimming.
QString ValidateLedgerEntry(const TLedgerEntry& entry)
{
    const TLedgerEntry e = NormalizedLedgerEntry(entry);
    const bool record = e.Kind == lkRevenueRecord;
    if (e.CompanyId == 0)
        return L(u"Wybierz firmę - zapis należy do firmy.");
    if (!e.EventDate.isValid())
        return record ? L(u"Podaj datę uzyskania przychodu.") : L(u"Podaj datę zdarzenia gospodarczego.");
    // Limited to the revenue record because normalising has cleared the book's entry date. Here
    // EntryDate is surely valid: a missing one was filled from the event date tested above.
    if (record && e.EventDate > e.EntryDate)
        return L(u"Data wpisu nie może być wcześniejsza niż data uzyskania przychodu.");
    if (e.KsefNumber.isEmpty() && e.DocumentNo.isEmpty())
        return L(u"Podaj numer dowodu księgowego (albo numer faktury w KSeF).");
    if (e.DocumentNo.size() > 100)
        return Format(L(u"Numer dowodu może mieć najwyżej %d znaków."), 100);
    if (e.KsefNumber.size() > 40)
        return L(u"Numer KSeF może mieć najwyżej 40 znaków.");
    if (!record && e.Description.isEmpty())
        return L(u"Podaj opis zdarzenia gospodarczego (kolumna 8).");
    // Goes through pointers so that no text is copied. Name and address matter here only for a
    // book entry without a tax id, as they are empty otherwise.
    for (const QString* text : {&e.Description, &e.ContractorName, &e.ContractorAddress, &e.FreeText,
                                &e.ResearchDescription})
        if (text->size() > 200)
            return Format(L(u"Teksty zapisu mogą mieć najwyżej %d znaków."), 200);
    if (e.Notes.size() > 500)
        return Format(L(u"Uwagi mogą mieć najwyżej %d znaków."), 500);
    if (e.ContractorTaxId.size() > 30)
        return L(u"Identyfikator podatkowy kontrahenta może mieć najwyżej 30 znaków.");
    // Both ends are allowed: 0 and 1000 pass.
    if (e.HasProjectMarkup && (e.ProjectMarkup < Money() || e.ProjectMarkup > Money::FromInt(1000)))
        return L(u"Narzut refaktury (projekt): od 0 do 1000%.");
    // For a revenue record these are all zero after normalising; its amounts by rate are checked
    // below.
    for (Money amount : {e.SalesRevenue, e.OtherRevenue, e.GoodsPurchase, e.IncidentalCosts, e.Salaries, e.OtherCosts,
                         e.FreeAmount, e.ResearchAmount})
        if (TooLarge(amount))
            return L(u"Kwota zapisu jest za duża.");
    if (!e.ResearchAmount.IsZero() && e.ResearchDescription.isEmpty())
        return L(u"Podaj opis kosztu działalności badawczo-rozwojowej (kolumna 18).");
    if (record) {
        for (const TLedgerRateAmount& item : e.Rates) {
            if (!IsLumpSumRate(item.Rate))
                return Format(L(u"Stawka ryczałtu %s nie istnieje."), FormatRatePercent(item.Rate));
            if (TooLarge(item.Amount))
                return L(u"Kwota zapisu jest za duża.");
        }
        // An entry from an inventory may have no amount, in the book as well as here; any other
        // source needs one.
        if (e.Rates.isEmpty() && e.Source != lsInventory)
            return L(u"Podaj kwotę przychodu w stawce ryczałtu.");
    } else if (e.IsEmptyEntry() && e.Source != lsInventory) {
        return L(u"Podaj kwotę przychodu albo wydatku.");
    }
    // An entry of a partner passes only in the book and without revenue: OwnerId 3 with OtherCosts
    // of 200 is accepted, while the same owner on a revenue record is refused whatever the
    // amounts.
    if (e.OwnerId != 0 && (record || !e.Revenue().IsZero()))
        return L(u"Wydatek wspólnika może zawierać tylko koszty (bez przychodu).");
    return {};
}

// ---- arrays of entries ----

int LedgerEntryCount(const TLedgerEntryArray& entries) { return int(entries.size()); }

void AddLedgerEntry(TLedgerEntryArray& entries, const TLedgerEntry& entry) { entries.append(entry); }

// Gives the first match or -1. Entries not yet stored may share the id 0, so searching for 0 finds
// just the first of them.
int LedgerEntryIndexOfId(const TLedgerEntryArray& entries, int id)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].Id == id)
            return int(i);
    return -1;
}

// Both parts are compared, because the same SourceId can occur under different sources.
int LedgerEntryIndexOfSource(const TLedgerEntryArray& entries, TLedgerSource source, int sourceId)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].Source == source && entries[i].SourceId == sourceId)
            return int(i);
    return -1;
}

// The year is not looked at, so the array should hold a single year. The order of the entries is
// kept.
TLedgerEntryArray LedgerEntriesOfMonth(const TLedgerEntryArray& entries, int month)
{
    TLedgerEntryArray result;
    for (const TLedgerEntry& e : entries)
        if (e.Month == month)
            result.append(e);
    return result;
}

// Compares from the widest part to the narrowest. Index differs for every entry, so no two keys
// are equal and std::sort gives one possible result.
bool TLedgerEntryArrayHelper::TBookKey::operator<(const TBookKey& o) const
{
    if (Period != o.Period)
        return Period < o.Period;
    if (Day != o.Day)
        return Day < o.Day;
    if (OrdinalNo != o.OrdinalNo)
        return OrdinalNo < o.OrdinalNo;
    if (Source != o.Source)
        return Source < o.Source;
    if (Id != o.Id)
        return Id < o.Id;
    return Index < o.Index;
}

TLedgerEntryArrayHelper::TBookKey TLedgerEntryArrayHelper::BookKey(int year, int month, const QDate& day,
                                                                    int ordinalNo, int source, int id, int index)
{
    constexpr int kLast = std::numeric_limits<int>::max();
    // A missing date sorts before every real day, like a zero day number.
    const qint64 julian = day.isValid() ? day.toJulianDay() : std::numeric_limits<qint64>::min();
    // Consecutive months give consecutive periods: December 2024 is 24300 and January 2025 is
    // 24301. A zero ordinal or id becomes the largest int, which puts unnumbered entries after the
    // numbered ones of the same day, and unsaved ones after saved ones when all before is equal.
    return {year * 12 + month, julian, ordinalNo == 0 ? kLast : ordinalNo, source, id == 0 ? kLast : id, index};
}

void TLedgerEntryArrayHelper::SortForBook(TLedgerEntryArray& entries)
{
    // The keys are taken once per entry and sorted with the entries' first
    // positions, which also keeps entries equal in every key in their order.
    std::vector<TBookKey> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TLedgerEntry& e = entries[i];
        keys.push_back(BookKey(e.Year, e.Month, e.EventDate, e.OrdinalNo, int(e.Source), e.Id, int(i)));
    }
    std::sort(keys.begin(), keys.end());
    // After sorting, Index tells where the entry that belongs at this place stood before. If each
    // equals its own place, nothing has to move.
    bool ordered = true;
    for (size_t i = 0; i < keys.size() && ordered; ++i)
        ordered = keys[i].Index == int(i);
    if (ordered)
        return;
    // Each entry moves once along the cycles of the permutation, in place: a
    // second array of a year's entries would cost more than the sort itself.
    TLedgerEntry* data = entries.data();
    // Marks the places already filled, so that a later start does not run through the same cycle
    // again.
    std::vector<bool> placed(keys.size());
    for (size_t start = 0; start < keys.size(); ++start) {
        if (placed[start] || keys[start].Index == int(start))
            continue;
        // Taking the first entry out leaves a gap that the next one fills. For [C, A, B] the
        // indexes are 1, 2, 0: C is held, A moves to place 0, B to place 1, and then C goes into
        // place 2.
        TLedgerEntry held = std::move(data[start]);
        size_t at = start;
        for (;;) {
            placed[at] = true;
            const size_t from = size_t(keys[at].Index);
            // The source is the place emptied first, so the held entry closes the cycle.
            if (from == start) {
                data[at] = std::move(held);
                break;
            }
            data[at] = std::move(data[from]);
            at = from;
        }
    }
}

// Ignores the order of the entries. It relies on each pair of source and SourceId occurring once:
// with equal sizes, finding every entry of `a` in `b` is then enough, without a second pass the
// other way.
bool LedgerPostingsEqual(const TLedgerEntryArray& a, const TLedgerEntryArray& b)
{
    if (a.size() != b.size())
        return false;
    for (const TLedgerEntry& e : a) {
        const int i = LedgerEntryIndexOfSource(b, e.Source, e.SourceId);
        if (i < 0)
            return false;
        const TLedgerEntry& other = b[i];
        // Amounts and texts are not compared themselves: a change in them shows only through
        // SourceHash.
        if (other.Year != e.Year || other.Month != e.Month || other.SourceHash != e.SourceHash)
            return false;
    }
    return true;
}

} // namespace vendaro
