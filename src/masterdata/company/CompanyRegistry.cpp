/*
 * Merges registry answers into a TCompany held in memory and builds the message for the user;
 * nothing is saved to the database here. LookupCompany drives the work: it asks CEIDG, and turns
 * to REGON only while no data has been merged. The merge methods share the helpers below, so a
 * blank name or address part does not wipe what the user typed, and long texts are cut to the
 * column widths. CompareSuspensions only reports differences and changes no record. LookupCompany
 * turns registry errors into message text, while LookupPartners lets them reach its caller.
 */
#include "masterdata/company/CompanyRegistry.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/TaxIdentifiers.h"

namespace vendaro {

namespace {

const QString kNoRegistries = QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie.");

// The rule for a blank registry value: it keeps the current one, returned untrimmed as it was.
QString Take(const QString& registryValue, const QString& current)
{
    const QString value = registryValue.trimmed();
    return value.isEmpty() ? current : value;
}

// Trims again after the cut, because the cut may fall just behind a space: "ABC DEF" cut to 4 is
// "ABC " and becomes "ABC".
QString CutTo(const QString& text, int length)
{
    return text.size() > length ? text.left(length).trimmed() : text;
}

// Drops separators but keeps a leading plus, so "+48 (22) 123-45-67" becomes "+48221234567". This
// matches the stored form, which has no spaces, so the caller can compare the two directly.
QString PhoneForm(const QString& phone)
{
    QString result;
    for (QChar c : phone)
        if (!c.isSpace() && c != u'(' && c != u')' && c != u'-' && c != u'.' && c != u'/')
            result += c;
    return result;
}

QString DateOrDash(const QDate& date) { return date.isValid() ? FormatDatePl(date) : QStringLiteral("-"); }

// Name, short name and address: what CEIDG and REGON both give.
void MergeNameAndAddress(TCompany& company, const QString& name, const TRegistryAddress& address)
{
    // The literals 512, 100 and 36 equal the limits in Company.h and the column widths of the
    // firma table; change them together.
    company.Name = CutTo(Take(name, company.Name), 512);
    // The short name is the user's own label on the company list, so the registry name fills it
    // only when it is blank.
    if (company.ShortName.trimmed().isEmpty())
        company.ShortName = CutTo(name.trimmed(), 100);
    // Without this address the registry says nothing about the place, so all five address fields
    // stay.
    if (address.IsEmpty())
        return;
    company.AddressLine1 = CutTo(Take(address.Line1(), company.AddressLine1), 512);
    company.AddressLine2 = CutTo(Take(address.Line2(), company.AddressLine2), 512);
    company.Voivodeship = CutTo(Take(address.Voivodeship, company.Voivodeship), 36);
    company.County = CutTo(Take(address.County, company.County), 36);
    company.Commune = CutTo(Take(address.Commune, company.Commune), 36);
}

}  // namespace

QString TCompanyRegistry::MergeCeidgEntry(TCompany& company, const TCeidgEntry& entry)
{
    QStringList notes;
    const QString phone = PhoneForm(entry.Phone);
    // A number over 16 characters is skipped, not cut, since a shortened number would be a
    // different one. An unchanged number is left out of the notes.
    if (!phone.isEmpty() && phone.size() <= 16 && phone != company.Phone) {
        company.Phone = phone;
        notes << QStringLiteral("telefon");
    }
    // A revenue-records entry is identified by its e-mail, so only a business may have it
    // replaced.
    if (company.Kind == ckBusiness) {
        const QString email = entry.Email.trimmed().toLower();
        if (!email.isEmpty() && IsValidEmail(email) && email.compare(company.Email, Qt::CaseInsensitive) != 0) {
            company.Email = email;
            notes << QStringLiteral("e-mail");
        }
    }
    const TRegistryAddress& corr = entry.CorrespondenceAddress;
    // A correspondence address equal to the main one, letter case aside, is not copied.
    if (!corr.IsEmpty()
        && (corr.Line1().compare(entry.Address.Line1(), Qt::CaseInsensitive) != 0
            || corr.Line2().compare(entry.Address.Line2(), Qt::CaseInsensitive) != 0)) {
        // Both lines are replaced together without Take, so an old second line cannot stay behind
        // under a new first line.
        company.CorrAddressLine1 = CutTo(corr.Line1(), 512);
        company.CorrAddressLine2 = CutTo(corr.Line2(), 512);
        notes << QStringLiteral("adres do korespondencji");
    }

    MergeNameAndAddress(company, entry.Name, entry.Address);
    company.FirstName = CutTo(Take(entry.FirstName, company.FirstName), 100);
    company.LastName = CutTo(Take(entry.LastName, company.LastName), 100);
    company.Regon = Take(entry.Regon, company.Regon);
    // An invalid date means CEIDG gave none, and the known start date stays.
    if (entry.StartDate.isValid())
        company.StartDate = entry.StartDate;
    return notes.join(QStringLiteral(", "));
}

void TCompanyRegistry::MergeRegonEntity(TCompany& company, const TRegonEntity& entity)
{
    MergeNameAndAddress(company, entity.Name, entity.Address);
    company.Regon = Take(entity.Regon, company.Regon);
}

QString TCompanyRegistry::CompareSuspensions(const TCeidgEntry& entry, const TBusinessSuspensions& periods)
{
    // The entry carries one suspension date and one resumption date, so only one registry
    // suspension can be compared with the periods.
    const QDate s = entry.SuspensionDate;
    const QDate r = entry.ResumptionDate;
    const QString hint = QStringLiteral(" (okno „Zawieszenie działalności”)");
    QStringList remarks;
    if (!s.isValid()) {
        for (const TBusinessSuspension& period : periods)
            if (period.IsOpen())
                remarks << Format("w programie zawieszenie %s, a CEIDG nie podaje zawieszenia", period.Text());
    } else {
        // A resumption earlier than the suspension belongs to a previous break: suspended 1 May
        // 2024 with a resumption of 1 September 2023 still lasts. The status ZAWIESZONY also means
        // it lasts, whatever the resumption date.
        const bool lasts = !r.isValid() || r < s || entry.Status.compare(u"ZAWIESZONY", Qt::CaseInsensitive) == 0;
        const QString t = QStringLiteral("od ") + FormatDatePl(s)
            + (lasts ? QStringLiteral(" (trwa)") : QStringLiteral(" do ") + FormatDatePl(r));
        const TBusinessSuspension* match = nullptr;
        // The start day is the key that pairs a period with the registry; if several share it, the
        // last one counts.
        for (const TBusinessSuspension& period : periods)
            if (period.SuspendedFrom == s)
                match = &period;
        // One remark at most comes from this chain. For a suspension from 1 May to 1 August and a
        // program period resumed on 15 August, the last branch reports both dates; when the dates
        // agree, nothing is added.
        if (!match) {
            remarks << Format("CEIDG podaje zawieszenie %s - w programie nie ma okresu od tego dnia%s", t, hint);
        } else if (lasts && !match->IsOpen()) {
            remarks << Format("CEIDG: zawieszenie %s, a w programie wznowiono %s%s", t,
                              FormatDatePl(match->ResumedOn), hint);
        } else if (!lasts && match->IsOpen()) {
            remarks << Format("CEIDG: zawieszenie %s, a w programie zawieszenie trwa%s", t, hint);
        } else if (!lasts && !match->IsOpen() && match->ResumedOn != r) {
            remarks << Format("CEIDG: wznowienie %s, w programie %s%s", FormatDatePl(r),
                              FormatDatePl(match->ResumedOn), hint);
        }
        // Periods that start before the CEIDG date are passed over, because the entry cannot
        // confirm or deny them.
        for (const TBusinessSuspension& period : periods)
            if (period.SuspendedFrom > s)
                remarks << Format("w programie zawieszenie %s - CEIDG go nie podaje (ostatnie zawieszenie w CEIDG %s)",
                                  period.Text(), t);
    }
    if (remarks.isEmpty())
        return {};
    return QStringLiteral("Zawieszenie działalności - sprawdź: ") + remarks.join(QStringLiteral("; ")) + u'.';
}

bool TCompanyRegistry::LookupCompany(IOnlineRegistryService* service, TCompany& company, QString& message,
                                     const TCompanySuspensionsFunc& suspensions)
{
    message.clear();
    if (!service) {
        message = kNoRegistries;
        return false;
    }
    // Set as soon as either registry has changed the record; it decides on the REGON fallback, the
    // closing request to check and save, and the result.
    bool merged = false;
    QStringList parts;
    if (service->CanUseCeidg()) {
        try {
            const TCeidgEntry entry = service->LookupCeidg(company.Nip);
            if (entry.Found) {
                const QString extras = MergeCeidgEntry(company, entry);
                merged = true;
                parts << Format("CEIDG: działalność %s, rozpoczęcie %s", CeidgStatusText(entry),
                                DateOrDash(entry.StartDate))
                        + (entry.IsActive() ? QString() : QStringLiteral(" - sprawdź status działalności")) + u'.';
                if (!extras.isEmpty())
                    parts << QStringLiteral("Uzupełniono z CEIDG: ") + extras + u'.';
                // A company not saved yet has Id 0 and so no stored periods to compare.
                if (suspensions && company.Id > 0) {
                    const QString remarks = CompareSuspensions(entry, suspensions(company.Id));
                    if (!remarks.isEmpty())
                        parts << remarks;
                }
            } else {
                parts << QStringLiteral("CEIDG: brak wpisu dla tego NIP (np. spółka) - dane z REGON.");
            }
        } catch (const EOnlineRegistryError& e) {
            parts << QStringLiteral("CEIDG: ") + e.Message();
        }
    } else {
        parts << QStringLiteral("CEIDG niedostępne (brak tokenu) - dane z REGON.");
    }

    // Reached with nothing merged when CEIDG is unavailable, has no entry or failed; its text is
    // already in parts, so the user sees both outcomes.
    if (!merged) {
        try {
            const TNipLookup lookup = service->LookupNip(company.Nip, {nrRegon}, QDate());
            if (lookup.HasRegon()) {
                const TRegonEntity entity = lookup.MainRegonEntity();
                MergeRegonEntity(company, entity);
                merged = true;
                QString part = QStringLiteral("REGON: ") + entity.Name;
                // The start date needs a second call. Its own try keeps the REGON data already
                // merged when only that call fails, and the reason goes into the text.
                try {
                    const QDate start = service->RegonStartDate(entity);
                    if (start.isValid()) {
                        company.StartDate = start;
                        part += QStringLiteral(", rozpoczęcie działalności ") + FormatDatePl(start);
                    }
                } catch (const EOnlineRegistryError& e) {
                    part += QStringLiteral(" (bez daty rozpoczęcia działalności: ") + e.Message() + u')';
                }
                parts << part + u'.';
            } else {
                parts << lookup.Summary();
            }
        } catch (const EOnlineRegistryError& e) {
            parts << QStringLiteral("REGON: ") + e.Message();
        }
    }
    if (merged)
        parts << QStringLiteral("Sprawdź dane i zapisz („Zapisz”).");
    message = parts.join(u' ');
    return merged;
}

TCompanyRegistryLookupFunc TCompanyRegistry::MakeLookup(IOnlineRegistryService* service,
                                                        TCompanySuspensionsFunc suspensions)
{
    if (!service)
        return {};
    // The service is held as a plain pointer, so it must outlive the returned function.
    return [service, suspensions = std::move(suspensions)](TCompany& company, QString& message) {
        return LookupCompany(service, company, message, suspensions);
    };
}

TCompanySuspensionsFunc MakeCompanySuspensionsReader(TDbConnection& connection)
{
    // The connection is captured by reference and must outlive the reader.
    return [&connection](int companyId) {
        // The comparison is an extra to the lookup, so a failed read must not stop the registry
        // data from being merged.
        try {
            TBusinessSuspensionRepository repository(&connection);
            return repository.GetSuspensions(companyId);
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Nie odczytano okresów zawieszenia działalności do porównania z CEIDG: ")
                       + QString::fromUtf8(e.what()));
            return TBusinessSuspensions();
        }
    };
}

QList<TCeidgEntry> TCompanyRegistry::LookupPartners(IOnlineRegistryService* service, const TCompany& company)
{
    // There is no message parameter here, so both missing preconditions are reported by exception.
    if (!service)
        throw EOnlineRegistryError(kNoRegistries);
    if (company.Nip.trimmed().isEmpty())
        throw EOnlineRegistryError(
            QStringLiteral("Firma nie ma NIP-u - wspólników spółki cywilnej wyszukuje się w CEIDG po NIP spółki."));
    return service->LookupCeidgPartners(company.Nip);
}

}  // namespace vendaro
