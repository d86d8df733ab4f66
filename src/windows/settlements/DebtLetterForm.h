#pragma once
// One payment demand or interest note for one debtor: the user sees its
// invoices, interest and compensation while changing the options, and prints
// it; printing registers the letter once per unchanged set of options when
// the opener gave a register.
#include "finance/debts/DebtCollection.h"
#include "finance/settlements/SettlementSurplus.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vendaro {

class TDebtLetterRepository;
class TInterestRateRepository;
struct TPrintDocument;
template <class TRecord>
class TGridBinding;

// Everything the letter needs, gathered by its opener.
struct TDebtLetterRequest {
    TDebtLetterKind Kind = dlkPaymentDemand;
    TDebtParty Creditor;
    QString CreditorAccount; // may be empty
    QString Place;
    TDebtParty Debtor;
    TDebtInvoices Invoices;
    QDate DocumentDate; // null: today
    TInterestRateRepository* Rates = nullptr;   // may be absent
    TDebtEurRateFunc EurRate;                   // may be absent
    TDebtLetterRepository* Register = nullptr;  // may be absent
    QString CurrentUser;
    TSettlementSurpluses Surpluses;
};

using TDebtLetterPrinterProc = std::function<void(const TPrintDocument& document)>;

class TfrmDebtLetter : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmDebtLetter(QWidget* owner = nullptr);
    ~TfrmDebtLetter() override;

    // Modal, without owner. Errors reading the stored rates reach the caller.
    static void Execute(const TDebtLetterRequest& request);
    static QString PlaceFromAddress(const QString& addressLine2);
    // Empty when the debtor has no surplus above 0.
    static QString SurplusWarning(const TSettlementSurpluses& surpluses, TDebtLetterKind kind);

    void Initialize(const TDebtLetterRequest& request);
    // None of these raises: failures go to the status line and give false.
    bool Rebuild();
    bool Print();
    bool UpdateRates();

    const TDebtLetter& Letter() const { return FLetter; }
    bool HasLetter() const { return FHasLetter; }
    int SavedId() const { return FSavedId; }
    QComboBox* KindCombo() const { return FKind; }
    QLineEdit* NumberEdit() const { return FNumber; }
    QLineEdit* PlaceEdit() const { return FPlace; }
    TAppDateEdit* DocumentDateEdit() const { return FDocumentDate; }
    TAppDateEdit* InterestDateEdit() const { return FInterestDate; }
    TAppNumberEdit* PaymentDaysEdit() const { return FPaymentDays; }
    QComboBox* InterestKindCombo() const { return FInterestKind; }
    QCheckBox* CompensationCheck() const { return FCompensation; }
    TAppDateEdit* PaidFromEdit() const { return FPaidFrom; }
    QLabel* SummaryLabel() const { return FSummary; }
    QLabel* RatesLabel() const { return FRatesInfo; }
    QLabel* SurplusLabel() const { return FSurplusInfo; }
    TAppGridView* View() const { return FView; }

    TDebtLetterPrinterProc Printer;

protected:
    void ThemeChanged() override;

private:
    void BuildOptions();
    void BuildColumns();
    void LoadRates();
    TDebtLetterOptions ReadOptions() const;
    QString ProposedNumber(TDebtLetterKind kind, const QDate& day) const;
    QString ShowSurplusWarning(TDebtLetterKind kind);
    void OptionChanged(QObject* sender);
    void SetNumber(const QString& number);

    TDebtLetterRequest FRequest;
    TReferenceRates FRates;
    TDebtLetter FLetter;
    bool FHasLetter = false;
    bool FLoading = false;
    QComboBox* FKind = nullptr;
    QLineEdit* FNumber = nullptr;
    QLineEdit* FPlace = nullptr;
    TAppDateEdit* FDocumentDate = nullptr;
    TAppDateEdit* FInterestDate = nullptr;
    TAppNumberEdit* FPaymentDays = nullptr;
    QComboBox* FInterestKind = nullptr;
    QCheckBox* FCompensation = nullptr;
    TAppDateEdit* FPaidFrom = nullptr;
    TAppGroup* FOptionsGroup = nullptr;
    QLabel* FSummary = nullptr;
    QLabel* FRatesInfo = nullptr;
    QLabel* FSurplusInfo = nullptr;
    TAppGridView* FView = nullptr;
    std::unique_ptr<TGridBinding<TDebtLetterItem>> FColumns;
    int FSavedId = 0;
    QString FSavedNumber;
};

} // namespace vendaro
