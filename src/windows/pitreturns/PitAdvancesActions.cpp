// The actions of "Zaliczki PIT": each one asks the advance store, reloads the
// grid from it and reports on the status line. The store's refusals are shown
// with their own texts; anything else goes on to the program's handler.
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/transfers/Transfer.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/TaxOffices.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "masterdata/whitelist/WhiteList.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAnnual.h"
#include "tax/pitreturns/AdvanceTransfer.h"
#include "tax/pitreturns/AnnualSettlementPrint.h"
#include "ui/framework/AppDateText.h"
#include "windows/pitreturns/PitAdvancesForm.h"
#include "windows/settings/FormHelpers.h"

namespace vendaro {

namespace {

using masterdata::TWaitCursor;

const QString kNoSelection = QStringLiteral("Zaznacz okres na liście.");

QString Zl(Money amount) { return FormatAmountPl(amount); }

} // namespace

// Runs the action and passes on its result. A refusal by the store goes to the status line and
// gives false, so callers can return this value as it is. With companyErrors an ECompanyError
// counts as a refusal too: calculating and deleting pass true, while approval, payment, undoing an
// approval and the annual print pass false.
bool TfrmPitAdvances::StoreGuarded(bool companyErrors, const std::function<bool()>& action)
{
    // The store's refusals are the user's to read; the rest is the program's.
    try {
        return action();
    } catch (const EPitAdvanceError& e) {
        SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        // The bare throw passes on the same exception object, so the outer handler still sees its
        // real type and text.
        if (!companyErrors)
            throw;
        SetStatus(e.Message(), true);
    }
    return false;
}

// Recalculates the chosen year up to its last ended month, or further if a later preliminary
// advance is already in the list. The list is reloaded before the status text is built, because
// the period captions are read from it.
bool TfrmPitAdvances::CalculateAdvances()
{
    const int ownerId = OwnerId();
    if (!FCanEdit || ownerId == 0)
        return false;
    const int year = Year();
    const int lastEnded = CalculateToMonth();
    // A preliminary advance calculated earlier is refreshed with the others.
    int target = lastEnded;
    // On 14 May lastEnded is 4. If the list holds a preliminary advance for the quarter ending in
    // June, its PeriodMonth of 6 becomes the target; without one the target stays 4.
    for (const TPitAdvance& a : std::as_const(FAdvances))
        if (a.IsProvisional() && a.PeriodMonth > target)
            target = a.PeriodMonth;
    // Reached in January of the current year, or for a later year, when the list has no
    // preliminary advance. In January with a preliminary advance for that month the target is 1
    // and the calculation goes on.
    if (target < 1) {
        SetStatus(QStringLiteral("Zaliczki liczy się po zakończeniu miesiąca - w tym roku nie ma jeszcze zakończonego "
                                 "okresu. Stan okresu, który trwa - przycisk „Bieżący okres”."),
                  true);
        return false;
    }
    return StoreGuarded(true, [&] {
        const TWaitCursor wait;
        FRepository->Calculate(ownerId, year, target);
        // Zero asks LoadAdvances to keep the row the user was on, if its id is still in the new
        // list.
        LoadAdvances(0);
        QString warning;
        QString message;
        // The message has up to two parts. In January with a preliminary advance lastEnded is 0
        // and target 1, so the first part is left out and no depreciation warning is asked for.
        if (lastEnded >= 1) {
            warning = FRepository->DepreciationWarning(ownerId, year, lastEnded);
            message = Format("Przeliczono zaliczki do %s.", MonthYearText(year, lastEnded));
        }
        if (lastEnded < target) {
            if (!message.isEmpty())
                message += u' ';
            message += Format("Odświeżono zaliczkę wstępną za %s (stan na %s).", PeriodCaptionOfMonth(target),
                              DateText(FToday));
        }
        if (!warning.isEmpty())
            message += QStringLiteral(" Uwaga: ") + warning;
        SetStatus(message, !warning.isEmpty());
        return true;
    });
}

// Calculates the advance of the period that is still running, as of FToday. It works just for the
// year of FToday, since no other year contains a running period; other years are sent to the
// ordinary calculation.
bool TfrmPitAdvances::CalculateCurrentPeriod()
{
    const int ownerId = OwnerId();
    if (!FCanEdit || ownerId == 0)
        return false;
    const int year = Year();
    if (year != FToday.year()) {
        SetStatus(Format("Okres, który trwa, jest w roku %d - wybierz ten rok. Zaliczki roku %d - przycisk "
                         "„Przelicz”.",
                         FToday.year(), year),
                  true);
        return false;
    }
    return StoreGuarded(true, [&] {
        const TWaitCursor wait;
        // The store turns today's month into the month that closes the owner's period. For an
        // owner settling quarterly, May gives 6; for one settling monthly it gives 5.
        const int periodMonth = FRepository->PeriodMonthOf(ownerId, year, FToday.month());
        const TPitAdvanceArray calculated = FRepository->Calculate(ownerId, year, periodMonth);
        const int returned = IndexOfAdvancePeriod(calculated, periodMonth);
        // Selects the new advance by its id from the returned array. If that period was not
        // returned, 0 leaves the selection to the rules of LoadAdvances.
        LoadAdvances(returned >= 0 ? calculated[returned].Id : 0);
        // The period is looked up again in the reloaded list, because the message should show what
        // is stored and not the array returned by the calculation. If it is absent, the result is
        // false with no new status text.
        const int index = IndexOfAdvancePeriod(FAdvances, periodMonth);
        if (index < 0)
            return false;
        const TPitAdvance& a = FAdvances[index];
        QString message = Format("Obliczono zaliczkę wstępną za %s według stanu na %s: %s zł (od początku roku: "
                                 "podatek %s zł, zaliczki poprzednie %s zł). Po zakończeniu okresu wybierz „Przelicz” "
                                 "i zatwierdź zaliczkę.",
                                 AdvancePeriodCaption(a), DateText(FToday), Zl(a.Advance), Zl(a.Tax),
                                 Zl(a.PreviousAdvances));
        // A quarter's PeriodMonth is its last month, so for 6 the first month is 4. In May the
        // check for unposted documents covers April and May, not June, which has not begun.
        const int firstMonth = a.Quarterly ? periodMonth - 2 : periodMonth;
        const QList<int> unposted = FRepository->UnpostedMonths(ownerId, year, firstMonth, FToday.month());
        if (!unposted.isEmpty()) {
            QStringList months;
            for (const int m : unposted)
                months << MonthYearText(year, m);
            message += Format(" Uwaga: w %s nie zaksięgowano %s - wybierz „Zaksięguj miesiąc”, aby wynik obejmował "
                              "dokumenty tych miesięcy.",
                              a.TaxForm == tfLumpSum ? QStringLiteral("ewidencji przychodów") : QStringLiteral("KPiR"),
                              months.join(QStringLiteral(", ")));
        }
        SetStatus(message, !unposted.isEmpty());
        return true;
    });
}

// Approves the focused advance under the login of the current user. The store decides whether the
// advance can be approved; this method checks the edit right and that a row is selected.
bool TfrmPitAdvances::ApproveSelected()
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0)
        return false;
    return StoreGuarded(false, [&] {
        FRepository->Approve(FAdvances[index].Id, FUser.Login);
        LoadAdvances(0);
        // The caption is read from the reloaded list at the old index, so the size is checked
        // first: the list may have become shorter.
        const QString caption = index < FAdvances.size() ? AdvancePeriodCaption(FAdvances[index]) : QString();
        SetStatus(Format("Zatwierdzono zaliczkę za %s.", caption));
        return true;
    });
}

