// The tab "Pliki JPK_VAT" of the JPK_VAT window on a real SQLite file, sending
// to the fake JPK gateway on 127.0.0.1: creating a file, the send button and
// its rights, the three ways of sending (the outside signature made by
// libxmlsec1), the status with the UPO, saving, printing, deleting, opening
// a period for correction, and the remembered whole-year list.
#include "core/print/PrintDocument.h"
#include "ksef/client/KsefCertificates.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/FakeGateways.h"
#include "support/XmlSignatureCheck.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/vatregister/JpkVatWindowTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro::test {
namespace {

// Takes the JPK_VAT window through creating, sending, checking and correcting files, with a fake
// gateway recording what it receives. The fixture saves the company, one sale and one purchase for
// March 2026, then points Service at the gateway. OpenFiles builds a window whose declaration and
// save dialogs are callbacks, and Created makes a file and returns the selected entry. Message
// boxes are answered with Answer and their texts kept in Asked. Tests then compare the status
// line, the list and the gateway's record, so a window has to be opened after the rows it should
// list are saved.
const QString SigSchema = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/SIG-2008_v2-0.xsd");

// A file that cannot be opened and an empty file both give an empty array, so a caller that needs
// the file to exist must check for emptiness.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class JpkVatFilesTest : public JpkVatWindowFixture {
protected:
    void SetUp() override
    {
        // Runs first because the connection, Service and FCompanyId used below belong to the base
        // fixture.
        JpkVatWindowFixture::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 4, 10), QTime(10, 30)));
        Fake = std::make_unique<TFakeJpkGateway>(SigSchema);
        // Address and certificate both come from the gateway just built, so it has to exist before
        // Service is set.
        Service->GatewayAddress = Fake->BaseUrl();
        Service->GatewayCertificate = Fake->CertificateDer();
        // Monthly settlement is what makes the files JPK_V7M in the expected names and texts.
        SetVat(vpMonthly);
        // The file needs the company's e-mail; the window area names where the send settings are.
        TCompanyRepository companies(Conn());
        TCompany company;
        ASSERT_TRUE(companies.FindById(FCompanyId, company));
        company.Email = S("biuro@firmatestowa.pl");
        // A natural person's firm: the authorisation data name the person.
        company.FirstName = S("Jan");
        company.LastName = S("Kowalski");
        company.BirthDate = QDate(1980, 5, 17);
        companies.Save(company);
        // This text comes back inside the hints and descriptions that the certificate test
        // compares word for word.
        SetJpkSendSettingsLocation(S("Podatki → Ustawienia podatkowe, zakładka „Wysyłka JPK”"));
        // The amounts decide the expected summary: VAT of 230.00 on the sale less 115.00 on the
        // purchase leaves 115,00 zł to pay and nothing to carry over.
        Saved(Sale(3, "FV/1/03", "1000.00", "230.00"));
        Saved(Purchase(3, "ZK/1/03", "500.00", "115.00"));
        // Answer is read when a dialog appears, not when the runner is installed, so a test can
        // change it between two clicks. A dialog without the label lblMessage is answered too, but
        // not recorded.
        Questions = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* label = dialog.findChild<QLabel*>(S("lblMessage")))
                Asked << label->text();
            return Answer;
        });
    }
    void TearDown() override
    {
        // The runner's callback reaches the fixture's members through this, so it is removed
        // before anything it could touch.
        Questions.reset();
        Fake.reset();
        JpkVatWindowFixture::TearDown();
    }
    // The window on March 2026, sending to the test gateway, files made without the declaration window.
    std::unique_ptr<TfrmJpkVat> OpenFiles(bool canSend = true)
    {
        auto form = Open(QDate(2026, 4, 10));
        form->SetCanSend(canSend);
        form->SetEnvironment(jgeTest);
        // True means the request is accepted as it stands; false stands for a user who declines
        // the declaration.
        form->DeclarationEditor = [](TJpkVatRequest&) { return true; };
        // Keeps the name the window proposes and changes just the folder, so a test can work out
        // the saved path, for example UPO_ followed by the file's name.
        form->SaveFileDialog = [this](const QString& name, const QString&, const QString&) {
            return SaveFolder.Path() + u'/' + name;
        };
        return form;
    }
    // Relies on GenerateFile leaving the new file selected. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value; after a failure the test goes on with whatever is
    // selected.
    TJpkVatSubmission Created(TfrmJpkVat& form)
    {
        EXPECT_TRUE(form.GenerateFile()) << form.StatusText().toStdString();
        return form.SelectedSubmission();
    }

    std::unique_ptr<TFakeJpkGateway> Fake;
    std::unique_ptr<TAppModalRunnerScope> Questions;
    QStringList Asked;
    // What each message box gets as its reply; yes unless a test changes it.
    int Answer = int(mrYes);
    TTempDir SaveFolder;
};

