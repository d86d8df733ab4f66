// The gateway commands of the JPK_VAT window: sending a file with
// authorisation data, a qualified signature or metadata signed outside the
// program, and checking a sent file's status and UPO. The database work runs
// here on the main thread; the exchange with the gateway runs on a worker
// while a progress dialog shows and the window waits.
#include "base/Format.h"
#include "core/users/User.h"
#include "ksef/client/KsefCertificates.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/VatCompanyData.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppIcons.h"
#include "windows/jpkvat/JpkSendRunner.h"
#include "windows/vatregister/JpkVatForm.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

// The text stands for a finished upload, not for an accepted file; the result comes later, through
// RefreshSelected.
QString SentText(const TJpkVatSubmission& s)
{
    return QStringLiteral("Wysłano plik ") + s.FileName + QStringLiteral(" - sprawdź stan za kilka minut.");
}

// Begins with a space because it is appended to a finished sentence.
QString SettingsHint()
{
    return QStringLiteral(" Wybierz certyfikat w danych wysyłki: ") + JpkSendSettingsLocation() + u'.';
}

} // namespace

// Repeated at the start of each send method and not left to the button's state, since these
// methods are public and can be called without the button. A refusal is shown in the status line.
bool TfrmJpkVat::CheckCanSend()
{
    if (FCanSend)
        return true;
    SetStatus(PermissionDeniedMessage(upSend), true);
    return false;
}

// One button serves both steps of a file: it sends a file not yet sent and checks the status of a
// sent one. With no file focused it is in send mode and disabled.
void TfrmJpkVat::UpdateSendButton()
{
    const TJpkVatSubmission s = SelectedSubmission();
    const int mode = s.IsSent() ? 1 : 0;
    // Caption and icon change only with the mode. FSendMode starts at -1, which equals neither
    // mode, so the first call sets them in any case.
    if (mode != FSendMode) {
        FSendMode = mode;
        btnSendStatus->setText(mode == 1 ? QStringLiteral("Sprawdź stan") : QStringLiteral("Wyślij"));
        // Keeps the icon's number on the button, where SendButtonIcon reads it back.
        btnSendStatus->setProperty("appIcon", mode == 1 ? int(aiVerify) : int(aiServer));
        AssignAppIcon(btnSendStatus, mode == 1 ? aiVerify : aiServer, 16);
    }
    if (mode == 1) {
        btnSendStatus->setEnabled(FCanSend);
        btnSendStatus->setToolTip(FCanSend ? QStringLiteral("Stan wysłanego pliku i UPO z bramki Ministerstwa Finansów")
                                           : PermissionDeniedMessage(upSend));
        return;
    }
    const bool focused = s.Id != 0;
    btnSendStatus->setEnabled(focused && FCanSend);
    if (!focused) {
        btnSendStatus->setToolTip(QString());
        return;
    }
    // The flag is not used here: when the certificate is missing the hint shows the reason and the
    // button stays enabled. SendOrRefresh asks for the description again and stops there.
    bool error = false;
    btnSendStatus->setToolTip(FCanSend ? SendDescription(error) : PermissionDeniedMessage(upSend));
}

int TfrmJpkVat::SendButtonIcon() const { return btnSendStatus->property("appIcon").toInt(); }

const TKsefCertificateList& TfrmJpkVat::Certificates()
{
    if (!FCertificatesLoaded) {
        try {
            FCertificates = CurrentStoreCertificates(false);
        } catch (const std::exception&) {
            // An unreadable certificate folder lists nothing; the send says so.
            FCertificates.clear();
        }
        // Set after a failed read too, so the folder is tried once and an empty list is then kept
        // for the life of the window.
        FCertificatesLoaded = true;
    }
    return FCertificates;
}

// Marks the list as loaded, so that Certificates returns this one and does not read the folder
// over it.
void TfrmJpkVat::SetCertificates(const TKsefCertificateList& certificates)
{
    FCertificates = certificates;
    FCertificatesLoaded = true;
}

