/*
 * Window for downloading the VAT taxpayer list of a day, checking a contractor against it and
 * browsing earlier checks. Initialize must supply the service; until then the actions stay
 * disabled. The download, the check and the file description share one day, taken from ActionDay.
 * A background download reports through callbacks guarded by a shared token, since they may arrive
 * after the window is gone, and both kinds of download end in Complete. The status, the check
 * result and the file warning remember their kind, so that a theme change can repaint them.
 */
#include "windows/masterdata/WhiteListForm.h"
#include "base/Format.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace vendaro {

namespace {

QString IsoDate(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// The wait cursor for the length of a scope.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // gives it also when the scope is left by an exception.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TfrmWhiteList::TfrmWhiteList(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Biała lista podatników VAT"), QStringLiteral(" ")),
      FToken(std::make_shared<TWhiteListFormToken>())
{
    setObjectName(QStringLiteral("frmWhiteList"));
    InitializeAppTheme();
    // The question is a replaceable function, so DownloadFile can be driven without a dialog; when
    // it is empty, DownloadFile takes the answer as no.
    Confirm = [](const QString& question) {
        return AskConfirmation(question, QStringLiteral("Biała lista"), false, QStringLiteral("Pobierz"));
    };
    QFont titleFont = TitleLabel()->font();
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    TitleLabel()->setFont(titleFont);
    SubtitleLabel()->clear();

    TAppGroup* columns = AddPanel(Body(), ldHorizontal);
    TAppGroup* left = AddPanel(columns, ldVertical);
    TAppGroup* file = AddGroup(left, QStringLiteral("Wykaz (plik płaski MF)"));
    FFileInfo = AddLabel(file, QString(), true);
    FFileInfo->setObjectName(QStringLiteral("lblFileInfo"));
    FProgress = AddItem(file, new QProgressBar, QString(), ahClient);
    FProgress->setObjectName(QStringLiteral("pbDownload"));
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    TAppGroup* fileButtons = AddPanel(file, ldHorizontal);
    // The button downloads in the background and the window stays usable; DownloadFile(false)
    // blocks until the result is there.
    FDownloadButton = AddButton(fileButtons, QStringLiteral("Pobierz wykaz"), aiDownload, [this] { DownloadFile(true); });
    FDownloadButton->setObjectName(QStringLiteral("btnDownload"));
    // This only requests the stop. The buttons and the status change when the download's final
    // callback reaches Complete.
    FCancelButton = AddButton(fileButtons, QStringLiteral("Przerwij"), aiCancel, [this] {
        if (FService)
            FService->CancelDownload();
    });
    FCancelButton->setObjectName(QStringLiteral("btnCancelDownload"));
    fileButtons->BoxLayout()->addStretch(1);

    TAppGroup* check = AddGroup(left, QStringLiteral("Sprawdzenie kontrahenta"));
    FNip = AddText(check, QStringLiteral("NIP"), 20, 160);
    FNip->setObjectName(QStringLiteral("edtNip"));
    FNip->setToolTip(QStringLiteral("NIP kontrahenta - 10 cyfr (myślniki i prefiks PL są pomijane)"));
    FAccount = AddText(check, QStringLiteral("Numer rachunku"), 40, 300);
    FAccount->setObjectName(QStringLiteral("edtAccount"));
    FAccount->setToolTip(
        QStringLiteral("Numer rachunku NRB (26 cyfr) lub IBAN PL; puste - sprawdzenie podatnika bez rachunków"));
    FDay = AddDate(check, QStringLiteral("Dzień wykazu"));
    FDay->setObjectName(QStringLiteral("edtDay"));
    FDay->setToolTip(QStringLiteral("Dzień, na który sprawdzany jest wykaz (np. dzień zlecenia przelewu)"));
    FReference = AddText(check, QStringLiteral("Dokument"), 100, 300);
    FReference->setObjectName(QStringLiteral("edtReference"));
    FReference->setToolTip(QStringLiteral("Opcjonalnie: numer faktury lub przelewu - zapisywany przy wyniku sprawdzenia"));
    FCheckButton = AddButton(check, QStringLiteral("Sprawdź"), aiVerify, [this] { CheckContractor(); });
    FCheckButton->setObjectName(QStringLiteral("btnCheck"));
    FCheckResult = AddLabel(check, QString(), true);
    FCheckResult->setObjectName(QStringLiteral("lblCheckResult"));

    TAppGroup* history = AddGroup(columns, QStringLiteral("Historia sprawdzeń"));
    TAppGroup* filter = AddPanel(history, ldHorizontal);
    FHistoryNip = AddText(filter, QStringLiteral("NIP"), 20, 110);
    FHistoryNip->setObjectName(QStringLiteral("edtHistoryNip"));
    FFrom = AddDate(filter, QStringLiteral("Od"));
    FFrom->setObjectName(QStringLiteral("edtFrom"));
    FTo = AddDate(filter, QStringLiteral("Do"));
    FTo->setObjectName(QStringLiteral("edtTo"));
    FRefreshButton = AddButton(filter, QStringLiteral("Pokaż"), aiSearch, [this] { LoadHistory(); });
    FRefreshButton->setObjectName(QStringLiteral("btnRefresh"));
    FHistory = AddGrid(history, 360);
    FHistory->setObjectName(QStringLiteral("grdHistory"));
    GridPrepareView(FHistory);
    using TItem = TWhiteListCheck;
    // The binding is a member because LoadHistory fills the grid through it long after the
    // constructor has returned.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& checkColumns = *FColumns;
    checkColumns.Add(QStringLiteral("Sprawdzono"), &TItem::CheckedAt, 115);
    checkColumns.Add(QStringLiteral("NIP"), &TItem::Nip, 85);
    // Columns given by a function show a computed text, here the formatted account number; the
    // ones given by a member show the field itself.
    checkColumns.Add(QStringLiteral("Rachunek"), gvtString, 215, [](const TItem& c) { return FormatNrb(c.AccountNumber); });
    checkColumns.Add(QStringLiteral("Wynik"), gvtString, 140, [](const TItem& c) { return WhiteListResultText(c.Outcome); });
    checkColumns.Add(QStringLiteral("Wykaz z dnia"), &TItem::FileDate, 80);
    checkColumns.Add(QStringLiteral("Rachunek wirtualny (maska)"), &TItem::Mask, 185);
    checkColumns.Add(QStringLiteral("Użytkownik"), &TItem::CheckedBy, 80);
    checkColumns.Add(QStringLiteral("Dokument"), &TItem::Reference, 110);
    checkColumns.CreateColumns(FHistory);
    if (TAppGridTable* table = TAppGridTable::Ensure(FHistory))
        table->SetEmptyText(QStringLiteral("Brak sprawdzeń w wybranym okresie."));
    FGridSearch = new TAppGridSearch(this, filter, {FHistory}, 160);
    filter->BoxLayout()->addStretch(1);
    history->SetControlStretch(FHistory, 1);
    // The history takes the width the check column does not need.
    if (QBoxLayout* box = columns->BoxLayout(); box && box->count() >= 2) {
        box->setStretch(0, 0);
        box->setStretch(1, 1);
    }

    // Keeps Enter in a text box from pressing one of these buttons, for example from starting a
    // download.
    for (QPushButton* button : {FDownloadButton, FCancelButton, FCheckButton, FRefreshButton})
        button->setAutoDefault(false);
    AddFooterButton(QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel)->setObjectName(QStringLiteral("btnClose"));

    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setInterval(RefreshIntervalMs);
    // Polling shows changes made elsewhere, such as a download running at another workstation. It
    // pauses during a download of this service, whose callbacks keep the window up to date.
    connect(FRefreshTimer, &QTimer::timeout, this, [this] {
        if (FService && !FService->Downloading()) {
            RefreshFileInfo();
            UpdateButtons();
        }
    });
    FRefreshTimer->start();

    // There is no service yet, so this is the computer's date; Initialize sets the three dates
    // again from the service. On 31 March the history starts at 1 March.
    const QDate today = Today();
    FDay->SetDate(today);
    FFrom->SetDate(today.addDays(-30));
    FTo->SetDate(today);
    UpdateButtons();
    resize(1320, 660);
    ApplyWindowScale(this);
}

TfrmWhiteList::~TfrmWhiteList()
{
    // The download callbacks hold their own share of the token, so it outlives the window. The
    // flag must be lowered here, while they still point to this object; the reset below only gives
    // up the window's share.
    FToken->Alive = false;
    FToken.reset();
}

void TfrmWhiteList::Execute(TWhiteListService* service, bool canCheck)
{
    InitializeAppTheme();
    TfrmWhiteList form;
    form.Initialize(service, canCheck);
    RunModal(form);
}

QDate TfrmWhiteList::Today() const { return FService ? FService->Today() : QDate::currentDate(); }

// An empty date box means today, for the file description, the download and the check alike, so
// these three cannot work on different days.
QDate TfrmWhiteList::ActionDay() const { return FDay->IsEmpty() ? Today() : FDay->Date(); }

void TfrmWhiteList::Initialize(TWhiteListService* service, bool canCheck)
{
    // The service is stored first because Today asks it for the date, and the dates are set before
    // the file description and the history, which read them. A null service is accepted: it
    // empties the texts and the history and disables the actions.
    FService = service;
    FCanCheck = canCheck;
    const QDate today = Today();
    FDay->SetDate(today);
    FFrom->SetDate(today.addDays(-30));
    FTo->SetDate(today);
    SubtitleLabel()->setText(service ? QStringLiteral("Wykaz podatników VAT z pliku płaskiego MF - sprawdzanie NIP i "
                                                      "rachunków bez limitu zapytań, także rachunków wirtualnych.")
                                     : QString());
    RefreshFileInfo();
    LoadHistory();
    if (service && !canCheck)
        ShowStatus(QStringLiteral("Brak uprawnień do sprawdzania kontrahentów - tylko podgląd historii."), false);
    UpdateButtons();
}

void TfrmWhiteList::UpdateButtons()
{
    const bool downloading = FService && FService->Downloading();
    // True only with a service, so the call to CanDownload in the next statement is never reached
    // through a null pointer.
    const bool canCheck = FService && FCanCheck;
    SetControlEnabled(FDownloadButton, canCheck && FService->CanDownload() && !downloading);
    SetControlEnabled(FCancelButton, downloading);
    // The check is locked during a download as well as without the right to check. The history
    // button below needs only the service, so viewing works in both cases.
    for (QWidget* w : std::initializer_list<QWidget*>{FNip, FAccount, FDay, FReference, FCheckButton})
        SetControlEnabled(w, canCheck && !downloading);
    SetControlEnabled(FRefreshButton, FService != nullptr);
}

void TfrmWhiteList::ShowStatus(const QString& text, bool isError)
{
    // Remembered for ThemeChanged, which shows the same text again and has to know whether it was
    // an error.
    FStatusError = isError;
    SetStatus(text, isError);
    // The tooltip repeats the text, so a message too long for the status line can still be read
    // whole.
    StatusLabel()->setToolTip(text.isEmpty() ? QString() : text);
    SetTextColor(StatusLabel(), text.isEmpty() ? ThemeTextColor() : isError ? ThemeErrorColor() : ThemeSuccessColor());
}

void TfrmWhiteList::ShowCheckResult(const QString& text, int kind)
{
    // Kind 1 is drawn in the success colour, 2 in the error colour and any other value as ordinary
    // text; ThemeChanged passes the stored kind back in.
    FCheckResultKind = kind;
    FCheckResult->setText(text);
    SetTextColor(FCheckResult, kind == 1 ? ThemeSuccessColor() : kind == 2 ? ThemeErrorColor() : ThemeTextColor());
}

void TfrmWhiteList::PaintFileInfo()
{
    SetTextColor(FFileInfo, FFileInfoWarning ? ThemeWarningColor() : ThemeTextColor());
}

void TfrmWhiteList::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Also called while the window is still being built.
    if (!FCheckResult || !FFileInfo)
        return;
    // Showing the same texts with their stored kinds picks the colours of the new theme without
    // asking the service again.
    ShowStatus(StatusText(), FStatusError);
    ShowCheckResult(FCheckResult->text(), FCheckResultKind);
    PaintFileInfo();
}

QString TfrmWhiteList::CheckResultText() const { return FCheckResult->text(); }
QString TfrmWhiteList::FileInfoText() const { return FFileInfo->text(); }

void TfrmWhiteList::RefreshFileInfo()
{
    // The warning is taken back first, so that each early return below leaves the ordinary colour;
    // only a running download sets it again.
    FFileInfoWarning = false;
    PaintFileInfo();
    if (!FService) {
        FFileInfo->clear();
        return;
    }
    const QDate day = ActionDay();
    const QString folder = QStringLiteral("Katalog danych: ") + FService->DataDir();
    TWhiteListFileInfo info;
    // With data for the day its description is enough. Otherwise the text is built up: for 15
    // March with a list of 14 March it says that the list of 2024-03-15 is missing and names
    // 2024-03-14 as the latest, then adds a running download if there is one.
    if (FService->TryGetFileInfo(day, info)) {
        FFileInfo->setText(WhiteListFileInfoText(info) + u'\n' + folder);
        return;
    }
    QString text = Format("Brak wykazu z dnia %s.", IsoDate(day));
    const QDate latest = FService->LatestDate();
    if (latest.isValid())
        text += Format(" Ostatni pobrany wykaz: %s.", IsoDate(latest));
    TWhiteListDownloadSession session;
    if (FService->FindRunningDownload(day, session)) {
        text += QStringLiteral("\nPobieranie w toku: ") + WhiteListDownloadSessionText(session) + u'.';
        FFileInfoWarning = true;
        PaintFileInfo();
    }
    FFileInfo->setText(text + u'\n' + folder);
}

// The result depends on the mode: in the background true means only that the download was started,
// while in the foreground it means that the list was fetched or was already there.
bool TfrmWhiteList::DownloadFile(bool background)
{
    if (!FService || !FCanCheck || !FService->CanDownload())
        return false;
    const QDate day = ActionDay();
    bool force = false;
    TWhiteListDownloadSession session;
    // The question is asked only when the day has no data and a download of it is already running.
    // With data present `force` stays false and the service decides what to do.
    if (!FService->HasData(day) && FService->FindRunningDownload(day, session)) {
        const QString other = WhiteListDownloadSessionText(session);
        if (!Confirm || !Confirm(Format("Wykaz z dnia %s pobiera już %s.", IsoDate(day), other)
                                 + QStringLiteral("\n\nCzy rozpocząć kolejne pobieranie na tym stanowisku?"))) {
            ShowStatus(QStringLiteral("Nie rozpoczęto pobierania - wykaz pobiera ") + other + u'.', false);
            return false;
        }
        // Set only after a yes; it tells the service to start although another download of the
        // same day is running.
        force = true;
    }
    FProgress->setValue(0);
    if (background) {
        // Both callbacks capture this copy by value. Capturing the member through `this` would
        // read the window after its destruction, which is what the token is there to prevent.
        std::shared_ptr<TWhiteListFormToken> token = FToken;
        FService->StartDownload(
            day,
            [this, token](const TWhiteListProgress& progress, bool& cancel) {
                // The token is tested before any member is touched. With the window gone the
                // callback also asks the download to stop, as nobody is left to see its result.
                if (!token->Alive) {
                    cancel = true;
                    return;
                }
                // A negative percentage is shown as 0, so the bar does not get a value below its
                // range.
                FProgress->setValue(std::max(progress.Percent(), 0));
                ShowStatus(progress.Text(), false);
            },
            [this, token](const TWhiteListDownloadResult& result) {
                if (token->Alive)
                    Complete(result);
            },
            force);
        // Called after the start, so that Downloading() is already true and "Przerwij" becomes
        // available.
        UpdateButtons();
        return true;
    }
    TWhiteListDownloadResult result;
    {
        // The inner block ends the wait cursor before Complete updates the window.
        TWaitCursor wait;
        result = FService->Download(day, {}, force);
    }
    Complete(result);
    return result.Succeeded() || result.AlreadyAvailable;
}

void TfrmWhiteList::Complete(const TWhiteListDownloadResult& result)
{
    // The bar fills only for a list fetched now; a list that was already there leaves it at 0,
    // though the status does not call that an error. A cancelled download is no error either.
    FProgress->setValue(result.Succeeded() ? 100 : 0);
    ShowStatus(result.Summary(), !(result.Succeeded() || result.Cancelled || result.AlreadyAvailable));
    RefreshFileInfo();
    UpdateButtons();
}

bool TfrmWhiteList::CheckContractor()
{
    if (!FService || !FCanCheck)
        return false;
    TWhiteListCheck check;
    try {
        TWaitCursor wait;
        check = FService->Check(FNip->text(), FAccount->text(), ActionDay(), FReference->text());
    } catch (const EWhiteListError& e) {
        ShowCheckResult(e.Message(), 2);
        ShowStatus(e.Message(), true);
        if (dynamic_cast<const EWhiteListNoDataError*>(&e))
            RefreshFileInfo();
        return false;
    }
    // A contractor not on the list is shown in the error colour, yet the check itself has worked:
    // the method goes on and returns true.
    ShowCheckResult(WhiteListCheckText(check), check.IsOnList() ? 1 : 2);
    ShowStatus(Format("Zapisano wynik sprawdzenia (%s).", WhiteListResultText(check.Outcome)), false);
    RefreshFileInfo();
    // Reloaded last, so the new check appears if it fits the filter. If the reading fails, its
    // error replaces the status set above.
    LoadHistory();
    return true;
}

void TfrmWhiteList::LoadHistory()
{
    // Emptied first, and the grid is filled on every path, so a missing service or a failed read
    // shows an empty history instead of rows of an earlier filter.
    FChecks.clear();
    if (FService) {
        const QDate today = Today();
        // An empty start date means 30 days before today, counted from today and not from the end
        // date; an empty end date means today.
        const QDate from = FFrom->IsEmpty() ? today.addDays(-30) : FFrom->Date();
        const QDate to = FTo->IsEmpty() ? today : FTo->Date();
        try {
            FChecks = FService->Repository()->GetChecks(FHistoryNip->text(), from, to);
        } catch (const std::exception& e) {
            FChecks.clear();
            ShowStatus(QStringLiteral("Nie można wczytać historii sprawdzeń: ") + ExceptionText(e), true);
        }
    }
    FColumns->FillList(FHistory, FChecks);
}

void TfrmWhiteList::SetCheckData(const QString& nip, const QString& account, const QDate& date,
                                 const QString& reference)
{
    FNip->setText(nip);
    FAccount->setText(account);
    // Only fills in the boxes; the check runs when CheckContractor is called. An invalid date
    // becomes today.
    FDay->SetDate(date.isValid() ? date : Today());
    FReference->setText(reference);
}

void TfrmWhiteList::SetHistoryFilter(const QString& nip, const QDate& from, const QDate& to)
{
    FHistoryNip->setText(nip);
    // An invalid date empties its box, and LoadHistory then uses the default for that end of the
    // period.
    from.isValid() ? FFrom->SetDate(from) : FFrom->Clear();
    to.isValid() ? FTo->SetDate(to) : FTo->Clear();
    LoadHistory();
}

bool TfrmWhiteList::CanClose()
{
    // A download started here does not outlive the window.
    if (FService && FService->Downloading())
        FService->CancelDownload();
    // Closing does not wait for the download to stop; callbacks that come later find the token
    // lowered and leave the window alone.
    return true;
}

} // namespace vendaro