// Follows one file through its whole life in a single window: no file, created, sent, accepted,
// saved and printed. Each stage needs the one before it, so the blocks cannot be reordered.
TEST_F(JpkVatFilesTest, ACreatedFileIsListedAndTheSendButtonFollowsItsState)
{
    auto form = OpenFiles();
    TAppGridTable* table = TAppGridTable::Find(form->SubmissionsView());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->EmptyText(), S("Brak plików JPK_VAT w roku."));
    EXPECT_EQ(table->ColumnCount(), 7);
    EXPECT_EQ(form->SubmissionInfoLabel()->text(),
              S("Brak plików JPK_VAT za 03.2026 (pliki z całego roku - „Pokaż cały rok”)."));
    EXPECT_FALSE(form->SaveXmlButton()->isEnabled());
    EXPECT_FALSE(form->SendButton()->isEnabled());
    EXPECT_TRUE(form->CreateFileButton()->isEnabled());

    const TJpkVatSubmission file = Created(*form);
    EXPECT_EQ(form->StatusText(), S("Utworzono plik JPK_V7M_2026-03_5261040828.xml (zgodny ze schematem MF)."));
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_EQ(form->Submissions().size(), 1);
    EXPECT_EQ(file.FileName, S("JPK_V7M_2026-03_5261040828.xml"));
    EXPECT_EQ(table->DisplayText(0, 2), S("JPK_V7M"));
    EXPECT_EQ(table->DisplayText(0, 3), S("złożenie"));
    EXPECT_EQ(table->DisplayText(0, 5), S("Niewysłany"));
    EXPECT_EQ(table->DisplayText(0, 6), QString());
    EXPECT_EQ(form->SubmissionInfoLabel()->text(),
              S("Do zapłaty: 115,00 zł, do przeniesienia: 0,00 zł. JPK_V7M_2026-03_5261040828.xml, Niewysłany."));
    EXPECT_EQ(form->SendButton()->text(), S("Wyślij"));
    EXPECT_EQ(form->SendButtonIcon(), 12);
    EXPECT_TRUE(form->SendButton()->isEnabled());
    EXPECT_TRUE(form->DeleteFileButton()->isEnabled());
    EXPECT_TRUE(form->PrintDeclarationButton()->isEnabled());
    EXPECT_FALSE(form->SaveUpoButton()->isEnabled());
    EXPECT_TRUE(form->SendButton()->toolTip().startsWith(
        S("Uwierzytelnienie: dane autoryzujące - przychód z zeznania za 2024 r.: 0,00 zł (brak kwoty w danych wysyłki "
          "i danych początkowych).")))
        << form->SendButton()->toolTip().toStdString();

    // Sent with authorisation data: the button checks the status, the file cannot be deleted.
    TJpkSendSettings settings = form->SendSettings();
    settings.RevenueYear = 2024;
    settings.Revenue = M("150000");
    form->SetSendSettings(settings);
    // Chosen again after the settings are replaced, so that the click goes to the test gateway
    // whatever environment they carry.
    form->SetEnvironment(jgeTest);
    // Emptied so that exactly one question is counted for the click and Asked[0] is that question.
    Asked.clear();
    form->SendButton()->click();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(S("Wysłać plik JPK_V7M_2026-03_5261040828.xml do Ministerstwa Finansów (Testowe")));
    EXPECT_TRUE(Asked[0].contains(S("\r\n\r\nUwierzytelnienie: dane autoryzujące - przychód z zeznania za 2024 r.: "
                                    "150 000,00 zł (z danych wysyłki).")));
    EXPECT_EQ(Fake->LastProblem(), QString()) << form->StatusText().toStdString() << " | " << Asked.join(S(" # ")).toStdString();
    EXPECT_EQ(Fake->LastAuthNip(), S("5261040828"));
    EXPECT_EQ(form->StatusText(), S("Wysłano plik JPK_V7M_2026-03_5261040828.xml - sprawdź stan za kilka minut."));
    TJpkVatSubmission sent = form->SelectedSubmission();
    ASSERT_TRUE(sent.IsSent());
    EXPECT_EQ(form->SendButton()->text(), S("Sprawdź stan"));
    EXPECT_EQ(form->SendButtonIcon(), 9);
    EXPECT_FALSE(form->DeleteFileButton()->isEnabled());
    EXPECT_EQ(table->DisplayText(0, 6), S("TEST"));
    // A file sent to the test gateway closes no period.
    EXPECT_FALSE(form->PeriodInfoLabel()->text().contains(S("Okres zamknięty")));
    EXPECT_TRUE(form->Body()->isEnabled());

    // The status: in verification, then accepted with its UPO.
    ASSERT_TRUE(form->RefreshSelected());
    ASSERT_TRUE(form->RefreshSelected());
    // The earlier value is a copy taken before the status checks, so it has to be read again to
    // hold the code 200 and the UPO.
    sent = form->SelectedSubmission();
    EXPECT_EQ(sent.StatusCode, 200);
    EXPECT_EQ(form->StatusText(), S("Przyjęty (UPO)"));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->SaveUpoButton()->isEnabled());
    EXPECT_TRUE(form->PrintUpoButton()->isEnabled());
    // A test file never opens its period.
    EXPECT_FALSE(form->OpenCorrectionButton()->isEnabled());
    ASSERT_TRUE(form->SaveUpo());
    const QString upoPath = SaveFolder.Path() + S("/UPO_JPK_V7M_2026-03_5261040828.xml");
    // The saved bytes equal the stored text in UTF-8, so nothing is added in front and no line
    // ending is changed.
    EXPECT_EQ(ReadAll(upoPath), sent.Upo.toUtf8());
    EXPECT_EQ(form->StatusText(), S("Zapisano UPO: ") + QDir::toNativeSeparators(upoPath) + u'.');
    QList<TPrintDocument> printed;
    // Takes the place of a printer and collects the documents; the UPO and the declaration
    // together make the two counted at the end.
    form->Printer = [&](const TPrintDocument& d) { printed << d; };
    ASSERT_TRUE(form->PrintUpo());
    EXPECT_EQ(form->StatusText(), S("Wydruk UPO pliku JPK_V7M_2026-03_5261040828.xml."));
    ASSERT_TRUE(form->PrintDeclaration());
    EXPECT_EQ(form->StatusText(), S("Wydruk deklaracji z pliku JPK_V7M_2026-03_5261040828.xml."));
    EXPECT_EQ(printed.size(), 2);
}

