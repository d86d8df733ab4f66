#pragma once
// The files attached to one purchase invoice (a policy, a contract): add,
// open, save as and delete. Opening writes a private copy (a folder only the
// user may enter, the file readable by the user alone) and hands a regular
// file of a type that runs no code to the desktop's opener.
#include "purchases/invoices/PurchaseRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace vendaro {

template <class TRecord>
class TGridBinding;

// The size in kilobytes as the window shows it: "1,5".
QString PurchaseAttachmentKbText(qint64 bytes);
// The stored name reduced to a plain file name: no folders, no separators.
QString SafeAttachmentFileName(const QString& storedName);
// True for files that run code when opened (scripts, programs, desktop entries).
bool IsExecutableAttachmentName(const QString& fileName);
// The private folder of the copies (created 0700 on first use); empty when it cannot be made.
QString PurchaseAttachmentsTempFolder();

class TfrmPurchaseAttachments : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmPurchaseAttachments(QWidget* owner, TPurchaseRepository* repository, int invoiceId,
                            const QString& invoiceNumber, const QString& login, bool canEdit);
    ~TfrmPurchaseAttachments() override;

    static void Execute(TPurchaseRepository* repository, int invoiceId, const QString& invoiceNumber,
                        const QString& login, bool canEdit);

    void LoadItems();
    bool AddFile(const QString& path);
    bool OpenSelected();
    bool SaveSelectedAs(const QString& path);
    bool DeleteSelected();
    bool SelectedItem(TPurchaseAttachment& item) const;

    const TPurchaseAttachments& Items() const { return FItems; }
    // Opens a written copy; empty: the desktop's opener. The path of the last copy.
    std::function<bool(const QString& path)> FOpener;
    QString LastCopyPath() const { return FLastCopyPath; }

    QLineEdit* DescriptionEdit = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* SaveAsButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    TAppGridView* View = nullptr;

private:
    void UpdateButtons();

    TPurchaseRepository* FRepository;
    int FInvoiceId;
    QString FLogin;
    bool FCanEdit;
    TPurchaseAttachments FItems;
    std::unique_ptr<TGridBinding<TPurchaseAttachment>> FColumns;
    QString FLastCopyPath;
};

} // namespace vendaro
