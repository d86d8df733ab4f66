// The shared send panel of the declaration windows: its rows per method, the
// phrases of Prepare and the refusal without the send right.
#include "windows/gateways/EDeclarationSendControls.h"

#include "core/users/User.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Drives the send panel of the declaration windows in a plain dialog. TPanel hands it one
// self-signed certificate and its signer in place of the user's own, and counts how often the
// certificates are asked for. One test switches the method and looks at the rows, the other calls
// Prepare for each method and reads the signer, document, phrase and error it gives back. Both
// keep one panel throughout, so each step starts from the method and values left by the step
// before.
struct TPanel {
    QDialog Window;
    QGroupBox* Group = new QGroupBox(QStringLiteral("Wysyłka"), &Window);
    TEDeclarationSendControls* Controls = nullptr;
    int Provided = 0;
    std::shared_ptr<TKsefSelfSignedSigner> Signer =
        TKsefSelfSignedSigner::CreatePerson(QStringLiteral("Anna"), QStringLiteral("Nowak"),
                                            QStringLiteral("PNOPL-81020312345"), kkaRsa);

    TPanel()
    {
        (new QVBoxLayout(&Window))->addWidget(Group);
        Controls = new TEDeclarationSendControls(&Window, Group, QStringLiteral("VAT-UE"));
        // Set after the constructor, which is early enough because the panel asks for certificates
        // only when their row is first shown.
        Controls->CertificateProvider = [this] {
            ++Provided;
            return TKsefCertificateList{Signer->Certificate()};
        };
        // Returns the same signer whatever certificate is passed, so a test can compare the
        // pointers.
        Controls->SignerFactory = [this](const TKsefCertificateInfo&) -> IKsefSignerPtr { return Signer; };
    }
};

TEST(EDeclarationSendControlsTest, RowsFollowTheMethod)
{
    // Comes before TPanel, because Qt needs its application object before the first widget is
    // made.
    PrepareWindowTests();
    TPanel panel;
    // Without this isVisible() would be false for every row, as it is for any child of a hidden
    // window.
    panel.Window.show();
    TEDeclarationSendControls& c = *panel.Controls;
    EXPECT_EQ(c.EnvironmentBox()->count(), 1);
    EXPECT_EQ(c.GetEnvironment(), edeProduction);
    EXPECT_EQ(c.EnvironmentBox()->currentText(), QStringLiteral("Produkcyjne (bramka.e-deklaracje.mf.gov.pl)"));
    EXPECT_EQ(c.MethodBox()->count(), 3);
    EXPECT_EQ(c.GetMethod(), esmAuthData);
    // The income asked for is that of two years back: a run in 2026 asks for 2024.
    EXPECT_EQ(c.AmountLabel()->text(), QStringLiteral("Przychód z zeznania za %1 r.:").arg(QDate::currentDate().year() - 2));
    EXPECT_TRUE(c.AmountEdit()->isVisible());
    EXPECT_FALSE(c.CertificateBox()->isVisible());
    EXPECT_EQ(panel.Provided, 0); // the certificates are read when first shown
    SaveSnapshot(&panel.Window, QStringLiteral("edeclaration-send-authdata"));

    QString hint;
    QObject::connect(&c, &TEDeclarationSendControls::HintChanged, [&](const QString& h) { hint = h; });
    c.MethodBox()->setCurrentIndex(1);
    EXPECT_EQ(c.GetMethod(), esmSignature);
    EXPECT_FALSE(c.AmountEdit()->isVisible());
    EXPECT_TRUE(c.CertificateBox()->isVisible());
    // The first showing of the row reads the certificates, and coming back to it below reads
    // nothing more.
    EXPECT_EQ(panel.Provided, 1);
    EXPECT_EQ(c.CertificateBox()->count(), 1);
    EXPECT_EQ(hint, TEDeclarationSendControls::MethodHint(esmSignature));
    SaveSnapshot(&panel.Window, QStringLiteral("edeclaration-send-signature"));
    c.MethodBox()->setCurrentIndex(2);
    SaveSnapshot(&panel.Window, QStringLiteral("edeclaration-send-signedfile"));
    EXPECT_FALSE(c.AmountEdit()->isVisible());
    EXPECT_FALSE(c.CertificateBox()->isVisible());
    c.MethodBox()->setCurrentIndex(1);
    EXPECT_EQ(panel.Provided, 1);
    c.MethodBox()->setCurrentIndex(-1);
    // With no method chosen the panel falls back to the authorizing data.
    EXPECT_EQ(c.GetMethod(), esmAuthData);

    c.SetAuthAmount(Money::Parse(u"123456.7"));
    EXPECT_EQ(c.GetAuthAmount(), Money::Parse(u"123456.7"));
    c.AmountEdit()->setText(QString());
    // An empty field reads as zero and is not an error for the getter.
    EXPECT_EQ(c.GetAuthAmount(), Money());
}

