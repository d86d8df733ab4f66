/*
 * Shows the aid register of one company and lets the user add, edit, delete and print its entries.
 * FAids is the shared list: ReadAids fills it from the repository, while the grid, the summary,
 * the candidates and the prints work from it. After a change LoadAids reads the list again and
 * refreshes the grid, summary and buttons together. Entries are found by Id and not by row.
 * Editing, confirming and printing go through function members set in the constructor.
 */
#include "windows/assets/DeMinimisForm.h"

#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetRepository.h"
#include "assets/prints/DeMinimisPrints.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/print/PrintReport.h"

#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Rejestr pomocy de minimis");
const QString kFromAssets = QStringLiteral("Z jednorazowej amortyzacji");
const QString CrLf = QStringLiteral("\r\n");

// Id 0 stands for an aid not yet stored or for no choice, so it is answered with -1 without
// searching.
int IndexOfId(const TDeMinimisAids& aids, int id)
{
    if (id == 0)
        return -1;
    for (int i = 0; i < aids.size(); ++i)
        if (aids[i].Id == id)
            return i;
    return -1;
}

} // namespace

QString FormatEuro(Money value)
{
    return FormatAmountPl(value, 2);
}

// Neither repository is owned. The one for aids is required; the one for assets may be null, and
// then the entries from one-off depreciation are not offered.
TfrmDeMinimis::TfrmDeMinimis(QWidget* owner, TDeMinimisRepository* repository, TFixedAssetRepository* assets,
                             const TCompany& company, const QString& user, bool canEdit)
    : TAppCodeForm(owner, kTitle, company.ShortName), FRepository(repository), FAssets(assets), FCompany(company),
      FCanEdit(canEdit), FUser(user)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Rejestr pomocy de minimis wymaga repozytorium pomocy."));
    setObjectName(QStringLiteral("frmDeMinimis"));
    setWindowTitle(kTitle);
    // The buttons are made before the grid because a change of the selected row calls
    // UpdateButtons, which uses them.
    BuildButtons();
    BuildGrid();
    FSummary = AddLabel("lblSummary", Body(), QString(), true);
    FSummary->setWordWrap(true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    resize(1100, 560);
    SetControlVisible(FFromAssetsButton, FAssets != nullptr);

    // The lambda reads FAids and FEuroRate when it is called, so it sees the list as last read and
    // a rate function set after construction.
    FEditor = [this](TDeMinimisAid& aid) {
        TFixedAssets cards;
        // Cards are fetched only for aids that do not come from one-off depreciation.
        if (FAssets && aid.Source != dmsOneOffDepreciation) {
            try {
                cards = FAssets->GetAssets(FCompany.Id);
            } catch (const std::exception&) {
                cards.clear(); // the asset choice is offered without cards
            }
        }
        return TfrmDeMinimisAid::Execute(FRepository, aid, FAids, FUser, FEuroRate, cards, this);
    };
    // Answers true only when the applicant was saved, which PrintInformationForm uses to decide
    // whether to go on.
    FApplicantEditor = [this](TDeMinimisApplicant& applicant) {
        return TfrmDeMinimisApplicant::Execute(FRepository, applicant, FCompany, this);
    };
    FConfirm = [](const QString& text) { return AskConfirmation(text, kTitle, false, QStringLiteral("Usuń")); };
    FNextAssetConfirm = [](const QString& text) {
        return AskConfirmation(text, kTitle, true, QStringLiteral("Następna karta"));
    };
    FPrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    // Comes last, because it fills the grid, the summary label and the buttons made above.
    LoadAids(0);
}

TfrmDeMinimis::~TfrmDeMinimis() = default;

