/*
 * Walks the user through signing a KSeF authentication document, either by a file round trip
 * outside the program or, in document mode, by picking a certificate from a list. Initialize or
 * InitializeDocument must come first, as they set the service, the mode and the connection data
 * that the later steps use. PrepareDocument saves the XML to sign; CompleteSignIn reads the signed
 * file back and then either logs in and stores the session or keeps the text for the caller.
 * Network calls go through Run, which brings their results back to the GUI thread. FBusy,
 * FSignedIn and FPrepared decide which buttons work, and a success closes the form with mrOk.
 */
#include "windows/ksef/KsefSignInForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ui/framework/AppModal.h"
#include "windows/ksef/KsefSettingsForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>

#include <thread>

namespace vendaro {

// Builds the controls with the texts of sign-in mode; InitializeDocument later rewrites those that
// differ.
TfrmKsefSignIn::TfrmKsefSignIn(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Połączenie z KSeF"))
{
    setObjectName(QStringLiteral("frmKsefSignIn"));
    resize(720, 400);
    FDescription = AddLabel("lblDescription", Body(), QString());
    FStoreGroup = AddGroup("grpStore", Body(), QStringLiteral("Certyfikat z folderu certyfikatów programu"));
    TAppGroup* storePanel = AddPanel("pnlStore", FStoreGroup, ldHorizontal);
    FCertificate = AddCombo("cbCertificate", storePanel, QStringLiteral("Certyfikat:"), {});
    // The -1 makes SelectStoreCertificate take whatever the combo box shows at the moment of the
    // click.
    FStoreButton = AddButton("btnStore", storePanel, QStringLiteral("Podpisz certyfikatem"), aiOk,
                             [this] { SelectStoreCertificate(-1); });
    FStoreInfo = AddLabel("lblStoreInfo", FStoreGroup,
                          QStringLiteral("Certyfikat kwalifikowany, pieczęć albo certyfikat KSeF (także na karcie - "
                                         "program zapyta o PIN)."),
                          true);
    // Stays hidden in sign-in mode; InitializeDocument is what shows it.
    FStoreGroup->hide();
    FExternalGroup = AddGroup("grpExternal", Body(), QStringLiteral("Podpis dokumentu uwierzytelnienia"));
    FSteps = AddLabel("lblSteps", FExternalGroup,
                      StepsText(QStringLiteral("3. Wczytaj podpisany plik - program połączy się z KSeF. Sesja wystarcza "
                                               "na kolejne wysyłki i pobierania do 7 dni, także po ponownym "
                                               "uruchomieniu programu.")),
                      true);
    TAppGroup* panel = AddPanel("pnlExternal", FExternalGroup, ldHorizontal);
    // An empty file name makes PrepareDocument ask for one through SaveFile; the button below does
    // the same through OpenFile.
    FPrepareButton = AddButton("btnPrepare", panel, QStringLiteral("Zapisz dokument do podpisania..."), aiDownload,
                               [this] { PrepareDocument(QString()); });
    FCompleteButton = AddButton("btnComplete", panel, QStringLiteral("Wczytaj podpisany dokument i połącz..."), aiVerify,
                                [this] { CompleteSignIn(QString()); });
    FStepInfo = AddLabel("lblStepInfo", FExternalGroup, QString());
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // SaveFile and OpenFile are public members, so a caller can put its own function in place of
    // the dialog. An empty result means the user cancelled, and the step that asked then stops
    // without a message.
    SaveFile = [this](const QString& suggested) {
        QFileDialog dialog(this, QStringLiteral("Dokument uwierzytelnienia KSeF do podpisania"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Plik XML (*.xml)"));
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        dialog.selectFile(suggested);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    // The suggested name is ignored here, because the signing application may have saved its
    // result under another name or suffix.
    OpenFile = [this](const QString&) {
        QFileDialog dialog(this, QStringLiteral("Podpisany dokument uwierzytelnienia KSeF"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Podpisany dokument (*.xml *.xades)"),
                               QStringLiteral("Wszystkie pliki (*)")});
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    // Has to follow the last AddLabel, because findChildren sees only the labels that exist at
    // this point.
    for (QLabel* label : Body()->findChildren<QLabel*>())
        label->setWordWrap(true);
    // FService is still null, so this turns the action buttons off until an initialiser has run.
    UpdateControls();
}

TfrmKsefSignIn::~TfrmKsefSignIn() = default;

// Steps 1 and 2 are the same in both modes; only the third, which says what happens to the signed
// file, comes from the caller.
QString TfrmKsefSignIn::StepsText(const QString& third) const
{
    return QStringLiteral("1. Zapisz dokument do podpisania (ważny 10 minut).") + QStringLiteral("\r\n")
           + QStringLiteral("2. Podpisz plik poza programem podpisem XAdES otaczanym: podpisem zaufanym (Profil Zaufany "
                            "na stronie ")
           + KsefTrustedProfileAddress()
           + QStringLiteral(") albo w aplikacji podpisu lub pieczęci kwalifikowanej.") + QStringLiteral("\r\n") + third;
}

// Returns true only after the session has been handed to the service; cancelling gives false. What
// Initialize throws reaches the caller before the dialog appears.
bool TfrmKsefSignIn::Execute(std::shared_ptr<TKsefService> service, int companyId)
{
    TfrmKsefSignIn form(nullptr);
    form.Initialize(std::move(service), companyId);
    RunModal(form);
    return form.FSignedIn;
}

// On true the result is in one of the two outputs: signedXml when a file signed outside was
// loaded, thumbprint when a certificate was picked. Both cannot be set by one run, because the
// first success sets FSignedIn and the other route then refuses to start.
bool TfrmKsefSignIn::ExecuteDocument(std::shared_ptr<TKsefService> service, const TKsefConnectionInfo& info,
                                     const TKsefCertificateList& certificates, QString& signedXml, QString& thumbprint)
{
    // Cleared before anything can throw, so a cancel or an exception never leaves an earlier
    // result in the caller's variables.
    signedXml.clear();
    thumbprint.clear();
    TfrmKsefSignIn form(nullptr);
    form.InitializeDocument(std::move(service), info, certificates);
    RunModal(form);
    if (form.FSignedIn) {
        signedXml = form.FSignedXml;
        thumbprint = form.FThumbprint;
    }
    return form.FSignedIn;
}

// Prepares sign-in mode for one company. Throws when the service is null or when the company's
// login method is not the external signature.
void TfrmKsefSignIn::Initialize(std::shared_ptr<TKsefService> service, int companyId)
{
    if (!service)
        throw EArgumentNilError(QStringLiteral("Połączenie z KSeF wymaga usługi KSeF."));
    FService = std::move(service);
    FMode = ksmSignIn;
    FInfo = FService->GetConnectionInfo(companyId);
    if (FInfo.Credentials.Method != kamExternalSignature)
        throw EKsefSettingsError(QStringLiteral("Ta firma łączy się z KSeF bez podpisu poza programem."));
    // The result is not kept, as the later steps ask for the authenticator again; an exception
    // from this call would surface here, before the user has signed anything.
    FService->Authenticator(FInfo.Environment);
    SetTitle(QStringLiteral("Połączenie z KSeF"), KsefEnvironmentName(FInfo.Environment));
    FDescription->setText(Format(QStringLiteral("%s (NIP %s) łączy się z KSeF podpisem poza programem. Sesji KSeF nie ma "
                                                "albo wygasła - podpisz dokument uwierzytelnienia, aby wysłać lub pobrać "
                                                "faktury."),
                                 FInfo.Company.ShortName, FInfo.Company.Nip));
    UpdateControls();
}

// Prepares document mode: the form ends with a signed text or a thumbprint and does not log in
// itself. Unlike Initialize it takes the connection data from the caller and does not check the
// company's login method.
void TfrmKsefSignIn::InitializeDocument(std::shared_ptr<TKsefService> service, const TKsefConnectionInfo& info,
                                        const TKsefCertificateList& certificates)
{
    if (!service)
        throw EArgumentNilError(QStringLiteral("Podpis dokumentu uwierzytelnienia wymaga usługi KSeF."));
    FService = std::move(service);
    FMode = ksmDocument;
    FInfo = info;
    // Changes only the form's own copy, so the caller's settings stay as they were.
    // PrepareDocument passes this subject type on when it asks for the document.
    FInfo.Credentials.SubjectType = ksiCertificateSubject;
    FService->Authenticator(FInfo.Environment);
    SetTitle(QStringLiteral("Podpis wniosku o certyfikat KSeF"), KsefEnvironmentName(FInfo.Environment));
    FDescription->setText(Format(QStringLiteral("KSeF przyjmuje wniosek o certyfikat KSeF tylko po logowaniu podpisem - "
                                                "token KSeF tego nie umożliwia. Podpisz jednorazowo dokument "
                                                "uwierzytelnienia firmy %s (NIP %s): certyfikatem z folderu certyfikatów programu albo "
                                                "poza programem (Profil Zaufany, podpis lub pieczęć kwalifikowana). "
                                                "Metoda logowania firmy się nie zmienia."),
                                 FInfo.Company.ShortName, FInfo.Company.Nip));
    FCertificates.clear();
    // Entries without certificate bytes are left out. The combo box is then filled from the
    // filtered list, not from the argument, so that its index is also the index in FCertificates,
    // which SelectStoreCertificate relies on.
    for (const TKsefCertificateInfo& c : certificates)
        if (!c.Der.isEmpty())
            FCertificates.push_back(c);
    FCertificate->clear();
    for (const TKsefCertificateInfo& c : FCertificates)
        FCertificate->addItem(CertificateDescription(c));
    FCertificate->setCurrentIndex(DefaultCertificateIndex(FCertificates, 0));
    // The group is shown even with an empty list, so that the user reads why its controls are
    // disabled.
    if (FCertificates.empty())
        FStoreInfo->setText(QStringLiteral("Na tym komputerze nie ma ważnego certyfikatu kwalifikowanego ani certyfikatu "
                                           "KSeF - podpisz dokument poza programem."));
    FStoreGroup->show();
    if (FExternalGroup->Frame())
        FExternalGroup->Frame()->setTitle(QStringLiteral("Podpis poza programem - Profil Zaufany (")
                                          + KsefTrustedProfileAddress()
                                          + QStringLiteral("), podpis albo pieczęć kwalifikowana"));
    FSteps->setText(StepsText(
        QStringLiteral("3. Wczytaj podpisany plik - program użyje go jednorazowo do wniosku o certyfikat KSeF.")));
    FCompleteButton->setText(QStringLiteral("Wczytaj podpisany dokument..."));
    UpdateControls();
}

QString TfrmKsefSignIn::DefaultFileName() const
{
    return Format(QStringLiteral("KSeF_uwierzytelnienie_%s.xml"), FInfo.Company.Nip);
}

// Derives the enabled state of the buttons from the flags, so it must be called after a change to
// FService, FBusy, FSignedIn, FPrepared or FCertificates. Loading a signed file is offered only
// once a document has been saved in this form.
void TfrmKsefSignIn::UpdateControls()
{
    const bool ready = FService && !FBusy && !FSignedIn;
    SetControlEnabled(FPrepareButton, ready);
    SetControlEnabled(FCompleteButton, ready && FPrepared);
    const bool store = ready && FMode == ksmDocument && !FCertificates.empty();
    SetControlEnabled(FCertificate, store);
    SetControlEnabled(FStoreButton, store);
}

// Runs work and hands its result or error text to completion. In the background, work runs on
// another thread and so must not touch the form or its controls; completion runs on the GUI thread
// and may.
void TfrmKsefSignIn::Run(TWork work, TCompletion completion)
{
    const auto guarded = [work] {
        std::shared_ptr<void> result;
        QString error;
        // Errors are turned into text here because an exception that leaves a std::thread function
        // ends the whole program.
        try {
            result = work();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Nieznany błąd.");
        }
        return std::make_pair(result, error);
    };
    // Inline mode finishes completion before Run returns, so the caller can read the flags
    // straight away. FBusy is not used on this path.
    if (!RunInBackground) {
        const auto [result, error] = guarded();
        completion(result, error);
        UpdateControls();
        return;
    }
    // Set before the thread starts, so that a second click cannot begin another request.
    FBusy = true;
    UpdateControls();
    // The thread is detached and can outlive the form. The QPointer turns null when the form is
    // destroyed, and it is tested on the GUI thread, where the form lives.
    QPointer<TfrmKsefSignIn> self(this);
    std::thread([guarded, completion, self] {
        const auto outcome = guarded();
        // Queued to qApp rather than to the form, since qApp is still there when the form has
        // gone.
        QMetaObject::invokeMethod(
            qApp, [self, completion, outcome] {
                if (!self)
                    return;
                // Cleared before completion, which may call done, because CanClose refuses while
                // the flag is set.
                self->FBusy = false;
                completion(outcome.first, outcome.second);
                self->UpdateControls();
            },
            Qt::QueuedConnection);
    }).detach();
}

// Fetches a fresh authentication document and saves it for signing. A given file name skips the
// dialog. It may be run again to replace a document that has expired.
bool TfrmKsefSignIn::PrepareDocument(const QString& fileName)
{
    if (!FService || FBusy || FSignedIn)
        return false;
    const QString path = fileName.isEmpty() ? (SaveFile ? SaveFile(DefaultFileName()) : QString()) : fileName;
    if (path.isEmpty())
        return false;
    // Everything the worker needs is copied into locals here, so the lambda does not read the form
    // from the other thread.
    auto authenticator = FService->Authenticator(FInfo.Environment);
    const TKsefContextIdentifier context = FInfo.Context();
    const TKsefSubjectIdentifierType subject = FInfo.Credentials.SubjectType;
    SetStatus(QStringLiteral("Pobieranie wyzwania KSeF..."));
    Run(
        [authenticator, context, subject]() -> std::shared_ptr<void> {
            // The challenge is dropped when the call ends; only the document text goes back to the
            // form.
            TKsefChallenge challenge;
            return std::make_shared<QString>(authenticator->PrepareExternalSignature(context, subject, challenge));
        },
        [this, path](const std::shared_ptr<void>& result, const QString& error) {
            if (!error.isEmpty()) {
                SetStatus(error, true);
                return;
            }
            // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
            // save leaves an existing file as it was.
            QSaveFile file(path);
            const QByteArray bytes = static_cast<QString*>(result.get())->toUtf8(); // no byte-order mark
            // The byte count is compared too, because a short write would leave a cut document
            // that is useless for signing.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                SetStatus(QStringLiteral("Nie udało się zapisać dokumentu: ") + file.errorString(), true);
                return;
            }
            FPrepared = true;
            // The Clock member hides the namespace of the same name, hence the full qualification.
            const QDateTime now = Clock ? Clock() : vendaro::Clock::Now();
            // The 600 seconds are the 10 minutes named in step 1: a document saved at 14:05 shows
            // 14:15.
            FStepInfo->setText(Format(QStringLiteral("Zapisano dokument: %s. Podpisz go i wczytaj podpisany plik do "
                                                     "godziny %s."),
                                      path, now.addSecs(600).toString(QStringLiteral("HH:mm"))));
            SetStatus(QStringLiteral("Dokument do podpisania zapisany."));
        });
    // In the background, true means only that the request was started; the outcome shows in the
    // status line and in Prepared().
    return RunInBackground || FPrepared;
}

// Reads the signed file, checks it locally and then ends according to the mode. An empty file name
// asks through OpenFile.
bool TfrmKsefSignIn::CompleteSignIn(const QString& fileName)
{
    if (!FService || FBusy || FSignedIn)
        return false;
    const QString path = fileName.isEmpty() ? (OpenFile ? OpenFile(DefaultFileName()) : QString()) : fileName;
    if (path.isEmpty())
        return false;
    QString text;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EKsefSettingsError(QStringLiteral("Nie można odczytać pliku: ") + file.errorString());
        // Reads at most 16 * 1024 * 1024 = 16,777,216 bytes, so a huge file picked by mistake
        // cannot fill the memory.
        QByteArray bytes = file.read(16 * 1024 * 1024);
        // Drops a UTF-8 byte-order mark, three bytes that some editors put in front, so that the
        // text begins with the XML itself.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        text = QString::fromUtf8(bytes);
        // A plain text search, meant to catch the unsigned file being loaded back by mistake; it
        // says nothing about whether the signature is valid.
        if (!text.contains(QStringLiteral("Signature")))
            throw EKsefSettingsError(
                QStringLiteral("Plik nie jest podpisany - podpisz dokument poza programem i wczytaj podpisany plik."));
        TKsefService::RequireSignedForCompany(FInfo, text);
    } catch (const Exception& e) {
        // A file that fails these checks leaves the form open and the flags unchanged, so the user
        // can choose another one.
        SetStatus(e.Message(), true);
        return false;
    }
    // Document mode stops here without contacting KSeF; ExecuteDocument passes the text on to its
    // caller.
    if (FMode == ksmDocument) {
        FSignedXml = text;
        FSignedIn = true;
        FStepInfo->setText(QStringLiteral("Wczytano podpisany dokument."));
        SetStatus(QStringLiteral("Wczytano podpisany dokument uwierzytelnienia."));
        UpdateControls();
        done(mrOk);
        return true;
    }
    auto authenticator = FService->Authenticator(FInfo.Environment);
    SetStatus(QStringLiteral("Łączenie z KSeF (sprawdzenie podpisu może potrwać do 5 minut)..."));
    Run([authenticator, text]() -> std::shared_ptr<void> {
            return std::make_shared<TKsefTokens>(authenticator->AuthenticateWithSignedXml(text));
        },
        [this](const std::shared_ptr<void>& result, const QString& error) {
            // FSignedIn stays false and the form stays open. Run enables the buttons again, so the
            // user can retry the file or prepare a new document.
            if (!error.isEmpty()) {
                SetStatus(error + QStringLiteral(" Jeśli minęło 10 minut, zapisz nowy dokument i podpisz go ponownie."),
                          true);
                return;
            }
            // The session is stored before FSignedIn is set, so Execute reports success only when
            // the service already has the tokens.
            FService->RememberSession(FInfo, *static_cast<TKsefTokens*>(result.get()));
            FSignedIn = true;
            FStepInfo->setText(QStringLiteral("Połączono z KSeF."));
            SetStatus(QStringLiteral("Połączono z KSeF - sesja ważna do 7 dni, także po ponownym uruchomieniu "
                                     "programu."));
            done(mrOk);
        });
    return RunInBackground || FSignedIn;
}

// Ends document mode with a certificate instead of a signed file. Nothing is signed here: only the
// thumbprint is kept, for the caller of ExecuteDocument. A negative index means the current choice
// in the combo box.
bool TfrmKsefSignIn::SelectStoreCertificate(int index)
{
    if (FMode != ksmDocument || FBusy || FSignedIn)
        return false;
    if (index < 0)
        index = FCertificate->currentIndex();
    // Also catches an empty combo box, whose current index is -1.
    if (index < 0 || index >= int(FCertificates.size())) {
        SetStatus(CertificatePrompt(int(FCertificates.size())), true);
        return false;
    }
    FThumbprint = FCertificates[size_t(index)].Thumbprint;
    FSignedIn = true;
    SetStatus(Format(QStringLiteral("Wybrano certyfikat: %s."), CertificateDescription(FCertificates[size_t(index)])));
    UpdateControls();
    done(mrOk);
    return true;
}

// Keeps the form open while a request runs, since the worker cannot be cancelled and its result
// would be lost.
bool TfrmKsefSignIn::CanClose()
{
    if (FBusy) {
        SetStatus(QStringLiteral("Trwa komunikacja z KSeF - poczekaj na wynik."), true);
        return false;
    }
    return true;
}

} // namespace vendaro
