#pragma once
// "Stopka faktury": the two footer texts a company puts on the sales invoices
// it issues from now on, and the program's own line that every FA(3) file gets.
#include "masterdata/company/Company.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppCodeForm.h"

#include <QPlainTextEdit>

namespace vendaro {

class TfrmInvoiceFooter : public TAppCodeForm {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a repository.
    TfrmInvoiceFooter(QWidget* owner, TInvoiceRepository* repository, const TCompany& company, bool canEdit);

    // True when the texts were saved.
    static bool Execute(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                        QWidget* owner = nullptr);

    TInvoiceFooterSettings Settings() const;
    bool Save();

    QPlainTextEdit* Text1Memo() const { return FText1; }
    QPlainTextEdit* Text2Memo() const { return FText2; }
    QPushButton* SaveButton() const { return FSave; }
    QPushButton* CloseButton() const { return FClose; }
    QLabel* AttributionLabel() const { return FAttribution; }

protected:
    QWidget* InitialFocusControl() const override { return FText1; }

private:
    TInvoiceRepository* FRepository;
    TCompany FCompany;
    bool FCanEdit;
    QPlainTextEdit* FText1 = nullptr;
    QPlainTextEdit* FText2 = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FClose = nullptr;
    QLabel* FAttribution = nullptr;
};

} // namespace vendaro
