/*
 * Runs a modal dialog that records one change of a company's partners or their profit shares from
 * a given day. The constructor reads the share schedule, keeps the partners without an exit date
 * and builds only the fields the kind of change needs. Typing refreshes the total, and Apply turns
 * the fields into one change for the repository, showing its errors in the status line. FPartners,
 * FShares and the exit combo share one order, so an index means the same partner in all three. A
 * window saves at most one change, and Execute tells the caller whether it did.
 */
#include "windows/owners/OwnerShareForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/TypedNumber.h"
#include "masterdata/owners/OwnerRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace vendaro {

QString OwnerChangeAfterNote()
{
    return QStringLiteral(
        "Po zmianie: spis z natury na dzień zmiany (KPiR), zgłoszenia do ZUS w ciągu 7 dni (przystąpienie - ZUA / "
        "ZZA, wystąpienie - ZWUA), aktualizacja danych spółki w urzędzie skarbowym i CEIDG, deklaracje ZUS wspólników "
        "od miesiąca zmiany - sprawdź i przelicz.");
}

TfrmOwnerShare::TfrmOwnerShare(QWidget* owner, TOwnerRepository* repository, const TCompany& company,
                               const TUser& user, TOwnerShareChangeKind kind, const QDate& today)
    : TAppCodeForm(owner, ShareChangeKindCaption(kind),
                   Format("%s (NIP %s)", company.ShortName, company.FormattedNip())),
      FRepository(repository), FCompany(company), FUser(user), FKind(kind)
{
    // Checked before the first use of the repository a few lines below.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zmiany udziałów wymaga kartoteki właścicieli."));
    setObjectName(QStringLiteral("frmOwnerShare"));
    FToday = today.isValid() ? today : Clock::Today();
    resize(720, 480);
    FSchedule = FRepository->GetSchedule(company.Id);
    // A partner with a recorded exit date is left out even if that date is still ahead.
    for (const TOwner& o : FSchedule.Owners)
        if (o.ExitDate.isNull())
            FPartners.append(o);
    const QDate last = FSchedule.LastChangeDate();
    const QDate proposed = ProposedDate(last);
    BuildChangeGroup(proposed, last);
    if (FKind == sckJoin)
        BuildJoinGroup();
    BuildSharesGroup(proposed);
    FBasis = AddText("edBasis", Body(), QStringLiteral("Podstawa zmiany (umowa, aneks):"), 500);
    FUnlockReason = AddText("edUnlockReason", Body(), QStringLiteral("Powód odblokowania (okres rozliczony):"), 500);
    // The field is created for everyone and only hidden from others, so Apply can count on it
    // being there.
    SetControlVisible(FUnlockReason, user.IsAdmin);
    AddLabel("lblAfterChange", Body(), OwnerChangeAfterNote(), true);
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { Apply(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // The combo may already stand at index 0, and then setCurrentIndex emits nothing, so the
    // handler is called directly. It needs the share fields and the total label, hence its place
    // after BuildSharesGroup.
    if (FKind == sckExit && !FPartners.isEmpty()) {
        FExitOwner->setCurrentIndex(0);
        ExitOwnerChange();
    }
    UpdateTotal();
    if (FPartners.isEmpty()) {
        SetControlEnabled(FSaveButton, false);
        SetStatus(QStringLiteral("Firma nie ma wspólników - najpierw dodaj właściciela."), true);
    }
}

// Proposes the earliest sensible day not before today. An exit is entered as the last day and
// takes effect a day later, so it may fall on the date of the last change. With the last change on
// 10 May and today 5 May, an exit gets 10 May and other kinds get 11 May. If the last change is
// older than today, today is proposed.
QDate TfrmOwnerShare::ProposedDate(const QDate& last) const
{
    if (last.isNull())
        return FToday;
    if (FKind == sckExit)
        return last > FToday ? last : FToday;
    return last >= FToday ? last.addDays(1) : FToday;
}

void TfrmOwnerShare::BuildChangeGroup(const QDate& proposed, const QDate& last)
{
    TAppGroup* group = AddGroup("grpChange", Body(), QStringLiteral("Zmiana"), ldHorizontal);
    FDate = AddDate("deDate", group,
                    FKind == sckExit ? QStringLiteral("Ostatni dzień wspólnika:") : QStringLiteral("Od dnia:"));
    FDate->SetDate(proposed);
    if (FKind == sckExit) {
        QStringList names;
        for (const TOwner& o : FPartners)
            names << o.DisplayName();
        FExitOwner = AddCombo("cbExitOwner", group, QStringLiteral("Występujący wspólnik:"), names, 260);
        connect(FExitOwner, &QComboBox::currentIndexChanged, this, [this] { ExitOwnerChange(); });
    }
    if (!last.isNull())
        AddLabel("lblLastChange", Body(),
                 Format("Ostatnia zmiana wspólników lub udziałów obowiązuje od %s - nowa musi być późniejsza.",
                        DateText(last)),
                 true);
}

void TfrmOwnerShare::BuildJoinGroup()
{
    TAppGroup* group = AddGroup("grpJoining", Body(), QStringLiteral("Przystępujący wspólnik"), ldHorizontal);
    TAppGroup* names = AddPanel(group);
    FFirstName = AddText("edFirstName", names, QStringLiteral("Imię:"), 100, 200);
    FLastName = AddText("edLastName", names, QStringLiteral("Nazwisko:"), 100, 200);
    TAppGroup* ids = AddPanel(group);
    FPesel = AddText("edPesel", ids, QStringLiteral("PESEL:"), 11, 120);
    FNip = AddText("edNip", ids, QStringLiteral("NIP:"), 13, 120);
}

void TfrmOwnerShare::BuildSharesGroup(const QDate& proposed)
{
    TAppGroup* group = AddGroup("grpShares", Body(), QStringLiteral("Udziały w zysku od dnia zmiany"));
    for (const TOwner& o : FPartners) {
        // Read once for the proposed date; choosing another date later does not refresh the
        // shares.
        const Money now = FSchedule.ShareOf(o.Id, proposed);
        TAppNumberEdit* edit = AddNumber(group, Format("%s (teraz %s):", o.DisplayName(), SharePercentText(now)), 4, 120);
        edit->SetValue(now);
        // Connected after SetValue, because UpdateTotal writes to FTotal, which is created only at
        // the end of this method.
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateTotal(); });
        FShares.append(edit);
    }
    if (FKind == sckJoin) {
        FNewShare = AddNumber("edNewShare", group, QStringLiteral("Przystępujący wspólnik:"), 4, 120);
        // The newcomer starts at 0, so shares of 60 and 40 still add up to 100. Giving him 20
        // means lowering the others to 80 together.
        FNewShare->SetValue(Money());
        connect(FNewShare, &QLineEdit::textChanged, this, [this] { UpdateTotal(); });
    }
    FTotal = AddLabel("lblTotal", group, QString(), true);
}

