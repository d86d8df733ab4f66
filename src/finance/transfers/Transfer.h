#pragma once
// Domestic bank transfers: the company's own accounts, the transfer with the
// purchase invoices it pays, the recipients offered from the contractors, the
// kinds, states and white-list statuses with their stored codes and texts, and
// the pure functions that normalise, validate and describe them. Nothing here
// touches the database or the screen.
//
// A transfer is always a domestic transfer in złoty from one of the company's
// accounts to a Polish account number (NRB): ordinary, split payment (MPP,
// whose title carries the VAT message) or tax (whose title carries the tax
// message, see TransferTitles.h).
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace vendaro {

VENDARO_EXCEPTION(ETransferError, Exception);

// Stored as ordinal + 1 in `przelew.rodzaj`.
enum TTransferKind { tkStandard, tkSplitPayment, tkTax };
// Stored as ordinal + 1 in `przelew.stan`.
enum TTransferStatus { tsDraft, tsApproved, tsExported, tsCancelled };
// Stored as the ordinal in `przelew.status_bialej_listy`.
enum TTransferWhiteListStatus { twsNotRequired, twsNotChecked, twsListed, twsNotListed };
// The field a validation failure points at.
enum TTransferField {
    tfNone,
    tfPayerAccount,
    tfRecipientName,
    tfRecipientAddress,
    tfRecipientAccount,
    tfRecipientNip,
    tfAmount,
    tfCurrency,
    tfTitle,
    tfExecutionDate,
    tfInvoiceNumber,
    tfVatAmount,
    tfTaxIdentifier,
    tfTaxPeriod,
    tfTaxForm,
};

// A set of states (the list filter of the repository); empty means every state.
class TTransferStatuses {
public:
    TTransferStatuses() = default;
    TTransferStatuses(std::initializer_list<TTransferStatus> statuses)
    {
        for (TTransferStatus status : statuses)
            Include(status);
    }
    void Include(TTransferStatus status) { FBits |= 1u << unsigned(status); }
    void Exclude(TTransferStatus status) { FBits &= ~(1u << unsigned(status)); }
    bool Contains(TTransferStatus status) const { return (FBits & (1u << unsigned(status))) != 0; }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TTransferStatuses&) const = default;

private:
    unsigned FBits = 0;
};

using TTransferTexts = QStringList;

// One account of the company from which transfers are made (and which sales
// invoices offer for payment).
struct TCompanyBankAccount {
    int Id = 0;             // 0 for a new account
    int CompanyId = 0;
    QString Name;           // description, at most 100 characters
    QString AccountNumber;  // NRB, 26 digits
    QString CurrencyCode;   // three capital letters; "PLN" for a new account
    bool IsDefault = false; // the company's default account in its currency
    bool Active = false;    // transfers may be ordered from it

    // An empty account of the company: currency "PLN", active.
    static TCompanyBankAccount MakeNew(int companyId);
    // The first failure on the normalised copy; empty when valid.
    QString Validate() const;
    // "Rachunek główny - 12 3456 7890 1234 5678 9012 3456", " (EUR)" for another currency.
    QString Describe() const;
    bool operator==(const TCompanyBankAccount&) const = default;
};

using TCompanyBankAccounts = QList<TCompanyBankAccount>;

// Name trimmed, number to its digits, currency trimmed and upper-cased ("PLN" when empty).
TCompanyBankAccount NormalizeCompanyBankAccount(const TCompanyBankAccount& account);

// One purchase invoice paid by a transfer.
struct TTransferDocument {
    int PurchaseId = 0;  // 0 when none
    QString Number;
    QString KsefNumber;  // upper case
    Money Amount;        // the part of the transfer paying this invoice
    Money VatAmount;     // the VAT part of a split payment; 0 for other kinds
    bool operator==(const TTransferDocument&) const = default;
};

using TTransferDocuments = QList<TTransferDocument>;

// A recipient offered for choice.
struct TTransferRecipient {
    int ContractorId = 0;
    QString Name;
    QString Address1;
    QString Address2;
    QString Nip;
    QString AccountNumber;
    bool operator==(const TTransferRecipient&) const = default;
};

using TTransferRecipients = QList<TTransferRecipient>;

// The ordering company as export files write it.
struct TTransferPayer {
    QString Name;
    QString Address1;
    QString Address2;
    QString Nip;
};

