#pragma once
// "Faktury cykliczne do wystawienia": the occurrences of the company's
// recurring templates due on a day, overdue ones included. The user previews
// a row's invoice, checks rows and issues them, each in its own transaction;
// the new invoices then go by e-mail and to KSeF as their templates ask. The
// KSeF send runs on a worker while the window stays usable.
#include "masterdata/company/Company.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "sales/recurring/RecurringInvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "windows/sales/InvoicesKsef.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace vendaro {

class TAppGridView;
class TfrmRecurringDue;

// Called once after the window is made and before its first load.
using TRecurringDueConfigureProc = std::function<void(TfrmRecurringDue& form)>;
// Shows an invoice that is not stored.
using TRecurringInvoiceViewerProc = std::function<void(const TInvoice& invoice)>;

// Tells a background send whether its window still exists; read and written
// on the main thread only.
struct TRecurringDueGuard {
    bool Alive = true;
};

class TfrmRecurringDue : public TAppCodeForm {
    Q_OBJECT
public:
    // The repository is not owned; raises EArgumentNilError without it. A null
    // day starts the day edit at today. Does not load the list.
    TfrmRecurringDue(QWidget* owner, TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                     const QString& userName, const QDate& day = QDate());
    ~TfrmRecurringDue() override;

    static void Execute(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                        const QString& userName, const TRecurringDueConfigureProc& configure = {});
    // The start-up reminder: asks to open the list when something is due; true when it was opened.
    static bool Remind(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                       const QString& userName, const TRecurringDueConfigureProc& configure = {});

    void LoadDue(const QDate& day);
    int SelectedIndex() const;
    bool IsChecked(int index) const;
    void SetChecked(int index, bool value);
    QString RowResult(int index) const;
    // Checks the rows without a result; unchecks every row.
    void CheckAll();
    void UncheckAll();
    bool Preview(int index);
    // Asks first; 0 when the user declines.
    int AskIssueChecked();
    // The number of invoices issued.
    int IssueChecked();
    // The checked rows not processed in this load, ascending.
    QList<int> PendingIndexes() const;

    void EnableKsef(IInvoicesKsefOutboxPtr outbox, const QString& environmentCode,
                    TInvoicesKsefGatewayFactory gatewayFactory);
    // Null removes the hook.
    void EnableEmail(IInvoiceEmailPtr email);

    TRecurringInvoiceRepository* Recurring() const { return FRecurring.get(); }
    const TRecurringDueItems& Items() const { return FItems; }
    TAppGridView* View() const { return FView; }
    TAppDateEdit* DayEdit() const { return FDay; }
    QLabel* SummaryLabel() const { return FSummary; }
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QPushButton* CheckAllButton() const { return FCheckAllButton; }
    QPushButton* UncheckAllButton() const { return FUncheckAllButton; }
    QPushButton* PreviewButton() const { return FPreviewButton; }
    QPushButton* IssueButton() const { return FIssueButton; }
    bool Busy() const { return FBusy; }
    QString KsefStatus() const { return FKsefStatus; }
    const IInvoiceEmailPtr& Email() const { return FEmail; }
    const IInvoicesKsefOutboxPtr& KsefOutbox() const { return FKsefOutbox; }

    // Default: the read-only invoice window.
    TRecurringInvoiceViewerProc Viewer;
    bool CanSend = false;
    bool RunInBackground = true;

protected:
    bool CanClose() override;

private:
    void BuildLayout();
    void FillGrid();
    void UpdateSummary();
    void UpdateButtons();
    void SetRowResult(int index, const QString& text);
    void AppendStatus(const QString& text, bool isError);
    void SendIssued(const TRecurringIssueResults& results, const QList<int>& rows);
    void SendToKsef(const QList<int>& invoiceIds);
    void ApplyKsef(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                   const IInvoicesKsefGatewayPtr& gateway, const QString& workerError);
    void DayChanged();

    TInvoiceRepository* FInvoices;
    std::unique_ptr<TRecurringInvoiceRepository> FRecurring;
    TCompany FCompany;
    bool FCanEdit;
    QString FUserName;
    TRecurringDueItems FItems;
    QStringList FResults;
    TGridBinding<TRecurringDueItem> FColumns;
    TAppDateEdit* FDay = nullptr;
    QLabel* FSummary = nullptr;
    TAppGridView* FView = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QPushButton* FCheckAllButton = nullptr;
    QPushButton* FUncheckAllButton = nullptr;
    QPushButton* FPreviewButton = nullptr;
    QPushButton* FIssueButton = nullptr;
    IInvoiceEmailPtr FEmail;
    IInvoicesKsefOutboxPtr FKsefOutbox;
    QString FKsefEnvironment;
    TInvoicesKsefGatewayFactory FKsefGateway;
    bool FBusy = false;
    QString FKsefStatus;
    std::shared_ptr<TRecurringDueGuard> FGuard;
};

} // namespace vendaro
