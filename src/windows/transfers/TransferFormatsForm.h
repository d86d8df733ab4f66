#pragma once
// The bank file layouts shared by all companies: the built-in ones and the
// users' own. Lists them all (inactive ones too) and adds, changes or views,
// copies and deletes them; without editing rights it only shows them.
#include "finance/transfers/TransferFileFormat.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;

class TTransferService;

// Edits a format (in and out; the flag asks for viewing only); true when it
// was saved, the stored format then in the argument.
using TTransferFormatEditFunc = std::function<bool(TTransferFileFormat& format, bool readOnly)>;
// Asks a question; true for yes.
using TTransferFormatConfirmFunc = std::function<bool(const QString& question)>;

class TfrmTransferFormats : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTransferFormats(QWidget* owner = nullptr);
    ~TfrmTransferFormats() override;

    // The ids are the transfers chosen in the transfers list: the editor's preview runs over them.
    static void Execute(TTransferService* service, int companyId, const QList<int>& ids, bool canEdit,
                        QWidget* owner = nullptr);

    void Initialize(TTransferService* service, int companyId, const QList<int>& ids, bool canEdit);
    void LoadFormats(int selectId);
    bool SelectFormat(int id);
    bool SelectedFormat(TTransferFileFormat& format) const;
    // "<name> (kopia)", then "<name> (kopia 2)" and on while the name is taken.
    QString CopyName(const QString& name) const;
    bool AddFormat();
    bool EditSelected();
    bool CopySelected();
    bool DeleteSelected();
    // Errors in the theme's error colour, other texts in its success colour.
    void SetStatus(const QString& text, bool isError = false);

    const TTransferFileFormats& Formats() const { return FFormats; }
    bool CanEdit() const { return FCanEdit; }
    QTableView* View() const { return FView; }
    QPushButton* AddButton() const { return btnAdd; }
    QPushButton* EditButton() const { return btnEdit; }
    QPushButton* CopyButton() const { return btnCopy; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* CloseButton() const { return btnClose; }

    // How a format is edited and how a deletion is confirmed; tests replace them.
    TTransferFormatEditFunc EditFormat;
    TTransferFormatConfirmFunc Confirm;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void UpdateButtons();

    TTransferService* FService = nullptr;
    int FCompanyId = 0;
    QList<int> FIds;
    bool FCanEdit = false;
    TTransferFileFormats FFormats;
    std::unique_ptr<TGridBinding<TTransferFileFormat>> FColumns;

    QTableView* FView = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace vendaro
