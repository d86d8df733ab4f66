/*
 * Turns documents into ledger entries that can be compared with what was posted before. A source
 * tests its document, starts an entry with NewPostingEntry or SalesInvoiceEntry, fills in the
 * amounts and hands it to Make, which normalizes the entry and then hashes its columns; a refused
 * document comes back through Skip without a fingerprint. Questions about the company go through
 * the context's callbacks, which may be missing. The rest settles dates, rounding, payment keys
 * and which sales and purchases the cash method covers.
 */
#include "ledger/posting/LedgerPosting.h"

#include "base/Format.h"
#include "sales/invoices/InvoiceTypes.h"

#include <QCryptographicHash>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vendaro {

// ---- the context ----

bool TLedgerPostingContext::VatPayerAt(const QDate& day) const { return IsVatPayer ? IsVatPayer(day) : true; }

bool TLedgerPostingContext::CashMethodIn(int year) const { return CashMethodYear ? CashMethodYear(year) : false; }

TInvoice TLedgerPostingContext::RootOf(const TInvoice& invoice) const
{
    if (IsCorrectionKind(invoice.Kind) && SalesRoot)
        return SalesRoot(invoice);
    return invoice;
}

// The answer refers either to the invoice passed in or to the loaded one, so both must outlive its
// use, and loading something else into the second changes the root under the caller.
const TInvoice& TLedgerPostingContext::RootOf(const TInvoice& invoice, TInvoice& loaded) const
{
    if (IsCorrectionKind(invoice.Kind) && SalesRoot) {
        loaded = SalesRoot(invoice);
        return loaded;
    }
    return invoice;
}

bool TLedgerPostingContext::IsRelated(int contractorId) const
{
    if (contractorId == 0 || !RelatedContractor)
        return false;
    return RelatedContractor(contractorId);
}

// ---- the posting ----

TLedgerPosting TLedgerPosting::Skip(const QString& reason)
{
    TLedgerPosting posting;
    posting.SkipReason = reason;
    return posting;
}

TLedgerPosting TLedgerPosting::Make(const TLedgerEntry& entry)
{
    TLedgerPosting posting;
    posting.Built = true;
    // Normalizing comes first so that the hash is taken of the entry in its stored form; a hash of
    // the raw entry could differ from one computed later from the stored columns.
    posting.Entry = NormalizedLedgerEntry(entry);
    posting.Entry.SourceHash = LedgerSourceHash(posting.Entry);
    return posting;
}