// A disabled button is not enough: each method that leads to the gateway must refuse by itself
// when called directly.
TEST_F(JpkVatFilesTest, WithoutTheSendRightEveryGatewayCommandRefuses)
{
    auto form = OpenFiles(false);
    Created(*form);
    const QString denied = PermissionDeniedMessage(upSend);
    EXPECT_FALSE(form->SendButton()->isEnabled());
    EXPECT_EQ(form->SendButton()->toolTip(), denied);
    QString xml;
    // The signer here is complete, so the refusal comes from the missing right and not from the
    // signature.
    const std::vector<std::function<bool()>> commands{
        [&] { return form->SendSelected(); },
        [&] { return form->SendWithSigner(TKsefSelfSignedSigner::CreatePerson("Jan", "Nowak", "TINPL-5261040828", kkaRsa)); },
        [&] { return form->ExportUnsigned(xml); },
        [&] { return form->SendSigned(S("<x/>")); },
        [&] { return form->RefreshSelected(); },
    };
    for (const auto& command : commands) {
        // Cleared before each call; otherwise the refusal left by the previous command would
        // satisfy the checks below.
        form->SetStatus(QString(), false);
        EXPECT_FALSE(command());
        EXPECT_EQ(form->StatusText(), denied);
        EXPECT_TRUE(form->StatusIsError());
    }
    // No upload at all and an unsent file show that the right is checked before anything leaves
    // the program or is written down.
    EXPECT_EQ(Fake->PutCount(), 0);
    EXPECT_FALSE(form->SelectedSubmission().IsSent());
}

