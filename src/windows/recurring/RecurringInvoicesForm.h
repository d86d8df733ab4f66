#pragma once
// "Faktury cykliczne": the list of the company's recurring invoice templates,
// with their next issue, their last issue and their state. From it the user
// creates, edits, pauses, resumes and deletes templates and opens the list of
// invoices due for issue.
#include "masterdata/company/Company.h"
#include "sales/recurring/RecurringInvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"
#include "windows/sales/InvoicesKsef.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QPushButton;

namespace vendaro {

class IInvoiceEmail;
class TAppGridSearch;
class TAppGridView;
class TfrmRecurringDue;

// Opens the editor on a template; true when it was saved, savedId is its id then.
using TRecurringTemplateEditorFunc = std::function<bool(const TRecurringTemplate& t, int& savedId)>;
// Opens the window of invoices due for issue.
using TRecurringDueEditorProc = std::function<void()>;

class TfrmRecurringInvoices : public TAppCodeForm {
    Q_OBJECT
public:
    // The repository is not owned; raises EArgumentNilError without it.
    TfrmRecurringInvoices(QWidget* owner, TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                          const QString& userName);
    ~TfrmRecurringInvoices() override;

    static void Execute(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                        const QString& userName);
    static QString StateText(const TRecurringTemplateItem& item);

    // Keeps the selected template (or selectId when not 0) focused.
    void LoadTemplates(int selectId);
    int SelectedIndex() const;
    bool TryGetItem(int index, TRecurringTemplateItem& item) const;
    void UpdateButtons();
    QDate Today() const;

    bool NewTemplate();
    bool EditTemplate(int index);
    bool ToggleActive(int index);
    // Asks first; false when the user declines.
    bool AskDeleteTemplate(int index);
    bool DeleteTemplate(int index);
    void OpenDue();
    // Kept only to be handed to the due window.
    void EnableKsef(IInvoicesKsefOutboxPtr outbox, const QString& environmentCode,
                    TInvoicesKsefGatewayFactory gatewayFactory);
    void EnableEmail(std::shared_ptr<IInvoiceEmail> email);
    // Gives the due window this list's KSeF hooks, e-mail hook and send right.
    void ConfigureDue(TfrmRecurringDue& form);

    TRecurringInvoiceRepository* Recurring() const { return FRecurring.get(); }
    const TRecurringTemplateItems& Items() const { return FItems; }
    TAppGridView* View() const { return FView; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    QPushButton* NewButton() const { return FNewButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* ActiveButton() const { return FActiveButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* DueButton() const { return FDueButton; }

    // Default: the template editor over this window's repository, read-only without the edit right.
    TRecurringTemplateEditorFunc TemplateEditor;
    // Default: the due window over this list's repository, configured by ConfigureDue.
    TRecurringDueEditorProc DueEditor;
    bool CanSend = false;
    // Default: the program clock.
    std::function<QDateTime()> Clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void FillGrid();
    int SelectedId() const;
    void ShowDueCount();

    TInvoiceRepository* FInvoices;
    std::unique_ptr<TRecurringInvoiceRepository> FRecurring;
    TCompany FCompany;
    bool FCanEdit;
    QString FUserName;
    TRecurringTemplateItems FItems;
    TGridBinding<TRecurringTemplateItem> FColumns;
    TAppGridView* FView = nullptr;
    TAppGridSearch* FGridSearch = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FEditButton = nullptr;
    QPushButton* FActiveButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FDueButton = nullptr;
    std::shared_ptr<IInvoiceEmail> FEmail;
    IInvoicesKsefOutboxPtr FKsefOutbox;
    QString FKsefEnvironment;
    TInvoicesKsefGatewayFactory FKsefGateway;
};

} // namespace vendaro
