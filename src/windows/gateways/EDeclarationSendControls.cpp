/*
 * Builds the send rows of a declaration window inside a group the window supplies, and turns the
 * user's choice into what a send needs. The method box steers the rest: MethodChanged shows the
 * income field or the certificate box, and the certificates are read when the signature is first
 * chosen, while a hint goes to the window's status panel and out as a signal. Before a send the
 * window sets CanSend and calls Prepare, which reads the same boxes and gives back a signer, a
 * signed text or just the phrase.
 */
#include "windows/gateways/EDeclarationSendControls.h"

#include "base/Format.h"
#include "base/TypedNumber.h"
#include "core/print/PrintDocument.h"
#include "core/users/User.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppStatusBar.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QAbstractItemView>
#include <QLabel>

namespace vendaro {

namespace {

// A signed declaration is a few hundred kilobytes; nothing larger is read.
constexpr qint64 kSignedFileMaxBytes = 16 * 1024 * 1024;

} // namespace

QString TEDeclarationSendControls::MethodHint(TEDeclarationSendMethod method)
{
    switch (method) {
    case esmSignature: return QStringLiteral("Podpis kwalifikowany: wybierz certyfikat z magazynu certyfikatów programu.");
    case esmSignedFile: return QStringLiteral("Przy wysyłce wskaż dokument podpisany poza programem (XAdES).");
    // Leaves the switch for the text at the end, which a value outside the enum would get as well.
    case esmAuthData: break;
    }
    return QStringLiteral("Dane autoryzujące: podaj przychód z zeznania złożonego dwa lata wcześniej.");
}

TEDeclarationSendControls::TEDeclarationSendControls(QWidget* window, QGroupBox* parentGroup, const QString& documentName)
    : QObject(parentGroup), FWindow(window), FDocumentName(documentName)
{
    // The certificates are not read while the panel is built, since the first method is the
    // authorisation data. A provider replaced right after construction is therefore the one that
    // gets asked.
    CertificateProvider = [] { return CurrentStoreCertificates(false); };
    SignerFactory = [](const TKsefCertificateInfo& info) -> IKsefSignerPtr {
        return std::make_shared<TKsefStoreSigner>(info.Thumbprint);
    };
    ChooseFile = [this](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(FWindow, title, QString(), filter);
    };

    // The group must come with a form layout or with none, because a widget takes only one layout.
    // Rows the window has already added stay above these.
    auto* layout = qobject_cast<QFormLayout*>(parentGroup->layout());
    if (!layout)
        layout = new QFormLayout(parentGroup);

    FEnvironment = new QComboBox(parentGroup);
    FEnvironment->setObjectName(QStringLiteral("cbBramka"));
    // Declarations go to the production gateway only: the test gateway keeps
    // nothing and a user's return sent there is simply lost.
    FEnvironment->addItem(EDeclarationEnvironmentCaption(edeProduction), int(edeProduction));
    FEnvironment->setCurrentIndex(0);
    // 290 at the least, wider when the gateway's host would be cut off.
    FEnvironment->setMinimumWidth(290);
    FEnvironment->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FEnvironment->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addRow(QStringLiteral("Bramka:"), FEnvironment);

    FMethod = new QComboBox(parentGroup);
    FMethod->setObjectName(QStringLiteral("cbPodpis"));
    FMethod->addItem(QStringLiteral("dane autoryzujące"), int(esmAuthData));
    FMethod->addItem(QStringLiteral("podpis kwalifikowany"), int(esmSignature));
    FMethod->addItem(QStringLiteral("podpisany poza programem"), int(esmSignedFile));
    FMethod->setCurrentIndex(0);
    FMethod->setMinimumWidth(170);
    FMethod->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FMethod->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FMethod->setToolTip(QStringLiteral("Dane autoryzujące - tylko podatnik; pełnomocnik (UPL-1) - swój podpis "
                                       "kwalifikowany; e-Deklaracje nie przyjmują profilu zaufanego."));
    layout->addRow(QStringLiteral("Podpis:"), FMethod);

    FAmount = new TAppNumberEdit(2, parentGroup);
    FAmount->setObjectName(QStringLiteral("edPrzychod"));
    FAmount->setFixedWidth(130);
    // The year is worked out once, when the panel is built: in 2026 the label asks for the income
    // of 2024.
    FAmountLabel = new QLabel(Format("Przychód z zeznania za %d r.:", QDate::currentDate().year() - 2), parentGroup);
    layout->addRow(FAmountLabel, FAmount);

    FCertificate = new QComboBox(parentGroup);
    FCertificate->setObjectName(QStringLiteral("cbCertyfikat"));
    FCertificate->setFixedWidth(260);
    FCertificateLabel = new QLabel(QStringLiteral("Certyfikat:"), parentGroup);
    connect(FCertificate, &QComboBox::currentIndexChanged, FCertificate,
            [this] { FCertificate->setToolTip(FCertificate->currentText()); });
    layout->addRow(FCertificateLabel, FCertificate);

    // Connected after the box has its rows and its first selection, so building the panel sends no
    // hint. The status panel is looked up at each change, so it may be created after these
    // controls; without one only the signal goes out.
    connect(FMethod, &QComboBox::currentIndexChanged, this, [this] {
        MethodChanged();
        const QString hint = MethodHint(GetMethod());
        if (FWindow)
            if (auto* status = FWindow->findChild<TAppStatusPanel*>())
                SetStatusPanelHint(status, hint);
        emit HintChanged(hint);
    });
    // Nothing has fired the signal yet, so the rows of the other methods are hidden by this direct
    // call.
    MethodChanged();
}

void TEDeclarationSendControls::MethodChanged()
{
    const TEDeclarationSendMethod method = GetMethod();
    FAmountLabel->setVisible(method == esmAuthData);
    FAmount->setVisible(method == esmAuthData);
    FCertificateLabel->setVisible(method == esmSignature);
    FCertificate->setVisible(method == esmSignature);
    // The list is read at most once from here; coming back to the signature later keeps the
    // certificate chosen before.
    if (method == esmSignature && !FCertificatesFilled)
        FillCertificates();
}

void TEDeclarationSendControls::FillCertificates()
{
    // An empty answer counts as filled too, so a user without certificates does not cause a new
    // reading at each change of method.
    FCertificatesFilled = true;
    FCertificates = CertificateProvider ? CertificateProvider() : TKsefCertificateList();
    FCertificate->clear();
    // The rows are added in the order of FCertificates, because Prepare uses the row number as an
    // index into that list. Sorting or filtering the box alone would sign with another
    // certificate.
    for (const TKsefCertificateInfo& info : FCertificates)
        FCertificate->addItem(CertificateDescription(info));
    FCertificate->setCurrentIndex(FCertificates.empty() ? -1 : 0);
    // A certificate's description is longer than the box: the list and the
    // tip show it whole.
    FCertificate->view()->setMinimumWidth(FCertificate->view()->sizeHintForColumn(0) + 24);
    // Qt sends no change signal when the index stays the same, so the tip is also set here.
    FCertificate->setToolTip(FCertificate->currentText());
}

// Goes by the data stored with the row, not its position. An empty box or an unknown value means
// production.
TEDeclarationEnvironment TEDeclarationSendControls::GetEnvironment() const
{
    const QVariant data = FEnvironment->currentData();
    return data.isValid() && data.toInt() == int(edeTest) ? edeTest : edeProduction;
}

// The rows may be reordered freely, as the method is taken from the item data. No selection or an
// unknown value falls back to the authorisation data.
TEDeclarationSendMethod TEDeclarationSendControls::GetMethod() const
{
    const QVariant data = FMethod->currentData();
    if (!data.isValid())
        return esmAuthData;
    const int value = data.toInt();
    return value == int(esmSignature) ? esmSignature : value == int(esmSignedFile) ? esmSignedFile : esmAuthData;
}

// Read from the text as it stands: the editor commits its value only when it
// loses the focus.
Money TEDeclarationSendControls::GetAuthAmount() const
{
    const QString typed = FAmount->text().trimmed();
    if (typed.isEmpty())
        return Money();
    // A third decimal is rounded, halves away from zero: 12,345 counts as 12,35. Text that cannot
    // be read gives zero, just like an empty field, so a caller that must tell them apart has to
    // check the editor first.
    return ParseTypedAmount(typed, TTypedAmountRules{2, TExcessPlaces::RoundHalfAwayFromZero}).value_or(Money());
}

void TEDeclarationSendControls::SetAuthAmount(Money amount) { FAmount->SetValue(amount); }

// False with an empty error means there is nothing to report, as when the user closes the file
// dialog; otherwise the error holds the text to show. The outputs are cleared first, so nothing
// from an earlier attempt survives a refusal.
bool TEDeclarationSendControls::Prepare(IKsefSignerPtr& signer, QString& signedXml, QString& phrase, QString& error)
{
    signer.reset();
    signedXml.clear();
    phrase.clear();
    error.clear();
    // Checked before the method is looked at, so a user without the right is never asked for a
    // file.
    if (!CanSend) {
        error = PermissionDeniedMessage(upSend);
        return false;
    }
    try {
        switch (GetMethod()) {
        case esmSignature: {
            // MethodChanged has normally done this already; it is still needed when the method was
            // set with the box's signals blocked.
            if (!FCertificatesFilled)
                FillCertificates();
            const int index = FCertificate->currentIndex();
            // The index is -1 when there are no certificates, and the user then gets the same
            // message as for a missing choice.
            if (index < 0 || index >= int(FCertificates.size())) {
                error = QStringLiteral("Wybierz certyfikat podpisu kwalifikowanego.");
                return false;
            }
            const TKsefCertificateInfo& info = FCertificates[size_t(index)];
            signer = SignerFactory(info);
            if (!signer) {
                error = QStringLiteral("Wybierz certyfikat podpisu kwalifikowanego.");
                return false;
            }
            phrase = QStringLiteral("z podpisem kwalifikowanym (") + info.Subject + u')';
            return true;
        }
        case esmSignedFile: {
            const QString fileName = ChooseFile(FDocumentName + QStringLiteral(" (podpis kwalifikowany, XAdES)"),
                                                QStringLiteral("Dokument podpisany (*.xml)"));
            if (fileName.isEmpty())
                return false;
            QFile file(fileName);
            if (!file.open(QIODevice::ReadOnly)) {
                error = Format("Nie można odczytać pliku %s.", fileName);
                return false;
            }
            // The size is compared before reading, so an oversized file never gets into memory. A
            // file of exactly 16 777 216 bytes still passes.
            if (file.size() > kSignedFileMaxBytes) {
                error = Format("Plik %s jest zbyt duży na podpisaną deklarację.", fileName);
                return false;
            }
            signedXml = QString::fromUtf8(file.readAll());
            if (signedXml.trimmed().isEmpty()) {
                signedXml.clear();
                return false;
            }
            phrase = QStringLiteral("podpisany poza programem");
            return true;
        }
        case esmAuthData: break;
        }
        // GetAuthAmount would turn a mistyped amount into zero, so the editor is asked first and
        // the send stops here.
        if (!FAmount->IsValid()) {
            error = QStringLiteral("Nieprawidłowa kwota przychodu z zeznania.");
            return false;
        }
        phrase = Format("z danymi autoryzującymi (przychód %s zł)", FormatAmount(GetAuthAmount()));
        return true;
    } catch (const std::exception& e) {
        // An exception can come after an output was already set, for example once the signer
        // exists, so all are cleared again and false never comes with a usable signer.
        signer.reset();
        signedXml.clear();
        phrase.clear();
        error = ExceptionText(e);
        return false;
    }
}

} // namespace vendaro