void TfrmDeMinimis::BuildButtons()
{
    TAppGroup* row = AddPanel("pnlButtons", Body(), ldHorizontal);
    FFromAssetsButton = AddButton("btnFromAssets", row, kFromAssets, aiAdd, [this] { AddFromAssets(); });
    FAddButton = AddButton("btnAddOther", row, QStringLiteral("Dodaj inną pomoc"), aiAdd, [this] { AddOther(); });
    FEditButton = AddButton("btnEdit", row, QStringLiteral("Edytuj"), aiEdit, [this] { EditAid(); });
    FDeleteButton = AddButton("btnDelete", row, QStringLiteral("Usuń"), aiDelete, [this] { DeleteAid(); });
    FRequestButton =
        AddButton("btnRequest", row, QStringLiteral("Wniosek o zaświadczenie"), aiPrint, [this] { PrintRequest(); });
    FInformationButton = AddButton("btnInformation", row, QStringLiteral("Formularz informacji"), aiPrint,
                                   [this] { PrintInformationForm(); });
    FRegisterButton = AddButton("btnRegister", row, QStringLiteral("Rejestr"), aiPrint, [this] { PrintRegister(); });
    row->BoxLayout()->addStretch(1);
}

void TfrmDeMinimis::BuildGrid()
{
    FView = AddGrid("grdAids", Body(), 320);
    GridPrepareView(FView);
    using A = TDeMinimisAid;
    // The hidden Id has to stay the first column. LoadAids, SelectAid and SelectedIndex take
    // FColumns.Number(0) as the key that links a grid row to an entry in FAids.
    FColumns.Add(QStringLiteral("Id"), &A::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Dzień udzielenia"), &A::GrantDate, 100);
    FColumns.Add(QStringLiteral("Rodzaj"), gvtString, 150,
                 [](const A& a) -> QVariant { return DeMinimisSourceCaption(a.Source); });
    FColumns.Add(QStringLiteral("Środek trwały / opis"), &A::AssetName, 230);
    FColumns.Add(QStringLiteral("Podmiot udzielający"), &A::Grantor, 200);
    FColumns.Add(QStringLiteral("Wartość (zł)"), &A::ValuePln, 100).Format = QStringLiteral(",0.00");
    // The euro amount is worked out by the rules for each row.
    FColumns.Add(QStringLiteral("Wartość (euro)"), gvtCurrency, 100, [](const A& a) -> QVariant {
        return QVariant::fromValue(TDeMinimisRules::EuroValue(a));
    }).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Stan"), gvtString, 160,
                 [](const A& a) -> QVariant { return DeMinimisStateCaption(a.State); });
    FColumns.Add(QStringLiteral("Zaświadczenie"), &A::CertificateNo, 120);
    FColumns.CreateColumns(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditAid(); });
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    // Key events may arrive at the grid or at its viewport, so eventFilter watches both.
    FView->installEventFilter(this);
    FView->viewport()->installEventFilter(this);
}

void TfrmDeMinimis::Execute(TDeMinimisRepository* repository, TFixedAssetRepository* assets, const TCompany& company,
                            const QString& user, bool canEdit, const TEuroRateFunc& euroRate,
                            const QString& taxOffice, QWidget* owner)
{
    InitializeAppTheme();
    TfrmDeMinimis form(owner ? owner : AppMainWindow(), repository, assets, company, user, canEdit);
    // The rate and the tax office can be set after the constructor has loaded the list, because
    // loading uses neither; they matter only when an aid is edited, added or printed.
    form.SetEuroRate(euroRate);
    form.SetTaxOffice(taxOffice);
    RunModal(form);
}

// Refreshes FAids alone and leaves the grid as it is. AddFromAssets relies on this to update the
// list between two cards without redrawing.
bool TfrmDeMinimis::ReadAids()
{
    try {
        FAids = FRepository->GetAids(FCompany.Id);
        return true;
    } catch (const std::exception& e) {
        // A register that cannot be read leaves the window usable, with an empty list.
        FAids.clear();
        SetStatus(QStringLiteral("Nie można odczytać rejestru pomocy de minimis: ") + ExceptionText(e), true);
        return false;
    }
}

// Reads the register again and redraws everything that depends on it. A selectId of 0 means to
// keep the focused row.
void TfrmDeMinimis::LoadAids(int selectId)
{
    // The focused Id has to be taken before ReadAids, since FocusedAid looks it up in the old
    // list.
    if (selectId == 0) {
        TDeMinimisAid focused;
        if (FocusedAid(focused))
            selectId = focused.Id;
    }
    ReadAids();
    FColumns.FillList(FView, FAids);
    // When the wanted aid is gone, for example just deleted, the first row gets the focus.
    if (IndexOfId(FAids, selectId) >= 0)
        GridLocateInteger(FView, selectId, FColumns.Number(0));
    else if (!FAids.isEmpty())
        GridLocateInteger(FView, FAids.first().Id, FColumns.Number(0));
    UpdateSummary();
    // Counted after ReadAids, because a card is a candidate only while the current list has no
    // entry for it. The cards are read from the repository at each load.
    const int candidates = int(Candidates().size());
    FFromAssetsButton->setText(candidates == 0 ? kFromAssets : Format("Z jednorazowej amortyzacji (%d)", candidates));
    UpdateButtons();
}