TEST_F(JpkVatFilesTest, OpeningForCorrectionIsTheAdministratorsAndNeedsAReason)
{
    // Set before the window is opened; the administrator's part below opens a second window
    // instead of reusing this one.
    User.IsAdmin = false;
    auto clerk = OpenFiles();
    // isHidden tells the button's own state. isVisible would be false anyway, because the window
    // is never shown in this test.
    EXPECT_TRUE(clerk->OpenCorrectionButton()->isHidden());
    EXPECT_FALSE(clerk->OpenCorrection());
    EXPECT_EQ(clerk->StatusText(), S("Otwarcie okresu do korekty wymaga uprawnień administratora."));
    EXPECT_TRUE(clerk->StatusIsError());

    User.IsAdmin = true;
    // An accepted file (status 200) is written straight to the database, so the test needs no
    // sending. Unlike a file sent to the test gateway, this one lets its period be opened.
    AddJpkFile(Conn(), FCompanyId, 2026, 3, 200, "REF-PROD");
    auto form = OpenFiles();
    ASSERT_EQ(form->Submissions().size(), 1);
    EXPECT_FALSE(form->OpenCorrectionButton()->isHidden());
    EXPECT_TRUE(form->OpenCorrectionButton()->isEnabled());
    // The reason is still empty, so the call must refuse even for an administrator with the button
    // enabled.
    EXPECT_FALSE(form->OpenCorrection());
    EXPECT_EQ(form->StatusText(), S("Wpisz powód otwarcia okresu do korekty."));
    // The blanks around the text are deliberate: the stored reason has to come back without them.
    form->ReasonEdit()->setText(S("  Pominięta faktura zakupu  "));
    ASSERT_TRUE(form->OpenCorrection());
    EXPECT_EQ(form->StatusText(), S("Okres 03.2026 otwarty do korekty."));
    EXPECT_FALSE(form->PeriodInfoLabel()->text().contains(S("Okres zamknięty")));
    const TJpkVatSubmission opened = form->SelectedSubmission();
    EXPECT_TRUE(opened.CorrectionOpen);
    EXPECT_EQ(opened.OpenReason, S("Pominięta faktura zakupu"));
    // Once the period is open there is nothing left to open, so the button goes off although the
    // file is still selected.
    EXPECT_FALSE(form->OpenCorrectionButton()->isEnabled());
    EXPECT_TRUE(form->SubmissionInfoLabel()->text().endsWith(S(" Otwarty do korekty przez admin: Pominięta faktura zakupu")));
    // The next file is a correction with the reason.
    const TJpkVatSubmission correction = Created(*form);
    EXPECT_EQ(correction.Purpose, jpCorrection);
    EXPECT_TRUE(correction.Xml.contains(S("Pominięta faktura zakupu")));
}