// Stores the payment of the focused advance as given. An empty date field arrives here as an
// invalid QDate, and neither the date nor the amount is checked before the store gets them.
bool TfrmPitAdvances::SetPayment(const QDate& date, Money amount)
{
    const int index = SelectedIndex();
    if (!FCanEdit || index < 0)
        return false;
    return StoreGuarded(false, [&] {
        // Taken before the reload, which replaces FAdvances and may move the rows.
        const QString caption = AdvancePeriodCaption(FAdvances[index]);
        FRepository->SetPayment(FAdvances[index].Id, date, amount);
        LoadAdvances(0);
        SetStatus(Format("Zapisano zapłatę zaliczki za %s.", caption));
        return true;
    });
}

bool TfrmPitAdvances::UnapproveSelected(const QString& reason)
{
    const int index = SelectedIndex();
    if (index < 0)
        return false;
    return StoreGuarded(false, [&] {
        // Who unlocks is the logged-in user; only the reason is typed.
        const QString caption = AdvancePeriodCaption(FAdvances[index]);
        // The unlock record takes the login, the administrator flag and the typed reason to the
        // store, which answers a refusal with an exception that StoreGuarded shows.
        FRepository->Unapprove(FAdvances[index].Id, MakeTaxSettingsUnlock(FUser.Login, FUser.IsAdmin, reason));
        LoadAdvances(0);
        SetStatus(Format("Cofnięto zatwierdzenie zaliczki za %s.", caption));
        return true;
    });
}