// With 120 000 euro used and a limit of 300 000 the text gives 180 000 left. Use above the limit
// makes the last number negative.
void TfrmDeMinimis::UpdateSummary()
{
    const Money used = UsedEur();
    QString text = Format("Pomoc de minimis w okresie 3 lat (do dziś): %s euro z %s euro - pozostało %s euro. Pomoc "
                          "anulowana (np. zwrot środka trwałego) i pomoc inna niż de minimis nie liczą się do limitu.",
                          FormatEuro(used), FormatEuro(kDeMinimisLimitEur), FormatEuro(kDeMinimisLimitEur - used));
    const TDeMinimisReminders reminders = TDeMinimisRules::Reminders(FAids, Clock::Today());
    if (reminders.Count() > 0)
        text += CrLf + QStringLiteral("Do zrobienia:") + CrLf + reminders.Text;
    ShowSummary(text);
}

void TfrmDeMinimis::ShowSummary(const QString& text)
{
    // The label breaks lines at LF; the text keeps its CR LF for the callers.
    FSummary->setProperty("summaryText", text);
    // QString::replace changes its own string, so it works on a copy and the text kept in the
    // property keeps its CR LF.
    FSummary->setText(QString(text).replace(CrLf, QStringLiteral("\n")));
    SetTextColor(FSummary, ThemeTextColor());
}

// Reads the property set by ShowSummary and not the label, whose line breaks were changed.
QString TfrmDeMinimis::SummaryText() const
{
    return FSummary->property("summaryText").toString();
}

// Counted up to today from the list in memory, so the result can change with the day even when no
// aid was edited.
Money TfrmDeMinimis::UsedEur() const
{
    return TDeMinimisRules::UsedEur(FAids, Clock::Today(), 0);
}

// Goes from the focused row's Id to the position in FAids, so the grid may show its rows in
// another order than the list.
int TfrmDeMinimis::SelectedIndex() const
{
    return IndexOfId(FAids, GridFocusedInteger(FView, FColumns.Number(0)));
}

// Hands out a copy, so that an editor that is cancelled cannot change FAids. On false the aid is
// reset to its defaults, and nothing from an earlier call remains in it.
bool TfrmDeMinimis::FocusedAid(TDeMinimisAid& aid) const
{
    const int index = SelectedIndex();
    if (index < 0) {
        aid = TDeMinimisAid();
        return false;
    }
    aid = FAids[index];
    return true;
}

// The list is checked first, so the focus does not move for an unknown Id. The buttons are
// refreshed in both cases.
bool TfrmDeMinimis::SelectAid(int id)
{
    const bool found = IndexOfId(FAids, id) >= 0 && GridLocateInteger(FView, id, FColumns.Number(0));
    UpdateButtons();
    return found;
}

// Finds the cards with one-off de minimis depreciation that still need an entry. With cards 1, 2
// and 3, of which 2 is registered and 3 was returned, only card 1 is offered.
TFixedAssets TfrmDeMinimis::Candidates()
{
    TFixedAssets result;
    if (!FAssets)
        return result;
    TFixedAssets cards;
    try {
        cards = FAssets->GetAssets(FCompany.Id);
    } catch (const std::exception&) {
        return result; // without readable cards nothing is offered
    }
    for (const TFixedAsset& card : cards) {
        if (card.Method != dmOneOffDeMinimis || card.DisposalKind == dkReturn)
            continue;
        bool registered = false;
        // The state of the aid is not looked at, so a cancelled entry also counts and its card is
        // not offered a second time.
        for (const TDeMinimisAid& aid : FAids)
            if (aid.Source == dmsOneOffDepreciation && aid.AssetId == card.Id)
                registered = true;
        if (!registered)
            result.append(card);
    }
    return result;
}