struct TTransfer {
    int Id = 0;                 // 0 until first saved
    int CompanyId = 0;
    TTransferKind Kind = tkStandard;
    TTransferStatus Status = tsDraft;
    int CompanyAccountId = 0;   // the company account it is paid from
    QString PayerAccount;       // copied from the company account on save
    QString RecipientName;      // at most 70 characters (two bank lines of 35)
    QString RecipientAddress1;  // at most 35
    QString RecipientAddress2;  // at most 35
    QString RecipientAccount;   // NRB
    QString RecipientNip;       // 10 digits or empty
    int ContractorId = 0;       // 0 when typed in
    Money Amount;
    QString CurrencyCode;       // "PLN" for a valid transfer
    QString Title;              // the user's text (the TXT field of MPP and tax titles)
    QDate ExecutionDate;
    QString InvoiceNumber;      // split payment: the INV field, at most 35
    Money VatAmount;            // split payment
    QString TaxIdentifierType;  // tax transfer: one of TaxIdentifierTypes()
    QString TaxIdentifier;      // tax transfer: at most 14
    QString TaxPeriod;          // tax transfer: "26M10", 3 to 7 characters
    QString TaxForm;            // tax transfer: "VAT-7", 1 to 7 characters
    QString TaxObligationId;    // tax transfer: first in the TXT field
    TTransferWhiteListStatus WhiteListStatus = twsNotRequired;
    QDateTime WhiteListDate;    // invalid: never checked
    QString WhiteListEvidence;  // "Plik płaski <date> nr <n>", stored cut to 50
    int ExportId = 0;           // 0: never exported
    QString CreatedBy;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;       // invalid: never changed
    QString Notes;
    QString CollectiveId;       // KSeF collective identifier, upper case, at most 35
    TTransferDocuments Documents;

    // A new ordinary draft of the company for the day: "PLN", type "N", no white list.
    static TTransfer MakeNew(int companyId, const QDate& date);
    // The title sent to the bank: the split-payment or tax message, or the trimmed title.
    QString BankTitle() const;
    // Not a tax transfer, above 15 000,00 and in PLN.
    bool RequiresWhiteList() const;
    // Drafts and transfers to be sent; exported and cancelled ones are read-only.
    bool CanEdit() const { return Status == tsDraft || Status == tsApproved; }
    // "1 230,00 PLN - Hurtownia Elektronika Sp. z o.o."
    QString Describe() const;
    bool IsMultiInvoice() const { return Documents.size() > 1; }
    // Copies the recipient (name and address cut to the bank's lines, NIP and
    // account to their digits); other fields stay.
    void ApplyRecipient(const TTransferRecipient& recipient);
    bool operator==(const TTransfer&) const = default;
};

using TTransfers = QList<TTransfer>;

struct TTransferValidationResult {
    TTransferField Field = tfNone;
    QString Message;
    bool IsValid() const { return Message.isEmpty(); }
};

// The normalised copy of a transfer (digits of accounts and NIP, trimmed texts,
// the fields of the other kinds emptied, one document's amounts taken over).
TTransfer NormalizeTransfer(const TTransfer& transfer);
// The first failure of the rules on the normalised copy; the caller's record is not changed.
TTransferValidationResult ValidateTransfer(const TTransfer& transfer);

TTransferDocument MakeTransferDocument(int purchaseId, const QString& number, const QString& ksefNumber, Money amount,
                                       Money vatAmount);
Money TransferDocumentsTotal(const TTransferDocuments& documents);
QString TransferDocumentNumbers(const TTransferDocuments& documents, const QString& separator);
Money TransfersTotal(const TTransfers& transfers);
// "1 234 567,89".
QString FormatTransferAmount(Money amount);

// The position of the record with the id; -1 when absent.
int IndexOfAccount(const TCompanyBankAccounts& accounts, int id);
int IndexOfTransfer(const TTransfers& transfers, int id);

int TransferKindToCode(TTransferKind kind);
int TransferStatusToCode(TTransferStatus status);
int TransferWhiteListStatusToCode(TTransferWhiteListStatus status);
// A code outside the table raises EArgumentOutOfRangeError.
TTransferKind TransferKindFromCode(int code);
TTransferStatus TransferStatusFromCode(int code);
TTransferWhiteListStatus TransferWhiteListStatusFromCode(int code);

QString TransferKindText(TTransferKind kind);
QString TransferStatusText(TTransferStatus status);
QString TransferWhiteListStatusText(TTransferWhiteListStatus status);
// The Elixir transaction code: "51", "53", "71".
QString TransferKindElixirCode(TTransferKind kind);

} // namespace vendaro
