/*
 * Turns an approved advance into a tax transfer in two stages. First come the checks: the state,
 * the amount outstanding, the form symbol and the owner's identifier, each refusing with its own
 * text. Only then are the transfer's fields written, so a refusal cannot leave it half filled. The
 * account and the identifier are chosen together from the same number.
 */
#include "tax/pitreturns/AdvanceTransfer.h"

#include "base/Format.h"
#include "finance/transfers/TaxMicroAccount.h"
#include "masterdata/taxsettings/TaxSettings.h"

namespace vendaro {

namespace {

// Two bank lines of 35 characters.
constexpr int kRecipientNameMax = 70;

} // namespace

QString TaxTransferFormSymbol(TTaxForm form)
{
    switch (form) {
    case tfScale: return QStringLiteral("PIT");
    case tfLinear: return QStringLiteral("PPL");
    case tfLumpSum: return QStringLiteral("PPE");
    case tfTaxCard: return {};
    }
    // Reached only by a value outside the listed forms, which is then treated like the tax card:
    // no symbol.
    return {};
}

QString BuildAdvanceTransfer(TTransfer& transfer, const TPitAdvance& advance, const TOwner& owner,
                             const QString& taxOfficeName)
{
    if (advance.State != pasApproved)
        return Format(QString::fromUtf8("Zaliczka za %s nie jest zatwierdzona - przelew tworzy się dla zatwierdzonej "
                                        "zaliczki."),
                      advance.PeriodText());
    // An advance paid in full or overpaid is refused too, so the amount written below is positive.
    if (advance.Outstanding() <= Money())
        return Format(QString::fromUtf8("Zaliczka za %s nie ma kwoty do zapłaty."), advance.PeriodText());
    const QString symbol = TaxTransferFormSymbol(advance.TaxForm);
    if (symbol.isEmpty())
        return QString::fromUtf8("Przy karcie podatkowej nie płaci się zaliczek na podatek dochodowy.");
    QString type, identifier, account;
    // The NIP has priority; the PESEL is tried only when the NIP fails its check.
    if (MicroAccountNipValid(owner.Nip)) {
        type = QStringLiteral("N");
        identifier = owner.Nip;
        account = TaxMicroAccountForNip(owner.Nip);
    } else if (MicroAccountPeselValid(owner.Pesel)) {
        type = QStringLiteral("P");
        identifier = owner.Pesel;
        account = TaxMicroAccountForPesel(owner.Pesel);
    } else {
        return Format(QString::fromUtf8("Właściciel %s nie ma poprawnego NIP ani PESEL - uzupełnij dane w oknie "
                                        "„Właściciele”."),
                      owner.DisplayName());
    }
    const QString office = taxOfficeName.trimmed();
    transfer.Kind = tkTax;
    transfer.RecipientName = (office.isEmpty() ? QString::fromUtf8("Urząd Skarbowy") : office).left(kRecipientNameMax);
    // The caller may pass a transfer already in use, so fields that do not belong to this payment
    // are emptied.
    transfer.RecipientAddress1.clear();
    transfer.RecipientAddress2.clear();
    transfer.RecipientNip.clear();
    transfer.Title.clear();
    transfer.TaxObligationId.clear();
    transfer.ContractorId = 0;
    transfer.RecipientAccount = account;
    transfer.Amount = advance.Outstanding();
    transfer.CurrencyCode = QStringLiteral("PLN");
    transfer.TaxIdentifierType = type;
    transfer.TaxIdentifier = identifier;
    transfer.TaxPeriod = TaxTransferPeriod(advance.Year, advance.PeriodMonth, advance.Quarterly);
    transfer.TaxForm = symbol;
    transfer.WhiteListStatus = twsNotRequired;
    // A monthly advance is written with a two-digit month, so March 2025 becomes "2025-03".
    const QString period = advance.Quarterly ? advance.PeriodText()
                                             : Format(QStringLiteral("%d-%.2d"), advance.Year, advance.PeriodMonth);
    transfer.Notes = Format(QStringLiteral("Zaliczka %s za %s - %s"), TaxFormCaption(advance.TaxForm), period,
                            owner.DisplayName());
    return {};
}

} // namespace vendaro