// Walks through the choice of a certificate: none, two without a choice, exactly one, and one
// named in the settings but absent. The first, second and last give a message instead of a
// certificate.
TEST_F(JpkVatFilesTest, QualifiedSignatureCertificates)
{
    auto form = OpenFiles();
    Created(*form);
    form->SetAuthMethod(jamQualifiedSignature);
    form->SetEnvironment(jgeTest);
    // Both carry the same identifier, so the thumbprint is what tells them apart.
    const auto signer = TKsefSelfSignedSigner::CreatePerson("Jan", "Nowak", "TINPL-5261040828", kkaRsa);
    const auto other = TKsefSelfSignedSigner::CreatePerson("Anna", "Nowak", "TINPL-5261040828", kkaRsa);
    const QString hint =
        S(" Wybierz certyfikat w danych wysyłki: Podatki → Ustawienia podatkowe, zakładka „Wysyłka JPK”.");
    TKsefCertificateInfo chosen;
    QString message;
    form->SetCertificates({});
    EXPECT_FALSE(form->ResolveCertificate(chosen, message));
    EXPECT_EQ(message, CertificatePrompt(0) + hint);
    // With two candidates and no choice in the settings the window must not pick one by itself.
    form->SetCertificates({signer->Certificate(), other->Certificate()});
    EXPECT_FALSE(form->ResolveCertificate(chosen, message));
    EXPECT_EQ(message, S("Nie wybrano certyfikatu podpisu kwalifikowanego.") + hint);
    bool error = false;
    // The same message has to appear in the description, with the error flag set, and in the
    // status line of a refused sending.
    EXPECT_EQ(form->SendDescription(error), message);
    EXPECT_TRUE(error);
    EXPECT_FALSE(form->SendSelected());
    EXPECT_EQ(form->StatusText(), message);

    // One certificate: it signs.
    form->SetCertificates({signer->Certificate()});
    ASSERT_TRUE(form->ResolveCertificate(chosen, message));
    EXPECT_EQ(chosen.Thumbprint, signer->Certificate().Thumbprint);
    // The flag is still true from the earlier call, so this also proves that a good description
    // resets it to false.
    EXPECT_EQ(form->SendDescription(error),
              S("Uwierzytelnienie: podpis kwalifikowany - ") + CertificateDescription(signer->Certificate())
                  + S(". Zmiana danych wysyłki: Podatki → Ustawienia podatkowe, zakładka „Wysyłka JPK”."));
    EXPECT_FALSE(error);
    // Hands back the signer that holds the private key, after checking that the window asks for
    // the certificate it resolved.
    form->SignerFactory = [&](const TKsefCertificateInfo& c) -> IKsefSignerPtr {
        EXPECT_EQ(c.Thumbprint, signer->Certificate().Thumbprint);
        return signer;
    };
    QProgressDialog* shown = nullptr;
    form->ProgressShown = [&](QProgressDialog& p) {
        // Kept to prove that the dialog appeared. It is compared with null later and must not be
        // used, since the dialog may be gone by then.
        shown = &p;
        // The window's body is locked while the sending runs and has to be usable again after it,
        // which is checked below.
        EXPECT_FALSE(form->Body()->isEnabled());
        SaveSnapshot(&p, S("jpk_vat_progress"));
    };
    ASSERT_TRUE(form->SendSelected()) << form->StatusText().toStdString();
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(form->Body()->isEnabled());
    EXPECT_TRUE(Fake->LastSigned());
    EXPECT_EQ(Fake->LastProblem(), QString());
    EXPECT_EQ(form->SelectedSubmission().AuthMethod, jamQualifiedSignature);

    // A certificate named in the settings that is not there.
    TJpkSendSettings settings = form->SendSettings();
    // The one certificate present would have served without a setting. A named one that is absent
    // must give an error, not a quiet switch to another person's signature.
    settings.CertificateThumbprint = other->Certificate().Thumbprint;
    form->SetSendSettings(settings);
    EXPECT_FALSE(form->ResolveCertificate(chosen, message));
    EXPECT_EQ(message, S("Certyfikatu z danych wysyłki nie ma na tym komputerze (folder certyfikatów programu) albo "
                         "stracił ważność.")
                           + hint);
}

