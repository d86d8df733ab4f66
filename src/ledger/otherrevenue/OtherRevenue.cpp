/*
 * Keeps the rules for one other-revenue record and for plain lists of them, without touching a
 * database. A kind selects its Polish name and example by ordinal, while storage uses the ordinal
 * plus one. Validation checks a normalized copy and returns only a message, so a caller that goes
 * on to store the record has to normalize it as well. Amount text is converted to and from Money
 * here.
 */
#include "ledger/otherrevenue/OtherRevenue.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"

#include <array>

namespace vendaro {

namespace {

struct TKindTexts {
    const char16_t* Text;
    const char16_t* Example;
};

// The order has to match TOtherRevenueKind, because Texts uses the ordinal as the index. A new
// kind needs its row at the same position, and orkOther has to stay last, since the search by code
// ends there.
constexpr std::array<TKindTexts, 6> kKinds{{
    {u"Odszkodowanie", u"np. odszkodowanie od sprawcy szkody, kara umowna od kontrahenta"},
    {u"Odszkodowanie z ubezpieczenia", u"np. odszkodowanie z polisy AC za uszkodzony samochód firmowy"},
    {u"Dotacja, dofinansowanie", u"np. dofinansowanie z urzędu pracy"},
    {u"Odsetki", u"np. odsetki za zwłokę od kontrahenta"},
    {u"Zwrot wydatków zaliczonych do kosztów", u"np. zwrot nadpłaty za wydatek zaliczony wcześniej do kosztów"},
    {u"Inny przychód", u"opis zdarzenia gospodarczego"},
}};

const TKindTexts& Texts(TOtherRevenueKind kind)
{
    const int index = int(kind);
    // An ordinal outside the table, such as one cast from a stray number, takes the texts of
    // orkOther instead of reading past the array.
    return kKinds[index >= 0 && index < int(kKinds.size()) ? size_t(index) : size_t(orkOther)];
}

const Money kLargestAmount = Money::Parse(u"999999999.99");

} // namespace

int OtherRevenueKindCode(TOtherRevenueKind kind) { return int(kind) + 1; }

TOtherRevenueKind OtherRevenueKindOfCode(int code)
{
    // Searches through OtherRevenueKindCode, so the offset is defined in one function only. Code 2
    // gives orkInsurance; 0 and 7 match nothing and fall through to orkOther.
    for (int k = orkCompensation; k <= orkOther; ++k)
        if (OtherRevenueKindCode(TOtherRevenueKind(k)) == code)
            return TOtherRevenueKind(k);
    return orkOther;
}

QString OtherRevenueKindText(TOtherRevenueKind kind) { return QString::fromUtf16(Texts(kind).Text); }

QString OtherRevenueKindExample(TOtherRevenueKind kind) { return QString::fromUtf16(Texts(kind).Example); }

TOtherRevenue NewOtherRevenue(int companyId, const QDate& date)
{
    TOtherRevenue r;
    r.CompanyId = companyId;
    r.RevenueDate = date;
    r.Kind = orkInsurance;
    return r;
}

TOtherRevenue NormalizedOtherRevenue(const TOtherRevenue& revenue)
{
    TOtherRevenue r = revenue;
    r.DocumentNo = r.DocumentNo.trimmed();
    r.Description = r.Description.trimmed();
    r.Payer = r.Payer.trimmed();
    r.Notes = r.Notes.trimmed();
    return r;
}

QString ValidateOtherRevenue(const TOtherRevenue& revenue)
{
    // Checking the trimmed copy makes a number of spaces only count as empty, and trailing spaces
    // do not use up the length limits. The tests run in a fixed order and the first failure is
    // returned.
    const TOtherRevenue r = NormalizedOtherRevenue(revenue);
    if (r.CompanyId == 0)
        return QStringLiteral("Wybierz firmę - przychód należy do firmy.");
    if (r.DocumentNo.isEmpty())
        return QStringLiteral("Podaj numer dowodu.");
    if (r.DocumentNo.size() > 30)
        return Format("Numer dowodu może mieć najwyżej %d znaków.", 30);
    if (!r.RevenueDate.isValid())
        return QStringLiteral("Podaj datę uzyskania przychodu.");
    if (r.Description.isEmpty())
        return QStringLiteral("Podaj opis zdarzenia (np. za co otrzymano odszkodowanie).");
    if (r.Description.size() > 200)
        return Format("Opis może mieć najwyżej %d znaków.", 200);
    if (r.Amount <= Money())
        return QStringLiteral("Kwota przychodu musi być większa od zera.");
    if (r.Amount > kLargestAmount)
        return QStringLiteral("Kwota przychodu jest za duża.");
    if (r.Payer.size() > 200)
        return Format("Płatnik może mieć najwyżej %d znaków.", 200);
    if (r.Notes.size() > 1000)
        return Format("Uwagi mogą mieć najwyżej %d znaków.", 1000);
    return QString();
}

QString OtherRevenueCaption(const TOtherRevenue& revenue)
{
    return Format("%s z %s - %s", revenue.DocumentNo, FormatDatePl(revenue.RevenueDate),
                  OtherRevenueKindText(revenue.Kind));
}

int OtherRevenueCount(const TOtherRevenueArray& revenues) { return int(revenues.size()); }

void AppendOtherRevenue(TOtherRevenueArray& revenues, const TOtherRevenue& revenue) { revenues.append(revenue); }

int IndexOfOtherRevenue(const TOtherRevenueArray& revenues, int id)
{
    // Unsaved records share Id 0, so a search for 0 finds the first of them.
    for (int i = 0; i < revenues.size(); ++i)
        if (revenues[i].Id == id)
            return i;
    return -1;
}

Money OtherRevenuesTotal(const TOtherRevenueArray& revenues)
{
    Money total;
    for (const TOtherRevenue& r : revenues)
        total += r.Amount;
    return total;
}

bool TryParseOtherRevenueAmount(const QString& text, Money& amount)
{
    QString s = text;
    s.remove(u' ');
    // 0x00A0 is the no-break space, which the removal of ordinary spaces does not catch.
    s.remove(QChar(0x00A0));
    s.remove(QStringLiteral("zł"));
    s.replace(u'.', u',');
    s = s.trimmed();
    // An empty field, or one holding just "zł", is a successful 0. ValidateOtherRevenue then
    // refuses it as not above zero, rather than the parser reporting bad text.
    if (s.isEmpty()) {
        amount = Money();
        return true;
    }
    // A currency value keeps four places, as the amount does in memory.
    TTypedAmountRules rules;
    rules.Places = 4;
    const std::optional<Money> parsed = ParseTypedAmount(s, rules);
    // On failure the caller's amount keeps its previous value.
    if (!parsed)
        return false;
    amount = *parsed;
    return true;
}

QString OtherRevenueMoneyText(Money amount) { return FormatAmountPl(amount, 2) + QStringLiteral(" zł"); }

} // namespace vendaro