// Returns true only after a successful save; closing the window without one gives false.
bool TfrmOwnerShare::Execute(TOwnerRepository* repository, const TCompany& company, const TUser& user,
                             TOwnerShareChangeKind kind, QWidget* parent)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmOwnerShare>(parent, repository, company, user, kind);
    RunModal(*form);
    return form->FApplied;
}

QWidget* TfrmOwnerShare::InitialFocusControl() const
{
    return FKind == sckJoin ? static_cast<QWidget*>(FFirstName) : static_cast<QWidget*>(FDate);
}

// Reads the text as typed, so the total follows each keystroke: "33.3333 %" becomes 33,3333.
// Further places are rounded to four with ties going to the even digit, so 33,33325 gives 33,3332.
// Empty or unreadable text does not count as zero but falls back to the editor's own Value.
Money TfrmOwnerShare::ParseShareEdit(const TAppNumberEdit* edit)
{
    QString text = edit->text().trimmed();
    text.remove(u' ');
    text.remove(QChar(0x00A0));
    text.remove(u'%');
    text.replace(u'.', u',');
    const std::optional<Money> typed =
        text.isEmpty() ? std::nullopt : ParseTypedAmount(text, TTypedAmountRules{4, TExcessPlaces::RoundHalfEven});
    return typed ? *typed : RoundTo(edit->Value(), 4, TRoundingMode::HalfAwayFromZero);
}

Money TfrmOwnerShare::SharesTotal() const
{
    Money total;
    for (const TAppNumberEdit* edit : FShares)
        total += ParseShareEdit(edit);
    // The field exists only when a partner joins.
    if (FNewShare)
        total += ParseShareEdit(FNewShare);
    return total;
}

// The comparison is exact: three shares of 33,3333 give 99,9999, so one of them has to be 33,3334.
// The result only changes the text and colour. Apply sends the shares whatever the total is and
// leaves the decision to the repository.
void TfrmOwnerShare::UpdateTotal()
{
    const Money total = SharesTotal();
    const bool hundred = total == Money::FromInt(100);
    FTotal->setText(hundred ? QStringLiteral("Suma udziałów: 100%.")
                            : Format("Suma udziałów: %s - musi wynosić 100%%.", SharePercentText(total)));
    SetTextColor(FTotal, hundred ? ThemeTextColor() : ThemeWarningColor());
}

