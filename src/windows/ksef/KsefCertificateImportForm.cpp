/*
 * A modal window that loads a KSeF certificate from files through the certificate manager. The
 * user picks or types a certificate path and, unless the file is a container with its own key, a
 * key path, with a password if there is one. Import checks that the files exist, calls the manager
 * and keeps a short result; a failure leaves the window open with a message. Execute runs the
 * window and hands the result over only after a successful import. The file picker and the
 * container check are replaceable functions.
 */
#include "windows/ksef/KsefCertificateImportForm.h"

#include "base/Format.h"
#include "ksef/client/KsefKeyDecryption.h"
#include "ksef/client/KsefPfx.h"
#include "ui/framework/AppModal.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

TfrmKsefCertificateImport::TfrmKsefCertificateImport(QWidget* owner, TKsefCertificateManager* manager,
                                                     const TCompany& company, TKsefEnvironment environment,
                                                     const QString& user)
    : TAppCodeForm(owner, QStringLiteral("Wczytaj certyfikat KSeF z plików"),
                   Format(QStringLiteral("%s (NIP %s) - środowisko %s"), company.ShortName, company.FormattedNip(),
                          KsefEnvironmentName(environment))),
      FManager(manager), FCompany(company), FEnvironment(environment), FUser(user)
{
    // The manager is required from the start, so Import can use it without a null test.
    if (!manager)
        throw EArgumentNilError(QStringLiteral("Wczytanie certyfikatu KSeF wymaga menedżera certyfikatów."));
    setObjectName(QStringLiteral("frmKsefCertificateImport"));
    // Both functions can be replaced, and both are tested before use: an empty picker acts like a
    // cancelled dialog, and an empty check treats no file as a container.
    PfxCheck = [](const QString& fileName) { return IsPfxFile(fileName); };
    PickOpenFile = [this](const QString& title, const QString& proposed, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, proposed, filter);
    };
    resize(720, 360);
    AddLabel("lblIntro", Body(),
             QStringLiteral("Certyfikat KSeF wygenerowany w Aplikacji Podatnika KSeF: plik certyfikatu (.crt) i plik "
                            "klucza prywatnego (.key) z hasłem podanym przy generowaniu - albo jeden plik .pem z "
                            "certyfikatem i kluczem, albo kontener .pfx / .p12. Program sprawdza wystawcę (KSeF), "
                            "ważność i NIP firmy, a przeznaczenie (uwierzytelnianie albo tryb offline) odczytuje z "
                            "certyfikatu. Hasła program nie zapisuje; klucz zapisuje w bazie w postaci zaszyfrowanej."));
    TAppGroup* files = AddGroup("grpFiles", Body(), QStringLiteral("Pliki certyfikatu KSeF"));
    TAppGroup* certificatePanel = AddPanel("pnlCertificate", files, ldHorizontal);
    FCertificateFile = AddText("edCertificateFile", certificatePanel, QStringLiteral("Certyfikat:"), 1024);
    FCertificateButton = AddButton("btnCertificateFile", certificatePanel, QStringLiteral("Wybierz..."), aiFolder,
                                   [this] { PickCertificateFile(); });
    TAppGroup* keyPanel = AddPanel("pnlKey", files, ldHorizontal);
    FKeyFile = AddText("edKeyFile", keyPanel, QStringLiteral("Klucz prywatny:"), 1024);
    FKeyButton = AddButton("btnKeyFile", keyPanel, QStringLiteral("Wybierz..."), aiFolder, [this] { PickKeyFile(); });
    FPassword = AddText("edPassword", files, QStringLiteral("Hasło do klucza:"), 256, 260);
    FPassword->setEchoMode(QLineEdit::Password);
    FFilesInfo = AddLabel("lblFilesInfo", files,
                          QStringLiteral("Plik .pem z certyfikatem i kluczem - pole klucza może zostać puste. Kontener "
                                         ".pfx / .p12 zawiera klucz - plik klucza nie jest potrzebny. Klucz bez hasła - "
                                         "pole hasła puste."),
                          true);
    FImportButton = AddFooterButton("btnImport", QStringLiteral("Wczytaj"), aiOk, [this] { Import(); });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // The search also reaches labels inside the groups, so it has to follow the creation of the
    // last label.
    for (QLabel* label : Body()->findChildren<QLabel*>())
        label->setWordWrap(true);
    // While the user types, the file may not exist yet, so only the extension decides. Picking and
    // importing ask PfxCheck instead.
    connect(FCertificateFile, &QLineEdit::textChanged, this,
            [this](const QString& text) { UpdateKeyFields(IsPfxExtension(text)); });
}

QWidget* TfrmKsefCertificateImport::InitialFocusControl() const { return FCertificateFile; }

bool TfrmKsefCertificateImport::IsPfxExtension(const QString& fileName)
{
    // Blanks around the path and letter case do not matter: " firma.P12 " counts as a container,
    // "firma.pem" does not.
    const QString name = fileName.trimmed();
    return name.endsWith(QStringLiteral(".pfx"), Qt::CaseInsensitive)
           || name.endsWith(QStringLiteral(".p12"), Qt::CaseInsensitive);
}

