// The gateway commands of the JPK_VAT window: sending a file with
// authorisation data, a qualified signature or metadata signed outside the
// program, and checking a sent file's status and UPO. The database work runs
// here on the main thread; the exchange with the gateway runs on a worker
// while a progress dialog shows and the window waits.
#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/User.h"
#include "ksef/client/KsefCertificates.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/VatCompanyData.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppIcons.h"
#include "windows/vatregister/JpkVatForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringDecoder>
#include <exception>
#include <thread>

namespace vendaro {

namespace {

// Signed metadata are a few kilobytes; anything far larger is another file.
constexpr qint64 kSignedFileLimit = 10 * 1024 * 1024;

QString SentText(const TJpkVatSubmission& s)
{
    return QStringLiteral("Wysłano plik ") + s.FileName + QStringLiteral(" - sprawdź stan za kilka minut.");
}

QString SettingsHint()
{
    return QStringLiteral(" Wybierz certyfikat w danych wysyłki: ") + JpkSendSettingsLocation() + u'.';
}

} // namespace

bool TfrmJpkVat::CheckCanSend()
{
    if (FCanSend)
        return true;
    SetStatus(PermissionDeniedMessage(upSend), true);
    return false;
}

void TfrmJpkVat::UpdateSendButton()
{
    const TJpkVatSubmission s = SelectedSubmission();
    const int mode = s.IsSent() ? 1 : 0;
    if (mode != FSendMode) {
        FSendMode = mode;
        btnSendStatus->setText(mode == 1 ? QStringLiteral("Sprawdź stan") : QStringLiteral("Wyślij"));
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
        FCertificatesLoaded = true;
    }
    return FCertificates;
}

void TfrmJpkVat::SetCertificates(const TKsefCertificateList& certificates)
{
    FCertificates = certificates;
    FCertificatesLoaded = true;
}

bool TfrmJpkVat::ResolveCertificate(TKsefCertificateInfo& certificate, QString& message)
{
    certificate = TKsefCertificateInfo();
    message.clear();
    const TKsefCertificateList& list = Certificates();
    if (list.empty()) {
        message = CertificatePrompt(0) + SettingsHint();
        return false;
    }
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
    const int index = DefaultCertificateIndex(list, list.size() == 1 ? 0 : -1);
    if (index < 0 || index >= int(list.size())) {
        message = QStringLiteral("Nie wybrano certyfikatu podpisu kwalifikowanego.") + SettingsHint();
        return false;
    }
    certificate = list[std::size_t(index)];
    return true;
}

QString TfrmJpkVat::SendDescription(bool& isError)
{
    isError = false;
    QString text;
    switch (FSendSettings.AuthMethod) {
    case jamAuthData: {
        const int year = TJpkVatService::AuthRevenueYear(QDate());
        Money amount;
        QString source;
        if (FSendSettings.HasRevenueFor(year)) {
            amount = FSendSettings.Revenue;
            source = QStringLiteral("z danych wysyłki");
        } else if (FService && FService->CompanyData().TaxReturnRevenue(FCompany.Id, year, amount)) {
            source = QStringLiteral("z danych początkowych firmy");
        } else {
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
    if (error) {
        SetStatus(description, true);
        return;
    }
    const QString question = Format("Wysłać plik %s do Ministerstwa Finansów (%s)?", s.FileName,
                                    JpkEnvironmentCaption(FEnvironment))
                             + QStringLiteral("\r\n\r\n") + description;
    if (!AskConfirmation(question, QStringLiteral("Wysyłka JPK_VAT"), false, QStringLiteral("Wyślij")))
        return;
    if (FSendSettings.AuthMethod == jamExternalSignature)
        SendWithExternalSignature();
    else
        SendSelected();
}

void TfrmJpkVat::RunExchange(const QString& text, const std::function<void(const std::atomic_bool& cancel)>& exchange)
{
    std::atomic_bool cancel{false};
    std::exception_ptr failure;
    QEventLoop loop;
    QProgressDialog progress(text, QStringLiteral("Przerwij"), 0, 0, this);
    progress.setObjectName(QStringLiteral("dlgJpkProgress"));
    progress.setWindowTitle(QStringLiteral("Wysyłka JPK_VAT"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });
    FProgress = &progress;
    FBusy = true;
    Body()->setEnabled(false);
    Footer()->setEnabled(false);
    progress.show();
    if (ProgressShown)
        ProgressShown(progress);
    std::thread worker([&] {
        try {
            exchange(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    FProgress = nullptr;
    progress.hide();
    Body()->setEnabled(true);
    Footer()->setEnabled(true);
    FBusy = false;
    if (failure)
        std::rethrow_exception(failure);
}

void TfrmJpkVat::OnMainThread(const std::function<void()>& work)
{
    // Called from the worker: runs the work on the window's thread and
    // returns only when it ran, passing its exception on.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

TJpkVatSubmission TfrmJpkVat::RunSend(TJpkVatSendJob job, const QString& fileName)
{
    TJpkVatService* service = FService;
    try {
        RunExchange(Format("Wysyłanie pliku %s do Ministerstwa Finansów...", fileName),
                    [&](const std::atomic_bool& cancel) {
                        TJpkVatService::ExchangeSend(
                            job,
                            [&](const QString& reference) {
                                OnMainThread([&] {
                                    service->RecordSending(job, reference);
                                    // The upload has begun: it can no longer be called off.
                                    if (FProgress) {
                                        FProgress->setCancelButton(nullptr);
                                        FProgress->setLabelText(Format("Wysyłanie pliku %s - numer referencyjny %s...",
                                                                       fileName, reference));
                                    }
                                });
                            },
                            &cancel);
                    });
    } catch (...) {
        // The exchange's own error is the one to show; a failing clean-up only goes to the log.
        try {
            service->AbandonSend(job);
        } catch (const Exception& e) {
            LogWarning(Format("JPK_VAT: nie cofnięto oznaczenia wysyłki pliku %d: %s", job.SubmissionId, e.Message()));
        }
        throw;
    }
    return service->RecordSend(job);
}

bool TfrmJpkVat::RunSendAction(const TJpkVatSubmission& file, const std::function<TJpkVatSendJob()>& prepare)
{
    TJpkVatSubmission sent;
    try {
        if (!RunAction([&] { sent = RunSend(prepare(), file.FileName); }, SentText(file)))
            return false;
    } catch (const EAbort&) {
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
        try {
            signer = SignerFactory ? SignerFactory(certificate)
                                   : std::make_shared<TKsefStoreSigner>(certificate.Thumbprint);
        } catch (const EKsefCertificate& e) {
            SetStatus(e.Message(), true);
            return false;
        }
        RememberLastCertificate(certificate.Thumbprint);
        return SendWithSigner(signer);
    }
    case jamExternalSignature:
    case jamNone:
        break;
    }
    SetStatus(QStringLiteral("Podpis poza programem: przycisk „Wyślij” zapisze metadane do podpisu, a po podpisaniu "
                             "wskażesz podpisany plik."),
              true);
    return false;
}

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = Format("Nie można odczytać pliku %s: %s", QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    if (file.size() > kSignedFileLimit) {
        error = Format("Plik %s jest za duży na podpisane metadane (ponad %d MB).", QDir::toNativeSeparators(path),
                       int(kSignedFileLimit / (1024 * 1024)));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // UTF-8 unless a byte-order mark names another encoding.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    text = decoder.decode(bytes);
    if (decoder.hasError()) {
        error = Format("Plik %s nie jest tekstem UTF-8.", QDir::toNativeSeparators(path));
        return false;
    }
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text.remove(0, 1);
    return true;
}

bool TfrmJpkVat::SendWithExternalSignature()
{
    QString xml;
    if (!ExportUnsigned(xml))
        return false;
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
        SetStatus(QStringLiteral("Plik ") + file.FileName
                      + QStringLiteral(" nie został wysłany - po podpisaniu metadanych kliknij „Wyślij” ponownie "
                                       "(powstaną nowe metadane do podpisu)."),
                  true);
        return false;
    }
    const QString filter =
        QStringLiteral("Podpisane metadane (*.xml;*.xades)|*.xml;*.xades|Wszystkie pliki (*.*)|*.*");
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
    if (!FService || file.Id == 0 || !file.IsSent())
        return false;
    TJpkVatSubmission refreshed;
    const bool done = RunAction(
        [&] {
            TJpkVatStatusJob job = FService->PrepareStatus(file.Id, FUser);
            RunExchange(Format("Sprawdzanie stanu pliku %s...", file.FileName),
                        [&](const std::atomic_bool&) { TJpkVatService::ExchangeStatus(job); });
            refreshed = FService->RecordStatus(job);
        },
        QString());
    if (!done)
        return false;
    RefreshAfterSend(refreshed);
    SetStatus(refreshed.StateText(), refreshed.IsRejected());
    return true;
}

void TfrmJpkVat::RefreshAfterSend(const TJpkVatSubmission& file)
{
    if (file.Year == FYear && file.Month == FMonth) {
        LoadPeriod(FYear, FMonth);
    } else {
        LoadSubmissions();
    }
    FillSubmissions(file.Id);
}

} // namespace vendaro