// Prepares an unsaved entry from a card; the editor then shows it and saves it.
TDeMinimisAid TfrmDeMinimis::AidFromAsset(const TFixedAsset& asset) const
{
    // The newest one-off aid's reference rate serves when no base rate covers the day.
    double fallback = 0;
    // The first match ends the loop, so which rate is taken depends on the order in which GetAids
    // returned the list. Without a match the fallback stays 0.
    for (const TDeMinimisAid& aid : FAids) {
        if (aid.Source == dmsOneOffDepreciation && aid.DiscountRate.Sign() > 0) {
            fallback = aid.DiscountRate.ToDouble();
            break;
        }
    }
    TDeMinimisAid aid = TDeMinimisRules::AidFromAsset(asset, fallback);
    aid.CompanyId = FCompany.Id;
    // Asked for the grant day that the rules have just set, so it must come after them. Without a
    // rate function the rate stays as the rules left it.
    if (FEuroRate)
        aid.EuroRate = FEuroRate(aid.GrantDate);
    return aid;
}

// Goes through the candidate cards one by one in the editor and answers how many aids were added.
// For three cards, saved, skipped and continued, then saved, it returns 2 and the status also
// names one skipped card.
int TfrmDeMinimis::AddFromAssets()
{
    if (!FCanEdit)
        return 0;
    // The cards are fixed before the loop, so reading the aids again inside it does not shift the
    // index k.
    const TFixedAssets cards = Candidates();
    if (cards.isEmpty()) {
        SetStatus(QStringLiteral("Wszystkie karty z jednorazową amortyzacją de minimis mają już wpis w rejestrze."));
        return 0;
    }
    int added = 0;
    int skipped = 0;
    int lastId = 0;
    for (int k = 0; k < cards.size(); ++k) {
        // Built inside the loop, so the fallback rate can come from an aid saved a step earlier.
        TDeMinimisAid aid = AidFromAsset(cards[k]);
        if (FEditor && FEditor(aid)) {
            lastId = aid.Id;
            ++added;
            // The next card's limit check counts this aid.
            ReadAids();
            continue;
        }
        ++skipped;
        // After the last card there is no next one to ask about, and cards[k + 1] below would be
        // out of range.
        if (k + 1 >= cards.size())
            break;
        // The number left counts the cards after this one: skipping the second of four (k = 1)
        // gives 4 - 1 - 1 = 2.
        const QString question = Format("Pominięto kartę %s. Dodać pomoc z następnej karty: %s (zostało kart: %d)?",
                                        cards[k].Caption(), cards[k + 1].Caption(), int(cards.size()) - k - 1);
        if (!FNextAssetConfirm || !FNextAssetConfirm(question))
            break;
    }
    // Redraws once for all cards. With nothing added lastId is 0, which keeps the focused row.
    LoadAids(lastId);
    QString status;
    if (added > 0)
        status = Format("Dodano do rejestru pomoc z jednorazowej amortyzacji: %d.", added);
    else if (skipped > 0)
        status = QStringLiteral("Bez zmian w rejestrze.");
    if (skipped > 0)
        status += Format(" Pominięto kart: %d.", skipped);
    if (!status.isEmpty())
        SetStatus(status);
    return added;
}

// Starts from a confirmed aid of today, which the editor may change. Cancelling it returns before
// the list is read again.
bool TfrmDeMinimis::AddOther()
{
    if (!FCanEdit || !FEditor)
        return false;
    TDeMinimisAid aid;
    aid.CompanyId = FCompany.Id;
    aid.Source = dmsOther;
    aid.State = dmtConfirmed;
    aid.GrantDate = Clock::Today();
    if (!FEditor(aid))
        return false;
    LoadAids(aid.Id);
    SetStatus(QStringLiteral("Dodano pomoc de minimis do rejestru."));
    return true;
}

// The button, a double click and the Enter key all end here, so the right to edit is checked in
// this method and not left to the caller.
bool TfrmDeMinimis::EditAid()
{
    TDeMinimisAid aid;
    if (!FocusedAid(aid) || !FCanEdit || !FEditor)
        return false;
    if (!FEditor(aid))
        return false;
    LoadAids(aid.Id);
    SetStatus(QStringLiteral("Zapisano pomoc de minimis."));
    return true;
}