// The metadata leave the program, are signed elsewhere and come back, so the signature must match
// the latest export. The test tries a cancelled choice, a signature of an older export and then
// the right one.
TEST_F(JpkVatFilesTest, TheOutsideSignatureEndToEnd)
{
    auto form = OpenFiles();
    const TJpkVatSubmission file = Created(*form);
    form->SetAuthMethod(jamExternalSignature);
    form->SetEnvironment(jgeTest);
    QString exported;
    // Kept until later, when the next export has replaced it and its signature must be refused.
    ASSERT_TRUE(form->ExportUnsigned(exported));
    EXPECT_TRUE(form->StatusText().startsWith(S("Metadane przygotowane - podpisz plik na gov.pl")));
    // This way needs a step outside the program, so the direct sending refuses and points to the
    // button's path.
    EXPECT_FALSE(form->SendSelected());
    EXPECT_EQ(form->StatusText(), S("Podpis poza programem: przycisk „Wyślij” zapisze metadane do podpisu, a po "
                                    "podpisaniu wskażesz podpisany plik."));

    // Through the button: the metadata saved, signed outside, the signed file chosen and sent.
    form->OpenFileDialog = [&](const QString& filter, const QString& folder) {
        EXPECT_EQ(filter, S("Podpisane metadane (*.xml;*.xades)|*.xml;*.xades|Wszystkie pliki (*.*)|*.*"));
        EXPECT_EQ(folder, SaveFolder.Path());
        // An empty path is what a cancelled file dialog gives. The metadata are saved by then, but
        // the file stays unsent.
        return QString();
    };
    Answer = int(mrYes);
    form->SendOrRefresh();
    const QString metadataPath = SaveFolder.Path() + S("/InitUpload_") + file.FileName;
    const QByteArray metadata = ReadAll(metadataPath);
    // Stops here when the metadata were not saved, because ReadAll gives an empty array for a
    // missing file.
    ASSERT_FALSE(metadata.isEmpty());
    // The exported metadata must not begin with a byte-order mark, although a signed file that has
    // one is accepted further on.
    EXPECT_FALSE(metadata.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(form->StatusText(), S("Nie wskazano podpisanego pliku - plik ") + file.FileName
                                      + S(" nie został wysłany."));
    // The metadata of that export are not those of the next one: an earlier export's signature is refused.
    std::string failure;
    const std::string earlier = SignXmlEnveloped(exported.toStdString(), failure);
    ASSERT_FALSE(earlier.empty()) << failure;
    EXPECT_FALSE(form->SendSigned(QString::fromStdString(earlier)));
    EXPECT_EQ(form->StatusText(), S("Podpisany plik metadanych nie dotyczy przygotowanej wysyłki."));
    EXPECT_TRUE(form->StatusIsError());

    // Pressed again: new metadata, signed outside while the program waits (with a
    // byte-order mark, as some signing tools write it), chosen and sent.
    form->OpenFileDialog = [&](const QString&, const QString&) {
        std::string why;
        const std::string signedXml = SignXmlEnveloped(ReadAll(metadataPath).toStdString(), why);
        EXPECT_FALSE(signedXml.empty()) << why;
        const QString path = SaveFolder.Path() + S("/podpisany.xml");
        // The file is closed when this object goes out of scope on return, so its bytes are on
        // disk before the window reads the path.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("\xEF\xBB\xBF");
        out.write(signedXml.data(), qint64(signedXml.size()));
        return path;
    };
    form->SendOrRefresh();
    QString read, error;
    ASSERT_TRUE(TfrmJpkVat::ReadSignedFile(SaveFolder.Path() + S("/podpisany.xml"), read, error)) << error.toStdString();
    // Starting with the XML declaration shows that the byte-order mark written above was dropped
    // in reading.
    EXPECT_TRUE(read.startsWith(S("<?xml"))) << read.left(20).toStdString();
    EXPECT_EQ(Fake->LastProblem(), QString()) << form->StatusText().toStdString() << " | " << Asked.join(S(" # ")).toStdString();
    EXPECT_TRUE(Fake->LastSigned());
    // What the gateway received is the XML stored at creation, character for character; sending
    // must not build the file anew.
    EXPECT_EQ(QString::fromUtf8(Fake->LastFile()), file.Xml);
    EXPECT_EQ(form->SelectedSubmission().AuthMethod, jamExternalSignature);
    EXPECT_EQ(form->StatusText(), S("Wysłano plik ") + file.FileName + S(" - sprawdź stan za kilka minut."));
}

TEST_F(JpkVatFilesTest, CreationDespiteAFailingKsefCheckAndADeclinedDeclaration)
{
    // A KSeF settings table the check cannot read.
    TDbQuery(Conn(), S("CREATE TABLE ksef_ustawienie (x INTEGER)")).ExecSQL();
    auto form = OpenFiles();
    // Declining is the user's choice: no file is added, and the message is shown in the success
    // colour, not as an error.
    form->DeclarationEditor = [](TJpkVatRequest&) { return false; };
    EXPECT_FALSE(form->GenerateFile());
    EXPECT_EQ(form->StatusText(), S("Nie utworzono pliku JPK_VAT."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(form->StatusLine()->palette().color(QPalette::WindowText), ThemeSuccessColor());
    EXPECT_TRUE(form->Submissions().isEmpty());
    form->DeclarationEditor = [](TJpkVatRequest&) { return true; };
    // With the reason empty, a first file for the period must still be created; the reason matters
    // for corrections.
    form->ReasonEdit()->clear();
    ASSERT_TRUE(form->GenerateFile());
    EXPECT_TRUE(form->StatusText().startsWith(S("Utworzono plik "))) << form->StatusText().toStdString();
    EXPECT_EQ(form->Submissions().size(), 1);
}

TEST_F(JpkVatFilesTest, ARejectedStatusIsAnErrorAndAnUnsentFileIsDeleted)
{
    auto form = OpenFiles();
    const TJpkVatSubmission file = Created(*form);
    ASSERT_TRUE(form->SaveXml());
    EXPECT_EQ(ReadAll(SaveFolder.Path() + u'/' + file.FileName), file.Xml.toUtf8());
    // Marked as sent with a reference the gateway does not know: rejected (400).
    Service->Submissions().MarkSent(file.Id, jgeTest, jamAuthData, S("NIEZNANY-NUMER"), S("admin"));
    // The row was changed behind the window's back, so the list is loaded again before the status
    // is checked.
    form->LoadPeriod(2026, 3);
    // Either result is accepted: a status that was read must be a rejection, and a failed check
    // must also end as an error in the status line.
    const bool refreshed = form->RefreshSelected();
    if (refreshed) {
        EXPECT_TRUE(form->SelectedSubmission().IsRejected());
        EXPECT_TRUE(form->StatusText().startsWith(S("Odrzucony")));
    }
    EXPECT_TRUE(form->StatusIsError()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusLine()->palette().color(QPalette::WindowText), ThemeErrorColor());

    const TJpkVatSubmission second = Created(*form);
    ASSERT_EQ(form->Submissions().size(), 2);
    // Found by id, so the test does not depend on where the new file stands in the list.
    form->SelectSubmission(IndexOfSubmission(form->Submissions(), second.Id));
    ASSERT_TRUE(form->DeleteFile());
    EXPECT_EQ(form->StatusText(), S("Usunięto plik ") + second.FileName + u'.');
    EXPECT_EQ(form->Submissions().size(), 1);
    // The list holds one file, so row 5 is out of range. That clears the selection: the selected
    // entry has id 0, and commands ask for a choice instead of acting on the old file.
    form->SelectSubmission(5);
    EXPECT_EQ(form->SelectedSubmission().Id, 0);
    EXPECT_FALSE(form->PreviewSelected());
    EXPECT_EQ(form->StatusText(), S("Wybierz plik JPK_VAT na liście."));
    EXPECT_FALSE(form->PrintDeclaration());
    EXPECT_EQ(form->StatusText(), S("Wybierz plik JPK_VAT z deklaracją."));
}

TEST_F(JpkVatFilesTest, TheWholeYearChoiceSurvivesReopeningAndKeepsTheFocusedFile)
{
    // Written before the window opens: January and March give one row for the selected month and
    // two for the whole year.
    AddJpkFile(Conn(), FCompanyId, 2026, 1, 200, "REF-1");
    AddJpkFile(Conn(), FCompanyId, 2026, 3, 200, "REF-3");
    {
        auto form = OpenFiles();
        form->TabsGroup()->Tabs()->setCurrentIndex(1);
        // Needed because isVisible is true just for widgets inside a shown window.
        form->show();
        EXPECT_TRUE(form->WholeYearCheck()->isVisible());
        form->TabsGroup()->Tabs()->setCurrentIndex(0);
        EXPECT_FALSE(form->WholeYearCheck()->isVisible());
        form->TabsGroup()->Tabs()->setCurrentIndex(1);
        ASSERT_EQ(form->Submissions().size(), 1);
        // The id is remembered, not the row, because adding January's file may move March to
        // another place.
        const int march = form->SelectedSubmission().Id;
        form->WholeYearCheck()->setChecked(true);
        EXPECT_EQ(form->Submissions().size(), 2);
        EXPECT_EQ(form->SelectedSubmission().Id, march);
        EXPECT_EQ(form->SubmissionsView()->toolTip(), S("Pliki JPK_VAT z całego roku"));
        SaveSnapshot(form.get(), S("jpk_vat_files"));
        form->TabsGroup()->Tabs()->setCurrentIndex(0);
        SaveSnapshot(form.get(), S("jpk_vat_register"));
    }
    auto reopened = OpenFiles();
    EXPECT_TRUE(reopened->WholeYearCheck()->isChecked());
    EXPECT_EQ(reopened->Submissions().size(), 2);

    // A UPO of blanks shows nothing.
    SetDocumentHook([](const QString&, const QString&, const QString&) {});
    // Three blanks count as no UPO: the call returns false and leaves the reason in
    // LastVisualizationError.
    EXPECT_FALSE(ShowUpoDocument(S("UPO"), S("   "), S("JPK.xml")));
    EXPECT_EQ(LastVisualizationError(), S("Wybrany dokument nie ma UPO - sprawdź jego stan."));
    SetDocumentHook(nullptr);
}

} // namespace
} // namespace vendaro::test