TEST(EDeclarationSendControlsTest, PreparePhrasesAndRefusals)
{
    PrepareWindowTests();
    TPanel panel;
    TEDeclarationSendControls& c = *panel.Controls;
    IKsefSignerPtr signer;
    QString xml, phrase, error;

    // CanSend is false until it is set, and the refusal comes with the message for the missing
    // send right.
    EXPECT_FALSE(c.Prepare(signer, xml, phrase, error));
    EXPECT_EQ(error, PermissionDeniedMessage(upSend));
    c.CanSend = true;

    c.SetAuthAmount(Money::Parse(u"98765.4"));
    ASSERT_TRUE(c.Prepare(signer, xml, phrase, error)) << error.toStdString();
    // 98765.4 is written with grouped thousands and two decimals. This method signs nothing, so
    // the signer stays null.
    EXPECT_EQ(phrase, QStringLiteral("z danymi autoryzującymi (przychód 98 765,40 zł)"));
    EXPECT_EQ(signer, nullptr);
    c.AmountEdit()->setText(QStringLiteral("12a"));
    EXPECT_FALSE(c.Prepare(signer, xml, phrase, error));
    EXPECT_EQ(error, QStringLiteral("Nieprawidłowa kwota przychodu z zeznania."));
    // Spaces between thousands and a single decimal are accepted: "1 000,5" is read as 1000.50.
    c.AmountEdit()->setText(QStringLiteral("1 000,5"));
    ASSERT_TRUE(c.Prepare(signer, xml, phrase, error));
    EXPECT_EQ(phrase, QStringLiteral("z danymi autoryzującymi (przychód 1 000,50 zł)"));

    c.MethodBox()->setCurrentIndex(1);
    // Succeeds without a choice by the test, as the only certificate is selected when the row is
    // filled.
    ASSERT_TRUE(c.Prepare(signer, xml, phrase, error)) << error.toStdString();
    EXPECT_EQ(signer, panel.Signer);
    EXPECT_EQ(phrase, QStringLiteral("z podpisem kwalifikowanym (") + panel.Signer->Certificate().Subject + u')');
    c.CertificateBox()->setCurrentIndex(-1);
    EXPECT_FALSE(c.Prepare(signer, xml, phrase, error));
    EXPECT_EQ(error, QStringLiteral("Wybierz certyfikat podpisu kwalifikowanego."));

    TTempDir dir;
    const QString path = dir.Path() + QStringLiteral("/podpisany.xml");
    QString asked;
    QString chosen;
    // Takes the place of the file dialog. chosen is captured by reference, so later steps change
    // the answer by setting it; while it is empty the dialog counts as cancelled.
    c.ChooseFile = [&](const QString& title, const QString& filter) {
        asked = title + u'|' + filter;
        return chosen;
    };
    c.MethodBox()->setCurrentIndex(2);
    EXPECT_FALSE(c.Prepare(signer, xml, phrase, error)); // cancelled
    // error still held the certificate message, so this shows that Prepare clears it. False with
    // an empty error tells the caller to stop without a message.
    EXPECT_EQ(error, QString());
    EXPECT_EQ(asked, QStringLiteral("VAT-UE (podpis kwalifikowany, XAdES)|Dokument podpisany (*.xml)"));
    chosen = path;
    QFile blank(path);
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.write("  \n");
    blank.close();
    // A file of white space only is treated like a cancelled choice, again without a message.
    EXPECT_FALSE(c.Prepare(signer, xml, phrase, error)); // blank
    EXPECT_EQ(error, QString());
    // Opening for writing only empties the file first, so nothing of the blank text stays before
    // the element.
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.write("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/>");
    blank.close();
    ASSERT_TRUE(c.Prepare(signer, xml, phrase, error));
    EXPECT_EQ(phrase, QStringLiteral("podpisany poza programem"));
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<ds:Signature")));

    c.ChooseFile = [](const QString&, const QString&) -> QString { throw Exception(QStringLiteral("Awaria okna.")); };
    // An exception from the dialog does not leave Prepare; its text becomes the error.
    EXPECT_FALSE(c.Prepare(signer, xml, phrase, error));
    EXPECT_EQ(error, QStringLiteral("Awaria okna."));
    // xml held the signed document of the step before. It is emptied, so a failed call leaves no
    // older document to be sent.
    EXPECT_TRUE(xml.isEmpty());
}

} // namespace
