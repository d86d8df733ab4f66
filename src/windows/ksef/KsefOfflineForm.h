#pragma once
// The choice of an offline mode for one invoice (issue mode: the reason and,
// for an unavailability or failure of KSeF, its announced end), or the entry
// of the announced end of an outage for all offline invoices of that reason
// (end mode). The window only collects and checks; it writes nothing.
#include "sales/invoices/InvoiceTypes.h"
#include "ui/framework/AppCodeForm.h"

#include <QDate>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace vendaro {

class TAppDateEdit;

class TfrmKsefOffline : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmKsefOffline(QWidget* owner, bool endMode);

    void Initialize(const QString& number, const QDate& issueDate);
    TKsefOfflineReason SelectedReason() const;
    bool SelectReason(TKsefOfflineReason reason);
    // The end day when the reason needs one and a day is entered; null otherwise.
    QDate SelectedEndDate() const;
    void UpdateInfo();
    bool Validate(QString& message) const;
    void OkClick();

    static bool ChooseIssue(const QString& number, const QDate& issueDate, TKsefOfflineReason& reason, QDate& endDate);
    static bool ChooseEnd(TKsefOfflineReason& reason, QDate& endDate);

    QComboBox* ReasonCombo() const { return FReason; }
    TAppDateEdit* EndDateEdit() const { return FEndDate; }
    QLabel* DeadlineInfo() const { return FDeadlineInfo; }
    QPushButton* OkButton() const { return FOkButton; }

private:
    bool FEndMode;
    std::vector<TKsefOfflineReason> FReasons;
    QDate FIssueDate;
    QComboBox* FReason = nullptr;
    TAppDateEdit* FEndDate = nullptr;
    QLabel* FDeadlineInfo = nullptr;
    QPushButton* FOkButton = nullptr;
};

} // namespace vendaro