// Builds the confirmation text with one line per advance to be deleted and gathers what the later
// status message needs. The counter is just raised and the flag just set to true, so the caller
// must start them at 0 and false and pass an empty caption list.
QString TfrmPitAdvances::DeletionQuestion(const TPitAdvanceArray& affected, QStringList& captions, int& payments,
                                          bool& previousProgram) const
{
    QStringList lines;
    for (const TPitAdvance& a : affected) {
        const QString caption = AdvancePeriodCaption(a);
        captions << caption;
        QString line = Format("- %s: %s, zaliczka %s zł", caption, a.StateText(), Zl(a.Advance));
        // The test is a replaceable function; when it is not set, no advance is marked as coming
        // from the previous program.
        if (IsPreviousProgram && IsPreviousProgram(a)) {
            line += QStringLiteral(", z poprzedniego programu");
            previousProgram = true;
        }
        if (!a.PaidAmount.IsZero()) {
            line += Format(", zapłacono %s zł", Zl(a.PaidAmount));
            ++payments;
        }
        lines << line;
    }
    QString question = QStringLiteral("Usunąć zaliczki PIT za okresy:\r\n") + lines.join(QStringLiteral("\r\n"))
                       + QStringLiteral("\r\n\r\n")
                       + QStringLiteral("Późniejsze okresy zależą od wcześniejszych (zaliczki liczone narastająco od 1 "
                                        "stycznia), więc są ")
                       + QStringLiteral("usuwane razem. Program od razu przeliczy te okresy z KPiR / ewidencji "
                                        "przychodów - nowe zaliczki trzeba ")
                       + QStringLiteral("ponownie zatwierdzić. Zapisane zapłaty wrócą do nowych zaliczek tych samych "
                                        "okresów.");
    if (previousProgram)
        question += QStringLiteral(
            "\r\n\r\nZaliczki z poprzedniego programu zostaną przeliczone z KPiR / ewidencji przychodów w programie. "
            "Jeżeli za okresy sprzed dnia przejścia jest w niej tylko stan z Danych początkowych (sumy od początku "
            "roku, bez podziału na miesiące), cały ten stan trafi do pierwszego przeliczonego okresu - zaliczki z "
            "poprzedniego programu można wtedy wpisać ponownie w Danych początkowych.");
    return question;
}

// Deletes the focused period with the later ones in the list and has the store recalculate them.
// The order is lock check, question, deletion, so the user is not asked to confirm something that
// would be refused.
bool TfrmPitAdvances::DeleteFromSelected(const QString& reason)
{
    const int ownerId = OwnerId();
    if (!FCanEdit || ownerId == 0)
        return false;
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(kNoSelection, true);
        return false;
    }
    const int month = FAdvances[index].PeriodMonth;
    // The later periods go too, as their amounts build on the earlier ones. With monthly advances
    // from January to June and March selected, affected holds March to June.
    const TPitAdvanceArray affected = AdvancesFrom(FAdvances, month);
    const TTaxSettingsUnlock unlock = MakeTaxSettingsUnlock(FUser.Login, FUser.IsAdmin, reason);
    const QString locked = TPitAdvanceRepository::DeleteLockMessage(affected, unlock);
    if (!locked.isEmpty()) {
        SetStatus(locked, true);
        return false;
    }
    // These texts are collected before the deletion, because the old advances are gone from the
    // list by the time the status message is written.
    QStringList captions;
    int payments = 0;
    bool previousProgram = false;
    const QString question = DeletionQuestion(affected, captions, payments, previousProgram);
    // An unset ConfirmFunc counts as a refusal, so nothing is deleted without an answer.
    if (!ConfirmFunc || !ConfirmFunc(question))
        return false;
    return StoreGuarded(true, [&] {
        const TWaitCursor wait;
        // The same unlock record that passed the check above goes to the store, so both decisions
        // rest on the same user and reason.
        const TPitAdvanceArray recalculated = FRepository->DeleteFrom(ownerId, Year(), month, unlock);
        // The deleted rows may come back under new ids, so the row to select is found by month:
        // the first returned advance at or after the deleted one. If there is none, keep stays 0.
        int keep = 0;
        for (const TPitAdvance& a : recalculated)
            if (a.PeriodMonth >= month) {
                keep = a.Id;
                break;
            }
        LoadAdvances(keep);
        QString message = Format("Usunięto i przeliczono zaliczki za: %s. Sprawdź nowe zaliczki i zatwierdź je "
                                 "ponownie.",
                                 captions.join(QStringLiteral(", ")));
        if (payments > 0)
            message += Format(" Zapłaty przeniesiono do nowych zaliczek tych okresów (%d).", payments);
        if (previousProgram)
            message += QStringLiteral(" Uwaga: zaliczki z poprzedniego programu przeliczono z KPiR / ewidencji "
                                      "przychodów w programie ")
                       + QStringLiteral("- stan z Danych początkowych (sumy od początku roku) jest w pierwszym "
                                        "przeliczonym okresie; zaliczki ")
                       + QStringLiteral("z poprzedniego programu można wpisać ponownie w Danych początkowych.");
        SetStatus(message, previousProgram);
        return true;
    });
}

