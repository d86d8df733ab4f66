#pragma once
// The partners of a civil partnership as CEIDG lists them under the
// company's NIP, with those already among the owners marked; the user picks
// one who is not, to be added as a new owner. The window only chooses.
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/registries/OnlineRegistry.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

class QPushButton;

namespace vendaro {

class TAppGridView;

class TfrmCeidgPartners : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmCeidgPartners(QWidget* owner, const QList<TCeidgEntry>& partners, const TOwners& owners,
                      const TCompany& company);

    // The index of the chosen partner; -1 unless the window closed with a choice.
    static int Execute(const QList<TCeidgEntry>& partners, const TOwners& owners, const TCompany& company,
                       QWidget* parent = nullptr);
    // Whether the partner is already an owner: by the digits of the NIP, or
    // by first and last name (blanks around them and the case of A-Z ignored).
    static bool IsKnown(const TCeidgEntry& partner, const TOwners& owners);

    int SelectedIndex() const;
    bool SelectPartner(int index);
    bool Choose();

    const QList<TCeidgEntry>& Partners() const { return FPartners; }
    QPushButton* ChooseButton() const { return FAddButton; }
    int Chosen() const { return FChosen; }
    TAppGridView* View() const { return FView; }

private:
    // One grid row of a partner, numbered from 1.
    struct TRow {
        int Number = 0;
        QString LastName;
        QString FirstName;
        QString Nip;
        QString Regon;
        QString Status;
        QDate StartDate;
        QString Known;
    };

    void Fill();
    void UpdateButton();

    QList<TCeidgEntry> FPartners;
    TOwners FOwners;
    QList<TRow> FRows;
    TGridBinding<TRow> FColumns;
    TAppGridView* FView = nullptr;
    QPushButton* FAddButton = nullptr;
    int FChosen = -1;
};

} // namespace vendaro
