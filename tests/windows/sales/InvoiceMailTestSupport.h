/*
 * Saves the company's mail settings with the port of the running test server, installs a factory
 * that makes real SMTP senders, and then builds the e-mail service on the same parameters. The
 * factory is global, so the destructor clears it for the tests that follow.
 */
#pragma once
// The company's mail pointed at an SMTP server of the test on 127.0.0.1, and
// the invoice windows' e-mail service over it, writing real PDFs.
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "core/mail/MailSettings.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"
#include "windows/sales/InvoicePrintReport.h"

#include <memory>

namespace vendaro::test {

struct TInvoiceMailFixture {
    TInvoiceMailFixture(TDbConnection& connection, const TCompany& company)
        : Parameters(MigratedProgramParameters(connection))
    {
        TMailSettings settings;
        settings.Host = QStringLiteral("127.0.0.1");
        settings.Port = Server.Port();
        settings.FromAddress = QStringLiteral("biuro@firma.pl");
        TMailSettingsStore::Save(Parameters.get(), company.Id, settings);
        SetMailSenderFactory([](int) { return std::make_shared<TSmtpMailSender>(); });
        Service = std::make_shared<TInvoiceEmailService>(&connection, Parameters.get(), company, false, QDate(),
                                                         QStringLiteral("anna"), nullptr);
        Service->PdfWriter = [](const TInvoice& invoice, const QString& file) {
            TInvoicePrintReport::SaveInvoicePdf(invoice, file);
        };
    }
    ~TInvoiceMailFixture() { SetMailSenderFactory(nullptr); }
    TInvoiceMailFixture(const TInvoiceMailFixture&) = delete;
    TInvoiceMailFixture& operator=(const TInvoiceMailFixture&) = delete;

    // The service receives a plain pointer to Parameters. Members are destroyed in reverse order,
    // so the fixture lets go of Service before the server and the parameters disappear; keep
    // Service last. The connection passed in must outlive the fixture as well.
    std::unique_ptr<TProgramParameters> Parameters;
    TSmtpTestServer Server;
    std::shared_ptr<TInvoiceEmailService> Service;
};

} // namespace vendaro::test
