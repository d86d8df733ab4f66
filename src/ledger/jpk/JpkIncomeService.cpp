/*
 * Generate runs a fixed chain: BuildRequest reads the ledger into a request, TJpkIncomeBuilder
 * turns it into a file name and a text, then the form version and the schema are checked. Inside
 * BuildRequest the period's dates come first, since FillTaxpayer and FillBook read them, and
 * AddWarnings comes last because it looks at the chosen taxpayer and ledger kind. The helpers
 * refuse by raising EJpkIncomeError, which Generate turns into the Error text and a direct caller
 * of BuildRequest has to catch. No result is kept between calls: the service holds two borrowed
 * pointers and a clock.
 */
#include "ledger/jpk/JpkIncomeService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/schemas/FormVersionCheck.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"

#include <QSaveFile>
#include <algorithm>

namespace vendaro {

bool JpkIncomePartnersTogether(const TOwners& owners, const QDate& from, const QDate& to)
{
    // The most partners at once is reached on a day one of them starts within
    // the period (or on its first day).
    for (const TOwner& owner : owners) {
        // An owner without a join date, or who joined before the period, is tested on its first
        // day. For March, with A there since January and B from 15 March, A's day (1 March) finds
        // one partner and B's day (15 March) finds two, so the answer is true.
        const QDate start = owner.JoinDate.isValid() ? std::max(owner.JoinDate, from) : from;
        if (start > to || !owner.IsActiveOn(start))
            continue;
        const auto together = std::count_if(owners.begin(), owners.end(),
                                            [&](const TOwner& other) { return other.IsActiveOn(start); });
        // The count includes the owner whose day is tested, so two means one other partner beside
        // them.
        if (together >= 2)
            return true;
    }
    return false;
}

TJpkIncomeService::TJpkIncomeService(TLedgerRepository* ledger, const TXmlSchemaValidator* validator,
                                     TJpkIncomeClock clock)
    : FLedger(ledger), FValidator(validator), FClock(std::move(clock))
{
    if (!ledger)
        throw EArgumentNilError(QStringLiteral("Plik JPK_PKPIR / JPK_EWP wymaga księgi przychodów i rozchodów."));
    // Tests the member, because the parameter has already been moved from.
    if (!FClock)
        FClock = [] { return Clock::Now(); };
}

// Needs DateFrom and DateTo already set: they decide whether the owner or the company becomes the
// taxpayer.
void TJpkIncomeService::FillTaxpayer(TJpkIncomeRequest& request, int companyId, int ownerId)
{
    TCompany company;
    if (!FLedger->Companies().FindById(companyId, company))
        throw EJpkIncomeError(Format("Firma o identyfikatorze %d nie istnieje.", companyId));
    TOwner owner;
    // An owner of another company is refused like a missing one, so that a file cannot mix the
    // two.
    if (!FLedger->Owners().FindById(ownerId, owner) || owner.CompanyId != companyId)
        throw EJpkIncomeError(QStringLiteral("Wybierz właściciela firmy - podatnika, który składa plik."));
    // Starts from a blank taxpayer, so that a reused request keeps no personal data beside a
    // company's name, or the reverse.
    request.Taxpayer = TJpkIncomeTaxpayer();
    TJpkIncomeTaxpayer& t = request.Taxpayer;
    if (!JpkIncomePartnersTogether(FLedger->Owners().GetOwners(companyId), request.DateFrom, request.DateTo)) {
        request.TaxOfficeCode = owner.TaxOfficeCode.trimmed();
        // A blank NIP of the owner falls back to the company's.
        t.Nip = owner.Nip.trimmed().isEmpty() ? company.Nip : owner.Nip;
        t.FirstName = owner.FirstName;
        t.LastName = owner.LastName;
        t.BirthDate = owner.BirthDate;
        t.Email = owner.Email;
        t.Phone = owner.Phone;
        return;
    }
    t.IsCompany = true;
    t.Nip = company.Nip;
    t.FullName = company.Name;
    t.Email = company.Email;
    t.Phone = company.Phone;
    TVatSettings vat;
    // The settings are those found for the period's last day; without any, the office code stays
    // as it came in.
    if (FLedger->TaxSettings().FindVatAt(companyId, request.DateTo, vat))
        request.TaxOfficeCode = vat.TaxOfficeCode.trimmed();
}

// For April to June the entries of months 1 to 6 are read: Income is reckoned from all of them,
// while Entries gets only months 4 to 6.
void TJpkIncomeService::FillBook(TJpkIncomeRequest& request, int companyId, int year, int monthFrom, int monthTo)
{
    // The income runs from January: the year's entries up to the period's
    // end are read once, and the period's own are those from its first month.
    const TLedgerEntryArray fromJanuary = FLedger->GetEntries(companyId, lkBook, year, 1, monthTo);
    request.Income = FLedger->Income(companyId, year, monthTo, fromJanuary);
    request.Entries.reserve(fromJanuary.size());
    for (const TLedgerEntry& entry : fromJanuary)
        if (entry.Month >= monthFrom)
            request.Entries.append(entry);
    for (const TInventory& sheet : FLedger->GetInventories(companyId)) {
        const QDate day = sheet.Date;
        // A sheet of the period's last day is left out along with those outside the period: for
        // April to June, one of 29 June can go in and one of 30 June cannot.
        if (day < request.DateFrom || day > request.DateTo || day == request.DateTo || sheet.IsOpeningOf(year))
            continue;
        request.Inventories.append({day, sheet.NetValue()});
    }
}

// Refuses nothing: an open month only adds a text. With January and March open, one warning lists
// "01, 03".
void TJpkIncomeService::AddWarnings(const TJpkIncomeRequest& request, int companyId, int year, int monthFrom,
                                    int monthTo, QStringList& warnings)
{
    QStringList open;
    for (int month = monthFrom; month <= monthTo; ++month)
        if (!FLedger->IsClosed(companyId, request.Kind, year, month))
            open << FormatInvariant("%.2d", month);
    if (!open.isEmpty())
        warnings << Format("Niezamknięte miesiące %d: %s - zamknij je przed wysłaniem pliku.", year,
                           open.join(QStringLiteral(", ")));
    TLedgerOpening opening;
    if (FLedger->FindOpening(companyId, year, opening))
        warnings << QStringLiteral("Księgę prowadzono w programie od dnia przejścia z innego programu - zapisów "
                                   "wcześniejszych nie ma w pliku (są w dotychczasowej księdze); dochód (PKPIRInfo) "
                                   "je obejmuje.");
    if (request.Taxpayer.IsCompany)
        warnings << QStringLiteral("Spółka - plik składa spółka (NIP spółki); wysyłka z podpisem kwalifikowanym albo "
                                   "zaufanym (dane autoryzujące są tylko dla osoby fizycznej).");
}

TJpkIncomeRequest TJpkIncomeService::BuildRequest(int companyId, int ownerId, int year, int monthFrom, int monthTo,
                                                  TJpkIncomePurpose purpose, QStringList& warnings)
{
    // Cleared before the first check, so that a refusal leaves no warnings of an earlier call.
    warnings.clear();
    // Together the three tests keep both months within 1 to 12, which the dates below rely on.
    if (monthFrom < 1 || monthFrom > monthTo || monthTo > 12)
        throw EJpkIncomeError(QStringLiteral("Wybierz miesiące okresu pliku (od - do, 1-12)."));
    TJpkIncomeRequest request;
    request.DateFrom = QDate(year, monthFrom, 1);
    const QDate lastMonth(year, monthTo, 1);
    // The month's own length gives the last day: 29 February in 2024, 28 February in 2023.
    request.DateTo = QDate(year, monthTo, lastMonth.daysInMonth());
    FillTaxpayer(request, companyId, ownerId);
    TLedgerKind kind = lkBook;
    QString message;
    if (!FLedger->LedgerKindFor(companyId, year, kind, message))
        throw EJpkIncomeError(message);
    request.Kind = kind;
    request.Purpose = purpose;
    request.CreatedAt = FClock();
    // Only the book needs the income since January and the inventories; the revenue record takes
    // just the period's entries.
    if (kind == lkBook)
        FillBook(request, companyId, year, monthFrom, monthTo);
    else
        request.Entries = FLedger->GetEntries(companyId, kind, year, monthFrom, monthTo);
    AddWarnings(request, companyId, year, monthFrom, monthTo, warnings);
    return request;
}

TJpkIncomeFile TJpkIncomeService::Generate(int companyId, int ownerId, int year, int monthFrom, int monthTo,
                                           TJpkIncomePurpose purpose)
{
    TJpkIncomeFile file;
    try {
        // A refusal here leaves the file with a blank request; one raised later by the builder
        // keeps the request and its warnings for the caller.
        file.Request = BuildRequest(companyId, ownerId, year, monthFrom, monthTo, purpose, file.Warnings);
        file.FileName = TJpkIncomeBuilder::FileName(file.Request);
        file.Xml = TJpkIncomeBuilder::Build(file.Request);
    } catch (const EJpkIncomeError& e) {
        file.Xml.clear();
        file.Error = e.Message();
        return file;
    }
    const TJpkIncomeRequest& r = file.Request;
    const TFormVersionCheck check = FormVersionCheckFor(r.FormCode(), r.DateFrom, {r.SystemCode()}, fpkYear);
    // The text stays in Xml after this refusal, but the filled Error makes IsValid false, so
    // SaveToFile will not write it.
    if (check.Status == fvsNewerForm || check.Status == fvsExpired) {
        file.Error = check.Message();
        return file;
    }
    // A form the program has no schema of is kept unvalidated, without a
    // schema code; its sending check stops it until the schema comes.
    if (!FValidator || check.Status == fvsNoForm)
        return file;
    const TXmlSchemaValidationResult valid = FValidator->Validate(file.Xml, r.FormCode(), r.DateFrom);
    // Set even when the text fails, so the caller can tell which schema refused it.
    file.SchemaCode = valid.Schema.Code;
    // Only the first error is shown; value(0) gives an empty text for an empty list where an index
    // would fail.
    if (!valid.IsValid())
        file.Error = QStringLiteral("Plik niezgodny ze schematem ") + r.SystemCode() + QStringLiteral(": ")
                     + valid.ErrorList().value(0);
    return file;
}

void TJpkIncomeService::SaveToFile(const TJpkIncomeFile& file, const QString& path)
{
    if (!file.IsValid())
        throw EJpkIncomeError(QStringLiteral("Pliku z błędami nie zapisuje się: ") + file.Error);
    QSaveFile out(path);
    const QByteArray bytes = file.Xml.toUtf8();
    // The order matters: QSaveFile writes to a temporary file and only commit puts it in place of
    // the target. A failed or short write skips commit, and the old file stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EJpkIncomeError(Format("Nie można zapisać pliku %s: %s", path, out.errorString()));
}

} // namespace vendaro
