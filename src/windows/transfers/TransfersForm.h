#pragma once
// The working window of the transfers of one company: the transfers of a
// range of execution dates and a choice of states, with new, edit or view,
// delete, approve, cancel and the white-list check over the selection, the
// export into a bank file in a chosen format, and the company accounts and
// file format windows. Without editing rights it only shows.
#include "finance/transfers/Transfer.h"
#include "finance/transfers/TransferFileFormat.h"
#include "finance/transfers/TransferRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class QTableView;

namespace vendaro {

class TAppGridSearch;
class TTransferService;
template <class TRecord>
class TGridBinding;

// Edits a transfer (in and out; the flag asks for viewing only); true when it
// was saved, the stored transfer then in the argument.
using TTransferEditFunc = std::function<bool(TTransfer& transfer, bool readOnly)>;
// Asks a question; true for yes.
using TTransferConfirmFunc = std::function<bool(const QString& question)>;
// Asks for the path of the export file from a proposed name and the extension;
// false (and an empty path) when the user cancelled.
using TTransferSelectFileFunc =
    std::function<bool(const QString& fileName, const QString& extension, QString& path)>;
// The recipients offered by the transfer editor's picker.
using TTransferRecipientsFunc = std::function<TTransferRecipients()>;

class TfrmTransfers : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTransfers(QWidget* owner = nullptr);
    ~TfrmTransfers() override;

    static void Execute(TTransferService* service, int companyId, const QString& companyName, bool canEdit,
                        TTransferRecipientsFunc recipients, QWidget* owner = nullptr);

    void Initialize(TTransferService* service, int companyId, const QString& companyName, bool canEdit,
                    TTransferRecipientsFunc recipients);
    TTransferFilter Filter() const;
    void LoadTransfers(const QList<int>& selectIds);
    void LoadFormats(int selectId);
    void SelectTransfers(const QList<int>& ids);
    // The selected rows' ids; the focused row's alone when nothing is selected.
    QList<int> SelectedIds() const;
    bool FocusedTransfer(TTransfer& transfer) const;
    bool SelectedFormat(TTransferFileFormat& format) const;
    bool NewTransfer();
    bool EditFocused();
    int DeleteSelected();
    int ApproveSelected();
    int CancelSelected();
    int CheckWhiteListSelected();
    bool ExportSelected();
    void ShowAccounts();
    void ShowFormats();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    const TTransfers& Transfers() const { return FTransfers; }
    const TTransferFileFormats& Formats() const { return FFormats; }
    bool CanEdit() const { return FCanEdit; }
    QString SummaryText() const;
    QTableView* View() const { return FView; }
    TAppDateEdit* DateFromEdit() const { return edDateFrom; }
    TAppDateEdit* DateToEdit() const { return edDateTo; }
    QComboBox* StatusCombo() const { return cbStatus; }
    QComboBox* FormatCombo() const { return cbFormat; }
    TAppGridSearch* GridSearch() const { return FGridSearch; }
    QPushButton* RefreshButton() const { return btnRefresh; }
    QPushButton* NewButton() const { return btnNew; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* ApproveButton() const { return btnApprove; }
    QPushButton* CancelTransferButton() const { return btnCancelTransfer; }
    QPushButton* WhiteListButton() const { return btnWhiteList; }
    QPushButton* ExportButton() const { return btnExport; }
    QPushButton* AccountsButton() const { return btnAccounts; }
    QPushButton* FormatsButton() const { return btnFormats; }

    // How the window edits, asks, picks a file and opens its side windows; tests replace them.
    TTransferEditFunc EditTransfer;
    TTransferConfirmFunc Confirm;
    TTransferSelectFileFunc SelectFile;
    std::function<void()> OnShowAccounts;
    std::function<void()> OnShowFormats;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void UpdateSummary();
    void UpdateButtons();
    void FilterChanged();
    // The editor's recipient choice over the recipients function; none without one.
    std::function<bool(TTransferRecipient&)> SelectRecipientFunc();
    // Runs one service step over the selection and reports the outcome.
    int RunOnSelection(const QString& caption, const std::function<void(const TTransfer&)>& step);

    TTransferService* FService = nullptr;
    int FCompanyId = 0;
    bool FCanEdit = false;
    bool FLoading = false;
    TTransfers FTransfers;
    std::unique_ptr<TGridBinding<TTransfer>> FColumns;
    TTransferFileFormats FFormats;
    TTransferRecipientsFunc FRecipients;
    TAppGridSearch* FGridSearch = nullptr;

    TAppDateEdit* edDateFrom = nullptr;
    TAppDateEdit* edDateTo = nullptr;
    QComboBox* cbStatus = nullptr;
    QComboBox* cbFormat = nullptr;
    QTableView* FView = nullptr;
    TAppElidedLabel* lblSummary = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnApprove = nullptr;
    QPushButton* btnCancelTransfer = nullptr;
    QPushButton* btnWhiteList = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnAccounts = nullptr;
    QPushButton* btnFormats = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace vendaro
