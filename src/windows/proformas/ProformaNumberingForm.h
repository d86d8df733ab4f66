#pragma once
// "Numeracja pro form": the company's pro forma number pattern and counting
// period, with the number the next pro forma would get shown as they change.
#include "sales/proforma/ProformaRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>

namespace vendaro {

class TfrmProformaNumbering : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmProformaNumbering(QWidget* owner, TProformaRepository* proformas, bool canEdit, const QDate& today);

    // True when the settings were saved.
    static bool Execute(TProformaRepository* proformas, bool canEdit, const QDate& today);

    TProformaNumbering Numbering() const;
    void RefreshPreview();
    bool Save();

    QLineEdit* PatternEdit() const { return FPattern; }
    QComboBox* PeriodCombo() const { return FPeriod; }
    QLabel* PreviewLabel() const { return FPreview; }
    QPushButton* SaveButton() const { return FSaveButton; }

protected:
    QWidget* InitialFocusControl() const override { return FCanEdit ? FPattern : nullptr; }

private:
    TProformaRepository* FProformas;
    bool FCanEdit;
    QDate FToday;
    QLineEdit* FPattern = nullptr;
    QComboBox* FPeriod = nullptr;
    QLabel* FPreview = nullptr;
    QPushButton* FSaveButton = nullptr;
};

} // namespace vendaro
