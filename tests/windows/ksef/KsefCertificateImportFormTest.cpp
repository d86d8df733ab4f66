/*
 * Checks the certificate import window with real key and certificate files that OpenSSL makes in a
 * temporary directory. The window first reacts to file names alone, then fails on a wrong
 * password, and finally imports the same file with the right one. The result is read back from the
 * settings repository.
 */
#include "windows/ksef/KsefCertificateImportForm.h"

#include "ksef/client/KsefHttpTransport.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "support/KsefTestFiles.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

} // namespace

TEST(KsefCertificateImportFormTest, PfxNamesDisableTheKeyAndAWrongPasswordKeepsTheWindowOpen)
{
    PrepareWindowTests();
    TTempDatabase db;
    auto repo = std::make_shared<TKsefSettingsRepository>(&db.Connection());
    repo->CreateSchema();
    TCompanyRepository companies(db.Connection());
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = S("Hurtownia");
    company.Name = S("Hurtownia sp. z o.o.");
    company.Nip = S("5260250274");
    companies.Save(company);
    // The service gets a bare pointer, so repo has to outlive it; being declared earlier, it is
    // destroyed later.
    auto service = std::make_shared<TKsefService>(repo.get(), std::make_shared<TKsefHttpTransport>());
    TKsefCertificateManager manager(service);

    TTempDir dir;
    TOpenSslFiles f(dir.Path());
    f.MakeCa(S("ca.pem"), S("ca.key"), S("/C=PL/O=MF/CN=CCK KSeF"));
    f.MakeKey(S("ec.key"), S("ec"));
    // The certificate names the same NIP as the company, 5260250274, and is signed by the
    // authority made above, so that one has to exist first.
    f.MakeCertificate(S("ec.pem"), S("ec.key"), S("/C=PL/CN=Hurtownia/organizationIdentifier=VATPL-5260250274"),
                      S("ca.pem"), S("ca.key"), {S("keyUsage=critical,digitalSignature")}, S("8F0C0D"));
    // Packs the certificate and its key into one file under a password, which is why such a file
    // needs no separate key file.
    f.Run({S("pkcs12"), S("-export"), S("-out"), S("ksef.p12"), S("-passout"), S("pass:Tajne"), S("-in"), S("ec.pem"),
           S("-inkey"), S("ec.key")});

    TfrmKsefCertificateImport form(nullptr, &manager, company, keProduction, S("anna"));
    form.show();
    SaveSnapshot(&form, QStringLiteral("ksef-certificate-import"));
    // No file of this name is made, so the key field follows the extension alone, in capitals too.
    form.CertificateFileEdit()->setText(S("plik.PFX"));
    EXPECT_FALSE(form.KeyFileEdit()->isEnabled());
    form.CertificateFileEdit()->setText(S("plik.crt"));
    EXPECT_TRUE(form.KeyFileEdit()->isEnabled());

    form.CertificateFileEdit()->setText(f.Path(S("ksef.p12")));
    form.PasswordEdit()->setText(S("zle"));
    EXPECT_FALSE(form.Import());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(form.Imported());

    // The same window is used again: the failed attempt must leave it able to import once the
    // password is corrected.
    form.PasswordEdit()->setText(S("Tajne"));
    ASSERT_TRUE(form.Import()) << form.StatusText().toStdString();
    // The certificate was made with the digitalSignature usage only, and the import files it under
    // authentication.
    EXPECT_EQ(form.ImportResult().Purpose, kctAuthentication);
    TKsefStoredOfflineCertificate stored;
    EXPECT_TRUE(repo->FindActiveCertificate(company.Id, keProduction, kctAuthentication, stored, false));
    EXPECT_EQ(stored.Origin, kcoImported);
}
