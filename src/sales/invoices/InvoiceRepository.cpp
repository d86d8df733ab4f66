/*
 * Binds a repository to one company and a connection it does not own, and derives the company's
 * defaults for invoices: seller party, bank account, footer texts and place of issue. The
 * constructor settles the SQL dialect and company id once, and the later queries and lookups rely
 * on both. Tables that belong to other modules are probed before they are read, so a database
 * without them gives empty results instead of an SQL error. Linking a buyer changes only the
 * invoice object passed in, and the state hook hands finished changes to whatever module filled
 * its slot.
 */
#include "sales/invoices/InvoiceRepository.h"

#include "base/Format.h"
#include "base/XmlText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/ProgramParameters.h"
#include "finance/transfers/TransferRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceTexts.h"

#include <QRegularExpression>

namespace vendaro {

int InvoiceListCount(const TInvoiceListItems& items) { return int(items.size()); }
// Returns the index of the appended item, so the first item added to an empty list gives 0.
int AddInvoiceListItem(TInvoiceListItems& items, const TInvoiceListItem& item)
{
    items.append(item);
    return int(items.size()) - 1;
}
int AddInvoiceRecord(QList<TInvoice>& invoices, const TInvoice& invoice)
{
    invoices.append(invoice);
    return int(invoices.size()) - 1;
}

// ---- construction, company defaults ---------------------------------------------------

bool TInvoiceRepository::IsSupportedProvider(const QString& provider) { return IsInvoiceProviderSupported(provider); }

// The connection is kept as a plain pointer and shared with the company and transfer repositories,
// so it must outlive this object.
TInvoiceRepository::TInvoiceRepository(TDbConnection* connection, int companyId) : FConnection(connection)
{
    // Has to come first, because the provider name is read through the pointer.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Repozytorium faktur wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EInvoiceError(
            Format(QStringLiteral("Faktury są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    if (companyId < 1)
        throw EInvoiceError(QStringLiteral("Wybierz firmę, której faktury mają być wystawiane."));
    // Unsupported providers were refused above, so whatever is not SQL Server here is SQLite.
    FDialect = provider.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0 ? isdSqlServer : isdSQLite;
    FCompanyId = companyId;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
    FTransfers = std::make_unique<TTransferRepository>(*connection);
}

// Defined here rather than in the header, where the repositories held by unique_ptr are only
// forward declared and could not be destroyed.
TInvoiceRepository::~TInvoiceRepository() = default;

void TInvoiceRepository::CreateSchema()
{
    // Schema errors are rethrown as EInvoiceError with the same message, so callers handle one
    // type; other exceptions pass through unchanged.
    try {
        EnsureInvoiceTables(*FConnection);
    } catch (const EInvoiceSchemaError& e) {
        throw EInvoiceError(e.Message());
    }
}

TInvoicePartyEntry TInvoiceRepository::SellerFromCompany(const TCompany& company)
{
    TInvoiceParty party;
    party.TaxIdType = tiNip;
    party.TaxIdCountry = QStringLiteral("PL");
    party.TaxId = company.Nip;
    // A blank full name falls back to the short name.
    party.Name = company.Name.trimmed().isEmpty() ? company.ShortName : company.Name;
    party.Address.CountryCode = QStringLiteral("PL");
    party.Address.Line1 = company.AddressLine1;
    party.Address.Line2 = company.AddressLine2;
    // The first line decides: a correspondence address with only its second line filled is left
    // out.
    if (!company.CorrAddressLine1.trimmed().isEmpty()) {
        party.HasCorrespondenceAddress = true;
        party.CorrespondenceAddress.CountryCode = QStringLiteral("PL");
        party.CorrespondenceAddress.Line1 = company.CorrAddressLine1;
        party.CorrespondenceAddress.Line2 = company.CorrAddressLine2;
    }
    // One contact entry carries both values, and either of them alone is enough to add it.
    if (!company.Email.trimmed().isEmpty() || !company.Phone.trimmed().isEmpty())
        party.Contacts.append(TPartyContact{company.Email, company.Phone});
    return MakePartyEntry(ipkSeller, party);
}

TInvoiceBankAccount TInvoiceRepository::BankAccountFromCompany(const TCompanyBankAccount& account)
{
    TInvoiceBankAccount result;
    // Only the normalized number is carried over; the other fields of the result keep their
    // defaults.
    result.Number = NormalizeCompanyBankAccount(account).AccountNumber;
    return result;
}

TCompanyBankAccounts TInvoiceRepository::CompanyBankAccounts()
{
    if (!TableExists(*FConnection, QStringLiteral("firma_rachunek")))
        return {};
    return FTransfers->GetAccounts(FCompanyId, true);
}

// Takes the first account whose currency matches, ignoring case; a blank currency means PLN.
bool TInvoiceRepository::DefaultBankAccount(const QString& currency, TInvoiceBankAccount& account)
{
    // Cleared before the search, so a false result never leaves the caller with an earlier
    // account.
    account = TInvoiceBankAccount{};
    const QString wanted = currency.trimmed().isEmpty() ? QStringLiteral("PLN") : currency.trimmed();
    for (const TCompanyBankAccount& a : CompanyBankAccounts()) {
        if (a.CurrencyCode.compare(wanted, Qt::CaseInsensitive) == 0) {
            account = BankAccountFromCompany(a);
            return true;
        }
    }
    return false;
}

// The limit is inclusive: 3500 characters pass and 3501 give a message. Only the first text that
// is too long is reported.
QString TInvoiceFooterSettings::Validate() const
{
    if (Text1.size() > 3500)
        return Format(QStringLiteral("Pierwszy tekst stopki ma %d znaków - najwyżej %d."), int(Text1.size()), 3500);
    if (Text2.size() > 3500)
        return Format(QStringLiteral("Drugi tekst stopki ma %d znaków - najwyżej %d."), int(Text2.size()), 3500);
    return {};
}

namespace {
// The company id is part of the key, so companies sharing a database keep separate footers:
// company 7, text 2 gives "faktura.7.stopka_2".
QString FooterParameterName(int companyId, int index)
{
    return Format(QStringLiteral("faktura.%d.stopka_%d"), companyId, index);
}
} // namespace

TInvoiceFooterSettings TInvoiceRepository::FooterSettings()
{
    TInvoiceFooterSettings s;
    // Reading does not create the parameter table; until it exists both texts are empty.
    if (!TableExists(*FConnection, QStringLiteral("parametr_programu")))
        return s;
    TProgramParameters params(FConnection);
    s.Text1 = params.GetString(FooterParameterName(FCompanyId, 1));
    s.Text2 = params.GetString(FooterParameterName(FCompanyId, 2));
    return s;
}

void TInvoiceRepository::SaveFooterSettings(const TInvoiceFooterSettings& settings)
{
    // What the invoice file cannot carry is left out where the text is typed.
    TInvoiceFooterSettings s{CleanXmlText(settings.Text1).trimmed(), CleanXmlText(settings.Text2).trimmed()};
    // Lengths are checked after cleaning and trimming, so 3600 characters of which 150 are
    // trailing spaces still fit.
    const QString problem = s.Validate();
    if (!problem.isEmpty())
        throw EInvoiceError(problem);
    // The start registers the module; a second registration would raise.
    if (!TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")))
        RegisterProgramParametersMigration();
    // The migration runs before the transaction because the writes below need the parameter table
    // to exist.
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, QStringLiteral("ParametryProgramu"), error))
        throw EInvoiceError(error);
    // Both texts are written in one transaction, so a failure on the second does not leave a new
    // first text beside an old second one.
    RunInTransaction(*FConnection, [&] {
        TProgramParameters params(FConnection);
        params.SetString(FooterParameterName(FCompanyId, 1), s.Text1);
        params.SetString(FooterParameterName(FCompanyId, 2), s.Text2);
    });
}

QString TInvoiceRepository::DefaultIssuePlace()
{
    // The conditions sit inside the MAX(id) subquery, so an invoice with a blank place is skipped
    // in favour of an earlier one that has it. Drafts count too; cancelled, self-billed and
    // outside-program invoices do not.
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT miejsce_wystawienia FROM faktura WHERE id = (SELECT MAX(id) FROM faktura WHERE "
                              "id_firma = :id_firma AND spoza_programu = 0 AND stan <> :stan_anulowana AND "
                              "samofakturowanie = 0 AND miejsce_wystawienia IS NOT NULL AND "
                              "LTRIM(RTRIM(miejsce_wystawienia)) <> '')"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"stan_anulowana", InvoiceStateCode(isCancelled));
    q.Open();
    if (!q.Eof())
        return q.Field(0).AsString().trimmed();
    // No invoice gave a place, so the city is taken from the company's own address; without a
    // company record the result is empty.
    q.Close();
    TCompany company;
    if (FCompanies->FindById(FCompanyId, company))
        return CityFromAddress(company.AddressLine1, company.AddressLine2);
    return {};
}

// Finds the city by its position next to a postal code of the form 00-000. "ul. Prosta 5, 00-950
// Warszawa" matches the first pattern and "Warszawa, 00-950" the second, both giving "Warszawa". A
// line without such a code gives nothing.
QString TInvoiceRepository::CityFromAddress(const QString& line1, const QString& line2)
{
    // The lookahead refuses a word that runs into a dot, digit or hyphen, so an abbreviation such
    // as "ul." cannot become part of a city name. Inner hyphens are allowed, as in
    // "Bielsko-Biała".
    static const QString word = QStringLiteral("\\p{L}+(?:-\\p{L}+)*(?![\\p{L}\\d.-])");
    static const QString words = word + QStringLiteral("(?:(?:[ \\t]+|[ \\t]*-[ \\t]*)") + word + QStringLiteral(")*");
    static const QString postal = QStringLiteral("(?<![\\p{L}\\d-])\\d{2}-\\d{3}(?![\\d-])");
    static const QRegularExpression afterCode(postal + QStringLiteral("[ \\t]+(") + words + QStringLiteral(")"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // Here the name must start the line or follow a comma or semicolon, and the code must end the
    // line. "Prosta 5 Warszawa 00-950" therefore gives nothing rather than a guess.
    static const QRegularExpression beforeCode(QStringLiteral("(?:^|[,;])[ \\t]*(") + words +
                                                   QStringLiteral(")[ \\t]*[,;]?[ \\t]*") + postal +
                                                   QStringLiteral("[ \\t]*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    auto city = [&](const QString& line) -> QString {
        QRegularExpressionMatch m = afterCode.match(line);
        if (!m.hasMatch())
            m = beforeCode.match(line);
        if (!m.hasMatch())
            return {};
        return m.captured(1).replace(spaces, QStringLiteral(" ")).trimmed();
    };
    // The second address line is preferred; the first is tried only when the second yields no
    // city.
    const QString fromLine2 = city(line2);
    return fromLine2.isEmpty() ? city(line1) : fromLine2;
}

// An existing link is kept, and a buyer without a tax id is left alone. Nothing is saved here, so
// the caller has to store the invoice.
void TInvoiceRepository::LinkBuyerContractor(TInvoice& invoice)
{
    if (invoice.ContractorId != 0 || !invoice.HasParty(ipkBuyer) ||
        !TableExists(*FConnection, QStringLiteral("kontrahent")))
        return;
    const TInvoiceParty buyer = invoice.PartyOf(ipkBuyer);
    if (buyer.TaxIdType == tiNone || buyer.TaxId.trimmed().isEmpty())
        return;
    TContractorRepository contractors(*FConnection, FCompanyId);
    TContractor contractor;
    if (!contractors.FindByTaxId(buyer.TaxIdType, buyer.TaxIdCountry, buyer.TaxId, contractor))
        return;
    // The id is held both on the invoice and on its buyer party, and the two must be set together
    // to agree.
    invoice.ContractorId = contractor.Id;
    for (TInvoicePartyEntry& e : invoice.Parties)
        if (e.Kind == ipkBuyer)
            e.Party.ContractorId = contractor.Id;
}

void TInvoiceRepository::InvokeStateHook(const TInvoice& invoice, bool removed, const QString& user)
{
    // An unfilled slot is an empty function, and calling it would throw.
    if (!Provider<InvoiceStateHookProvider>())
        return;
    try {
        Provider<InvoiceStateHookProvider>()(*this, invoice, removed, user);
    } catch (...) {
        // A hook follows a change already written; its failure must not undo it.
    }
}

} // namespace vendaro
