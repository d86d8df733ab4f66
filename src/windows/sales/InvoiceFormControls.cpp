// The invoice window's header controls: loading and showing the invoice,
// reading the controls back, the reactions to edits, the exchange rate, the
// seller's bank accounts and the KSeF row.
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoiceFormInternal.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/AppFormPool.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

namespace vendaro {

namespace {

// An account number compared by its characters alone.
QString AccountKey(const QString& number)
{
    // The ends are trimmed, inner spaces and hyphens dropped and letters raised, so "pl 12-3400"
    // and "PL123400" give the same key. FillBankAccounts() uses it to find the invoice's account
    // among the company's.
    QString key = number.trimmed();
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char('-'));
    return key.toUpper();
}

// Scope guard for the wait cursor. Qt stacks override cursors, so each set needs exactly one
// restore; the destructor gives it even when the guarded lookup throws.
class THourglass {
public:
    THourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// --- showing a loaded invoice -----------------------------------------------------------------

void TfrmInvoice::LoadInvoice()
{
    // The draft is read by the id in FInfo. Issue() puts a new FInfo in place and calls this again
    // when issuing has failed.
    if (!FDefinition || !FDrafts)
        throw EArgumentNilError(invoiceform::kNeedsDefinition);
    ShowLoadedInvoice(FDefinition->Load(*FDrafts, FInfo));
}

// The order matters: the controls are filled before the rate is suggested, because SuggestRate()
// reads the currency, dates and rate from the controls and not from FInvoice.
void TfrmInvoice::ShowLoadedInvoice(const TInvoice& invoice)
{
    FInvoice = invoice;
    // An editable invoice gets its cash-method flag set anew before it is shown; a read-only one
    // keeps the flag it was loaded with. A failure here must not stop the window from opening.
    if (!FReadOnly && !FProforma && FDefinition) {
        try {
            FDefinition->Repository().ApplyCashMethod(FInvoice);
        } catch (...) {
            // The flag stays as loaded.
        }
    }
    ShowInvoice();
    ShowModeText();
    // SuggestRate() tells whether it changed the rate, its date or its table; only then is there
    // something new to put in the draft.
    if (!FInvoice.External && SuggestRate(false))
        StoreDraft();
    // Comes after StoreDraft(), which clears an old error from the status line. If storing failed,
    // its error stays and the rate message is dropped.
    ShowRateMessage();
}

void TfrmInvoice::ShowRestoreWarnings()
{
    if (!FDrafts)
        return;
    QStringList warnings;
    FDrafts->RestoreWarnings(FInfo.Id, warnings);
    if (warnings.isEmpty()) {
        SetStatus(QStringLiteral("Przywrócono niezakończoną edycję faktury."));
        return;
    }
    QString text = warnings.join(QLatin1Char(' ')).trimmed();
    // The pair goes first: replacing the single characters before it would turn one "\r\n" into
    // two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    SetStatus(QStringLiteral("Przywrócono niezakończoną edycję. ") + text, true);
}

void TfrmInvoice::ShowModeText()
{
    if (FReadOnly)
        return;
    if (FInvoice.External)
        SetStatus(QStringLiteral("Faktura z dotychczasowego programu - po rejestracji służy do korekt, rozliczenia zaliczek "
                                 "i zapłat; nie jest wysyłana do KSeF, a jej VAT ujmuje ewidencja tylko przy metodzie "
                                 "kasowej."));
    else if (FProforma)
        SetStatus(QStringLiteral("Zmiany zapisują się na bieżąco w wersji roboczej - „Zapisz” przenosi je do pro formy."));
    else
        SetStatus(QStringLiteral("Zmiany zapisują się na bieżąco w wersji roboczej - „Zapisz” przenosi je do faktury."));
}

void TfrmInvoice::FillCurrencies()
{
    // An empty code stands for PLN. The code is raised to capitals because findText() compares
    // case by default.
    const QString code = FInvoice.CurrencyCode.trimmed().isEmpty() ? QStringLiteral("PLN")
                                                                   : FInvoice.CurrencyCode.trimmed().toUpper();
    int index = FCurrency->findText(code);
    // A currency missing from the list is added, so that showing an invoice cannot switch it to
    // another currency.
    if (index < 0) {
        FCurrency->addItem(code);
        index = FCurrency->count() - 1;
    }
    FCurrency->setCurrentIndex(index);
}

void TfrmInvoice::ShowInvoice()
{
    // The layout kind is taken from the first invoice shown and kept; later calls, such as the
    // reload after a failed issue, leave it alone.
    if (!FLayoutKindSet) {
        FLayoutKindSet = true;
        FLayoutCorrection = IsCorrectionKind(FInvoice.Kind);
    }
    // Filling the controls fires their change signals. Under FLoading the handlers and
    // StoreDraft() return at once; otherwise ApplyControls() would read a half-filled form back
    // into FInvoice. The flag must also fall when a step throws, or later edits would no longer be
    // stored.
    FLoading = true;
    try {
        FIssueDate->SetDate(FInvoice.IssueDate);
        FSaleDate->SetDate(FInvoice.SaleDate);
        FIssuePlace->setText(FInvoice.IssuePlace);
        FillCurrencies();
        FRate->SetValue(Money::FromDouble(FInvoice.ExchangeRate));
        FCalculation->setCurrentIndex(FInvoice.Calculation == icGross ? 1 : 0);
        SelectBuyerOfInvoice();
        // The enum value serves as the list index here, and ApplyControls() casts it back, so the
        // items must stand in the order of TPaymentForm. The exemption list below works the same
        // way.
        FPaymentForm->setCurrentIndex(int(FInvoice.PaymentForm));
        // Only the first payment term has a control; without terms the date is left empty.
        FDueDate->SetDate(FInvoice.PaymentTerms.isEmpty() ? QDate() : FInvoice.PaymentTerms.first().DueDate);
        FillBankAccounts();
        FNotes->setPlainText(FInvoice.Notes);
        FNumber->setText(FInvoice.Number);
        FExternalKsef->setText(FInvoice.ExternalKsefNumber);
        FExemption->setCurrentIndex(int(FInvoice.Exemption));
        FExemptionText->setText(FInvoice.ExemptionText);
        FillProjects();
        FillSeries();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    FExternalGroup->setVisible(FInvoice.External);
    RefreshKsefRow();
    // In a read-only window KsefText() already shows the external number in the KSeF row, so the
    // input field would repeat it.
    if (FReadOnly && FInvoice.External)
        SetControlVisible(FExternalKsef, false);
    if (FIssueButton)
        FIssueButton->setText(FInvoice.External ? QStringLiteral("Zarejestruj") : QStringLiteral("Wystaw"));
    // StoreDraft() sets this again for an editable invoice, since the currency can change after
    // loading.
    FRate->setEnabled(!FReadOnly && FInvoice.IsForeignCurrency());
    SetInvoiceTitle();
    RefreshBuyerInfo();
    RefreshLines();
    RefreshTotals();
    RefreshCashMethodInfo();
}

void TfrmInvoice::SetInvoiceTitle()
{
    // An invoice without a number is called "robocza" once it has an id and "nowa" before that.
    QString number = FInvoice.Number.trimmed();
    if (number.isEmpty())
        number = FInvoice.Id != 0 ? QStringLiteral("robocza") : QStringLiteral("nowa");
    if (FProforma) {
        SetTitle(QStringLiteral("Faktura pro forma ") + number,
                 FReadOnly ? QStringLiteral("Podgląd pro formy") : QStringLiteral("Edycja pro formy"));
        return;
    }
    QString subtitle = FReadOnly ? QStringLiteral("Podgląd - ") + InvoiceStateName(FInvoice.State)
                                 : QStringLiteral("Edycja faktury");
    if (FInvoice.External)
        subtitle += QStringLiteral(" (spoza programu)");
    SetTitle(InvoiceKindName(FInvoice.Kind) + QLatin1Char(' ') + number, subtitle);
}

// --- applying the controls ------------------------------------------------------------------------

void TfrmInvoice::ApplyControls()
{
    // The reverse of ShowInvoice(). ControlsChanged() compares the same fields, so a field added
    // here needs a test there too, or CanClose() would miss an edit to it. The buyer is not read
    // here: SelectBuyer() writes it to FInvoice itself.
    FInvoice.IssueDate = FIssueDate->Date();
    FInvoice.SaleDate = FSaleDate->Date();
    FInvoice.IssuePlace = FIssuePlace->text().trimmed();
    FInvoice.CurrencyCode = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    // The currency code is set before this test, which asks the invoice itself. On a change back
    // to PLN the old rate, its date and its table number are wiped together.
    if (FInvoice.IsForeignCurrency()) {
        FInvoice.ExchangeRate = FRate->Value().ToDouble();
    } else {
        FInvoice.ExchangeRate = 0;
        FInvoice.ExchangeRateDate = QDate();
        FInvoice.ExchangeTableNo.clear();
    }
    FInvoice.Calculation = FCalculation->currentIndex() == 1 ? icGross : icNet;
    if (FPaymentForm->currentIndex() >= 0)
        FInvoice.PaymentForm = TPaymentForm(FPaymentForm->currentIndex());
    const QDate due = FDueDate->Date();
    // Clearing the date removes all payment terms, while a valid date replaces only that of the
    // first: with terms A and B, a new date changes A and leaves B.
    if (!due.isValid()) {
        FInvoice.PaymentTerms.clear();
    } else if (FInvoice.PaymentTerms.isEmpty()) {
        TInvoicePaymentTerm term;
        term.DueDate = due;
        FInvoice.PaymentTerms.append(term);
    } else {
        FInvoice.PaymentTerms.first().DueDate = due;
    }
    ApplyBankAccount();
    FInvoice.Notes = FNotes->toPlainText();
    FInvoice.Exemption = FExemption->currentIndex() >= 1 ? TExemptionBasis(FExemption->currentIndex()) : ebNone;
    FInvoice.ExemptionText = FExemptionText->text().trimmed();
    if (FInvoice.External) {
        FInvoice.Number = FNumber->text().trimmed();
        FInvoice.ExternalKsefNumber = FExternalKsef->text().trimmed();
    }
    // Without a selected choice the stored series stays. FillSeries() leaves the list empty for
    // numbered, external and pro forma invoices, and their SeriesId must survive this call.
    const int series = FSeries->currentIndex();
    if (series >= 0 && series < int(FSeriesChoices.size()))
        FInvoice.SeriesId = FSeriesChoices[series].Id;
}

bool TfrmInvoice::ControlsChanged() const
{
    if (FReadOnly)
        return false;
    // Both sides read an empty currency as PLN and ignore case, so the normalizing done by
    // FillCurrencies() does not count as an edit.
    const QString currency = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    const QString invoiceCurrency = FInvoice.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : FInvoice.CurrencyCode;
    if (currency.compare(invoiceCurrency, Qt::CaseInsensitive) != 0)
        return true;
    if (FIssueDate->Date() != FInvoice.IssueDate || FSaleDate->Date() != FInvoice.SaleDate)
        return true;
    if (FIssuePlace->text().trimmed() != FInvoice.IssuePlace.trimmed())
        return true;
    // In PLN both rates count as 0, whatever the disabled rate field still holds.
    const bool foreign = currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) != 0;
    const double rate = foreign ? FRate->Value().ToDouble() : 0;
    const double invoiceRate = foreign ? FInvoice.ExchangeRate : 0;
    // The rate passes between Money and double, so tiny differences are ignored; a difference of
    // 0.0001 is well above the limit and counts.
    if (std::fabs(rate - invoiceRate) > 0.000001)
        return true;
    if ((FCalculation->currentIndex() == 1 ? icGross : icNet) != FInvoice.Calculation)
        return true;
    // No selection counts as unchanged, as ApplyControls() keeps the old form in that case.
    const TPaymentForm form =
        FPaymentForm->currentIndex() >= 0 ? TPaymentForm(FPaymentForm->currentIndex()) : FInvoice.PaymentForm;
    if (form != FInvoice.PaymentForm)
        return true;
    const QDate due = FInvoice.PaymentTerms.isEmpty() ? QDate() : FInvoice.PaymentTerms.first().DueDate;
    if (FDueDate->Date() != due)
        return true;
    if (FNotes->toPlainText() != FInvoice.Notes)
        return true;
    // Accounts are compared by list position: the choice now selected against the one last shown
    // or applied.
    const int account = FBankAccount->currentIndex();
    if (account >= 0 && account != CurrentAccountChoice())
        return true;
    const TExemptionBasis exemption = FExemption->currentIndex() >= 1 ? TExemptionBasis(FExemption->currentIndex()) : ebNone;
    if (exemption != FInvoice.Exemption || FExemptionText->text().trimmed() != FInvoice.ExemptionText.trimmed())
        return true;
    if (FInvoice.External && (FNumber->text().trimmed() != FInvoice.Number.trimmed() ||
                              FExternalKsef->text().trimmed() != FInvoice.ExternalKsefNumber.trimmed()))
        return true;
    const int series = FSeries->currentIndex();
    if (series >= 0 && series < int(FSeriesChoices.size()) && FSeriesChoices[series].Id != FInvoice.SeriesId)
        return true;
    return false;
}

// --- change handlers ------------------------------------------------------------------------------

void TfrmInvoice::HeaderChanged(QObject* sender)
{
    if (FLoading || FReadOnly)
        return;
    // A rate typed by hand has no table behind it, so the date and table number go. The missing
    // date is also the mark by which SuggestRate(false) recognizes a manual rate and leaves it
    // alone.
    if (sender == FRate) {
        FInvoice.ExchangeRateDate = QDate();
        FInvoice.ExchangeTableNo.clear();
    }
    // Either date can move the reference date of the rate. The result is not needed, as the draft
    // is stored below in both cases.
    if (sender == FIssueDate || sender == FSaleDate)
        SuggestRate(false);
    if (StoreDraft())
        ShowRateMessage();
}

void TfrmInvoice::CurrencyOrPaymentChanged(QObject* sender)
{
    if (FLoading || FReadOnly)
        return;
    // The account and the rate are put into the controls first, because StoreDraft() takes its
    // values from there.
    SelectDefaultBankAccount();
    // The old rate belongs to another currency, so even one typed by hand is replaced. For PLN
    // nothing is looked up and ApplyControls() sets the rate to 0.
    if (sender == FCurrency)
        SuggestRate(true);
    if (StoreDraft())
        ShowRateMessage();
}

bool TfrmInvoice::eventFilter(QObject* watched, QEvent* event)
{
    // QPlainTextEdit has no signal for finished editing, so the notes are stored when the field
    // loses focus, and only if the text differs. The event still goes on to the base class.
    if (watched == FNotes && event->type() == QEvent::FocusOut && !FLoading && !FReadOnly &&
        FNotes->toPlainText() != FInvoice.Notes)
        HeaderChanged(FNotes);
    if (watched == FLinesView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Qt reports the main key as Return and the keypad key as Enter. Returning true ends the
        // event here, so the grid does not handle it as well.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditLine(SelectedLine());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

// --- exchange rate ------------------------------------------------------------------------------------

bool TfrmInvoice::SuggestRate(bool force)
{
    // Puts the looked-up rate in the control and its date and table in FInvoice, but stores
    // nothing; the caller does that. The early exits leave the rate as it was. FLoading is false
    // at the end, so call this only outside loading.
    FRateMessage.clear();
    FRateMessageError = false;
    if (FReadOnly || !Provider<InvoiceRateLookupProvider>() || IsCorrectionKind(FInvoice.Kind))
        return false;
    const QString currency = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    if (currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0)
        return false;
    // A rate other than zero without a date was entered by hand. For example, 4.30 with no date
    // survives a change of the sale date, while the same rate with a date is looked up again.
    if (!force && !FRate->Value().IsZero() && !FInvoice.ExchangeRateDate.isValid())
        return false;
    // The reference date is worked out from an invoice, so a copy gets the dates now in the
    // controls; FInvoice itself has to wait for ApplyControls().
    TInvoice dated = FInvoice;
    dated.IssueDate = FIssueDate->Date();
    dated.SaleDate = FSaleDate->Date();
    const QDate reference = dated.RateReferenceDate();
    if (!reference.isValid())
        return false;
    TInvoiceRate rate;
    QString error;
    bool found = false;
    {
        // The inner block ends the wait cursor as soon as the lookup is done.
        THourglass hourglass;
        found = Provider<InvoiceRateLookupProvider>()(currency, reference, rate, error) && rate.Rate > 0;
    }
    if (found) {
        FRateMessage = rate.Describe(currency, reference);
        FRateMessageError = !rate.Warning.isEmpty();
    } else {
        // Whatever a failed lookup left in the record is thrown away, so no stray date or table
        // number reaches the invoice.
        rate = TInvoiceRate();
        FRateMessage = error.isEmpty() ? Format(QStringLiteral("Brak kursu %s - wpisz kurs ręcznie."), currency) : error;
        FRateMessageError = true;
    }
    const bool changed = std::fabs(rate.Rate - FRate->Value().ToDouble()) > 0.0000001 ||
                         rate.RateDate != FInvoice.ExchangeRateDate || rate.TableNo != FInvoice.ExchangeTableNo;
    // An unchanged rate without a warning needs no message; reopening such a draft leaves the mode
    // text in the status line.
    if (!changed && !FRateMessageError)
        FRateMessage.clear();
    // Without the flag the new value would arrive in HeaderChanged() as a manual rate, which would
    // clear the date and table number and store the draft too early.
    FLoading = true;
    FRate->SetValue(Money::FromDouble(rate.Rate));
    FLoading = false;
    FInvoice.ExchangeRateDate = rate.RateDate;
    FInvoice.ExchangeTableNo = rate.TableNo;
    return changed;
}

void TfrmInvoice::ShowRateMessage()
{
    // An error already in the status line wins. The message is dropped either way, so it cannot
    // turn up after a later edit.
    if (!FRateMessage.isEmpty() && !StatusIsError())
        SetStatus(FRateMessage, FRateMessageError);
    FRateMessage.clear();
}

// --- bank accounts ------------------------------------------------------------------------------------

int TfrmInvoice::CurrentAccountChoice() const { return FShownAccountChoice; }

void TfrmInvoice::FillBankAccounts()
{
    // FAccountChoices, FChoiceCurrencies and the list items share one index: 0 is "(brak)", then
    // come the company accounts from 1, and last, if needed, the invoice's own account. Add to all
    // three together.
    FAccountChoices.clear();
    FChoiceCurrencies.clear();
    QStringList captions;
    FAccountChoices.append(TInvoiceBankAccount());
    FChoiceCurrencies.append(QString());
    captions << QStringLiteral("(brak)");
    for (const TCompanyBankAccount& account : FCompanyAccounts) {
        const TCompanyBankAccount normalized = NormalizeCompanyBankAccount(account);
        FAccountChoices.append(TInvoiceRepository::BankAccountFromCompany(account));
        FChoiceCurrencies.append(normalized.CurrencyCode);
        captions << normalized.Describe();
    }
    int current = 0;
    const int main = MainBankAccountIndex(FInvoice.BankAccounts);
    if (main >= 0) {
        // Here -1 means that the invoice has a main account not yet found among the choices. The
        // search starts at 1 to pass over "(brak)".
        current = -1;
        const QString key = AccountKey(FInvoice.BankAccounts[main].Number);
        for (int i = 1; i < int(FAccountChoices.size()); ++i)
            if (AccountKey(FAccountChoices[i].Number) == key) {
                current = i;
                break;
            }
        // An account that the company list does not have is added at the end, so the invoice keeps
        // it. With two company accounts it gets index 3.
        if (current < 0) {
            const TInvoiceBankAccount& own = FInvoice.BankAccounts[main];
            FAccountChoices.append(own);
            FChoiceCurrencies.append(QString());
            QString caption = own.Number.trimmed();
            if (!own.BankName.trimmed().isEmpty())
                caption += QStringLiteral(" (") + own.BankName.trimmed() + QLatin1Char(')');
            captions << caption;
            current = int(FAccountChoices.size()) - 1;
        }
    }
    FShownAccountChoice = current;
    // Callers may already be loading, so the former value is put back; a plain false would end
    // their guard too early.
    const bool loading = FLoading;
    FLoading = true;
    FBankAccount->clear();
    FBankAccount->addItems(captions);
    FBankAccount->setCurrentIndex(current);
    FLoading = loading;
}

void TfrmInvoice::ApplyBankAccount()
{
    const int selected = FBankAccount->currentIndex();
    // An untouched choice leaves the account list as stored, so its details are not rewritten from
    // the company's present data.
    if (selected < 0 || selected >= int(FAccountChoices.size()) || selected == FShownAccountChoice)
        return;
    const int main = MainBankAccountIndex(FInvoice.BankAccounts);
    // The chosen account goes to the front, the old main one is left out and the others keep their
    // order. With main A and another B, choosing C gives C, B, and choosing "(brak)" gives just B.
    TInvoiceBankAccounts accounts;
    if (selected > 0)
        accounts.append(FAccountChoices[selected]);
    for (int i = 0; i < int(FInvoice.BankAccounts.size()); ++i)
        if (i != main)
            accounts.append(FInvoice.BankAccounts[i]);
    FInvoice.BankAccounts = accounts;
    FShownAccountChoice = selected;
}

bool TfrmInvoice::SelectBankAccount(int index)
{
    if (FReadOnly || index < 0 || index >= FBankAccount->count())
        return false;
    // The signal is held back so that the draft is stored once, by the call below.
    FLoading = true;
    FBankAccount->setCurrentIndex(index);
    FLoading = false;
    return StoreDraft();
}

void TfrmInvoice::SelectDefaultBankAccount()
{
    if (FReadOnly || FPaymentForm->currentIndex() != int(pfTransfer))
        return;
    const QString currency = FCurrency->currentText().isEmpty() ? QStringLiteral("PLN") : FCurrency->currentText();
    const int selected = FBankAccount->currentIndex();
    const int companyCount = int(FCompanyAccounts.size());
    // A company account in the invoice's currency, or with no currency given, is kept. The
    // invoice's own extra account lies beyond companyCount and can be replaced.
    if (selected >= 1 && selected <= companyCount &&
        (FChoiceCurrencies[selected].isEmpty() ||
         FChoiceCurrencies[selected].compare(currency, Qt::CaseInsensitive) == 0))
        return;
    // Only an exact currency match is picked here. For EUR with accounts in PLN and EUR this
    // selects index 2; without a match the selection stays.
    for (int i = 1; i <= companyCount && i < int(FChoiceCurrencies.size()); ++i)
        if (FChoiceCurrencies[i].compare(currency, Qt::CaseInsensitive) == 0) {
            FLoading = true;
            FBankAccount->setCurrentIndex(i);
            FLoading = false;
            return;
        }
}

void TfrmInvoice::ReloadBankAccounts()
{
    if (FDefinition)
        FCompanyAccounts = FDefinition->Repository().CompanyBankAccounts();
    FLoading = true;
    const int selected = FBankAccount->currentIndex();
    FillBankAccounts();
    if (selected >= 0 && selected < FBankAccount->count())
        FBankAccount->setCurrentIndex(selected);
    FLoading = false;
}

void TfrmInvoice::CompanyAccountsClick()
{
    if (FReadOnly || !FDefinition || !Provider<CompanyAccountsEditProvider>())
        return;
    try {
        TCompanyRepository companies(FDefinition->Repository().Connection());
        TCompany company;
        const int companyId = FDefinition->Repository().CompanyId();
        if (!companies.FindById(companyId, company))
            company.Name.clear();
        Provider<CompanyAccountsEditProvider>()(companyId, company.Name);
        ReloadBankAccounts();
        SelectDefaultBankAccount();
        // The account list was refilled under FLoading, so no handler has stored anything; the
        // draft is written only if the controls now differ from the invoice.
        if (ControlsChanged())
            StoreDraft();
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
    }
}

// --- KSeF row -----------------------------------------------------------------------------------------

QString TfrmInvoice::KsefText() const
{
    // The order of the tests is the order of precedence. For an editable external invoice the text
    // is empty, which hides the row, because the number has its own input field.
    if (FInvoice.External)
        return FReadOnly ? FInvoice.ExternalKsefNumber.trimmed() : QString();
    if (FInvoice.Ksef.OutsideKsef)
        return QStringLiteral("Wystawiona poza KSeF (awaria całkowita KSeF)");
    // The note gives way once the KSeF record has moved past pending or rejected; from then on the
    // number or the state is shown.
    if (!FKsefNote.isEmpty() && !FProforma &&
        (!FInvoice.Ksef.Exists || FInvoice.Ksef.State == kisPending || FInvoice.Ksef.State == kisRejected))
        return FKsefNote;
    if (FInvoice.Ksef.Exists) {
        if (!FInvoice.Ksef.KsefNumber.trimmed().isEmpty())
            return FInvoice.Ksef.KsefNumber.trimmed();
        QString text = KsefInvoiceStateName(FInvoice.Ksef.State);
        if (FInvoice.Ksef.Offline)
            text += QStringLiteral(" (offline)");
        return text + QStringLiteral(" - bez numeru KSeF");
    }
    return QString();
}

void TfrmInvoice::RefreshKsefRow()
{
    const QString text = KsefText();
    // The number is worked out apart from the text, which may be a note or a state. Copying is
    // enabled only with a real number, and the tooltip only repeats text that is not accompanied
    // by one.
    const QString number =
        FInvoice.External ? FInvoice.ExternalKsefNumber.trimmed() : FInvoice.Ksef.KsefNumber.trimmed();
    FKsefNumber->setText(text);
    FKsefNumber->setToolTip(number.isEmpty() ? text : QString());
    FKsefGroup->setVisible(!text.isEmpty());
    FCopyKsefButton->setEnabled(!text.isEmpty() && !number.isEmpty());
}

void TfrmInvoice::SetKsefNote(const QString& note)
{
    FKsefNote = note;
    RefreshKsefRow();
}

bool TfrmInvoice::CopyKsefNumber()
{
    const QString number =
        FInvoice.External ? FInvoice.ExternalKsefNumber.trimmed() : FInvoice.Ksef.KsefNumber.trimmed();
    if (number.isEmpty())
        return false;
    TAppClipboard::SetText(number);
    SetStatus(QStringLiteral("Skopiowano numer KSeF do schowka: ") + number);
    return true;
}

} // namespace vendaro
