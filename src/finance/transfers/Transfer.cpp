/*
 * Normalises, validates and describes company accounts and transfers held in memory.
 * NormalizeTransfer makes a cleaned copy, and ValidateTransfer runs the shared checks on it, then
 * those of the transfer's kind, and last measures the title built by BankTitle. Since validation
 * works on its own copy, a caller that wants to keep the cleaned values has to call
 * NormalizeTransfer itself. Checking stops at the first failure, which names a field and carries a
 * message for the user. The remaining functions total and search lists and convert the
 * enumerations to stored codes and display texts.
 */
#include "finance/transfers/Transfer.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/transfers/TransferTitles.h"
#include "masterdata/whitelist/WhiteList.h"

namespace vendaro {

namespace {

// The failure text in ValidateTransfer presents this limit as two lines of kBankLineLength, 70 = 2
// * 35, so the two have to change together.
constexpr int kRecipientNameLength = 70;
constexpr int kBankLineLength = 35;
constexpr int kInvoiceNumberLength = 35;
constexpr int kCollectiveIdLength = 35;
// The messages in ValidateTax spell out 14 and 7, and the one for the account name spells out 100,
// so changing these limits means changing those texts too.
constexpr int kTaxIdentifierLength = 14;
constexpr int kTaxFormLength = 7;
constexpr int kBankTitleLength = 140;
constexpr int kAccountNameLength = 100;

// The white list is required above this amount.
const Money kWhiteListLimit = Money::FromInt(15000);
// The largest amount a bank file takes.
const Money kMaxTransferAmount = Money::Parse(u"9999999999.99");

// The zero date and everything before it counts as no date.
bool IsEmptyDate(const QDate& date) { return !date.isValid() || date <= QDate(1899, 12, 30); }

QString UpperTrimmed(const QString& text) { return text.trimmed().toUpper(); }

// The message must not be empty, because IsValid looks at the message alone and would take the
// failure for a success.
TTransferValidationResult Failure(TTransferField field, const QString& message) { return {field, message}; }

// Expects a normalised transfer: the title is already trimmed, so one made of spaces counts as
// empty.
TTransferValidationResult ValidateStandard(const TTransfer& t)
{
    if (t.Title.isEmpty())
        return Failure(tfTitle, QStringLiteral("Podaj tytuł przelewu."));
    // The title keeps the user's letter case while CollectiveId is upper-cased, hence the
    // comparison that ignores case.
    if (!t.CollectiveId.isEmpty() && !t.Title.startsWith(t.CollectiveId, Qt::CaseInsensitive))
        return Failure(tfTitle, Format("Tytuł przelewu za kilka faktur z KSeF musi zaczynać się od identyfikatora "
                                       "zbiorczego KSeF %s.",
                                       t.CollectiveId));
    return {};
}

TTransferValidationResult ValidateSplitPayment(const TTransfer& t)
{
    // Checked before the empty INV field, so a payment with a collective identifier and no invoice
    // number gets the message naming the identifier to enter.
    if (!t.CollectiveId.isEmpty() && t.InvoiceNumber.compare(t.CollectiveId, Qt::CaseInsensitive) != 0)
        return Failure(tfInvoiceNumber, Format("W podzielonej płatności za kilka faktur z KSeF pole INV musi zawierać "
                                               "identyfikator zbiorczy KSeF %s.",
                                               t.CollectiveId));
    // The shared checks let an empty recipient NIP pass; here the NIP is tested without that
    // exception, because it becomes part of the split-payment title.
    if (!IsValidWhiteListNip(t.RecipientNip))
        return Failure(tfRecipientNip, QStringLiteral("Podzielona płatność wymaga NIP dostawcy (odbiorcy przelewu)."));
    if (t.InvoiceNumber.isEmpty())
        return Failure(tfInvoiceNumber,
                       QStringLiteral("Podaj numer KSeF faktury albo numer faktury spoza KSeF (INV)."));
    if (t.InvoiceNumber.size() > kInvoiceNumberLength)
        return Failure(tfInvoiceNumber,
                       Format("Numer KSeF / faktury może mieć najwyżej %d znaków.", kInvoiceNumberLength));
    if (t.VatAmount <= Money())
        return Failure(tfVatAmount, QStringLiteral("Podaj kwotę VAT większą od zera."));
    // VAT equal to the whole transfer is accepted, so a transfer of 230 with 230 of VAT passes.
    if (t.VatAmount > t.Amount)
        return Failure(tfVatAmount, QStringLiteral("Kwota VAT nie może być większa od kwoty przelewu."));
    return {};
}

TTransferValidationResult ValidateTax(const TTransfer& t)
{
    if (!IsValidTaxIdentifierType(t.TaxIdentifierType))
        return Failure(tfTaxIdentifier, QStringLiteral("Wybierz typ identyfikatora zobowiązanego."));
    if (t.TaxIdentifier.isEmpty())
        return Failure(tfTaxIdentifier, QStringLiteral("Podaj identyfikator zobowiązanego (np. NIP)."));
    // The NIP check applies to type "N" alone; identifiers of the other types are tested for
    // presence and length. The type has been upper-cased by NormalizeTransfer, so "n" is
    // recognised too.
    if (t.TaxIdentifierType == u"N" && !IsValidWhiteListNip(t.TaxIdentifier))
        return Failure(tfTaxIdentifier, QStringLiteral("Nieprawidłowy NIP zobowiązanego."));
    if (t.TaxIdentifier.size() > kTaxIdentifierLength)
        return Failure(tfTaxIdentifier, QStringLiteral("Identyfikator może mieć najwyżej 14 znaków."));
    // Only the length is tested: "26R" is the shortest form with 3 characters and "26M10" has 5.
    if (t.TaxPeriod.size() < 3 || t.TaxPeriod.size() > 7)
        return Failure(tfTaxPeriod,
                       QStringLiteral("Podaj okres w formacie przelewu podatkowego, np. 26M10, 26K03, 26R."));
    if (t.TaxForm.isEmpty() || t.TaxForm.size() > kTaxFormLength)
        return Failure(tfTaxForm,
                       QStringLiteral("Podaj symbol formularza lub płatności (do 7 znaków), np. VAT-7, PIT-5L, PPL."));
    return {};
}

} // namespace

// ---- company accounts --------------------------------------------------------------------

TCompanyBankAccount TCompanyBankAccount::MakeNew(int companyId)
{
    TCompanyBankAccount account;
    account.CompanyId = companyId;
    account.CurrencyCode = QStringLiteral("PLN");
    account.Active = true;
    return account;
}

TCompanyBankAccount NormalizeCompanyBankAccount(const TCompanyBankAccount& account)
{
    TCompanyBankAccount result = account;
    result.Name = account.Name.trimmed();
    result.AccountNumber = WhiteListAccount(account.AccountNumber);
    result.CurrencyCode = UpperTrimmed(account.CurrencyCode);
    if (result.CurrencyCode.isEmpty())
        result.CurrencyCode = QStringLiteral("PLN");
    return result;
}

QString TCompanyBankAccount::Validate() const
{
    // The checks see the cleaned copy, so a number typed with spaces can pass while this record
    // still holds the spaces; normalise the record separately before relying on its fields.
    const TCompanyBankAccount a = NormalizeCompanyBankAccount(*this);
    if (a.CompanyId == 0)
        return QStringLiteral("Rachunek musi należeć do firmy.");
    if (!IsValidNrb(a.AccountNumber))
        return QStringLiteral("Podaj polski numer rachunku NRB (26 cyfr) z poprawną sumą kontrolną.");
    if (a.Name.size() > kAccountNameLength)
        return QStringLiteral("Opis rachunku może mieć najwyżej 100 znaków.");
    // Only the first character is tested for being a letter.
    if (a.CurrencyCode.size() != 3 || a.CurrencyCode[0] < u'A' || a.CurrencyCode[0] > u'Z')
        return QStringLiteral("Podaj kod waluty ISO 4217, np. PLN.");
    return {};
}

QString TCompanyBankAccount::Describe() const
{
    QString text = FormatNrb(WhiteListAccount(AccountNumber));
    const QString name = Name.trimmed();
    if (!name.isEmpty())
        text = name + QStringLiteral(" - ") + text;
    // The currency is named just when it differs from PLN, so accounts in złoty have no suffix.
    if (!CurrencyCode.isEmpty() && CurrencyCode != u"PLN")
        text += QStringLiteral(" (") + CurrencyCode + u')';
    return text;
}

// ---- transfers ------------------------------------------------------------------------------

TTransfer TTransfer::MakeNew(int companyId, const QDate& date)
{
    TTransfer t;
    t.CompanyId = companyId;
    t.Kind = tkStandard;
    t.Status = tsDraft;
    t.CurrencyCode = QStringLiteral("PLN");
    t.ExecutionDate = date;
    t.TaxIdentifierType = QStringLiteral("N");
    t.WhiteListStatus = twsNotRequired;
    return t;
}

QString TTransfer::BankTitle() const
{
    // The message is built from the fields as they stand, without cleaning them. ValidateTransfer
    // calls this on a normalised copy, so a title made from a raw record may differ from the one
    // that was measured.
    switch (Kind) {
    case tkSplitPayment: return SplitPaymentTitle(VatAmount, RecipientNip, InvoiceNumber, Title);
    case tkTax:
        return TaxTransferTitle(TaxIdentifierType, TaxIdentifier, TaxPeriod, TaxForm, TaxObligationId, Title);
    case tkStandard: break;
    }
    return Title.trimmed();
}

bool TTransfer::RequiresWhiteList() const
{
    // The limit itself is still exempt: 15000.00 needs no check and 15000.01 does. An empty
    // currency does not count as PLN here, although NormalizeTransfer would fill it in, so ask a
    // normalised transfer.
    return Kind != tkTax && Amount > kWhiteListLimit && CurrencyCode.compare(u"PLN", Qt::CaseInsensitive) == 0;
}

QString TTransfer::Describe() const
{
    QString text = FormatTransferAmount(Amount) + u' ' + (CurrencyCode.isEmpty() ? QStringLiteral("PLN") : CurrencyCode);
    const QString name = RecipientName.trimmed();
    if (!name.isEmpty())
        text += QStringLiteral(" - ") + name;
    return text;
}

void TTransfer::ApplyRecipient(const TTransferRecipient& recipient)
{
    ContractorId = recipient.ContractorId;
    // The cuts use the same limits as ValidateTransfer, so a chosen recipient does not fail there
    // for a name or address that is too long.
    RecipientName = recipient.Name.trimmed().left(kRecipientNameLength);
    RecipientAddress1 = recipient.Address1.trimmed().left(kBankLineLength);
    RecipientAddress2 = recipient.Address2.trimmed().left(kBankLineLength);
    RecipientNip = WhiteListNip(recipient.Nip);
    RecipientAccount = WhiteListAccount(recipient.AccountNumber);
}

TTransfer NormalizeTransfer(const TTransfer& transfer)
{
    TTransfer t = transfer;
    t.PayerAccount = WhiteListAccount(t.PayerAccount);
    t.RecipientAccount = WhiteListAccount(t.RecipientAccount);
    // The list holds pointers to the fields of the local copy, so the loop trims them in place.
    for (QString* text : {&t.RecipientName, &t.RecipientAddress1, &t.RecipientAddress2, &t.Title, &t.InvoiceNumber,
                          &t.TaxObligationId, &t.Notes})
        *text = text->trimmed();
    t.RecipientNip = WhiteListNip(t.RecipientNip);
    t.CurrencyCode = UpperTrimmed(t.CurrencyCode);
    if (t.CurrencyCode.isEmpty())
        t.CurrencyCode = QStringLiteral("PLN");
    for (QString* text : {&t.TaxIdentifierType, &t.TaxPeriod, &t.TaxForm, &t.CollectiveId})
        *text = UpperTrimmed(*text);
    // Inner spaces and dashes go for every identifier type, so "123-456-32-18" becomes
    // "1234563218" before the NIP and length checks.
    t.TaxIdentifier = UpperTrimmed(t.TaxIdentifier).remove(u' ').remove(u'-');

    const bool split = t.Kind == tkSplitPayment;
    for (TTransferDocument& document : t.Documents) {
        document.Number = document.Number.trimmed();
        document.KsefNumber = UpperTrimmed(document.KsefNumber);
        // VAT parts have a meaning in a split payment alone; clearing them keeps leftovers from an
        // earlier kind out of the documents.
        if (!split)
            document.VatAmount = Money();
    }
    // One document follows the transfer's amounts.
    if (t.Documents.size() == 1) {
        // A transfer of 1230 with one document of 1000 gets a document of 1230. Two or more
        // documents keep their own amounts, and ValidateTransfer compares their sum with the
        // transfer.
        t.Documents[0].Amount = t.Amount;
        if (split)
            t.Documents[0].VatAmount = t.VatAmount;
    }
    if (!split) {
        t.InvoiceNumber.clear();
        t.VatAmount = Money();
    }
    // Fields of the other kinds are emptied, so values left from a change of kind reach neither
    // the checks nor the stored copy. The type "N" set by MakeNew also goes on a transfer that is
    // not a tax one, so turning a normalised record into a tax transfer needs the type set again.
    if (t.Kind == tkTax) {
        t.CollectiveId.clear();
        t.Documents.clear();
    } else {
        t.TaxIdentifierType.clear();
        t.TaxIdentifier.clear();
        t.TaxPeriod.clear();
        t.TaxForm.clear();
        t.TaxObligationId.clear();
    }
    return t;
}

TTransferValidationResult ValidateTransfer(const TTransfer& transfer)
{
    const TTransfer t = NormalizeTransfer(transfer);
    if (!IsValidNrb(t.PayerAccount))
        return Failure(tfPayerAccount, QStringLiteral("Wybierz rachunek firmy, z którego ma być wykonany przelew."));
    if (t.RecipientName.isEmpty())
        return Failure(tfRecipientName, QStringLiteral("Podaj nazwę odbiorcy."));
    if (t.RecipientName.size() > kRecipientNameLength)
        return Failure(tfRecipientName, Format("Nazwa odbiorcy może mieć najwyżej %d znaków (2 wiersze po %d).",
                                               kRecipientNameLength, kBankLineLength));
    if (t.RecipientAddress1.size() > kBankLineLength || t.RecipientAddress2.size() > kBankLineLength)
        return Failure(tfRecipientAddress,
                       Format("Wiersz adresu odbiorcy może mieć najwyżej %d znaków.", kBankLineLength));
    if (!IsValidNrb(t.RecipientAccount))
        return Failure(tfRecipientAccount,
                       QStringLiteral("Podaj polski numer rachunku odbiorcy NRB (26 cyfr) z poprawną sumą kontrolną."));
    // Both numbers are reduced to digits by now, so the same account written with different
    // spacing is still caught.
    if (t.RecipientAccount == t.PayerAccount)
        return Failure(tfRecipientAccount, QStringLiteral("Rachunek odbiorcy jest taki sam jak rachunek firmy."));
    // An empty NIP is fine for an ordinary or tax transfer; ValidateSplitPayment is stricter.
    if (!t.RecipientNip.isEmpty() && !IsValidWhiteListNip(t.RecipientNip))
        return Failure(tfRecipientNip, QStringLiteral("Nieprawidłowy NIP odbiorcy."));
    if (t.Amount <= Money())
        return Failure(tfAmount, QStringLiteral("Podaj kwotę przelewu większą od zera."));
    if (t.Amount > kMaxTransferAmount)
        return Failure(tfAmount, QStringLiteral("Kwota przelewu jest za duża."));
    if (t.CurrencyCode != u"PLN")
        return Failure(tfCurrency, QStringLiteral("Przelew krajowy wykonuje się w złotych (PLN)."));
    if (IsEmptyDate(t.ExecutionDate))
        return Failure(tfExecutionDate, QStringLiteral("Podaj datę realizacji przelewu."));
    if (t.Documents.size() > 1) {
        // The sum has to match exactly: documents of 1000 and 230 need a transfer of 1230. A
        // single document needs no comparison, as normalising has already given it the transfer's
        // amount, which is how a part of one invoice can be paid.
        const Money total = TransferDocumentsTotal(t.Documents);
        if (total != t.Amount)
            return Failure(tfAmount, Format("Kwota przelewu za kilka faktur (%s) musi być równa sumie kwot faktur (%s) - "
                                            "inną kwotę zapłać przelewem za jedną fakturę.",
                                            FormatTransferAmount(t.Amount), FormatTransferAmount(total)));
    }
    // Reported at the title because TTransferField has no value for the identifier, which the user
    // sees at the start of an ordinary title.
    if (t.CollectiveId.size() > kCollectiveIdLength)
        return Failure(tfTitle,
                       Format("Identyfikator zbiorczy KSeF może mieć najwyżej %d znaków.", kCollectiveIdLength));

    // The default result has an empty message and so counts as valid until a kind's check replaces
    // it.
    TTransferValidationResult byKind;
    switch (t.Kind) {
    case tkStandard: byKind = ValidateStandard(t); break;
    case tkSplitPayment: byKind = ValidateSplitPayment(t); break;
    case tkTax: byKind = ValidateTax(t); break;
    }
    if (!byKind.IsValid())
        return byKind;

    // Measured last, when the fields that go into the message have passed their own checks. The
    // limit covers the VAT or tax fields as well as the user's text, so a text that fits an
    // ordinary transfer can be too long for the other kinds.
    if (t.BankTitle().size() > kBankTitleLength)
        return Failure(tfTitle, Format("Tytuł przelewu (razem z polami komunikatu) może mieć najwyżej %d znaków - "
                                       "skróć opis.",
                                       kBankTitleLength));
    return {};
}

// ---- documents and lists ---------------------------------------------------------------------

TTransferDocument MakeTransferDocument(int purchaseId, const QString& number, const QString& ksefNumber, Money amount,
                                       Money vatAmount)
{
    // The values follow the field order of TTransferDocument. Amount and VatAmount share a type,
    // so swapping them there or here would still compile.
    return {purchaseId, number.trimmed(), UpperTrimmed(ksefNumber), amount, vatAmount};
}

// The VAT is part of each document's Amount and is not added again; an empty list gives zero.
Money TransferDocumentsTotal(const TTransferDocuments& documents)
{
    Money total;
    for (const TTransferDocument& document : documents)
        total += document.Amount;
    return total;
}

QString TransferDocumentNumbers(const TTransferDocuments& documents, const QString& separator)
{
    QStringList numbers;
    numbers.reserve(documents.size());
    // A document without a number still takes its place, so the joined text then has two
    // separators in a row.
    for (const TTransferDocument& document : documents)
        numbers << document.Number.trimmed();
    return numbers.join(separator);
}

Money TransfersTotal(const TTransfers& transfers)
{
    Money total;
    // Amounts are added whatever the status or currency, so filter the list first when cancelled
    // transfers should not count.
    for (const TTransfer& transfer : transfers)
        total += transfer.Amount;
    return total;
}

QString FormatTransferAmount(Money amount) { return FormatAmountPl(amount); }

int IndexOfAccount(const TCompanyBankAccounts& accounts, int id)
{
    // The first match wins. New records share the id 0, so looking for 0 finds the first unsaved
    // one and does not tell them apart.
    for (qsizetype i = 0; i < accounts.size(); ++i)
        if (accounts[i].Id == id)
            return int(i);
    return -1;
}

int IndexOfTransfer(const TTransfers& transfers, int id)
{
    for (qsizetype i = 0; i < transfers.size(); ++i)
        if (transfers[i].Id == id)
            return int(i);
    return -1;
}

// ---- codes and texts ----------------------------------------------------------------------------

int TransferKindToCode(TTransferKind kind) { return int(kind) + 1; }
// The code follows the enumerator's position, so tsExported at ordinal 2 is stored as 3. Add new
// values at the end, since inserting one earlier would change the meaning of codes already stored.
int TransferStatusToCode(TTransferStatus status) { return int(status) + 1; }
// Unlike kinds and statuses, this code has no offset: twsNotRequired is stored as 0.
int TransferWhiteListStatusToCode(TTransferWhiteListStatus status) { return int(status); }

TTransferKind TransferKindFromCode(int code)
{
    // The range is checked before the cast, which would otherwise yield a value that no switch
    // below handles. A new kind has to raise the upper bound, or its stored code 4 would be
    // refused on reading.
    if (code < 1 || code > 3)
        throw EArgumentOutOfRangeError(Format("Nieznany rodzaj przelewu: %d.", code));
    return TTransferKind(code - 1);
}

TTransferStatus TransferStatusFromCode(int code)
{
    if (code < 1 || code > 4)
        throw EArgumentOutOfRangeError(Format("Nieznany stan przelewu: %d.", code));
    return TTransferStatus(code - 1);
}

TTransferWhiteListStatus TransferWhiteListStatusFromCode(int code)
{
    // Zero is a valid code here, so the range is 0 to 3 for the four statuses.
    if (code < 0 || code > 3)
        throw EArgumentOutOfRangeError(Format("Nieznany status białej listy przelewu: %d.", code));
    return TTransferWhiteListStatus(code);
}

QString TransferKindText(TTransferKind kind)
{
    // There is no default label, so a compiler with switch warnings on can point at a kind without
    // a text; a value outside the enumeration gives an empty string.
    switch (kind) {
    case tkStandard: return QStringLiteral("Przelew zwykły");
    case tkSplitPayment: return QStringLiteral("Podzielona płatność (MPP)");
    case tkTax: return QStringLiteral("Przelew podatkowy (US)");
    }
    return {};
}

QString TransferStatusText(TTransferStatus status)
{
    switch (status) {
    case tsDraft: return QStringLiteral("roboczy");
    case tsApproved: return QStringLiteral("do wysłania");
    case tsExported: return QStringLiteral("wyeksportowany");
    case tsCancelled: return QStringLiteral("anulowany");
    }
    return {};
}

QString TransferWhiteListStatusText(TTransferWhiteListStatus status)
{
    switch (status) {
    case twsNotRequired: return QStringLiteral("nie dotyczy");
    case twsNotChecked: return QStringLiteral("nie sprawdzono");
    case twsListed: return QStringLiteral("rachunek na wykazie");
    case twsNotListed: return QStringLiteral("rachunek spoza wykazu");
    }
    return {};
}

QString TransferKindElixirCode(TTransferKind kind)
{
    // These are codes for the bank and are independent of the stored ones: a split payment is
    // stored as 2 but gives "53" here.
    switch (kind) {
    case tkStandard: return QStringLiteral("51");
    case tkSplitPayment: return QStringLiteral("53");
    case tkTax: return QStringLiteral("71");
    }
    return {};
}

} // namespace vendaro