// Picks the certificate for a qualified signature. Both outputs are reset first: on false the
// certificate is empty and the message tells why, on true the message is empty.
bool TfrmJpkVat::ResolveCertificate(TKsefCertificateInfo& certificate, QString& message)
{
    certificate = TKsefCertificateInfo();
    message.clear();
    const TKsefCertificateList& list = Certificates();
    if (list.empty()) {
        message = CertificatePrompt(0) + SettingsHint();
        return false;
    }
    // A certificate named in the settings is binding. When it is not in the list the send stops
    // with a message and no other certificate takes its place, even if the list holds just one.
    if (!FSendSettings.CertificateThumbprint.isEmpty()) {
        const int index = IndexOfThumbprint(list, FSendSettings.CertificateThumbprint);
        if (index < 0) {
            message = QStringLiteral("Certyfikatu z danych wysyłki nie ma na tym komputerze (folder certyfikatów "
                                     "programu) albo stracił ważność.")
                      + SettingsHint();
            return false;
        }
        certificate = list[std::size_t(index)];
        return true;
    }
    // With no certificate named, a list of one passes index 0 as the fallback and a list of three
    // passes -1. A result outside the list means that nothing is chosen, and the check below keeps
    // it from being used as an index.
    const int index = DefaultCertificateIndex(list, list.size() == 1 ? 0 : -1);
    if (index < 0 || index >= int(list.size())) {
        message = QStringLiteral("Nie wybrano certyfikatu podpisu kwalifikowanego.") + SettingsHint();
        return false;
    }
    certificate = list[std::size_t(index)];
    return true;
}

// Serves both as the button's hint and as the second part of the question before a send. Only an
// unresolved certificate sets isError, and the returned text is then the reason.
QString TfrmJpkVat::SendDescription(bool& isError)
{
    isError = false;
    QString text;
    switch (FSendSettings.AuthMethod) {
    case jamAuthData: {
        const int year = TJpkVatService::AuthRevenueYear(QDate());
        Money amount;
        QString source;
        // The amount in the send settings goes first, but only if it belongs to this year; then
        // comes the revenue from the company's data.
        if (FSendSettings.HasRevenueFor(year)) {
            amount = FSendSettings.Revenue;
            source = QStringLiteral("z danych wysyłki");
        } else if (FService && FService->CompanyData().TaxReturnRevenue(FCompany.Id, year, amount)) {
            source = QStringLiteral("z danych początkowych firmy");
        } else {
            // No amount found is not an error: zero is shown together with the note that the
            // amount is missing, so the user can judge it before confirming. The amount is set
            // again because the lookup above had it by reference.
            amount = Money();
            source = QStringLiteral("brak kwoty w danych wysyłki i danych początkowych");
        }
        text = Format("Uwierzytelnienie: dane autoryzujące - przychód z zeznania za %d r.: %s zł (%s).", year,
                      TJpkSendSettings::FormatAmount(amount), source);
        break;
    }
    case jamQualifiedSignature: {
        TKsefCertificateInfo certificate;
        QString message;
        if (!ResolveCertificate(certificate, message)) {
            isError = true;
            return message;
        }
        text = QStringLiteral("Uwierzytelnienie: podpis kwalifikowany - ") + CertificateDescription(certificate) + u'.';
        break;
    }
    case jamExternalSignature:
        text = QStringLiteral("Uwierzytelnienie: podpis poza programem - zapiszesz metadane do podpisu, podpiszesz je "
                              "(np. na ")
               + JpkEServicesPortal() + QStringLiteral(" podpisem zaufanym) i wskażesz podpisany plik.");
        break;
    case jamNone:
        return QString();
    }
    return text + QStringLiteral(" Zmiana danych wysyłki: ") + JpkSendSettingsLocation() + u'.';
}