namespace {

// Writes eight digits without separators, 5 March 2024 as 20240305; an invalid day adds nothing.
void AppendDate(QString& text, const QDate& day)
{
    if (!day.isValid())
        return;
    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    char16_t digits[8];
    for (int i = 3; i >= 0; --i, year /= 10)
        digits[i] = char16_t(u'0' + year % 10);
    digits[4] = char16_t(u'0' + month / 10);
    digits[5] = char16_t(u'0' + month % 10);
    digits[6] = char16_t(u'0' + dayOfMonth / 10);
    digits[7] = char16_t(u'0' + dayOfMonth % 10);
    text.append(QStringView(digits, 8));
}

void AppendItem(QString& text, const QString& item)
{
    text += u'|';
    text += item;
}

// The amount as Money::ToString writes it ("1234.56", "12.5", "-3", "0"),
// written straight into the text: the fingerprint of a year's entries is
// taken often, and a text per amount would cost more than the hash.
void AppendAmount(QString& text, Money amount)
{
    text += u'|';
    const std::int64_t raw = amount.Raw();
    // The lowest 64-bit value has no positive counterpart, so one is added before the negation and
    // given back in unsigned arithmetic.
    std::uint64_t magnitude = raw < 0 ? std::uint64_t(-(raw + 1)) + 1 : std::uint64_t(raw);
    std::uint64_t whole = magnitude / std::uint64_t(Money::Scale);
    int fraction = int(magnitude % std::uint64_t(Money::Scale));
    char16_t buffer[32];
    int end = 32;
    int places = Money::Places;
    // Drops trailing zeros along with their places: in four places, 5000 becomes 5 in one place
    // and prints as .5, while 500 becomes 5 in two places and prints as .05.
    while (places > 0 && fraction % 10 == 0 && fraction != 0) {
        fraction /= 10;
        --places;
    }
    if (fraction != 0) {
        for (int i = 0; i < places; ++i, fraction /= 10)
            buffer[--end] = char16_t(u'0' + fraction % 10);
        buffer[--end] = u'.';
    }
    // Runs at least once, so amounts below 1 still get their leading 0.
    do {
        buffer[--end] = char16_t(u'0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (raw < 0)
        buffer[--end] = u'-';
    text.append(QStringView(buffer + end, 32 - end));
}

} // namespace

namespace {

// The order of the fields and their separators are part of the fingerprint: a change to either
// gives new hashes to documents that did not change.
void AppendHashText(QString& text, const TLedgerEntry& e)
{
    AppendDate(text, e.EventDate);
    AppendItem(text, e.KsefNumber);
    AppendItem(text, e.DocumentNo);
    AppendItem(text, e.ContractorTaxId);
    AppendItem(text, e.ContractorName);
    AppendItem(text, e.ContractorAddress);
    AppendItem(text, e.Description);
    AppendAmount(text, e.SalesRevenue);
    AppendAmount(text, e.OtherRevenue);
    AppendAmount(text, e.GoodsPurchase);
    AppendAmount(text, e.IncidentalCosts);
    AppendAmount(text, e.Salaries);
    AppendAmount(text, e.OtherCosts);
    AppendAmount(text, e.ResearchAmount);
    AppendItem(text, e.ResearchDescription);
    AppendAmount(text, RateAmountsTotal(e.Rates));
    AppendItem(text, e.Notes);
    if (e.OwnerId != 0) {
        text += QStringLiteral("|wspolnik ");
        text += QString::number(e.OwnerId);
    }
}

} // namespace

QString LedgerSourceHashText(const TLedgerEntry& entry)
{
    QString text;
    AppendHashText(text, entry);
    return text;
}

QString LedgerSourceHash(const TLedgerEntry& entry)
{
    // The text and its UTF-8 bytes in buffers of the thread that keep their
    // room from one entry to the next: no allocation per entry but the result.
    thread_local QString text;
    thread_local QByteArray utf8;
    text.resize(0);
    AppendHashText(text, entry);
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The required space is an upper bound, so the buffer may be longer than the encoded text; the
    // end pointer marks what was really written, and that length goes into the hash.
    utf8.resize(qsizetype(encoder.requiredSpace(text.size())));
    const char* end = encoder.appendToBuffer(utf8.data(), text);
    // One hash object of the thread, reset per entry: making one allocates
    // room for every algorithm Qt knows.
    thread_local QCryptographicHash md5(QCryptographicHash::Md5);
    md5.reset();
    md5.addData(QByteArrayView(utf8.constData(), end - utf8.constData()));
    const QByteArrayView digest = md5.resultView();
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    // MD5 gives 16 bytes, hence 32 digits: byte 0xAF is written as a and then f. The string starts
    // uninitialized, and the loop must fill it whole.
    QString hex(int(digest.size()) * 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(hex.data());
    for (const char byte : digest) {
        *out++ = kHex[(std::uint8_t(byte) >> 4) & 0xF];
        *out++ = kHex[std::uint8_t(byte) & 0xF];
    }
    return hex;
}

// ---- shared operations ----

TLedgerEntry NewPostingEntry(const TLedgerPostingContext& context, TLedgerSource source, int sourceId,
                             const QDate& day)
{
    TLedgerEntry entry = NewLedgerEntry(context.CompanyId, context.Kind, day);
    entry.Source = source;
    entry.SourceId = sourceId;
    return entry;
}

void SetEntryRevenue(TLedgerEntry& entry, Money amount, bool otherRevenue, const TLedgerPostingContext& context)
{
    // A revenue record keeps revenue by rate, so the otherRevenue flag has no effect there.
    // Clearing first keeps a second call from adding to the earlier amount.
    if (context.Kind == lkRevenueRecord) {
        entry.Rates.clear();
        AddRateAmount(entry.Rates, context.LumpSumRate, amount);
    } else if (otherRevenue)
        entry.OtherRevenue = amount;
    else
        entry.SalesRevenue = amount;
}

QString ShortenText(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    return text.left(std::max(length - 1, 0)) + u'…';
}

QString PrefixedTaxId(const QString& countryCode, const QString& taxId)
{
    QString number;
    const QString trimmed = taxId.trimmed();
    number.reserve(trimmed.size());
    for (const QChar c : trimmed)
        if (c != u' ' && c != u'-')
            number += c;
    number = number.toUpper();
    if (number.isEmpty())
        return {};
    QString prefix = countryCode.trimmed().toUpper();
    if (prefix.isEmpty())
        prefix = QStringLiteral("PL");
    const QChar first = number.at(0);
    // A number that already carries its country is kept: DE123 with DE stays DE123, while 12-34
    // with no country becomes PL1234. The size test keeps a bare prefix from passing as a whole
    // number.
    if (number.startsWith(prefix) && number.size() > prefix.size() && !(first >= u'0' && first <= u'9'))
        return number;
    return prefix + number;
}

Money RoundLedgerAmount(double value)
{
    // 1.005 times 100 comes out just below 100.5, and adding 0.5 alone would truncate to 100; the
    // small extra lifts it to 101, so the result is 1.01. The sign is put back below, so -1.005
    // gives -1.01.
    const double cents = std::trunc(std::fabs(value) * 100.0 + 0.5 + 1e-9);
    const std::int64_t raw = std::int64_t(cents) * (Money::Scale / 100);
    return Money::FromRaw(value < 0 ? -raw : raw);
}

Money ToPln(Money amount, double rate)
{
    if (rate > 0)
        return RoundLedgerAmount(amount.ToDouble() * rate);
    return amount;
}

bool IsBeforeTransition(const QDate& day, const TLedgerPostingContext& context)
{
    return context.TransitionDate.isValid() && day < context.TransitionDate;
}

int MonthKey(int year, int month) { return year * 100 + month; }

QDate SalesRevenueDate(const TInvoice& invoice)
{
    if (IsCorrectionKind(invoice.Kind))
        return invoice.IssueDate;
    QDate day = invoice.IssueDate;
    if (invoice.PeriodTo.isValid())
        day = invoice.PeriodTo;
    else if (invoice.SaleDate.isValid())
        day = invoice.SaleDate;
    // Service up to 31 March billed on 5 April gives 31 March; billed on 10 March it gives 10
    // March. An invalid issue day sets no limit.
    return invoice.IssueDate.isValid() && invoice.IssueDate < day ? invoice.IssueDate : day;
}

namespace {

bool HasLedgerTaxIdType(TTaxIdType type) { return type == tiNip || type == tiEuVat || type == tiOther; }

} // namespace

QString LedgerRateText(double rate) { return Money::FromDouble(rate).ToFixed(4, u','); }

TLedgerEntry SalesInvoiceEntry(const TLedgerPostingContext& context, TLedgerSource source, int sourceId,
                               const QDate& day, const TInvoice& invoice)
{
    TLedgerEntry entry = NewPostingEntry(context, source, sourceId, day);
    entry.KsefNumber = invoice.EffectiveKsefNumber();
    entry.DocumentNo = invoice.Number;
    // The buyer and the lines are looked at where they are: a posting run
    // builds an entry for every invoice of a month.
    static const TInvoiceParty kNoParty;
    const int buyerIndex = IndexOfPartyKind(invoice.Parties, ipkBuyer);
    const TInvoiceParty& buyer = buyerIndex >= 0 ? invoice.Parties[buyerIndex].Party : kNoParty;
    if (HasLedgerTaxIdType(buyer.TaxIdType))
        entry.ContractorTaxId = PrefixedTaxId(buyer.TaxIdCountry, buyer.TaxId);
    entry.ContractorName = buyer.Name;
    entry.ContractorAddress =
        (buyer.Address.Line1.trimmed() + u' ' + buyer.Address.Line2.trimmed()).trimmed();
    // The first line after the correction's "before" lines, and whether another follows.
    QString lineText;
    int afterLines = 0;
    for (const TInvoiceLine& line : invoice.Lines) {
        if (line.Before)
            continue;
        if (++afterLines == 1)
            lineText = line.Name;
        else
            break;
    }
    if (afterLines >= 2)
        lineText += QStringLiteral(" i inne");
    QString description =
        IsCorrectionKind(invoice.Kind) ? QStringLiteral("Korekta sprzedaży") : QStringLiteral("Sprzedaż");
    if (!lineText.isEmpty())
        description += QStringLiteral(": ") + lineText;
    entry.Description = ShortenText(description, 200);
    if (invoice.IsForeignCurrency())
        entry.Notes =
            Format(QStringLiteral("%s × kurs %s"), invoice.CurrencyCode, LedgerRateText(invoice.ExchangeRate));
    return entry;
}

bool IsKsefPurchaseBeforeTransition(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context)
{
    return purchase.HasXml && IsBeforeTransition(purchase.IssueDate, context);
}

void SortCashPayments(TCashPaymentArray& payments)
{
    std::stable_sort(payments.begin(), payments.end(), [](const TCashPayment& a, const TCashPayment& b) {
        if (a.Date != b.Date)
            return a.Date < b.Date;
        if (a.AtIssue != b.AtIssue)
            return a.AtIssue;
        // Keys taken at issue are negative, so the absolute value puts -448 before -449, in the
        // order of n. Widening first keeps the lowest int from overflowing.
        return std::abs(std::int64_t(a.Key)) < std::abs(std::int64_t(b.Key));
    });
}

// Invoice 7 with n 2 gives -450, and 450 / 64 leads back to 7. The clamp keeps n from reaching
// into the 64 keys of the next invoice.
int CashPaymentKeyAtIssue(int invoiceId, int n) { return -(64 * invoiceId + std::clamp(n, 0, 63)); }

int CashPaymentInvoiceOfKey(int key) { return key < 0 ? -key / 64 : 0; }

// ---- the cash method ----

bool IsCashMethodSale(const TInvoice& invoice, const TLedgerPostingContext& context)
{
    if (invoice.State != isIssued || !context.KnowsCashMethod())
        return false;
    TInvoice loaded;
    const TInvoice& root = context.RootOf(invoice, loaded);
    // A root that is still a correction means the chain was not followed to its start, so there is
    // no first invoice for the conditions below to judge.
    if (IsCorrectionKind(root.Kind) || root.State != isIssued)
        return false;
    // The root's year decides: a correction issued in January 2025 to an invoice of December 2024
    // is judged by 2024.
    if (!context.CashMethodIn(root.IssueDate.year()))
        return false;
    if (root.External && !root.ExternalFromKsef)
        return false;
    if (root.ReceiptInvoice || root.RelatedParties || invoice.RelatedParties || context.IsRelated(root.ContractorId) ||
        IsBeforeTransition(root.IssueDate, context))
        return false;
    const TInvoiceParty buyer = root.PartyOf(ipkBuyer);
    if (!HasLedgerTaxIdType(buyer.TaxIdType) || buyer.TaxId.trimmed().isEmpty())
        return false;
    if (context.AssetSaleInvoice && context.AssetSaleInvoice(root))
        return false;
    // A correction counts up to and including the day 24 months after the root's issue: for 15
    // January 2024, until 15 January 2026. An invoice that is its own root passes.
    return invoice.IssueDate <= root.IssueDate.addMonths(24);
}

Money CashSaleRevenue(const TInvoice& invoice, const TLedgerPostingContext& context)
{
    // For a summary item of net 100.00 and VAT 23.00, the revenue is 100.00 for a VAT payer and
    // 123.00 otherwise. The status is taken on the revenue day, not on the day of a payment.
    const bool withVat = !context.VatPayerAt(SalesRevenueDate(invoice));
    Money total;
    for (const TInvoiceSummaryItem& item : invoice.Summary) {
        total += item.Net;
        if (withVat)
            total += item.Vat;
    }
    return total;
}

Money CashSaleAmountDue(const TInvoice& invoice)
{
    return invoice.AmountDue.IsZero() ? invoice.TotalGross : invoice.AmountDue;
}

bool IsCashMethodPurchase(const TPurchaseInvoice& purchase, const TLedgerPostingContext& context)
{
    // Each condition can refuse alone. The issue year decides, so a purchase issued in 2024 and
    // paid in 2025 is judged by 2024.
    return context.Kind == lkBook && context.CashMethodIn(purchase.IssueDate.year()) &&
           purchase.State == pstApproved && !purchase.PreviousProgram && purchase.Document != jpdInternal &&
           !IsKsefPurchaseBeforeTransition(purchase, context) && !context.IsRelated(purchase.ContractorId);
}

} // namespace vendaro