// Prints the stored calculation of the focused advance without calculating anything again. The
// page consists of the lines of Details, then the amount, the deadline, the state and, if one was
// recorded, the payment.
void TfrmPitAdvances::PrintSelected()
{
    const int index = SelectedIndex();
    if (index < 0) {
        SetStatus(kNoSelection, true);
        return;
    }
    const TPitAdvance& a = FAdvances[index];
    const TOwner* owner = ChosenOwner();
    const QString period = a.Quarterly ? a.PeriodText() : FormatYearMonth(a.Year, a.PeriodMonth);
    TPrintDocument document =
        TPrintDocument::Make(QStringLiteral("Obliczenie zaliczki na podatek dochodowy"),
                             Format("%s - %s, %s", owner ? owner->DisplayName() : QString(), FCompany.ShortName, period));
    TPrintSection section = TPrintSection::Make(Format("%s - %s", TaxFormCaption(a.TaxForm), period));
    int number = 0;
    // Details is one text with lines parted by CR LF. Empty lines are skipped before the counter
    // is raised, so "a", an empty line and "b" print as 1. a and 2. b with no gap.
    for (const QString& line : a.Details.split(QStringLiteral("\r\n")))
        if (!line.isEmpty())
            section.AddPair(Format("%d.", ++number), line);
    // A preliminary advance gets its own label and state text, so that the printout of an
    // unfinished period is not taken for an amount due.
    const bool provisional = a.IsProvisional();
    section.AddPair(provisional ? QStringLiteral("Zaliczka wstępna") : QStringLiteral("Zaliczka do zapłaty"),
                    FormatAmount(a.Advance) + QStringLiteral(" zł"));
    section.AddPair(QStringLiteral("Termin wpłaty"), FormatDateDots(a.Deadline));
    QString state;
    if (provisional) {
        state = Format("wstępna - stan na %s, koniec okresu %s (po zakończeniu okresu zaliczkę trzeba przeliczyć)",
                       FormatDateDots(a.CalculatedAt.date()), FormatDateDots(a.PeriodEnd()));
    } else {
        state = PitAdvanceStateText(a.State);
        if (!a.ApprovedBy.isEmpty())
            state += Format(" (%s, %s)", a.ApprovedBy, FormatDateTimeDots(a.ApprovedAt));
    }
    section.AddPair(QStringLiteral("Stan"), state);
    if (!a.PaidAmount.IsZero())
        section.AddPair(QStringLiteral("Zapłacono"),
                        Format("%s zł, %s", FormatAmount(a.PaidAmount), FormatDateDots(a.PaidDate)));
    AddPrintSection(document, section);
    if (PrintProc)
        PrintProc(document);
}

// Prepares a transfer for the focused advance and hands it to the transfer function. The result is
// true when that function reports it as saved; the payment itself is not recorded here.
bool TfrmPitAdvances::CreateTransfer()
{
    if (!FCanEdit || !FTransferProc)
        return false;
    const int index = SelectedIndex();
    const TOwner* owner = ChosenOwner();
    if (index < 0 || !owner) {
        SetStatus(kNoSelection, true);
        return false;
    }
    const TPitAdvance& advance = FAdvances[index];
    // The session's function supplies the new transfer if it is set; otherwise a plain one is made
    // for this company with today's date.
    TTransfer transfer = NewTransferFunc ? NewTransferFunc() : TTransfer::MakeNew(FCompany.Id, FToday);
    // Without an office code the builder names the recipient "Urząd Skarbowy".
    const QString office = owner->TaxOfficeCode.trimmed().isEmpty() ? QString()
                                                                    : TaxOfficeShortNameByCode(owner->TaxOfficeCode);
    // The builder fills the transfer in place and reports a problem as text; an empty text means
    // the transfer is ready.
    const QString error = BuildAdvanceTransfer(transfer, advance, *owner, office);
    if (!error.isEmpty()) {
        SetStatus(error, true);
        return false;
    }
    // Copied first, because advance refers to an element of FAdvances and would no longer be valid
    // if the list were reloaded while the transfer function runs.
    const QString caption = AdvancePeriodCaption(advance);
    const bool saved = FTransferProc(transfer);
    if (saved)
        SetStatus(Format("Zapisano przelew zaliczki za %s (%s zł) na mikrorachunek %s. Po zapłacie wpisz datę i "
                         "kwotę zapłaty.",
                         caption, Zl(transfer.Amount), FormatNrb(transfer.RecipientAccount)));
    return saved;
}