// The order matters: a sent file goes to the status check without a question, and only an unsent
// one needs the permission check here, a usable way to authenticate and the user's consent.
// RefreshSelected checks the permission itself.
void TfrmJpkVat::SendOrRefresh()
{
    const TJpkVatSubmission s = SelectedSubmission();
    if (s.Id == 0)
        return;
    if (s.IsSent()) {
        RefreshSelected();
        return;
    }
    if (!CheckCanSend())
        return;
    bool error = false;
    const QString description = SendDescription(error);
    // Stops before the question, so the user is not asked to confirm a send that has no
    // certificate to sign with.
    if (error) {
        SetStatus(description, true);
        return;
    }
    const QString question = Format("Wysłać plik %s do Ministerstwa Finansów (%s)?", s.FileName,
                                    JpkEnvironmentCaption(FEnvironment))
                             + QStringLiteral("\r\n\r\n") + description;
    if (!AskConfirmation(question, QStringLiteral("Wysyłka JPK_VAT"), false, QStringLiteral("Wyślij")))
        return;
    // A signature made outside needs two file dialogs between the metadata and the upload, so it
    // has a path of its own; SendSelected does not handle it.
    if (FSendSettings.AuthMethod == jamExternalSignature)
        SendWithExternalSignature();
    else
        SendSelected();
}

bool TfrmJpkVat::IsBusy() const { return FRunner->IsBusy(); }

void TfrmJpkVat::RunExchange(const QString& text, const std::function<void(const std::atomic_bool& cancel)>& exchange)
{
    // The hook is handed over before each run, so one assigned after the window was built still
    // takes effect.
    FRunner->ProgressShown = ProgressShown;
    FRunner->Run(text, exchange);
}

// Takes a prepared job through the exchange and returns the file as recorded afterwards. The job
// is a copy of its own, and the callbacks refer to it, so it has to stay in place until Send
// returns.
TJpkVatSubmission TfrmJpkVat::RunSend(TJpkVatSendJob job, const QString& fileName)
{
    TJpkVatService* service = FService;
    FRunner->ProgressShown = ProgressShown;
    FRunner->Send(
        job, fileName, &TJpkVatService::ExchangeSend,
        [&](const QString& reference) { service->RecordSending(job, reference); },
        [&] { service->AbandonSend(job); }, QStringLiteral("JPK_VAT"));
    // Reached only when Send returns normally; an exception from it skips this step and goes to
    // RunAction.
    return service->RecordSend(job);
}

// The common frame of the three ways to send, which differ only in how `prepare` makes the job.
// The list is reloaded only after a success.
bool TfrmJpkVat::RunSendAction(const TJpkVatSubmission& file, const std::function<TJpkVatSendJob()>& prepare)
{
    TJpkVatSubmission sent;
    try {
        // The job is prepared inside the action, so a failure in the preparation ends in the
        // status line just like one in the exchange.
        if (!RunAction([&] { sent = RunSend(prepare(), file.FileName); }, SentText(file)))
            return false;
    } catch (const EAbort&) {
        // A cancelled send arrives as EAbort, which RunAction does not handle. It is not a fault
        // of the module, so it gets its own text here.
        SetStatus(Format("Wysyłkę pliku %s przerwano - plik nie został wysłany.", file.FileName), true);
        return false;
    }
    RefreshAfterSend(sent);
    return true;
}

