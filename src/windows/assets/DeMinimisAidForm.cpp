// The editor of one de minimis aid (TfrmDeMinimisAid, declared with the
// register in DeMinimisForm.h) and its default source of base rates.
#include "windows/assets/DeMinimisForm.h"

#include "assets/DeMinimisRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "windows/settings/FormHelpers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>

#include <thread>

namespace vendaro {

namespace {

// Entry 0 of the asset list. The cards follow it, so card i stands at position i + 1; FillControls
// and Aid() both count on this shift.
const QString kNotApplicable = QStringLiteral("(nie dotyczy)");
// The stored aid names a card that the window was not given (no asset store):
// the link stays as it is unless the user picks another.
const QString kUnlistedAsset = QStringLiteral("(środek trwały spoza listy)");
const QColor kExceededColor(192, 0, 0);
// The position follows from the order of the Build calls in the constructor: the aid page is 0,
// the calculation 1, the value page 2. Changing that order means changing this number.
constexpr int kCalculationPage = 1;

// Four decimals, as the aid stores its amounts and rates.
Money Four(Money value) { return RoundTo(value, 4, TRoundingMode::HalfAwayFromZero); }

// The download on a worker thread while the window waits: the hourglass, a
// small wait box, and an event loop that paints but takes no input.
bool DownloadWaiting(QWidget* window, TDeMinimisBaseRates& rows, QString& message)
{
    const masterdata::TWaitCursor cursor;
    // A range from 0 to 0 makes the bar show activity without a percentage, since the length of
    // the download is not known.
    QProgressDialog wait(QStringLiteral("Pobieranie stóp bazowych ze strony UOKiK..."), QString(), 0, 0, window);
    wait.setObjectName(QStringLiteral("dlgDeMinimisRatesWait"));
    wait.setWindowTitle(QStringLiteral("Stopa UOKiK"));
    // The download has no way to be interrupted, so no button offers it.
    wait.setCancelButton(nullptr);
    wait.setWindowModality(Qt::WindowModal);
    wait.setMinimumDuration(0);
    wait.setAutoClose(false);
    wait.setAutoReset(false);
    wait.show();
    QEventLoop loop;
    bool ok = false;
    // The task touches only its own results; the loop hears of its end through
    // the main thread's queue, so it cannot miss it.
    std::thread worker([&] {
        ok = DownloadBaseRates(rows, message);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Clicks and keys are held back, not thrown away: Qt delivers them once a normal event loop
    // runs again.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Must come before ok is read and before the locals captured by reference go out of scope. A
    // std::thread destroyed while still joinable would end the program.
    worker.join();
    return ok;
}

} // namespace

// Returns the function that FetchDiscountRate calls for the base rates. On a failed download it
// answers false with rates empty and the reason in error. On success the rates are taken over,
// stored if there is a repository, and returned.
TDeMinimisRatesProvider DeMinimisDownloadRatesProvider(TDeMinimisRepository* repository, QWidget* window)
{
    // Becomes null when the window is destroyed, so the returned function may outlive it. The
    // repository is captured as a plain pointer and must live as long as the function does.
    QPointer<QWidget> owner(window);
    return [repository, owner](TDeMinimisBaseRates& rates, QString& error) {
        rates.clear();
        TDeMinimisBaseRates downloaded;
        if (!DownloadWaiting(owner.data(), downloaded, error))
            return false;
        SetDownloadedBaseRates(downloaded);
        try {
            // Storing is a side step: a failure is logged and the answer is still true, since the
            // rates have already been taken over above.
            if (repository)
                repository->SaveBaseRates(downloaded, Clock::Now());
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Nie zapisano stóp bazowych UOKiK (de minimis): ") + ExceptionText(e));
        }
        // The answer is the program's current table and not the raw download, so the caller looks
        // up rates in the same source as after a failed download.
        rates = CurrentBaseRates();
        return true;
    };
}

// Works on copies of the aid, of the other aids and of the cards, so nothing reaches the caller
// before a save. The controls are built, then filled, and only then connected, so the filling
// triggers no handlers; UpdateInfo runs once at the end to fill the labels.
TfrmDeMinimisAid::TfrmDeMinimisAid(QWidget* owner, TDeMinimisRepository* repository, const TDeMinimisAid& aid,
                                   const TDeMinimisAids& aids, const QString& user, const TEuroRateFunc& euroRate,
                                   const TFixedAssets& assets)
    : TAppCodeForm(owner, aid.Id != 0 ? QStringLiteral("Pomoc") : QStringLiteral("Nowa pomoc"),
                   DeMinimisSourceCaption(aid.Source)),
      FRepository(repository), FAid(aid), FAids(aids), FUser(user), FEuroRate(euroRate), FAssets(assets)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno pomocy de minimis wymaga repozytorium pomocy."));
    setObjectName(QStringLiteral("frmDeMinimisAid"));
    setWindowTitle(aid.Id != 0 ? QStringLiteral("Pomoc") : QStringLiteral("Nowa pomoc"));
    FTabs = AddGroup("grpPages", Body(), QString(), ldTabbed);
    BuildAidPage(FTabs);
    BuildCalculationPage(FTabs);
    BuildValuePage(FTabs);
    // The page is hidden and not left out, because FillControls writes to its editors whatever the
    // source of the aid is.
    Pages()->setTabVisible(kCalculationPage, FAid.Source == dmsOneOffDepreciation);
    // The window closes only after a successful save; after a refusal it stays open with the
    // message and the typed data.
    AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    resize(760, 520);
    FillControls();
    FRatesProvider = DeMinimisDownloadRatesProvider(FRepository, this);

    // These six fields feed the texts and the enabling done in UpdateInfo. The editors of the
    // calculation page are not among them: they act on the value through "Przelicz wartość" or the
    // fetched rate.
    connect(FValuePln, &TAppNumberEdit::ValueChanged, this, [this] { Changed(); });
    connect(FEuroRateEdit, &TAppNumberEdit::ValueChanged, this, [this] { Changed(); });
    connect(FGrantDate, &QDateEdit::dateChanged, this, [this] { Changed(); });
    connect(FKind, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(FState, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(FCertificateNo, &QLineEdit::textChanged, this, [this] { Changed(); });
    // Has a handler of its own, because another mode also changes the grant date and with it the
    // euro rate. During loading it must not replace the stored date.
    connect(FDateMode, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            ApplyDateMode();
    });
    UpdateInfo();
}

TfrmDeMinimisAid::~TfrmDeMinimisAid() = default;

QTabWidget* TfrmDeMinimisAid::Pages() const { return FTabs->Tabs(); }

// Builds the fields for the three kinds of aid (one-off depreciation, contribution holiday, other)
// and then hides those that do not belong to this one. They exist in each case, so the filling
// needs no checks for null.
void TfrmDeMinimisAid::BuildAidPage(TAppGroup* tabs)
{
    const bool oneOff = FAid.Source == dmsOneOffDepreciation;
    const bool holiday = TDeMinimisRules::IsHoliday(FAid);
    const bool other = !oneOff && !holiday;
    TAppGroup* page = AddGroup("tabAid", tabs, QStringLiteral("Pomoc"));
    // FillControls and Aid() use the position: 0 is dmsOther, 1 is dmsNonDeMinimis. The order of
    // the captions must match.
    FKind = AddCombo("cbKind", page, QStringLiteral("Rodzaj:"),
                     {DeMinimisSourceCaption(dmsOther),
                      DeMinimisSourceCaption(dmsNonDeMinimis) + QStringLiteral(" (te same koszty)")},
                     320);
    QStringList cards{kNotApplicable};
    for (const TFixedAsset& card : FAssets)
        cards << card.Caption();
    FAsset = AddCombo("cbAsset", page, QStringLiteral("Dotyczy środka trwałego:"), cards, 380);
    FDescription = AddText("edDescription", page, oneOff ? QStringLiteral("Środek trwały:") : QStringLiteral("Opis pomocy:"),
                           300);
    FGrantDate = AddDate("edGrantDate", page, QStringLiteral("Dzień udzielenia pomocy:"));
    // FillControls selects by the number of the enum value and Aid() reads 1 as gdmPayment, so the
    // order here has to stay the same.
    FDateMode = AddCombo("cbDateMode", page, QStringLiteral("Dzień udzielenia według:"),
                         {GrantDateModeCaption(gdmFirstDay), GrantDateModeCaption(gdmPayment)}, 260);
    FPaymentInfo = AddLabel("lblPaymentInfo", page, QString(), true);
    FPaymentInfo->setWordWrap(true);
    FGrantor = AddText("edGrantor", page, QStringLiteral("Podmiot udzielający pomocy:"), 300);
    FLegalBasis = AddText("edLegalBasis", page, QStringLiteral("Podstawa prawna:"), 500);
    FAidForm = AddText("edAidForm", page, QStringLiteral("Forma pomocy:"), 200);
    SetControlVisible(FKind, other);
    SetControlVisible(FAsset, other);
    SetControlVisible(FDateMode, holiday);
    SetControlVisible(FPaymentInfo, holiday);
}

// Holds the figures of the one-off depreciation from which Recalculate works out the value of the
// aid. Typing here does not change the value by itself, so an amount taken from a certificate is
// not overwritten unasked.
void TfrmDeMinimisAid::BuildCalculationPage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabCalculation", tabs, QStringLiteral("Wyliczenie wartości (jednorazowy odpis)"));
    FInitialValue = AddNumber("edInitialValue", page, QStringLiteral("Wartość początkowa (zł):"), 2, 130);
    // Only shown: Aid() does not read this editor and keeps the initial value of the stored
    // record.
    FInitialValue->setReadOnly(true);
    FOneOff = AddNumber("edOneOff", page, QStringLiteral("Odpis jednorazowy (zł):"), 2, 130);
    FStandardRate = AddNumber("edStandardRate", page, QStringLiteral("Stawka z wykazu (%):"), 2, 80);
    FTaxRate = AddNumber("edTaxRate", page, QStringLiteral("Stawka podatku (%):"), 2, 80);
    // Created without a parent and placed on the page by AddItem below, so the number and its
    // button share one captioned row.
    TAppGroup* discount = AddPanel("pnlDiscount", nullptr, ldHorizontal);
    FDiscountRate = AddNumber("edDiscountRate", discount, QString(), 4, 90);
    FDiscountButton = AddButton("btnDiscountRate", discount, QStringLiteral("Stopa UOKiK"), aiExchangeRate,
                                [this] { FetchDiscountRate(); });
    discount->BoxLayout()->addStretch(1);
    AddItem(page, discount, QStringLiteral("Stopa referencyjna (%):"), ahClient);
    AddButton("btnRecalculate", page, QStringLiteral("Przelicz wartość"), aiRefresh, [this] { Recalculate(); });
    QLabel* note = AddLabel(
        "lblCalculationInfo", page,
        QStringLiteral("Stawka podatku: 32 - skala podatkowa, 19 - podatek liniowy. Stopa referencyjna (stopa bazowa "
                       "Komisji Europejskiej + 1 pkt proc.) z dnia udzielenia pomocy - „Stopa UOKiK” pobiera ją ze "
                       "strony UOKiK (bez połączenia - z tabeli programu). Wartość z programu jest szacunkowa - "
                       "ostateczną podaje urząd w zaświadczeniu."),
        true);
    note->setWordWrap(true);
}

// Holds the value in zlotys, the euro rate, the two texts that UpdateInfo fills, and the state
// with its certificate.
void TfrmDeMinimisAid::BuildValuePage(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabValue", tabs, QStringLiteral("Wartość i zaświadczenie"));
    FValuePln = AddNumber("edValuePln", page, QStringLiteral("Wartość brutto (zł):"), 2, 130);
    TAppGroup* rate = AddPanel("pnlEuroRate", nullptr, ldHorizontal);
    FEuroRateEdit = AddNumber("edEuroRate", rate, QString(), 4, 100);
    FRateButton = AddButton("btnEuroRate", rate, QStringLiteral("Kurs NBP"), aiExchangeRate, [this] { FetchEuroRate(); });
    rate->BoxLayout()->addStretch(1);
    AddItem(page, rate, QStringLiteral("Kurs euro (NBP):"), ahClient);
    // Without a source of euro rates the button has nothing to call; the rate can still be typed
    // by hand.
    SetControlEnabled(FRateButton, static_cast<bool>(FEuroRate));
    FValueEur = AddLabel("lblValueEur", page, QString(), true);
    FValueEur->setWordWrap(true);
    FLimitInfo = AddLabel("lblLimitInfo", page, QString(), true);
    FLimitInfo->setWordWrap(true);
    TAppGroup* state = AddGroup("grpState", page, QStringLiteral("Stan i zaświadczenie"));
    // The position is the state: 0 estimated, 1 confirmed, 2 cancelled. FillControls sets it from
    // the enum number and Aid() translates it back, so the three places must agree.
    FState = AddCombo("cbState", state, QStringLiteral("Stan:"),
                      {DeMinimisStateCaption(dmtEstimated), DeMinimisStateCaption(dmtConfirmed),
                       DeMinimisStateCaption(dmtCancelled)},
                      220);
    TAppGroup* certificate = AddPanel("pnlCertificate", nullptr, ldHorizontal);
    FCertificateNo = AddText("edCertificateNo", certificate, QString(), 100, 200);
    FCertificateDate = AddDate("edCertificateDate", certificate, QStringLiteral("z dnia:"));
    certificate->BoxLayout()->addStretch(1);
    AddItem(state, certificate, QStringLiteral("Nr zaświadczenia:"), ahClient);
    FOfficeNotified = AddCheck("chkOfficeNotified", state,
                               QStringLiteral("Urząd powiadomiony o anulowaniu pomocy z zaświadczeniem"));
    FNotes = AddMemo("mmNotes", page, QStringLiteral("Uwagi:"), 50);
}

void TfrmDeMinimisAid::ShowDate(TAppDateEdit* edit, const QDate& date)
{
    if (date.isValid())
        edit->SetDate(date);
    else
        edit->Clear();
}

// Shows FAid in the controls. FLoading is on meanwhile, so the changes made here are not answered
// by Changed() or ApplyDateMode().
void TfrmDeMinimisAid::FillControls()
{
    FLoading = true;
    FKind->setCurrentIndex(FAid.Source == dmsNonDeMinimis ? 1 : 0);
    // Looks for the linked card and takes its position after "(nie dotyczy)": the third card, i =
    // 2, is entry 3. Zero remains when no card is linked or the linked one is not in the list.
    int assetIndex = 0;
    for (int i = 0; i < FAssets.size(); ++i)
        if (FAid.AssetId > 0 && FAssets[i].Id == FAid.AssetId)
            assetIndex = i + 1;
    // A link to a card that is not listed gets an entry of its own at the end. With five cards
    // that is position 6, beyond the range that Aid() maps to cards, and Aid() then leaves the
    // stored link alone.
    if (assetIndex == 0 && FAid.AssetId > 0 && FAid.Source != dmsOneOffDepreciation) {
        FAsset->addItem(kUnlistedAsset);
        assetIndex = FAsset->count() - 1;
    }
    FAsset->setCurrentIndex(assetIndex);
    FDescription->setText(FAid.AssetName);
    ShowDate(FGrantDate, FAid.GrantDate);
    FDateMode->setCurrentIndex(int(FAid.DateMode));
    FGrantor->setText(FAid.Grantor);
    FLegalBasis->setText(FAid.LegalBasis);
    FAidForm->setText(FAid.AidForm);
    FInitialValue->SetValue(FAid.InitialValue);
    FOneOff->SetValue(FAid.OneOffAmount);
    FStandardRate->SetValue(FAid.StandardRate);
    FTaxRate->SetValue(FAid.TaxRate);
    FDiscountRate->SetValue(FAid.DiscountRate);
    FValuePln->SetValue(FAid.ValuePln);
    // A stored rate of zero or less means that none is known and is shown as an empty amount.
    FEuroRateEdit->SetValue(FAid.EuroRate > 0 ? Money::FromDouble(FAid.EuroRate) : Money());
    FState->setCurrentIndex(int(FAid.State));
    FCertificateNo->setText(FAid.CertificateNo);
    ShowDate(FCertificateDate, FAid.CertificateDate);
    FOfficeNotified->setChecked(FAid.OfficeNotified);
    FNotes->setPlainText(FAid.Notes);
    // Long texts show from their start.
    for (QLineEdit* edit : {FDescription, FGrantor, FLegalBasis, FAidForm, FCertificateNo})
        edit->setCursorPosition(0);
    UpdatePaymentInfo();
    FLoading = false;
}

// Explains where the value of a contribution holiday comes from and whether the month has been
// paid. It reads FAid alone, so it is set once during the filling. For other aids the label is
// hidden and there is nothing to write.
void TfrmDeMinimisAid::UpdatePaymentInfo()
{
    if (!TDeMinimisRules::IsHoliday(FAid))
        return;
    const QDate month = FAid.HolidayMonth;
    const QString monthText = month.isValid() ? month.toString(QStringLiteral("MM.yyyy")) : QString();
    QString text = Format("Wartość pomocy - składki społeczne za %s finansowane z budżetu państwa (deklaracja ZUS). ",
                          monthText);
    if (FAid.PaymentDate.isValid())
        text += Format("Składki za ten miesiąc zapłacono %s.", DateText(FAid.PaymentDate));
    else
        text += QStringLiteral("Składek za ten miesiąc nie zapłacono jeszcze w programie - do zapłaty dniem "
                               "udzielenia jest termin (20. dzień następnego miesiąca).");
    FPaymentInfo->setText(text);
}

void TfrmDeMinimisAid::Changed()
{
    if (!FLoading)
        UpdateInfo();
}

// The caller's aid is overwritten only after a save; when the user cancels, it keeps its old
// content and the answer is false.
bool TfrmDeMinimisAid::Execute(TDeMinimisRepository* repository, TDeMinimisAid& aid, const TDeMinimisAids& aids,
                               const QString& user, const TEuroRateFunc& euroRate, const TFixedAssets& assets,
                               QWidget* owner)
{
    InitializeAppTheme();
    TfrmDeMinimisAid form(owner ? owner : AppMainWindow(), repository, aid, aids, user, euroRate, assets);
    if (RunModal(form) != mrOk || !form.FSaved)
        return false;
    aid = form.SavedAid();
    return true;
}

// Builds the aid as the window shows it now, without storing it. It starts from FAid, so what has
// no editor, such as the Id or the holiday month, is carried over. Save, Recalculate and
// UpdateInfo work from this result, so they see the same data.
TDeMinimisAid TfrmDeMinimisAid::Aid() const
{
    TDeMinimisAid aid = FAid;
    aid.AssetName = FDescription->text().trimmed();
    aid.GrantDate = FGrantDate->Date();
    aid.Grantor = FGrantor->text().trimmed();
    aid.LegalBasis = FLegalBasis->text().trimmed();
    aid.AidForm = FAidForm->text().trimmed();
    // Only the fields of the aid's own kind are read. The hidden ones could otherwise overwrite
    // stored data with their default positions.
    if (FAid.Source == dmsOneOffDepreciation) {
        aid.OneOffAmount = Four(FOneOff->Value());
        aid.StandardRate = Four(FStandardRate->Value());
        aid.TaxRate = Four(FTaxRate->Value());
        aid.DiscountRate = Four(FDiscountRate->Value());
    } else if (TDeMinimisRules::IsHoliday(FAid)) {
        aid.DateMode = FDateMode->currentIndex() == 1 ? gdmPayment : gdmFirstDay;
    } else {
        aid.Source = FKind->currentIndex() == 1 ? dmsNonDeMinimis : dmsOther;
        const int index = FAsset->currentIndex();
        // With five cards, positions 1 to 5 give cards 0 to 4, and position 0 or no selection
        // removes the link.
        if (index >= 1 && index <= FAssets.size())
            aid.AssetId = FAssets[index - 1].Id;
        else if (index <= 0)
            aid.AssetId = 0;
        // (the unlisted card keeps the stored link)
    }
    aid.ValuePln = Four(FValuePln->Value());
    aid.EuroRate = FEuroRateEdit->Value().ToDouble();
    const int state = FState->currentIndex();
    // A box without a selection gives -1 and so counts as estimated.
    aid.State = state == 1 ? dmtConfirmed : (state == 2 ? dmtCancelled : dmtEstimated);
    aid.CertificateNo = FCertificateNo->text().trimmed();
    aid.CertificateDate = FCertificateDate->Date();
    aid.OfficeNotified = FOfficeNotified->isChecked();
    aid.Notes = FNotes->toPlainText().trimmed();
    return aid;
}

// Works out the value in zlotys from the figures as they stand in the editors, saved or not. It
// replaces an amount typed by hand, which is why it runs on request or after a fetched reference
// rate.
void TfrmDeMinimisAid::Recalculate()
{
    if (FAid.Source != dmsOneOffDepreciation)
        return;
    const TDeMinimisAid aid = Aid();
    FLoading = true;
    FValuePln->SetValue(TDeMinimisRules::OneOffAidValue(aid.InitialValue, aid.OneOffAmount, aid.OneOffMonth,
                                                        aid.StandardRate.ToDouble(), aid.TaxRate.ToDouble(),
                                                        aid.DiscountRate.ToDouble()));
    // The value was set with Changed() held off, so the texts are refreshed once here by the
    // direct call.
    FLoading = false;
    UpdateInfo();
}

// Asks for the euro rate of the grant day and puts it into the editor. False means that there is
// no source, no valid day or no rate for it; the rate already in the editor is then kept.
bool TfrmDeMinimisAid::FetchEuroRate()
{
    const QDate day = FGrantDate->Date();
    if (!FEuroRate || !day.isValid())
        return false;
    const double rate = FEuroRate(day);
    if (rate <= 0) {
        SetStatus(QStringLiteral("Brak kursu euro NBP z dnia ") + DateText(day)
                      + QStringLiteral(" w programie - wpisz kurs ręcznie (tabela A NBP)."),
                  true);
        return false;
    }
    FLoading = true;
    FEuroRateEdit->SetValue(Money::FromDouble(rate));
    FLoading = false;
    UpdateInfo();
    return true;
}

bool TfrmDeMinimisAid::FetchDiscountRate()
{
    const masterdata::TWaitCursor cursor;
    const QDate day = FGrantDate->Date();
    // Checked before the download, because a rate applies to a day and without one the fetched
    // table would be of no use.
    if (!day.isValid()) {
        SetStatus(QStringLiteral("Podaj dzień udzielenia pomocy - stopa obowiązuje w tym dniu."), true);
        return false;
    }
    QString source = QStringLiteral("UOKiK");
    TDeMinimisBaseRates rates;
    QString error;
    // A missing provider or a failed download is not the end: the program's own table is used, and
    // the source named in the status line then carries the reason of the failure.
    if (!FRatesProvider || !FRatesProvider(rates, error)) {
        rates = CurrentBaseRates();
        source = QStringLiteral("tabela programu");
        if (!error.isEmpty())
            source += QStringLiteral(" (") + error + u')';
    }
    const double rate = DiscountRateFor(rates, day);
    if (rate <= 0) {
        SetStatus(Format("Brak stopy bazowej z dnia %s - wpisz stopę referencyjną ręcznie (komunikat UOKiK).",
                         DateText(day)),
                  true);
        return false;
    }
    const Money value = Four(Money::FromDouble(rate));
    // The editor has to be set before Recalculate, which reads the rate back from it through
    // Aid().
    FDiscountRate->SetValue(value);
    Recalculate();
    SetStatus(Format("Stopa referencyjna z dnia %s: %s%% (stopa bazowa + 1 pkt proc.; źródło: %s).", DateText(day),
                     FormatAmountPl(value, 2), source));
    return true;
}

// Refreshes what follows from the other fields: the value in euro, the box about the notified
// office and the use of the limit. It reads the editors through Aid(), so the user sees the effect
// before saving.
void TfrmDeMinimisAid::UpdateInfo()
{
    const TDeMinimisAid aid = Aid();
    const QColor normal = ThemeTextColor();
    if (aid.EuroRate > 0)
        FValueEur->setText(Format("Wartość pomocy: %s euro.", FormatEuro(TDeMinimisRules::EuroValue(aid))));
    else
        FValueEur->setText(QStringLiteral("Wartość w euro - podaj kurs euro z dnia udzielenia pomocy."));
    SetTextColor(FValueEur, normal);
    // The notice concerns a cancelled aid for which a certificate was issued, so the box needs
    // both the state and a certificate number.
    SetControlEnabled(FOfficeNotified, aid.State == dmtCancelled && !aid.CertificateNo.isEmpty());
    if (aid.Source == dmsNonDeMinimis) {
        FLimitInfo->setText(QStringLiteral("Pomoc inna niż de minimis - nie liczy się do limitu 300 000 euro; w "
                                           "formularzu informacji - część D (pomoc na te same koszty: ten sam środek "
                                           "trwały)."));
        SetTextColor(FLimitInfo, normal);
        return;
    }
    // The three-year period ends on the grant date, so without that date there is no sum to show.
    if (!aid.GrantDate.isValid()) {
        FLimitInfo->clear();
        SetTextColor(FLimitInfo, normal);
        return;
    }
    // The other aids are summed without this one, whose Id is passed to be left out, and its
    // edited value is added below. With 280 000 from the others and this aid raised from 10 000 to
    // 25 000 the total is 305 000, not 315 000.
    Money total = TDeMinimisRules::UsedEur(FAids, aid.GrantDate, aid.Id);
    if (TDeMinimisRules::CountsTowardLimit(aid))
        total += TDeMinimisRules::EuroValue(aid);
    QString text = Format("Pomoc w okresie 3 lat do %s (z tą pozycją): %s euro z %s euro limitu.",
                          DateText(aid.GrantDate), FormatEuro(total), FormatEuro(kDeMinimisLimitEur));
    // A total equal to the limit is still within it; the warning starts above it.
    const bool exceeded = total > kDeMinimisLimitEur;
    if (exceeded)
        text += QStringLiteral(" PRZEKROCZONY LIMIT - pomoc w tej wysokości nie przysługuje.");
    FLimitInfo->setText(text);
    SetTextColor(FLimitInfo, exceeded ? kExceededColor : normal);
}

// The repository gets a new record built from the editors. FAid takes it over only after it was
// accepted, so a refusal leaves the earlier state in place, and FSaved tells Execute that there is
// something to hand back.
bool TfrmDeMinimisAid::Save()
{
    TDeMinimisAid aid = Aid();
    try {
        FRepository->Save(aid, FUser);
    } catch (const EDeMinimisError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FAid = aid;
    FSaved = true;
    return true;
}

// Sets the grant date of a contribution holiday from its month, the chosen mode and the day of
// payment, replacing a date typed by hand. The date comes first because FetchEuroRate reads the
// day from its editor.
void TfrmDeMinimisAid::ApplyDateMode()
{
    if (!TDeMinimisRules::IsHoliday(FAid))
        return;
    const TDeMinimisGrantDateMode mode = FDateMode->currentIndex() == 1 ? gdmPayment : gdmFirstDay;
    FLoading = true;
    ShowDate(FGrantDate, TDeMinimisRules::HolidayGrantDate(FAid.HolidayMonth, mode, FAid.PaymentDate));
    FLoading = false;
    if (FEuroRate)
        FetchEuroRate();
    // Needed even after FetchEuroRate, which refreshes the texts only when it found a rate, while
    // the new date changes the three-year period in either case.
    UpdateInfo();
}

} // namespace vendaro
