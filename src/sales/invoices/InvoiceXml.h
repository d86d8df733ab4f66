#pragma once
// The structured e-invoice FA(3): a sales invoice written as the KSeF file
// (Build) and an FA(3) file read back into an invoice (Parse), with the
// program's attribution footer and the built-in schema set of the structure.
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceXmlWriter.h"

#include <QDateTime>

namespace vendaro {

// A failure of the FA(3) reader: not XML, not FA(3), or a value it cannot read.
VENDARO_EXCEPTION(EInvoiceXml, Exception);

// The FA(3) target namespace and the schema files of the structure.
extern const QString FaNamespace;
extern const QString FaSchemaFile; // "schemat_FA(3)_v1-0E.xsd"
// Paths inside the schemas folder: the main schema first, then its imports.
QStringList FaSchemaPaths();
// Adds the FA(3) set to the built-in schemas; a missing file is logged.
void RegisterInvoiceXmlSchemas();

struct TInvoiceXml {
    // The invoice as FA(3); `createdUtc` is written as given (already UTC).
    static QString Build(const TInvoice& invoice, const QDateTime& createdUtc, const QString& systemInfo);
    // An FA(3) file as a new issued invoice. Raises EInvoiceXml, or
    // EInvoiceType for a kind or code outside its list.
    static TInvoice Parse(const QString& xml);
};

// The footer naming this program, the last footer text of every FA(3) file.
QString ProgramAttributionText();
// Whether a footer text is such an attribution (of any program name).
bool IsProgramAttributionText(const QString& text);
// The program title start-up recorded, or "Vendaro".
QString DefaultSystemInfo();
// The address of the maker's page in the attribution (a setting of the build).
QString ProgramWebAddress();

// Largest FA(3) text the reader accepts, in bytes of UTF-8.
constexpr qsizetype MaxInvoiceXmlBytes = 16 * 1024 * 1024;

// Section writers of the FA(3) file, all on the open writer.
namespace fa {
void WriteFaAddress(TXmlWriter& w, QStringView name, const TContractorAddress& address);
void WriteFaContacts(TXmlWriter& w, const TPartyContacts& contacts, QStringView emailName, QStringView phoneName);
void WriteFaPartyIdentity(TXmlWriter& w, const TInvoiceParty& party);
void WriteFaSeller(TXmlWriter& w, const TInvoicePartyEntry& entry, bool before);
void WriteFaLine(TXmlWriter& w, const TInvoiceLine& line, bool gross, bool correction);
void WriteFaOrderLine(TXmlWriter& w, const TInvoiceLine& line, bool correction);
void WriteFaAnnotations(TXmlWriter& w, const TInvoice& invoice);
void WriteFaPayment(TXmlWriter& w, const TInvoice& invoice);
void WriteFaTransactionTerms(TXmlWriter& w, const TInvoice& invoice);
// yyyy-mm-ddThh:mm:ssZ.
QString FormatXmlCreationTime(const QDateTime& moment);
} // namespace fa

} // namespace vendaro
