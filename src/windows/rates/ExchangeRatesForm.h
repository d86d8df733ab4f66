#pragma once
// "Kursy walut": the stored exchange rates of a year (and a currency), manual
// rates for users with the right, the central bank's rates of a year, and the
// previous-day rate of an event date as documents take it.
#include "masterdata/rates/ExchangeRate.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <vector>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TAppGridSearch;
class TAppGridView;
class TExchangeRateService;

// A question with a text; true on yes.
using TExchangeRateConfirmFunc = std::function<bool(const QString& question)>;

class TfrmExchangeRates : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmExchangeRates(QWidget* owner = nullptr);
    ~TfrmExchangeRates() override;

    static void Execute(TExchangeRateService* service, bool canEdit);
    // Binds the session's service (may be null) and the edit right, and fills the window.
    void Initialize(TExchangeRateService* service, bool canEdit);

    // A rate as users type it: a comma or a dot, blanks and no-break spaces between digits.
    static bool TryParseRate(const QString& text, double& value);

    int SelectedYear() const;
    QString SelectedCurrency() const;
    void SetFilter(int year, const QString& currency);
    void LoadRates(int selectId);
    bool SelectRate(int id);
    int SelectedRateId() const;

    void NewManualRate();
    void SetManualRate(const QString& currency, const QDate& date, const QString& rate, const QString& tableNo);
    bool EditSelectedRate();
    bool SaveManualRate();
    bool DeleteSelectedRate();
    bool DownloadRates();
    bool LookupPreviousDayRate(const QString& currency, const QDate& eventDate);

    const std::vector<TExchangeRate>& Rates() const { return FRates; }
    int EditId() const { return FEditId; }
    bool CanEdit() const { return FCanEdit; }
    TExchangeRateConfirmFunc Confirm;
    QString LookupResultText() const;

    QComboBox* cbYear = nullptr;
    QComboBox* cbCurrency = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnDelete = nullptr;
    TAppGridView* tvRates = nullptr;
    QLineEdit* edManualCurrency = nullptr;
    TAppDateEdit* edManualDate = nullptr;
    QLineEdit* edManualRate = nullptr;
    QLineEdit* edManualTableNo = nullptr;
    QPushButton* btnNewRate = nullptr;
    QPushButton* btnSaveRate = nullptr;
    QLineEdit* edLookupCurrency = nullptr;
    TAppDateEdit* edLookupDate = nullptr;
    QPushButton* btnLookup = nullptr;
    QLabel* lblLookupResult = nullptr;

protected:
    void ThemeChanged() override;

private:
    enum TStatusKind { skHint, skSuccess, skError };

    QDate Today() const;
    void FillYears();
    void FillCurrencies();
    void FilterChange();
    void UpdateButtons();
    const TExchangeRate* SelectedRate() const;
    void ShowStatus(const QString& text, TStatusKind kind);

    TExchangeRateService* FService = nullptr;
    bool FCanEdit = false;
    std::vector<TExchangeRate> FRates;
    std::unique_ptr<TGridBinding<TExchangeRate>> FColumns;
    int FEditId = 0;
    bool FLoading = false;
    TStatusKind FStatusKind = skHint;
    bool FLookupIsError = false;
    TAppGridSearch* FGridSearch = nullptr;
};

} // namespace vendaro