// Turns the focused advance into a request for the interest calculator. It throws EArgumentError
// when no interest can be worked out, and OpenInterest shows that text on the status line.
TArrearsInterestRequest TfrmPitAdvances::InterestRequest() const
{
    const int index = SelectedIndex();
    if (index < 0)
        throw EArgumentError(kNoSelection);
    const TPitAdvance& a = FAdvances[index];
    const QString caption = AdvancePeriodCaption(a);
    if (a.Advance <= Money())
        throw EArgumentError(Format("Zaliczka za %s wynosi 0 zł - bez odsetek.", caption));
    if (!a.Deadline.isValid())
        throw EArgumentError(
            Format("Zaliczka za %s nie ma terminu płatności - odsetek nie można obliczyć.", caption));
    const TOwner* owner = ChosenOwner();
    TArrearsInterestRequest request = TArrearsInterestRequest::Make(aikTax, FToday);
    request.Title = Format("Zaliczka na %s za %s - %s",
                           a.TaxForm == tfLumpSum ? QStringLiteral("ryczałt od przychodów ewidencjonowanych")
                                                  : QStringLiteral("podatek dochodowy"),
                           caption, owner ? owner->DisplayName() : QString());
    // The debt is the whole advance from its deadline, and a payment is entered separately against
    // the returned number. An advance of 1000 zł with 400 zł paid becomes a debt of 1000 and a
    // payment of 400, so the payment date counts.
    const int debt = request.AddDebt(QStringLiteral("Zaliczka za ") + caption, a.Advance, a.Deadline);
    // A payment without a valid date is left out, since interest cannot be split at an unknown
    // day.
    if (a.PaidAmount > Money() && a.PaidDate.isValid())
        request.AddPayment(debt, a.PaidDate, a.PaidAmount);
    return request;
}

bool TfrmPitAdvances::OpenInterest()
{
    // Unlike StoreGuarded, this catches everything derived from std::exception, including errors
    // raised while the calculator opens.
    try {
        OpenArrearsInterest(InterestRequest(), InterestViewer);
        return true;
    } catch (const std::exception& e) {
        // The program's own exceptions carry a QString; for others the bytes of what() are read in
        // the local 8-bit encoding.
        const auto* own = dynamic_cast<const Exception*>(&e);
        SetStatus(own ? own->Message() : QString::fromLocal8Bit(e.what()), true);
    }
    return false;
}

// Prints the owner's settlement for the whole chosen year, so no row has to be selected. The last
// line of the settlement is repeated on the status line as its result.
bool TfrmPitAdvances::PrintAnnual()
{
    const TOwner* owner = ChosenOwner();
    if (!owner || owner->Id == 0)
        return false;
    return StoreGuarded(false, [&] {
        const TPitAnnualSettlement settlement = FRepository->AnnualSettlement(owner->Id, Year());
        const TPrintDocument document = BuildAnnualSettlementPrint(settlement, *owner, FCompany);
        if (PrintProc)
            PrintProc(document);
        const QStringList lines = settlement.Lines();
        SetStatus(lines.isEmpty() ? QString() : lines.last() + u'.');
        return true;
    });
}

// Opens the editor of reliefs for the chosen owner and year once the income tax settings for that
// year are known to exist. The tax form found there is passed to the editor.
bool TfrmPitAdvances::EditReliefs()
{
    const TOwner* owner = ChosenOwner();
    if (!owner || owner->Id == 0)
        return false;
    const int year = Year();
    TPitSettings settings;
    if (!FRepository->Ledger().TaxSettings().FindPit(owner->Id, year, settings)) {
        SetStatus(Format("%s nie ma ustawień podatku dochodowego na %d r. - uzupełnij je w kartotece właścicieli.",
                         owner->DisplayName(), year),
                  true);
        return false;
    }
    // The tax card is turned away before the editor opens, because this form of taxation has no
    // business reliefs in the annual return.
    if (settings.TaxForm == tfTaxCard) {
        SetStatus(QStringLiteral("Karta podatkowa - bez ulg w zeznaniu z działalności."), true);
        return false;
    }
    if (ReliefsEditor)
        ReliefsEditor(*owner, year, settings.TaxForm);
    return true;
}

} // namespace vendaro
