/*
 * Lists the CEIDG partners in a grid and returns the index of the one the user picks. The
 * constructor copies the partners and owners, defines the columns and calls Fill, which builds one
 * row per partner and marks those IsKnown finds among the owners. A hidden row number links the
 * grid back to FPartners, and SelectedIndex turns it into a list index. Choose stores that index
 * in FChosen and closes with mrOk, the one result for which Execute passes it on.
 */
#include "windows/owners/CeidgPartnersForm.h"

#include "base/Format.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace vendaro {

namespace {

// Lets NIPs written differently compare equal: "123-456-78-90" and "PL 1234567890" both give
// "1234567890". Only the ASCII digits 0-9 are kept, so text without them gives an empty string.
QString Digits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// Case ignored for A-Z only: "Ł" and "ł" stay different letters.
bool SameName(const QString& a, const QString& b)
{
    const QString x = a.trimmed();
    const QString y = b.trimmed();
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < x.size(); ++i) {
        QChar p = x[i];
        QChar q = y[i];
        // Capital letters lie 32 below the small ones in ASCII: "a" is 97 and "A" is 65. So
        // "Nowak" equals "NOWAK".
        if (p >= u'a' && p <= u'z')
            p = QChar(p.unicode() - 32);
        if (q >= u'a' && q <= u'z')
            q = QChar(q.unicode() - 32);
        if (p != q)
            return false;
    }
    return true;
}

} // namespace

TfrmCeidgPartners::TfrmCeidgPartners(QWidget* owner, const QList<TCeidgEntry>& partners, const TOwners& owners,
                                     const TCompany& company)
    : TAppCodeForm(owner, QStringLiteral("Wspólnicy z CEIDG"),
                   Format("Spółka cywilna %s (NIP %s)", company.ShortName, company.FormattedNip())),
      FPartners(partners), FOwners(owners)
{
    setObjectName(QStringLiteral("frmCeidgPartners"));
    resize(900, 480);
    AddLabel("lblInfo", Body(),
             QStringLiteral("Wspólnicy spółki cywilnej według CEIDG (także byli - status „wykreślona”). Wybierz "
                            "wspólnika spoza kartoteki i kliknij „Dodaj jako właściciela” - imię, nazwisko i NIP "
                            "zostaną wpisane do nowego właściciela; PESEL, adres i udział uzupełnij w oknie "
                            "właściciela."),
             true);
    FView = AddGrid("grdPartners", Body(), 220);
    GridPrepareView(FView);
    // This number stays with its row and leads back to the partner. It has to remain the first
    // column added, because SelectedIndex and SelectPartner look it up as FColumns.Number(0).
    FColumns.Add(QStringLiteral("Lp"), &TRow::Number, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Nazwisko"), &TRow::LastName, 150);
    FColumns.Add(QStringLiteral("Imię"), &TRow::FirstName, 110);
    FColumns.Add(QStringLiteral("NIP"), &TRow::Nip, 100);
    FColumns.Add(QStringLiteral("REGON"), &TRow::Regon, 110);
    FColumns.Add(QStringLiteral("Status w CEIDG"), &TRow::Status, 190);
    FColumns.Add(QStringLiteral("Rozpoczęcie"), &TRow::StartDate, 95);
    FColumns.Add(QStringLiteral("W kartotece"), &TRow::Known, 85);
    FColumns.CreateColumns(FView);
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateButton(); });
    // A double click does not depend on the button being enabled, so Choose checks the row itself.
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { Choose(); });
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FAddButton = AddButton("btnAddPartner", buttons, QStringLiteral("Dodaj jako właściciela"), aiAdd,
                           [this] { Choose(); });
    buttons->BoxLayout()->addStretch(1);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    Fill();
}

int TfrmCeidgPartners::Execute(const QList<TCeidgEntry>& partners, const TOwners& owners, const TCompany& company,
                               QWidget* parent)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmCeidgPartners>(parent, partners, owners, company);
    // Closing in another way gives -1, whatever FChosen holds.
    return RunModal(*form) == mrOk ? form->FChosen : -1;
}

bool TfrmCeidgPartners::IsKnown(const TCeidgEntry& partner, const TOwners& owners)
{
    const QString nip = Digits(partner.Nip);
    for (const TOwner& owner : owners) {
        // Without the empty check, a partner and an owner who both lack a NIP would count as the
        // same person.
        if (!nip.isEmpty() && nip == Digits(owner.Nip))
            return true;
        // The names are compared even when both NIPs are present and differ. A blank last name
        // never matches, so two records without names are not taken for one person.
        if (SameName(owner.FirstName, partner.FirstName) && SameName(owner.LastName, partner.LastName)
            && !partner.LastName.trimmed().isEmpty())
            return true;
    }
    return false;
}

void TfrmCeidgPartners::Fill()
{
    FRows.clear();
    for (int i = 0; i < FPartners.size(); ++i) {
        const TCeidgEntry& p = FPartners[i];
        const QString digits = Digits(p.Nip);
        // A NIP that fails the check is shown as received, not forced into the dashed form. The
        // number is the list index plus 1.
        FRows.append({i + 1, p.LastName, p.FirstName,
                      IsValidRegistryNip(digits) ? FormatNipWithDashes(digits) : p.Nip, p.Regon, CeidgStatusText(p),
                      p.StartDate, IsKnown(p, FOwners) ? QStringLiteral("tak") : QStringLiteral("nie")});
    }
    FColumns.FillList(FView, FRows);
    if (!FRows.isEmpty())
        GridFocusRecord(FView, 0);
    SetStatus(Format("Wspólników w CEIDG: %d.", int(FPartners.size())));
    // Called directly, so the button is also right for an empty list, where no row gets focused.
    UpdateButton();
}

int TfrmCeidgPartners::SelectedIndex() const
{
    if (GridFocusedRow(FView) < 0)
        return -1;
    const int number = GridFocusedInteger(FView, FColumns.Number(0));
    // Numbers run from 1 to the list size: with 3 partners, 3 gives index 2, while 0 or 4 gives
    // -1.
    return number >= 1 && number <= FPartners.size() ? number - 1 : -1;
}

bool TfrmCeidgPartners::SelectPartner(int index)
{
    // The grid holds numbers from 1, so index 0 is looked up as 1.
    const bool found = GridLocateInteger(FView, index + 1, FColumns.Number(0));
    UpdateButton();
    return found;
}

void TfrmCeidgPartners::UpdateButton()
{
    const int index = SelectedIndex();
    // The index is tested first, since -1 must not reach FPartners.
    SetControlEnabled(FAddButton, index >= 0 && !IsKnown(FPartners[index], FOwners));
}

bool TfrmCeidgPartners::Choose()
{
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(QStringLiteral("Zaznacz wspólnika na liście."), true);
        return false;
    }
    const TCeidgEntry& partner = FPartners[index];
    if (IsKnown(partner, FOwners)) {
        SetStatus(Format("%s %s jest już właścicielem firmy - zmień dane w oknie właściciela.", partner.FirstName,
                         partner.LastName),
                  true);
        return false;
    }
    // Set before done, because Execute reads FChosen as soon as the modal loop ends.
    FChosen = index;
    done(mrOk);
    return true;
}

} // namespace vendaro
