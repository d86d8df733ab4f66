#pragma once
// A small modal window that picks one transfer recipient from a list handed
// to it, narrowed by a search over the name (Polish letters, spaces and
// hyphens ignored), the NIP and the account number.
#include "finance/transfers/Transfer.h"
#include "ui/framework/AppCodeForm.h"
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace vendaro {

template <class TRecord>
class TGridBinding;

// Upper case, Polish letters to their Latin base, without spaces and hyphens.
QString TransferRecipientSearchKey(const QString& text);

class TfrmTransferRecipientSelect : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTransferRecipientSelect(QWidget* owner = nullptr);
    ~TfrmTransferRecipientSelect() override;

    // True with the chosen recipient; false (and an empty recipient) otherwise.
    static bool Execute(const TTransferRecipients& recipients, TTransferRecipient& recipient,
                        QWidget* owner = nullptr);

    void Initialize(const TTransferRecipients& recipients);
    void SetFilter(const QString& text);
    // Takes the focused row; false with a hint on the status line without one.
    bool SelectFocused();

    const TTransferRecipients& VisibleRecipients() const { return FVisible; }
    const TTransferRecipient& Selected() const { return FSelected; }
    QLineEdit* SearchEdit() const { return edSearch; }
    QTableView* View() const { return FView; }
    QPushButton* SelectButton() const { return btnSelect; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* InitialFocusControl() const override;
    void ThemeChanged() override;

private:
    void Choose();

    TTransferRecipients FRecipients;
    TTransferRecipients FVisible;
    std::unique_ptr<TGridBinding<TTransferRecipient>> FColumns;
    TTransferRecipient FSelected;

    QLineEdit* edSearch = nullptr;
    QTableView* FView = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace vendaro
