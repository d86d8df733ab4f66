/*
 * Edits one revenue document in a modal dialog and stores it through the repository. Initialize
 * takes a copy of the record and ShowRevenue puts it into the editors; each change then runs
 * UpdateInfo, which rebuilds a record with EditedRevenue and shows its first problem. SaveRevenue
 * builds the record the same way, and once it is stored makes it the form's own. Execute hands
 * that record back to the caller only after a successful save, so closing the window leaves the
 * caller's data as it was.
 */
#include "windows/ledger/OtherRevenueForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

const QString kBadAmount = QStringLiteral("Kwota jest niepoprawna - wpisz liczbę, np. 1 250,00.");

} // namespace

TfrmOtherRevenue::TfrmOtherRevenue(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Nowy przychód"))
{
    setObjectName(QStringLiteral("frmOtherRevenue"));
    setWindowTitle(QStringLiteral("Pozostały przychód"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    resize(720, 540);
    SetDesignMinimumWidth(this, 600);
    SetDesignMinimumHeight(this, 480);

    TAppGroup* document = AddGroup("grpDocument", Body(), QStringLiteral("Dowód przychodu"));
    edDocumentNo = AddText("edDocumentNo", document, QStringLiteral("Numer dowodu:"), 30, 220);
    edDocumentNo->setToolTip(QStringLiteral("Numer dowodu wewnętrznego, np. PP/1/2026"));
    deDate = AddDate("deDate", document, QStringLiteral("Data przychodu:"));
    deDate->setToolTip(QStringLiteral(
        "Data uzyskania przychodu - zwykle dzień otrzymania pieniędzy (wpływu na rachunek)"));
    QStringList kinds;
    // The items stand in the order of the enum, and ShowRevenue and EditedRevenue convert between
    // index and kind by a plain cast. This holds only while orkCompensation is 0 and the kinds
    // have no gaps; a kind added after orkOther would not be listed.
    for (int k = orkCompensation; k <= orkOther; ++k)
        kinds << OtherRevenueKindText(TOtherRevenueKind(k));
    cbKind = AddCombo("cbKind", document, QStringLiteral("Rodzaj:"), kinds, 320);
    edDescription = AddText("edDescription", document, QStringLiteral("Opis zdarzenia:"), 200);
    edAmount = AddText("edAmount", document, QStringLiteral("Kwota (zł):"), 30, 160);
    edAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edAmount->setToolTip(QStringLiteral("Kwota przychodu w złotych, np. 12 500,00"));
    edPayer = AddText("edPayer", document, QStringLiteral("Płatnik:"), 200);
    edPayer->setToolTip(QStringLiteral("Kto wypłacił przychód, np. ubezpieczyciel albo sprawca szkody"));
    edNotes = AddText("edNotes", document, QStringLiteral("Uwagi:"), 1000);

    TAppGroup* settlement = AddGroup("grpSettlement", Body(), QStringLiteral("Rozliczenie"));
    Body()->SetControlStretch(settlement, 1);
    lblInfo = AddLabel("lblInfo", settlement, QString(), true);
    lblInfo->setWordWrap(true);

    // Connected after the editors and lblInfo exist, because UpdateInfo reads them all whichever
    // one has changed.
    for (QLineEdit* edit : {edDocumentNo, edDescription, edAmount, edPayer, edNotes})
        connect(edit, &QLineEdit::textChanged, this, [this] { DataChange(); });
    connect(deDate, &QDateEdit::dateChanged, this, [this] { DataChange(); });
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { DataChange(); });

    // A refused save leaves the window open with the reason in the status line, so the typed
    // values are not lost.
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (SaveRevenue())
            done(mrOk);
    });
    btnSave->setDefault(true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    SetStatus(QString());
    ApplyWindowScale(this);
}

// The result follows Saved() and not the way the window was closed.
bool TfrmOtherRevenue::Execute(TOtherRevenueRepository* repository, TOtherRevenue& revenue, const TCompany& company,
                               bool canEdit)
{
    InitializeAppTheme();
    TfrmOtherRevenue form;
    form.Initialize(repository, revenue, company, canEdit);
    RunModal(form);
    if (!form.Saved())
        return false;
    revenue = form.Revenue();
    return true;
}

void TfrmOtherRevenue::Initialize(TOtherRevenueRepository* repository, const TOtherRevenue& revenue,
                                  const TCompany& company, bool canEdit)
{
    FRepository = repository;
    FCompany = company;
    FCanEdit = canEdit;
    FRevenue = revenue;
    if (FRevenue.CompanyId == 0)
        FRevenue.CompanyId = company.Id;
    // A number is proposed only for a record not yet stored that has none; a stored record or a
    // number given by the caller is kept. The year comes from the revenue date, so one dated
    // 30.12.2025 asks for a 2025 number even in January 2026. Changing the date in the window
    // later does not renumber it.
    if (FRevenue.Id == 0 && FRevenue.DocumentNo.trimmed().isEmpty() && FRepository) {
        const int year = FRevenue.RevenueDate.isValid() ? FRevenue.RevenueDate.year() : Clock::Today().year();
        FRevenue.DocumentNo = FRepository->NextDocumentNo(FRevenue.CompanyId, year);
    }
    ShowRevenue();
}

void TfrmOtherRevenue::ShowRevenue()
{
    {
        // Each setter below fires a change signal. While FLoading is true DataChange ignores them,
        // so UpdateInfo does not judge a half-filled form and runs once, after the block.
        const QScopedValueRollback<bool> loading(FLoading, true);
        SetTitle(FRevenue.Id != 0 ? QStringLiteral("Przychód ") + FRevenue.DocumentNo : QStringLiteral("Nowy przychód"),
                 Format("%s (NIP %s) - pozostałe przychody bez VAT", FCompany.ShortName, FCompany.FormattedNip()));
        edDocumentNo->setText(FRevenue.DocumentNo);
        if (FRevenue.RevenueDate.isValid())
            deDate->SetDate(FRevenue.RevenueDate);
        else
            deDate->Clear();
        cbKind->setCurrentIndex(int(FRevenue.Kind));
        edDescription->setText(FRevenue.Description);
        // A zero amount is shown as an empty field, ready for typing.
        edAmount->setText(FRevenue.Amount.IsZero() ? QString() : FormatAmountPl(FRevenue.Amount, 2));
        edPayer->setText(FRevenue.Payer);
        edNotes->setText(FRevenue.Notes);
    }
    SetControlEnabled(btnSave, FCanEdit);
    UpdateInfo();
}

// Starts from FRevenue, so what has no editor here, such as Id and CompanyId, passes through
// unchanged. An empty date becomes an invalid QDate and an unreadable amount becomes zero.
TOtherRevenue TfrmOtherRevenue::EditedRevenue() const
{
    TOtherRevenue r = FRevenue;
    r.DocumentNo = edDocumentNo->text().trimmed();
    r.Description = edDescription->text().trimmed();
    r.Payer = edPayer->text().trimmed();
    r.Notes = edNotes->text().trimmed();
    r.RevenueDate = deDate->IsEmpty() ? QDate() : deDate->Date();
    r.Kind = cbKind->currentIndex() >= 0 ? TOtherRevenueKind(cbKind->currentIndex()) : orkOther;
    Money amount;
    r.Amount = TryParseOtherRevenueAmount(edAmount->text(), amount) ? amount : Money();
    return r;
}

void TfrmOtherRevenue::UpdateInfo()
{
    // The amount is parsed a second time because the record holds zero for unreadable text.
    // Without this the user would get the validation's verdict on a zero amount instead of the
    // hint on how to write a number.
    const TOtherRevenue r = EditedRevenue();
    Money amount;
    const QString problem =
        TryParseOtherRevenueAmount(edAmount->text(), amount) ? ValidateOtherRevenue(r) : kBadAmount;
    QString info = QStringLiteral("Przychód bez VAT - nie trafia do ewidencji VAT ani JPK. W KPiR: kolumna „pozostałe "
                                  "przychody”");
    // Without a valid date the sentence ends after the column name, as the month of the entry is
    // not yet known.
    info += r.RevenueDate.isValid()
                ? Format(" w miesiącu %s.", MonthYearText(r.RevenueDate.year(), r.RevenueDate.month()))
                : QStringLiteral(".");
    const TOtherRevenueKind kind = cbKind->currentIndex() >= 0 ? TOtherRevenueKind(cbKind->currentIndex()) : orkOther;
    edDescription->setToolTip(QStringLiteral("Opis zdarzenia, ") + OtherRevenueKindExample(kind));
    FInfoIsWarning = !problem.isEmpty();
    // The problem stands on the first line and the information stays below it.
    lblInfo->setText(FInfoIsWarning ? problem + u'\n' + info : info);
    SetTextColor(lblInfo, FInfoIsWarning ? ThemeWarningColor() : ThemeTextColor());
}

// Returns true only when the record was stored. The two expected exception types end in the status
// line with the form unchanged; other exceptions go on to the caller.
bool TfrmOtherRevenue::SaveRevenue()
{
    // The button is disabled without the right, but this method is public and can be called
    // directly, so it checks for itself.
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - zmiany pozostałych przychodów są zablokowane."), true);
        return false;
    }
    Money amount;
    // Must come before EditedRevenue, which would turn unreadable text into a zero amount and pass
    // it on to be saved.
    if (!TryParseOtherRevenueAmount(edAmount->text(), amount)) {
        SetStatus(kBadAmount, true);
        return false;
    }
    TOtherRevenue r = EditedRevenue();
    // Noted before Save, which may give r its Id; the message below depends on it.
    const bool isNew = r.Id == 0;
    try {
        // Thrown so that a missing repository ends in the same handler as a refusal from Save.
        if (!FRepository)
            throw EOtherRevenueError(QStringLiteral("Tylko podgląd - zmiany pozostałych przychodów są zablokowane."));
        FRepository->Save(r);
    } catch (const EOtherRevenueError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // From here on the stored record is the base of further edits, and ShowRevenue redraws the
    // title from its Id and number.
    FRevenue = r;
    FSaved = true;
    ShowRevenue();
    SetStatus(Format(isNew ? "Dodano przychód %s." : "Zapisano przychód %s.", r.DocumentNo));
    return true;
}

// The base sets the text and its colour first; the success colour then replaces it for a message
// that is neither empty nor an error.
void TfrmOtherRevenue::SetStatus(const QString& text, bool isError)
{
    TAppCodeForm::SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

QString TfrmOtherRevenue::InfoText() const { return lblInfo->text(); }

void TfrmOtherRevenue::DataChange()
{
    if (!FLoading)
        UpdateInfo();
}

// The colours of lblInfo and of the status are set by hand from the theme, so both are set again;
// the status is repeated with its own text and error flag.
void TfrmOtherRevenue::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    UpdateInfo();
    SetStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