bool TfrmJpkVat::SendSelected()
{
    if (!CheckCanSend())
        return false;
    const TJpkVatSubmission file = SelectedSubmission();
    if (!FService || file.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik JPK_VAT do wysłania."), true);
        return false;
    }
    switch (FSendSettings.AuthMethod) {
    case jamAuthData:
        // The authorisation data is gathered inside the lambda, so that an error there is caught
        // by RunAction as well.
        return RunSendAction(file, [&] {
            const TJpkAuthData auth = FService->AuthDataFor(FCompany.Id, FSendSettings, QDate());
            return FService->PrepareSendWithAuthData(file.Id, FEnvironment, auth, FUser);
        });
    case jamQualifiedSignature: {
        TKsefCertificateInfo certificate;
        QString message;
        if (!ResolveCertificate(certificate, message)) {
            SetStatus(message, true);
            return false;
        }
        IKsefSignerPtr signer;
        // Caught here because the signer is made before RunAction starts, and because
        // EKsefCertificate is not among the types RunAction names.
        try {
            signer = SignerFactory ? SignerFactory(certificate)
                                   : std::make_shared<TKsefStoreSigner>(certificate.Thumbprint);
        } catch (const EKsefCertificate& e) {
            SetStatus(e.Message(), true);
            return false;
        }
        // Remembered once a signer exists, before the upload, so the choice is kept even when the
        // send then fails.
        RememberLastCertificate(certificate.Thumbprint);
        return SendWithSigner(signer);
    }
    case jamExternalSignature:
    case jamNone:
        break;
    }
    // Reached by a direct call with a method that has no automatic send; nothing is sent and the
    // text points to the button.
    SetStatus(QStringLiteral("Podpis poza programem: przycisk „Wyślij” zapisze metadane do podpisu, a po podpisaniu "
                             "wskażesz podpisany plik."),
              true);
    return false;
}

// Also open to callers that bring their own signer, hence its own checks of the permission and of
// the chosen file.
bool TfrmJpkVat::SendWithSigner(const IKsefSignerPtr& signer)
{
    if (!CheckCanSend())
        return false;
    const TJpkVatSubmission file = SelectedSubmission();
    if (!FService || file.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik JPK_VAT do wysłania."), true);
        return false;
    }
    // The signature (and the key's password) is made here; only the upload goes to the worker.
    return RunSendAction(file, [&] { return FService->PrepareSendWithSignature(file.Id, FEnvironment, signer, FUser); });
}

bool TfrmJpkVat::ExportUnsigned(QString& xml)
{
    // Emptied before the checks, so after false the caller never holds the metadata of an earlier
    // call.
    xml.clear();
    if (!CheckCanSend())
        return false;
    const TJpkVatSubmission file = SelectedSubmission();
    if (!FService || file.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik JPK_VAT do wysłania."), true);
        return false;
    }
    return RunAction([&] { xml = FService->PrepareExternalSignature(file.Id, FEnvironment, FUser); },
                     QStringLiteral("Metadane przygotowane - podpisz plik na ") + JpkEServicesPortal()
                         + QStringLiteral(" („Podpisz dokument elektronicznie”, podpis zaufany albo kwalifikowany) i "
                                          "wyślij podpisany plik bez zamykania okna."));
}

// The second half of the external signature: takes the signed text and sends it for the file
// focused now, which must be the one the metadata was exported for.
bool TfrmJpkVat::SendSigned(const QString& signedXml)
{
    if (!CheckCanSend())
        return false;
    const TJpkVatSubmission file = SelectedSubmission();
    if (!FService || file.Id == 0) {
        SetStatus(QStringLiteral("Wybierz plik JPK_VAT do wysłania."), true);
        return false;
    }
    return RunSendAction(
        file, [&] { return FService->PrepareSendExternallySigned(file.Id, FEnvironment, signedXml, FUser); });
}

bool TfrmJpkVat::ReadSignedFile(const QString& path, QString& text, QString& error)
{
    return ReadSignedMetadataFile(path, text, error);
}

