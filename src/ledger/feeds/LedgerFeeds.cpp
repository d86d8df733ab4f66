/*
 * Gives the records read from payroll, contracts, owners' ZUS and business trips their Polish
 * texts, and holds the money and date rules that go with them. The texts become captions,
 * descriptions and notes of ledger entries. The rules settle the PPK deadline, match an owner to
 * the payer, order ZUS payments and divide a payment between its parts. The functions work only on
 * the values passed in and change none of them.
 */
#include "ledger/feeds/LedgerFeeds.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"

#include <algorithm>

namespace vendaro {

namespace {

// The label carries its own trailing space, because the amount is appended directly after it.
struct TTextPart {
    const char16_t* Label;
    Money Amount;
};

// "Składki płatnika: " and the parts that are not 0, joined with ", ", then ".".
QString ContributionParts(std::initializer_list<TTextPart> parts)
{
    QStringList texts;
    for (const TTextPart& part : parts)
        if (!part.Amount.IsZero())
            texts << QString::fromUtf16(part.Label) + FormatLedgerMoney(part.Amount);
    if (texts.isEmpty())
        return {};
    return QStringLiteral("Składki płatnika: ") + texts.join(QStringLiteral(", ")) + u'.';
}

// Keeps only the digits 0 to 9, so "PL 123-45" and "12345" compare as equal.
QString Digits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

} // namespace

QString DisposalKindText(TLedgerDisposalKind kind)
{
    switch (kind) {
    case ldkSale: return QStringLiteral("Sprzedaż");
    case ldkLiquidation: return QStringLiteral("Likwidacja");
    case ldkShortage: return QStringLiteral("Niedobór");
    case ldkDonation: return QStringLiteral("Darowizna, nieodpłatne przekazanie");
    case ldkWithdrawal: return QStringLiteral("Wycofanie do majątku prywatnego");
    case ldkOther: return QStringLiteral("Inne");
    case ldkReturn: return QStringLiteral("Zwrot do sprzedawcy");
    // No kind gives an empty text, as does a value outside the enumeration.
    case ldkNone: break;
    }
    return {};
}

// ---- civil-law contracts ----

QString TContractLedgerBill::Caption() const
{
    return Format(QStringLiteral("Rachunek %s do umowy %s"), Number, ContractNumber);
}

QString TContractLedgerBill::Description() const
{
    return (ContractKind == lckSpecificWork ? QStringLiteral("Wynagrodzenie z umowy o dzieło ")
                                            : QStringLiteral("Wynagrodzenie z umowy zlecenia ")) +
           ContractNumber;
}

QString TContractLedgerBill::ContributionsDescription() const
{
    QString caption = Caption();
    // The caption continues a sentence here, so its capital is lowered: "Składki ZUS płatnika -
    // rachunek 5 do umowy 12". The empty check guards the access to the first character.
    if (!caption.isEmpty())
        caption[0] = caption[0].toLower();
    return QStringLiteral("Składki ZUS płatnika - ") + caption;
}

QString TContractLedgerBill::ContributionsText() const
{
    if (PayerContributions().IsZero())
        return {};
    return ContributionParts({{u"społeczne ", PayerSocial()}, {u"FP i FS ", LaborFund}, {u"FGŚP ", Fgsp}});
}

// ---- payroll ----

QString TPayrollLedgerEntry::Caption() const
{
    return Format(QStringLiteral("Lista płac %s za %.2d.%d"), Number, Month, Year);
}

QString TPayrollLedgerEntry::ContributionsText() const
{
    if (PayerContributions().IsZero())
        return {};
    return ContributionParts(
        {{u"społeczne ", PayerSocial}, {u"FP i FS ", LaborFund}, {u"FGŚP ", Fgsp}, {u"FEP ", Fep}});
}

QString TPayrollLedgerEntry::PpkText() const
{
    if (PpkEmployer.IsZero())
        return {};
    return QStringLiteral("Wpłaty PPK pracodawcy: ") + FormatLedgerMoney(PpkEmployer) + u'.';
}

QDate PpkPaymentDeadline(const QDate& day)
{
    if (!day.isValid())
        return {};
    // Goes through the first day of the month, so the length of the next month plays no part: both
    // 1 and 31 January give 15 February, and a December day gives 15 January of the next year.
    const QDate next = QDate(day.year(), day.month(), 1).addMonths(1);
    return QDate(next.year(), next.month(), 15);
}

bool PayrollPayerMatches(const TOwner& owner, const TCompany& company)
{
    const QString ownerDigits = Digits(owner.Nip);
    // An owner without a NIP cannot be told apart from the payer and is accepted; one with a NIP
    // must have the same digits as the company.
    if (ownerDigits.isEmpty())
        return true;
    return ownerDigits == Digits(company.Nip);
}

// ---- owners' ZUS ----

TLedgerZusPayments SortZusPaymentsByDate(const TLedgerZusPayments& payments)
{
    TLedgerZusPayments sorted = payments;
    // A stable sort keeps payments of the same day in the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TLedgerZusPayment& a, const TLedgerZusPayment& b) {
        return a.PaymentDate < b.PaymentDate;
    });
    return sorted;
}

Money OwnerShareOfZusPayment(Money payment, Money declarationDue, const TZusPayrollPart& payrollPart)
{
    const Money payrollTotal = payrollPart.Total();
    // Both amounts are positive, so the payment is shared in proportion: 500 zł against 1000 zł of
    // the owner's and 3000 zł of payroll gives the owner 125 zł.
    if (payrollTotal > Money() && declarationDue > Money())
        return MulDivToGrosz(payment, declarationDue, declarationDue + payrollTotal, TRoundingMode::HalfEven);
    if (payrollTotal <= Money())
        return payment;
    // Only the payroll part is owed here, so none of the payment belongs to the owner.
    return {};
}

TZusPaymentSplit SplitZusPayment(const TLedgerZusDeclaration& declaration, Money amount)
{
    TZusPaymentSplit split;
    const Money total = declaration.SocialPart + declaration.LaborFund + declaration.HealthPart;
    // Also prevents a division by zero when the declaration has no parts.
    if (total.IsZero() || amount.IsZero())
        return split;
    split.Social = MulDivToGrosz(amount, declaration.SocialPart, total, TRoundingMode::HalfEven);
    split.LaborFund = MulDivToGrosz(amount, declaration.LaborFund, total, TRoundingMode::HalfEven);
    // Health takes what is left rather than being rounded itself, so the three parts add up to the
    // amount: 100 zł over three equal parts gives 33.33, 33.33 and 33.34.
    split.Health = amount - split.Social - split.LaborFund;
    return split;
}

// ---- business trips ----

Money TBusinessTripLedgerEntry::Column15Pln() const
{
    // For an owner or a cooperating person the cost is the tax cost amount; for anyone else it is
    // the exempt amount.
    return PersonKind == ltpOwner || PersonKind == ltpCooperating ? TaxCostPln : ExemptPln;
}

QString TBusinessTripLedgerEntry::Caption() const
{
    QString caption = QStringLiteral("Delegacja ") + Number + QStringLiteral(" - ") + PersonName;
    if (!Destination.isEmpty())
        caption += QStringLiteral(", ") + Destination;
    if (!Purpose.isEmpty())
        caption += QStringLiteral(" (") + Purpose + u')';
    return caption;
}

} // namespace vendaro