void TfrmKsefCertificateImport::UpdateKeyFields(bool container)
{
    // Only the controls are switched off; a key path already entered stays in the field, and
    // Import ignores it for a container.
    SetControlEnabled(FKeyFile, !container);
    SetControlEnabled(FKeyButton, !container);
}

bool TfrmKsefCertificateImport::PickCertificateFile()
{
    const QString path = PickOpenFile ? PickOpenFile(QStringLiteral("Certyfikat KSeF"), FCertificateFile->text().trimmed(),
                                                     QStringLiteral("Certyfikat KSeF (*.crt *.cer *.pem *.pfx *.p12);;"
                                                                    "Wszystkie pliki (*)"))
                                      : QString();
    if (path.isEmpty())
        return false;
    // Setting the text fires textChanged, which sets the key fields by extension. The PfxCheck
    // answer is applied afterwards so that it has the last word.
    FCertificateFile->setText(path);
    const bool container = PfxCheck && PfxCheck(path);
    UpdateKeyFields(container);
    // A matching key file is proposed only when the key field is empty, so the user's own choice
    // is not overwritten. For "firma.2025.crt" the name tried is "firma.2025.key" in the same
    // folder, because only the last suffix is replaced; it is entered only if it exists.
    if (FKeyFile->text().trimmed().isEmpty() && !container) {
        const QFileInfo info(path);
        const QString key = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".key");
        if (QFileInfo::exists(key))
            FKeyFile->setText(key);
    }
    return true;
}

bool TfrmKsefCertificateImport::PickKeyFile()
{
    // With no key chosen yet the dialog starts from the certificate's path, as the two files often
    // lie together.
    const QString proposed =
        FKeyFile->text().trimmed().isEmpty() ? FCertificateFile->text().trimmed() : FKeyFile->text().trimmed();
    const QString path = PickOpenFile ? PickOpenFile(QStringLiteral("Klucz prywatny certyfikatu KSeF"), proposed,
                                                     QStringLiteral("Klucz prywatny (*.key *.pem);;Wszystkie pliki (*)"))
                                      : QString();
    if (path.isEmpty())
        return false;
    FKeyFile->setText(path);
    return true;
}

bool TfrmKsefCertificateImport::Import()
{
    const QString certificate = FCertificateFile->text().trimmed();
    if (certificate.isEmpty()) {
        SetStatus(QStringLiteral("Wskaż plik certyfikatu KSeF (.crt, .pem albo .pfx)."), true);
        return false;
    }
    // A folder fails this test too, not just a missing path.
    if (!QFileInfo(certificate).isFile()) {
        SetStatus(Format(QStringLiteral("Nie ma pliku %s."), certificate), true);
        return false;
    }
    // The check is repeated because the path may have been typed, in which case only its extension
    // has been looked at so far.
    const bool container = PfxCheck && PfxCheck(certificate);
    UpdateKeyFields(container);
    QString key;
    if (!container) {
        key = FKeyFile->text().trimmed();
        // An empty key field means that the certificate file holds the key as well, as a .pem file
        // can, so the same path is passed twice.
        if (key.isEmpty())
            key = certificate;
        else if (!QFileInfo(key).isFile()) {
            SetStatus(Format(QStringLiteral("Nie ma pliku %s."), key), true);
            return false;
        }
    }
    // Override cursors are stacked, so each way out below must restore exactly once, or the wait
    // cursor would remain.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TKsefImportedCertificate imported =
            container ? FManager->ImportPfx(FCompany.Id, FEnvironment, certificate, FPassword->text(), FUser)
                      : FManager->ImportFiles(FCompany.Id, FEnvironment, certificate, key, FPassword->text(), FUser);
        QApplication::restoreOverrideCursor();
        // Only the purpose, the serial number and the texts are kept for the caller. Clear comes
        // last, because the summary is made from the imported data.
        FResult.Purpose = imported.Purpose;
        FResult.SerialNumber = imported.Certificate.SerialNumberHex;
        FResult.Summary = DescribeImportedCertificate(imported);
        FResult.Notice = imported.Notice;
        imported.Clear();
    } catch (const EKsefCertificatePassword& e) {
        // This handler stands before the general one so that a password error leads back to the
        // password field, with the old text selected for overtyping.
        QApplication::restoreOverrideCursor();
        SetStatus(e.Message(), true);
        FocusControl(FPassword);
        FPassword->selectAll();
        return false;
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        SetStatus(QString::fromUtf8(e.what()), true);
        return false;
    }
    // Set only after the manager has succeeded; Execute relies on this flag and not on the modal
    // result.
    FImported = true;
    SetStatus(FResult.Summary);
    done(mrOk);
    return true;
}

bool TfrmKsefCertificateImport::Execute(TKsefCertificateManager* manager, const TCompany& company,
                                        TKsefEnvironment environment, const QString& user,
                                        TKsefCertificateImportResult& result)
{
    // The caller's result is emptied first, so a cancelled window leaves no values from an earlier
    // import.
    result = TKsefCertificateImportResult();
    TfrmKsefCertificateImport form(nullptr, manager, company, environment, user);
    RunModal(form);
    if (form.FImported)
        result = form.FResult;
    return form.FImported;
}

} // namespace vendaro
