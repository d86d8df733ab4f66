/*
 * Collects the data of a ZAW-NR notice for one bank operation and lays it out for printing.
 * LoadBankZawNrPayer fills the payer from the company record and its VAT settings, and
 * BankZawNrPrintDocument joins that payer with the stored operation and its white-list result into
 * one section of label and value pairs with a note. The two steps meet in TBankZawNrPayer, where
 * an empty tax office is an ordinary value that the print replaces with a general phrase.
 */
#include "finance/statements/BankZawNrPrint.h"

#include "core/Logger.h"
#include "masterdata/company/Company.h"
#include "masterdata/company/Contractor.h"
#include "masterdata/owners/TaxOffices.h"
#include "tax/vatregister/VatCompanyData.h"

#include <exception>

namespace vendaro {

TBankZawNrPayer LoadBankZawNrPayer(TDbConnection& connection, const TCompany& company, const QDate& day)
{
    TBankZawNrPayer payer;
    // Name and NIP are set before the try, so they stay in the result when reading the VAT
    // settings throws.
    payer.Name = company.Name;
    payer.Nip = company.Nip;
    try {
        const std::shared_ptr<IVatCompanyData> vat = CompanyVatData(connection);
        TVatSettings settings;
        // A missing provider, a company without VAT settings or no settings found for the day
        // leave the office empty without a log entry; an exception ends in the same empty office
        // but is logged.
        if (vat && vat->HasVatSettings() && vat->FindVatAt(company.Id, day, settings))
            payer.TaxOffice = TaxOfficeDisplayText(settings.TaxOfficeCode);
    } catch (const std::exception& e) {
        payer.TaxOffice.clear();
        LogWarning(QStringLiteral("ZAW-NR: urząd skarbowy z ustawień VAT niedostępny: ") + QString::fromUtf8(e.what()));
    }
    return payer;
}

TPrintDocument BankZawNrPrintDocument(const TStoredBankOperation& operation, const TBankZawNrPayer& payer)
{
    const TBankOperation& o = operation.Operation;
    const TBankWhiteListInfo& w = operation.WhiteList;
    QString subtitle = payer.Name.trimmed();
    // Without a NIP the subtitle is the bare name, with no dangling comma.
    if (!payer.Nip.trimmed().isEmpty())
        subtitle += QStringLiteral(", NIP ") + payer.Nip.trimmed();
    TPrintDocument document =
        TPrintDocument::Make(QStringLiteral("Zawiadomienie ZAW-NR - dane do złożenia"), subtitle, false);

    TPrintSection s =
        TPrintSection::Make(QStringLiteral("Zawiadomienie o zapłacie na rachunek spoza wykazu podmiotów (ZAW-NR)"));
    const QString office = payer.TaxOffice.trimmed();
    s.AddPair(QStringLiteral("Urząd skarbowy"),
              office.isEmpty() ? QStringLiteral("właściwy dla składającego (płacącego)") : office);
    s.AddPair(QStringLiteral("Składający (płacący)"), payer.Name.trimmed());
    s.AddPair(QStringLiteral("NIP składającego"), payer.Nip.trimmed());
    s.AddPair(QStringLiteral("Odbiorca płatności (wystawca faktury)"), o.CounterpartyName.trimmed());
    s.AddPair(QStringLiteral("NIP odbiorcy"), w.TaxId);
    TContractorBankAccount account;
    // The contractor account type is borrowed here just for its number formatting; nothing else of
    // it is filled.
    account.AccountNumber = NormalizeBankAccountNumber(o.CounterpartyAccount);
    s.AddPair(QStringLiteral("Rachunek, na który zapłacono"), account.FormattedNumber());
    s.AddPair(QStringLiteral("Data zlecenia przelewu"),
              FormatDateDots(o.EffectiveDate()) + QStringLiteral(" (dzień operacji z wyciągu - sprawdź datę zlecenia)"));
    // The sign is turned, so an operation booked as -1230 is printed as a positive 1230.
    s.AddPair(QStringLiteral("Kwota przelewu"), FormatAmount(-o.Amount) + QLatin1Char(' ') + operation.CurrencyOrPln());
    // A zero value means there is no transaction value to show, so the row is left out instead of
    // printing a zero.
    if (w.Value > Money())
        s.AddPair(QStringLiteral("Wartość transakcji"), FormatAmount(w.Value) + QStringLiteral(" zł"));
    if (operation.State == bosSettled && !operation.DocumentText.isEmpty())
        s.AddPair(QStringLiteral("Faktura"), operation.DocumentText);
    s.AddPair(QStringLiteral("Tytuł przelewu"), o.Title.trimmed());
    if (!w.Evidence.isEmpty())
        s.AddPair(QStringLiteral("Sprawdzenie w wykazie"),
                  w.Evidence + QStringLiteral(" (") + FormatDateTimeDots(w.CheckedAt) + QLatin1Char(')'));
    // The date comes from ZawNrDeadline, while the 7 days are fixed text here and in the note
    // below, so a change of the term has to reach these places together.
    s.AddPair(QStringLiteral("Termin złożenia"),
              FormatDateDots(operation.ZawNrDeadline()) + QStringLiteral(" (7 dni od dnia zlecenia przelewu)"));
    s.Notes = QStringLiteral(
        "Zawiadomienie ZAW-NR składa się w urzędzie skarbowym właściwym dla płacącego w terminie 7 dni od dnia "
        "zlecenia przelewu na rachunek inny niż zawarty w wykazie podmiotów (art. 117ba § 3 pkt 2 Ordynacji "
        "podatkowej, art. 22p ust. 4 ustawy o PIT) - najprościej przez e-Urząd Skarbowy (formularz ZAW-NR). Termin "
        "nie podlega przywróceniu. Po zawiadomieniu złożonym w terminie wydatek pozostaje kosztem i nie ma "
        "solidarnej odpowiedzialności za VAT dostawcy. Po złożeniu zapisz dzień złożenia w oknie „Wyciąg bankowy” "
        "(„ZAW-NR złożone”). Dokument zawiera dane do wpisania w formularzu - nie jest urzędowym wzorem "
        "zawiadomienia.");
    AddPrintSection(document, s);
    return document;
}

} // namespace vendaro
