/*
 * Holds the rules of the cash desk: category properties, defaults for new desks and documents,
 * their validation, currency conversion and the mapping of enumerations to stored codes. Nothing
 * here is saved or shown; callers fill plain records and ask them to validate themselves. Each
 * Validate returns the first problem as text for the user, or an empty string when there is none.
 * Currency codes are compared only after CurrencyOf has normalized them, and document amounts stay
 * positive, with the direction taken from the document kind.
 */
#include "finance/cashdesk/CashDesk.h"

#include "base/DecimalText.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/cashdesk/CashNumberPattern.h"

#include <array>

namespace vendaro {

namespace {

struct TCategoryInfo {
    const char16_t* Code;
    const char16_t* Caption;
    const char16_t* Description;
    bool Receipt;
    bool Payment;
    bool NeedsParty;
};

// A row's position is the numeric value of its category, so rows and enumeration must be reordered
// together. The flags tell whether a KP may use the category, whether a KW may, and whether a
// person or company must be named.
const std::array<TCategoryInfo, CashCategoryCount> kCategories{{
    {u"NALEZNOSC", u"Należność od odbiorcy",
     u"Zapłata faktury sprzedaży (KP) albo zwrot dla odbiorcy (KW) - rozliczenie faktur sprzedaży; w księgach "
     u"rozrachunki z odbiorcą (201).",
     true, true, true},
    {u"ZOBOWIAZANIE", u"Zobowiązanie wobec dostawcy",
     u"Zapłata faktury zakupu (KW) albo zwrot od dostawcy (KP) - rozliczenie faktur zakupu; w księgach rozrachunki "
     u"z dostawcą (202).",
     true, true, true},
    {u"PRZELEW_WLASNY", u"Bank lub inna kasa",
     u"Wpłata gotówki do banku, pobranie z banku, przeniesienie między kasami - w księgach środki pieniężne w drodze "
     u"(141).",
     true, true, false},
    {u"PRACOWNIK", u"Rozrachunki z pracownikiem",
     u"Zaliczka dla pracownika, rozliczenie zaliczki, zwrot wydatków - w księgach rozrachunki z pracownikiem (234).",
     true, true, true},
    {u"WSPOLNIK", u"Właściciel lub wspólnik",
     u"Wpłata lub wypłata właściciela albo wspólnika (pożyczka, dopłata, wypłata zysku) - w księgach rozrachunki ze "
     u"wspólnikiem (249).",
     true, true, true},
    {u"WYNAGRODZENIA", u"Wynagrodzenia",
     u"Wypłata wynagrodzeń gotówką - w księgach rozrachunki z tytułu wynagrodzeń (230).", true, true, true},
    {u"UMOWY", u"Umowy zlecenia i o dzieło",
     u"Wypłata z umów zlecenia i o dzieło - w księgach rozrachunki z tytułu umów (231).", true, true, true},
    {u"PODATKI_INNE", u"Opłaty i podatki",
     u"Opłaty i podatki zapłacone gotówką (np. opłata skarbowa, podatki lokalne) - w księgach pozostałe rozrachunki "
     u"publicznoprawne (229).",
     true, true, false},
    {u"POZOSTALE_KOSZTY", u"Wydatek bez faktury",
     u"Wydatek bez faktury (np. drobne zakupy na paragon) - w księgach pozostałe koszty (409).", false, true, false},
    {u"POZOSTALE_PRZYCHODY", u"Wpływ bez faktury",
     u"Wpływ bez faktury (np. odszkodowanie, zwrot kosztów) - w księgach pozostałe przychody operacyjne (760).", true,
     false, false},
}};

const TCategoryInfo& Info(TCashCategory category)
{
    const int index = int(category);
    // A value outside the table falls back to the first row instead of reading past the array.
    return kCategories[size_t(index >= 0 && index < CashCategoryCount ? index : 0)];
}

const QDate kLastDay(2099, 12, 31);

QString Upper(const QString& text) { return text.trimmed().toUpper(); }

// Trims and upper-cases, so " eur " becomes "EUR"; a blank code means PLN.
QString CurrencyOf(const QString& code)
{
    const QString c = Upper(code);
    return c.isEmpty() ? QStringLiteral("PLN") : c;
}

// Tests ASCII ranges by hand because QChar's letter test would also accept Polish letters, which
// the symbol must not contain.
bool IsSymbolChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

// Accepts upper case only, so pass it a code already normalized by CurrencyOf.
bool IsCurrencyCode(const QString& code)
{
    if (code.size() != 3)
        return false;
    for (const QChar c : code)
        if (c.unicode() < u'A' || c.unicode() > u'Z')
            return false;
    return true;
}

QString KindSymbol(TCashDocumentKind kind) { return CashDocumentKindSymbol(kind); }

} // namespace

// --- enumerations --------------------------------------------------------------------------

int CashDocumentKindCode(TCashDocumentKind kind) { return int(kind) + 1; }
// Codes are the enumeration value plus one. Reading back never fails: an unknown code such as 7
// becomes a receipt, and the other OfCode functions with an int argument likewise fall back to one
// fixed value.
TCashDocumentKind CashDocumentKindOfCode(int code) { return code == 2 ? cdkPayment : cdkReceipt; }
QString CashDocumentKindSymbol(TCashDocumentKind kind)
{
    return kind == cdkPayment ? QStringLiteral("KW") : QStringLiteral("KP");
}
QString CashDocumentKindCaption(TCashDocumentKind kind)
{
    return kind == cdkPayment ? QStringLiteral("Kasa wypłaci") : QStringLiteral("Kasa przyjmie");
}

int CashNumberingPeriodCode(TCashNumberingPeriod period) { return int(period) + 1; }
TCashNumberingPeriod CashNumberingPeriodOfCode(int code) { return code == 2 ? cnpMonth : cnpYear; }
QString CashNumberingPeriodCaption(TCashNumberingPeriod period)
{
    return period == cnpMonth ? QStringLiteral("miesięczna") : QStringLiteral("roczna");
}

int CashReportPeriodCode(TCashReportPeriod period) { return int(period) + 1; }
TCashReportPeriod CashReportPeriodOfCode(int code)
{
    return code == 1 ? crpDay : (code == 2 ? crpWeek : crpMonth);
}
QString CashReportPeriodCaption(TCashReportPeriod period)
{
    switch (period) {
    case crpDay: return QStringLiteral("dzienny");
    case crpWeek: return QStringLiteral("tygodniowy");
    default: return QStringLiteral("miesięczny");
    }
}

int CashReportStateCode(TCashReportState state) { return int(state) + 1; }
TCashReportState CashReportStateOfCode(int code) { return code == 2 ? crsClosed : crsOpen; }
QString CashReportStateCaption(TCashReportState state)
{
    return state == crsClosed ? QStringLiteral("zamknięty") : QStringLiteral("otwarty");
}

int CashSettlementKindCode(TCashSettlementKind kind) { return int(kind) + 1; }
TCashSettlementKind CashSettlementKindOfCode(int code) { return code == 2 ? cskPurchase : cskSale; }
QString CashSettlementKindCaption(TCashSettlementKind kind)
{
    return kind == cskPurchase ? QStringLiteral("faktura zakupu") : QStringLiteral("faktura sprzedaży");
}

// --- categories ----------------------------------------------------------------------------

QString CashCategoryCode(TCashCategory category) { return QString::fromUtf16(Info(category).Code); }

// Ignores case and surrounding blanks. An unknown code still sets the category to receivables, so
// only the return value tells a match from the fallback.
bool CashCategoryOfCode(const QString& text, TCashCategory& category)
{
    const QString code = text.trimmed();
    for (int i = 0; i < CashCategoryCount; ++i) {
        if (code.compare(QString::fromUtf16(kCategories[size_t(i)].Code), Qt::CaseInsensitive) == 0) {
            category = TCashCategory(i);
            return true;
        }
    }
    category = ccReceivable;
    return false;
}

QString CashCategoryCaption(TCashCategory category) { return QString::fromUtf16(Info(category).Caption); }
QString CashCategoryDescription(TCashCategory category) { return QString::fromUtf16(Info(category).Description); }

bool CashCategoryAllowed(TCashCategory category, TCashDocumentKind kind)
{
    return kind == cdkPayment ? Info(category).Payment : Info(category).Receipt;
}

bool CashCategorySettles(TCashCategory category, TCashSettlementKind& kind)
{
    // The kind is set even for a category that settles nothing, where it is cskSale and means
    // nothing; check the result first.
    kind = category == ccPayable ? cskPurchase : cskSale;
    return category == ccReceivable || category == ccPayable;
}

bool CashCategoryNeedsParty(TCashCategory category) { return Info(category).NeedsParty; }

QList<TCashCategory> CashCategoriesFor(TCashDocumentKind kind)
{
    // The usual category comes first: the supplier for a KW, the customer for a KP. The loop then
    // relies on the categories from own transfer to other taxes having consecutive values, and the
    // one-way category for the kind closes the list.
    QList<TCashCategory> result = kind == cdkPayment ? QList<TCashCategory>{ccPayable, ccReceivable}
                                                     : QList<TCashCategory>{ccReceivable, ccPayable};
    for (int c = ccOwnTransfer; c <= ccOtherTaxes; ++c)
        result.append(TCashCategory(c));
    result.append(kind == cdkPayment ? ccOtherCosts : ccOtherRevenue);
    return result;
}

// --- money ---------------------------------------------------------------------------------

Money RoundCashAmount(double value) { return RoundToGrosz(Money::FromDouble(value)); }

Money RoundCashAmount(Money value) { return RoundToGrosz(value); }

QString CashAmountText(Money amount, const QString& currencyCode)
{
    // Two decimals, then a space and the currency; an empty code leaves no trailing space.
    QString text = FormatAmountPl(amount, 2);
    if (!currencyCode.isEmpty())
        text += u' ' + currencyCode;
    return text;
}

// --- desks ---------------------------------------------------------------------------------

TCashDesk TCashDesk::New(int companyId, const QDate& day)
{
    // The remaining fields keep their defaults. The KP and KW patterns differ in their prefix, as
    // Validate demands, and the numbering period is yearly to go with their {RRRR} part.
    TCashDesk desk;
    desk.CompanyId = companyId;
    desk.Name = QStringLiteral("Kasa główna");
    desk.Symbol = QStringLiteral("KG");
    desk.CurrencyCode = QStringLiteral("PLN");
    desk.ReceiptPattern = QStringLiteral("KP/{SYMBOL}/{NR}/{RRRR}");
    desk.PaymentPattern = QStringLiteral("KW/{SYMBOL}/{NR}/{RRRR}");
    desk.ReportPattern = QStringLiteral("RK/{SYMBOL}/{NR}/{RRRR}");
    desk.NumberingPeriod = cnpYear;
    desk.ReportPeriod = crpMonth;
    desk.OpeningDate = day;
    desk.Active = true;
    return desk;
}

QString TCashDesk::Currency() const { return CurrencyOf(CurrencyCode); }
bool TCashDesk::IsForeignCurrency() const { return Currency() != QStringLiteral("PLN"); }

// Gives "KG - Kasa główna", or just the part that is filled in. A desk in another currency gets it
// appended, as in "KG - Kasa główna (EUR)".
QString TCashDesk::Describe() const
{
    const QString symbol = Symbol.trimmed();
    const QString name = Name.trimmed();
    QString text = symbol;
    if (!name.isEmpty())
        text = symbol.isEmpty() ? name : symbol + QStringLiteral(" - ") + name;
    if (IsForeignCurrency())
        text += QStringLiteral(" (") + Currency() + u')';
    return text;
}

QString TCashDesk::PatternFor(TCashDocumentKind kind) const
{
    return kind == cdkPayment ? PaymentPattern : ReceiptPattern;
}

// The symbol is checked before the number patterns because their check takes it as an argument.
QString TCashDesk::Validate() const
{
    const QString name = Name.trimmed();
    const QString symbol = Symbol.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Podaj nazwę kasy.");
    if (name.size() > 60)
        return Format(QStringLiteral("Nazwa kasy może mieć najwyżej %d znaków."), 60);
    if (symbol.isEmpty())
        return QStringLiteral("Podaj symbol kasy (np. KG) - symbol trafia do numerów dowodów KP i KW.");
    if (symbol.size() > 10)
        return Format(QStringLiteral("Symbol kasy może mieć najwyżej %d znaków."), 10);
    for (const QChar c : symbol)
        if (!IsSymbolChar(c))
            return QStringLiteral("Symbol kasy może zawierać tylko litery bez polskich znaków, cyfry, „-” i „_”.");
    // Looks at the normalized code, so a blank one passes as PLN and "eur" passes as EUR.
    if (!IsCurrencyCode(Currency()))
        return QStringLiteral("Kod waluty kasy ma trzy litery (np. PLN, EUR).");
    QString problem = ValidateCashNumberPattern(ReceiptPattern, NumberingPeriod, symbol);
    if (!problem.isEmpty())
        return QStringLiteral("Wzorzec numeru KP: ") + problem;
    problem = ValidateCashNumberPattern(PaymentPattern, NumberingPeriod, symbol);
    if (!problem.isEmpty())
        return QStringLiteral("Wzorzec numeru KW: ") + problem;
    // Report numbers are checked against yearly numbering whatever period the desk uses for its
    // documents.
    problem = ValidateCashNumberPattern(ReportPattern, cnpYear, symbol);
    if (!problem.isEmpty())
        return QStringLiteral("Wzorzec numeru raportu kasowego: ") + problem;
    // Compared without case or outer blanks, so patterns that differ only in those count as the
    // same.
    if (ReceiptPattern.trimmed().compare(PaymentPattern.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Wzorce numerów KP i KW muszą się różnić (np. KP/... i KW/...).");
    if (!OpeningDate.isValid())
        return QStringLiteral("Podaj dzień rozpoczęcia ewidencji kasy.");
    if (OpeningDate > kLastDay)
        return QStringLiteral("Dzień rozpoczęcia ewidencji kasy jest za późny.");
    if (OpeningBalance < Money())
        return QStringLiteral("Stan początkowy kasy nie może być ujemny.");
    if (OpeningBalance > CashAmountLimit)
        return QStringLiteral("Stan początkowy kasy jest za duży.");
    if (Notes.size() > 512)
        return Format(QStringLiteral("Uwagi do kasy mogą mieć najwyżej %d znaków."), 512);
    return {};
}

// Gives the position of the first desk with the id, or -1; the document and report searches work
// the same way.
int CashDeskIndex(const TCashDesks& desks, int id)
{
    for (int i = 0; i < desks.size(); ++i)
        if (desks[i].Id == id)
            return i;
    return -1;
}

// --- settlements ---------------------------------------------------------------------------

TCashSettlement TCashSettlement::New(TCashSettlementKind kind, int invoiceId, const QString& invoiceNumber, Money amount)
{
    TCashSettlement s;
    s.Kind = kind;
    s.InvoiceId = invoiceId;
    s.InvoiceNumber = invoiceNumber;
    s.Amount = amount;
    return s;
}

// Kind and invoice id together form the key: a sales invoice and a purchase invoice with the same
// id are different entries.
int CashSettlementIndex(const TCashSettlements& settlements, TCashSettlementKind kind, int invoiceId)
{
    for (int i = 0; i < settlements.size(); ++i)
        if (settlements[i].Kind == kind && settlements[i].InvoiceId == invoiceId)
            return i;
    return -1;
}

Money CashSettlementsTotal(const TCashSettlements& settlements)
{
    Money total;
    for (const TCashSettlement& s : settlements)
        total += s.Amount;
    return total;
}

// Entries without a number are skipped, so the joined text has no empty places between commas.
QString CashSettlementNumbers(const TCashSettlements& settlements)
{
    QStringList numbers;
    for (const TCashSettlement& s : settlements) {
        const QString number = s.InvoiceNumber.trimmed();
        if (!number.isEmpty())
            numbers.append(number);
    }
    return numbers.join(QStringLiteral(", "));
}

void RemoveCashSettlement(TCashSettlements& settlements, int index)
{
    // Checked here so that a bad index raises an error the caller can catch; QList itself requires
    // a valid one. Later entries move down by one after the removal.
    if (index < 0 || index >= settlements.size())
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index,
                                 int(settlements.size()) - 1));
    settlements.removeAt(index);
}

// --- documents -----------------------------------------------------------------------------

TCashDocument TCashDocument::New(const TCashDesk& desk, TCashDocumentKind kind, const QDate& day)
{
    // Copies the desk's symbol and name as they are now, so renaming the desk later does not
    // change the document. The currency is stored normalized, and the category starts as the usual
    // one for the kind, which Validate accepts.
    TCashDocument d;
    d.CompanyId = desk.CompanyId;
    d.DeskId = desk.Id;
    d.DeskSymbol = desk.Symbol;
    d.DeskName = desk.Name;
    d.Kind = kind;
    d.Date = day;
    d.CurrencyCode = desk.Currency();
    d.Category = kind == cdkPayment ? ccPayable : ccReceivable;
    return d;
}

// Receipts count up and payments down, so adding these values gives the change in the desk's cash.
Money TCashDocument::SignedAmount() const { return Kind == cdkPayment ? -Amount : Amount; }
QString TCashDocument::Currency() const { return CurrencyOf(CurrencyCode); }

Money TCashDocument::AmountPln() const
{
    if (Currency() == QStringLiteral("PLN"))
        return Amount;
    // A foreign document without a positive rate converts to zero. Written as a negation so that
    // NaN ends here too.
    if (!(ExchangeRate > 0))
        return Money();
    // The product of the amount's ten-thousandths and the rate's shortest
    // decimal text is exact; only the grosz rounding below changes it.
    const std::optional<TDecimalText> rate = ParseDecimalText(ShortestText(ExchangeRate));
    if (!rate)
        return Money();
    TDecimalText product;
    // The 128-bit product leaves room for a large amount times a rate with many digits. For 10.01
    // at 4.3215 it is 100100 * 43215 = 4325821500 with exponent -8, or 43.258215, which becomes
    // 43.26.
    product.Mantissa = __int128(Amount.Raw()) * rate->Mantissa;
    product.Exponent = rate->Exponent - Money::Places;
    const TFixedDigits digits = FixedDigits(product, 2);
    // Rebuilt from its digits as plain text, so no binary fraction enters the result.
    return Money::Parse(QString(digits.Negative ? QStringLiteral("-") : QString()) + digits.IntegerPart + u'.'
                        + digits.Fraction);
}

QString TCashDocument::Caption() const
{
    const QString number = Number.trimmed();
    return number.isEmpty() ? KindSymbol(Kind) : KindSymbol(Kind) + u' ' + number;
}

QString TCashDocument::Validate(const TCashDesk& desk) const
{
    // The ids are compared only when both are set; a 0 on either side skips the check.
    if (desk.Id != 0 && DeskId != 0 && desk.Id != DeskId)
        return QStringLiteral("Dowód należy do innej kasy.");
    if (!Date.isValid())
        return QStringLiteral("Podaj datę dowodu.");
    if (Date > kLastDay)
        return QStringLiteral("Data dowodu jest za późna.");
    // The opening day itself is allowed.
    if (desk.OpeningDate.isValid() && Date < desk.OpeningDate)
        return QStringLiteral("Data dowodu jest wcześniejsza niż dzień rozpoczęcia ewidencji kasy.");
    // Zero and negative amounts are refused because the kind carries the sign: a refund to a
    // customer is a KW, not a negative KP.
    if (Amount <= Money())
        return QStringLiteral("Podaj kwotę dowodu większą od zera (zwrot - dowód przeciwnego rodzaju: KW dla "
                              "odbiorcy, KP od dostawcy).");
    if (Amount > CashAmountLimit)
        return QStringLiteral("Kwota dowodu jest za duża.");
    // Both sides are normalized, so a blank code matches "PLN".
    if (Currency() != desk.Currency())
        return Format(QStringLiteral("Waluta dowodu (%s) musi być walutą kasy (%s)."), Currency(), desk.Currency());
    if (ExchangeRate < 0)
        return QStringLiteral("Kurs waluty nie może być ujemny.");
    if (!CashCategoryAllowed(Category, Kind))
        return Format(QStringLiteral("Kategoria „%s” nie dotyczy dowodu %s."), CashCategoryCaption(Category),
                      KindSymbol(Kind));
    if (CashCategoryNeedsParty(Category) && ContractorName.trimmed().isEmpty())
        return Kind == cdkPayment ? QStringLiteral("Podaj odbierającego (kontrahenta albo osobę).")
                                  : QStringLiteral("Podaj wpłacającego (kontrahenta albo osobę).");
    if (ContractorName.trimmed().size() > 256)
        return Format(QStringLiteral("Nazwa wpłacającego / odbierającego może mieć najwyżej %d znaków."), 256);
    if (Title.trimmed().size() > 256)
        return Format(QStringLiteral("Tytuł może mieć najwyżej %d znaków."), 256);
    if (Notes.size() > 512)
        return Format(QStringLiteral("Uwagi mogą mieć najwyżej %d znaków."), 512);
    TCashSettlementKind settled = cskSale;
    // From here on, settled has a meaning only when settles is true. The next check returns for
    // any other category that has entries, so the loop never compares against the placeholder
    // value.
    const bool settles = CashCategorySettles(Category, settled);
    if (!Settlements.isEmpty() && !settles)
        return Format(QStringLiteral("Kategoria „%s” nie rozlicza faktur - usuń rozliczenia albo wybierz kategorię "
                                     "należności lub zobowiązania."),
                      CashCategoryCaption(Category));
    for (int i = 0; i < Settlements.size(); ++i) {
        const TCashSettlement& s = Settlements[i];
        if (s.Kind != settled)
            return Format(QStringLiteral("Kategoria „%s” rozlicza tylko: %s."), CashCategoryCaption(Category),
                          CashSettlementKindCaption(settled));
        if (s.InvoiceId <= 0)
            return QStringLiteral("Rozliczenie bez wskazanej faktury.");
        if (s.Amount <= Money())
            return Format(QStringLiteral("Kwota rozliczenia faktury %s musi być większa od zera."), s.InvoiceNumber);
        // Searches only the entries before this one; over the whole list each entry would find
        // itself.
        if (CashSettlementIndex(Settlements.mid(0, i), s.Kind, s.InvoiceId) >= 0)
            return Format(QStringLiteral("Faktura %s jest rozliczona w dowodzie dwa razy."), s.InvoiceNumber);
    }
    const Money total = CashSettlementsTotal(Settlements);
    // Settlements may cover less than the document but not more: with 100.00, entries of 80.00 and
    // 10.00 pass, while 80.00 and 30.00 are refused.
    if (total > Amount)
        return Format(QStringLiteral("Rozliczenia faktur (%s) przekraczają kwotę dowodu (%s)."),
                      CashAmountText(total, Currency()), CashAmountText(Amount, Currency()));
    return {};
}

int CashDocumentIndex(const TCashDocuments& documents, int id)
{
    for (int i = 0; i < documents.size(); ++i)
        if (documents[i].Id == id)
            return i;
    return -1;
}

// --- filter, reports -----------------------------------------------------------------------

TCashDocumentFilter TCashDocumentFilter::Create(int deskId, const QDate& firstDay, const QDate& lastDay)
{
    TCashDocumentFilter f;
    f.DeskId = deskId;
    f.DateFrom = firstDay;
    f.DateTo = lastDay;
    // Both kinds are set explicitly, so AllKinds is true for a fresh filter. The days are taken as
    // given, without checking their order.
    f.Kinds = CashKindBit(cdkReceipt) | CashKindBit(cdkPayment);
    return f;
}

bool TCashDocumentFilter::AllKinds() const
{
    const unsigned both = CashKindBit(cdkReceipt) | CashKindBit(cdkPayment);
    // No kind selected means the same as both, so an empty choice does not filter everything out.
    // Other bits in the mask are ignored.
    return (Kinds & both) == 0 || (Kinds & both) == both;
}

int CashReportIndex(const TCashReports& reports, int id)
{
    for (int i = 0; i < reports.size(); ++i)
        if (reports[i].Id == id)
            return i;
    return -1;
}

// An invalid day comes back unchanged.
QDate CashReportPeriodEnd(TCashReportPeriod period, const QDate& day)
{
    if (!day.isValid())
        return day;
    switch (period) {
    case crpDay: return day;
    // Qt numbers Monday 1 to Sunday 7, so the week ends on Sunday: Wednesday 15 May 2024 gives 15
    // + (7 - 3) = 19 May. The end may fall in the next month, as 31 January 2024 gives 4 February.
    case crpWeek: return day.addDays(7 - day.dayOfWeek());
    // Takes the month's real length, so a day in February 2024 gives the 29th.
    default: return QDate(day.year(), day.month(), day.daysInMonth());
    }
}

// --- rights --------------------------------------------------------------------------------

TCashDeskAccess TCashDeskAccess::ForUser(const TUser& user)
{
    // Records the user's rights to the cash function as they stand at this call. The administrator
    // flag is kept beside the permissions, not merged into them, so code that checks access has to
    // look at both.
    TCashDeskAccess access;
    access.UserName = user.DisplayName();
    access.Permissions = user.EffectivePermissions(kCashFunctionKey);
    access.IsAdmin = user.IsAdmin;
    return access;
}

} // namespace vendaro
