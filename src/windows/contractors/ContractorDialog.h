#pragma once
// What the small dialogs of a contractor's card share: a status line coloured
// by the validation's kind, and a save that validates, focuses the failing
// field, and then hands the record to the caller's callback.
#include "masterdata/contractors/ContractorValidation.h"
#include "ui/framework/AppCodeForm.h"

#include <QColor>

#include <functional>

namespace vendaro {

// The colour of a status text of the contractor windows by its kind.
QColor ContractorStatusColor(TStatusKind kind);

class TContractorDialog : public TAppCodeForm {
    Q_OBJECT
public:
    using TAppCodeForm::TAppCodeForm;

    TStatusKind StatusKind() const { return FStatusKind; }
    void ShowStatus(const QString& text, TStatusKind kind);

protected:
    // An error result is shown with the focus on its control; otherwise the
    // callback (when given) stores the record: on a refusal its message, or
    // `failedText`, is shown. True when the record was accepted.
    bool SaveChecked(const TValidationResult& result, QWidget* failingControl,
                     const std::function<bool(QString& message)>& store, const QString& failedText,
                     const QString& savedText);
    void ThemeChanged() override;

private:
    TStatusKind FStatusKind = skInfo;
};

} // namespace vendaro