bool TfrmDeMinimis::DeleteAid()
{
    TDeMinimisAid aid;
    if (!FCanEdit || !FocusedAid(aid))
        return false;
    // Holidays come from the ZUS declarations and not from this window, so deleting is refused
    // here and the message names where to change them.
    if (TDeMinimisRules::IsHoliday(aid)) {
        SetStatus(QStringLiteral("Wakacje składkowe wpisuje program z deklaracji ZUS - usuń zaznaczenie wakacji "
                                 "składkowych w deklaracji za ten miesiąc albo oznacz pomoc stanem „anulowana”."),
                  true);
        return false;
    }
    const QString question = Format("Usunąć z rejestru pomoc „%s” z dnia %s? Zwrot środka trwałego lub korektę "
                                    "lepiej oznaczyć stanem „anulowana” - zostaje ślad w rejestrze.",
                                    aid.AssetName, DateText(aid.GrantDate));
    // Without a confirmation function nothing is deleted, as if the user had said no.
    if (!FConfirm || !FConfirm(question))
        return false;
    FRepository->Delete(aid.Id);
    // The focused Id is still that of the deleted aid. It is missing from the list read again, so
    // the focus goes to the first row.
    LoadAids(0);
    SetStatus(QStringLiteral("Usunięto pomoc z rejestru."));
    return true;
}

// True means that an aid was selected, even when no print function is set. The whole list goes
// along with the chosen aid into the document.
bool TfrmDeMinimis::PrintRequest()
{
    TDeMinimisAid aid;
    if (!FocusedAid(aid)) {
        SetStatus(QStringLiteral("Zaznacz pomoc na liście."), true);
        return false;
    }
    if (FPrintProc)
        FPrintProc(DeMinimisRequestDocument(FCompany, aid, FAids, FTaxOffice));
    return true;
}

bool TfrmDeMinimis::PrintInformationForm()
{
    TDeMinimisAid aid;
    if (!FocusedAid(aid)) {
        SetStatus(QStringLiteral("Zaznacz pomoc na liście."), true);
        return false;
    }
    TDeMinimisApplicant applicant;
    try {
        // An applicant not yet stored is replaced by defaults made from the company, while a
        // failed read stops the print with a message.
        if (!FRepository->FindApplicant(FCompany.Id, applicant))
            applicant = TDeMinimisApplicant::Defaults(FCompany);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można odczytać danych podmiotu: ") + ExceptionText(e), true);
        return false;
    }
    // A user with edit rights goes through the applicant's data before each print, and cancelling
    // there also cancels the print. Without those rights the stored or default data is printed as
    // it is.
    if (FCanEdit && FApplicantEditor && !FApplicantEditor(applicant))
        return false;
    if (FPrintProc)
        FPrintProc(DeMinimisInformationFormDocument(FCompany, applicant, aid, FAids, Clock::Today()));
    return true;
}

void TfrmDeMinimis::PrintRegister()
{
    if (FPrintProc)
        FPrintProc(DeMinimisRegisterDocument(FCompany, FAids, Clock::Today()));
}

// Sets the buttons from the focused aid. Without one the aid holds defaults, so each button that
// needs an aid tests selected first.
void TfrmDeMinimis::UpdateButtons()
{
    TDeMinimisAid aid;
    const bool selected = FocusedAid(aid);
    SetControlEnabled(FFromAssetsButton, FCanEdit && FAssets != nullptr);
    SetControlEnabled(FAddButton, FCanEdit);
    SetControlEnabled(FEditButton, selected);
    // Follows the conditions of DeleteAid; the two should be changed together.
    SetControlEnabled(FDeleteButton, selected && FCanEdit && !TDeMinimisRules::IsHoliday(aid));
    // An aid other than de minimis has neither a certificate request nor an information form here.
    SetControlEnabled(FRequestButton, selected && aid.Source != dmsNonDeMinimis);
    SetControlEnabled(FInformationButton, selected && aid.Source != dmsNonDeMinimis);
    SetControlEnabled(FRegisterButton, true);
}

bool TfrmDeMinimis::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast below, which is valid only for key events.
    if ((watched == FView || watched == FView->viewport()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditAid();
            // Answering true ends the handling of this key, so the grid does not react to it as
            // well. Other events go on to the base class.
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