// Sets the leaving partner's share to 0 and locks it. Nothing is divided among the rest: when the
// 40 of a 60/40 pair leaves, the total shows 60 until the other share is raised. A partner chosen
// before is unlocked again, but his share stays 0.
void TfrmOwnerShare::ExitOwnerChange()
{
    const int chosen = FExitOwner ? FExitOwner->currentIndex() : -1;
    for (int i = 0; i < FShares.size(); ++i) {
        SetControlEnabled(FShares[i], i != chosen);
        if (i == chosen)
            FShares[i]->SetValue(Money());
    }
    UpdateTotal();
}

TOwner TfrmOwnerShare::EditedNewOwner() const
{
    // The name and number fields are built only for a joining partner, so they must not be touched
    // for other kinds.
    if (FKind != sckJoin)
        return TOwner();
    TOwner owner = TOwner::Make(FCompany.Id, ParseShareEdit(FNewShare));
    owner.FirstName = FFirstName->text();
    owner.LastName = FLastName->text();
    owner.Pesel = FPesel->text();
    owner.Nip = FNip->text();
    QDate born;
    // The birth date is set only when it can be read from the PESEL.
    if (PeselBirthDate(NormalizeIdText(owner.Pesel), born))
        owner.BirthDate = born;
    return owner;
}

TOwnerShareChange TfrmOwnerShare::EditedChange() const
{
    TOwnerShareChange change;
    change.Kind = FKind;
    change.Date = FDate->Date();
    // The form asks for the partner's last day, while the change counts from the day after: 30
    // June is sent as 1 July.
    if (FKind == sckExit && change.Date.isValid())
        change.Date = change.Date.addDays(1);
    change.Basis = FBasis->text();
    const int leaving = FKind == sckExit && FExitOwner ? FExitOwner->currentIndex() : -1;
    // The leaving partner goes into ExitOwnerId and gets no entry in Shares. If the first of two
    // partners leaves and the other takes 100, Shares holds just that one entry.
    for (int i = 0; i < FPartners.size(); ++i) {
        if (i == leaving)
            change.ExitOwnerId = FPartners[i].Id;
        else
            change.Shares.append(TOwnerPart::Make(FPartners[i].Id, ParseShareEdit(FShares[i])));
    }
    // The newcomer has no id yet, so his part is sent with 0.
    if (FKind == sckJoin)
        change.Shares.append(TOwnerPart::Make(0, ParseShareEdit(FNewShare)));
    return change;
}

// Returns true only when the change was saved. After the errors caught here the window stays open
// with its values, so the user can correct them and try again.
bool TfrmOwnerShare::Apply()
{
    if (FApplied) {
        SetStatus(QStringLiteral("Zmiana jest już zapisana - kolejną wprowadź w nowym oknie."), true);
        return false;
    }
    UpdateTotal();
    // Stays at its default unless an administrator has typed a reason that is more than spaces.
    TTaxSettingsUnlock unlock;
    if (FUser.IsAdmin && !FUnlockReason->text().trimmed().isEmpty())
        unlock = MakeTaxSettingsUnlock(FUser.Login, true, FUnlockReason->text());
    TOwner newOwner = EditedNewOwner();
    TOwnerValidationResult result;
    try {
        result = FRepository->ApplyShareChange(FCompany.Id, EditedChange(), newOwner, unlock);
    } catch (const EOwnerShareLocked& e) {
        // Only an administrator has the field for the reason, so only he is told to fill it in and
        // taken there.
        if (FUser.IsAdmin) {
            SetStatus(e.Message() + QStringLiteral(" Wpisz powód odblokowania i zapisz ponownie."), true);
            FocusControl(FUnlockReason);
        } else {
            SetStatus(e.Message(), true);
        }
        return false;
    } catch (const EOwnerError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Set only after the repository call has returned, so a failed attempt does not block the next
    // one.
    FApplied = true;
    FNewOwner = newOwner;
    SetControlEnabled(FSaveButton, false);
    QString text = result.Message;
    if (FKind == sckJoin)
        text += QStringLiteral(" Uzupełnij dane wspólnika (adres, urząd skarbowy, PIT, ZUS) w oknie właściciela.");
    SetStatus(text + u' ' + OwnerChangeAfterNote(), result.Kind == skWarning);
    return true;
}

} // namespace vendaro