// Runs the external signature in one go: export, save, wait for the user to sign, pick the signed
// file, read it, send. Each way out before the end returns false and leaves the reason in the
// status line, with nothing uploaded.
bool TfrmJpkVat::SendWithExternalSignature()
{
    QString xml;
    if (!ExportUnsigned(xml))
        return false;
    // Needs no check of its own, since ExportUnsigned has just refused an empty choice.
    const TJpkVatSubmission file = SelectedSubmission();
    const QString path =
        AskSavePath(QStringLiteral("InitUpload_") + file.FileName, QStringLiteral("Metadane do podpisu (*.xml)|*.xml"));
    QString error;
    if (path.isEmpty()) {
        SetStatus(QStringLiteral("Nie zapisano metadanych do podpisu - plik ") + file.FileName
                      + QStringLiteral(" nie został wysłany."),
                  true);
        return false;
    }
    if (!WriteTextFile(path, xml, error)) {
        SetStatus(error, true);
        return false;
    }
    const QString question =
        Format("Zapisano metadane do podpisu: %s.", QDir::toNativeSeparators(path)) + QStringLiteral("\r\n\r\n")
        + QStringLiteral("Podpisz plik (np. na ") + JpkEServicesPortal()
        + QStringLiteral(": „Podpisz dokument elektronicznie” - podpis zaufany albo kwalifikowany), a potem wskaż "
                         "podpisany plik. Nie zamykaj okna JPK_VAT przed wysyłką.");
    if (!AskConfirmation(question, QStringLiteral("Podpis poza programem"), true,
                         QStringLiteral("Wskaż podpisany plik"))) {
        // Giving up here loses the exported metadata: the next try starts from ExportUnsigned and
        // makes a new one, which has to be signed afresh. The text tells the user so.
        SetStatus(QStringLiteral("Plik ") + file.FileName
                      + QStringLiteral(" nie został wysłany - po podpisaniu metadanych kliknij „Wyślij” ponownie "
                                       "(powstaną nowe metadane do podpisu)."),
                  true);
        return false;
    }
    const QString filter =
        QStringLiteral("Podpisane metadane (*.xml;*.xades)|*.xml;*.xades|Wszystkie pliki (*.*)|*.*");
    // The signed file is looked for first in the folder where the metadata was saved.
    const QString folder = QFileInfo(path).absolutePath();
    const QString signedPath = AskOpenPath(filter, folder);
    if (signedPath.isEmpty()) {
        SetStatus(QStringLiteral("Nie wskazano podpisanego pliku - plik ") + file.FileName
                      + QStringLiteral(" nie został wysłany."),
                  true);
        return false;
    }
    QString signedXml;
    if (!ReadSignedFile(signedPath, signedXml, error)) {
        SetStatus(error, true);
        return false;
    }
    return SendSigned(signedXml);
}

bool TfrmJpkVat::RefreshSelected()
{
    if (!CheckCanSend())
        return false;
    const TJpkVatSubmission file = SelectedSubmission();
    // Returns without a message, as there is no status to ask for when no file is chosen or the
    // file has not been sent.
    if (!FService || file.Id == 0 || !file.IsSent())
        return false;
    TJpkVatSubmission refreshed;
    const bool done = RunAction(
        [&] {
            // The three steps keep the database on the main thread: the job is prepared here, the
            // worker's exchange touches only the job, and the answer is recorded after the worker
            // is done.
            TJpkVatStatusJob job = FService->PrepareStatus(file.Id, FUser);
            RunExchange(Format("Sprawdzanie stanu pliku %s...", file.FileName),
                        [&](const std::atomic_bool&) { TJpkVatService::ExchangeStatus(job); });
            refreshed = FService->RecordStatus(job);
        },
        QString());
    if (!done)
        return false;
    RefreshAfterSend(refreshed);
    // Comes after the reload and replaces the empty text RunAction has set. A rejected file shows
    // its state in the error colour.
    SetStatus(refreshed.StateText(), refreshed.IsRejected());
    return true;
}

void TfrmJpkVat::RefreshAfterSend(const TJpkVatSubmission& file)
{
    // A file of the month on screen can change the period's lock, so the whole month is loaded
    // again. A file of another month, as the whole-year list may hold, needs only the list: with
    // March open and a January file sent, the window stays on March.
    if (file.Year == FYear && file.Month == FMonth) {
        LoadPeriod(FYear, FMonth);
    } else {
        LoadSubmissions();
    }
    // Filled once more with the file's id, because LoadPeriod fills the list with 0 as the
    // preferred file and LoadSubmissions alone is not followed by a fill.
    FillSubmissions(file.Id);
}

} // namespace vendaro
