/*
 * Fills the invoice tables with plain SQL, so a test can set up any sale without going through the
 * invoice module's own saving. AddSale writes the header first, reads back its id and hangs the
 * buyer, the summary and the optional rows on it. The id it returns links later calls: it goes to
 * AddSalePayment, or into CorrectedId of a correction, so the corrected sale has to be added
 * first. AddJpkFile needs no sale and records a JPK file for a company and month.
 */
#pragma once
// Issued sales invoices written straight into the invoice tables, as small as
// the register's import reads them: the header, the buyer, the VAT summary,
// a line's GTU and procedure marks, the corrected invoice, the payments, the
// KSeF state. The tables come from the invoice module's own migration.
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceTestSupport.h"

#include <tuple>

// The tests name only the fields of a sale that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vendaro::test {

struct TSaleRow {
    const char* Category;
    const char* Net;
    const char* Vat = nullptr; // only for categories 1..5
};

// The defaults agree with one another: 1000 net and 230 VAT make the gross of 1230. AddSale does
// not calculate the gross, so a test that changes Summary sets Gross as well if the two should
// match.
struct TSale {
    const char* Number = "FV/1/2026";
    QDate Issue = QDate(2026, 3, 5);
    QDate Sale;
    QDate PeriodTo;
    const char* Kind = "VAT";
    int CorrectionType = 0;
    int CorrectedId = 0;
    bool Cash = false;
    const char* Gross = "1230";
    QList<TSaleRow> Summary{{"1", "1000", "230"}};
    const char* Nip = "5260250995";
    const char* Name = "Odbiorca Sp. z o.o.";
    const char* Gtu = nullptr;
    const char* Procedure = nullptr;
};

inline int AddSale(TDbConnection& c, int companyId, const TSale& s)
{
    // The net and VAT totals of the header are stored as 0; the amounts by rate go to
    // faktura_podsumowanie below. The state is fixed at 2.
    TDbQuery q(c, S("INSERT INTO faktura (id_firma, rodzaj_faktury, stan, numer, data_wystawienia, data_sprzedazy, "
                    "okres_od, okres_do, suma_netto, suma_vat, suma_brutto, metoda_kasowa, typ_korekty) VALUES "
                    "(:id_firma, :rodzaj, 2, :numer, :wystawienie, :sprzedaz, :od, :do, 0, 0, :brutto, :kasowa, "
                    ":typ)"));
    SetParamId(q, u"id_firma", companyId);
    SetParamText(q, u"rodzaj", S(s.Kind));
    SetParamText(q, u"numer", S(s.Number));
    SetParamDate(q, u"wystawienie", s.Issue);
    SetParamDate(q, u"sprzedaz", s.Sale);
    // The period starts on the first day of the month in which it ends: PeriodTo of 31 March 2026
    // gives 1 March 2026. Without PeriodTo both dates are invalid.
    SetParamDate(q, u"od", s.PeriodTo.isValid() ? QDate(s.PeriodTo.year(), s.PeriodTo.month(), 1) : QDate());
    SetParamDate(q, u"do", s.PeriodTo);
    SetParamCurrency(q, u"brutto", M(s.Gross));
    SetParamBoolean(q, u"kasowa", s.Cash);
    SetParamInteger(q, u"typ", s.CorrectionType, true);
    q.ExecSQL();
    // The highest id is that of the row just inserted, provided that ids grow and nothing else
    // adds invoices in between.
    q.SetSQL(S("SELECT MAX(id) FROM faktura"));
    q.Open();
    const int id = q.Field(0).AsInteger();
    // The same query object runs the statements that follow, so its result set is closed before
    // the text changes.
    q.Close();
    q.SetSQL(S("INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, nazwa, kraj_identyfikatora, "
               "identyfikator_podatkowy) VALUES (:id, 2, 0, :nazwa, 'PL', :nip)"));
    SetParamId(q, u"id", id);
    SetParamText(q, u"nazwa", S(s.Name));
    SetParamText(q, u"nip", S(s.Nip));
    q.ExecSQL();
    for (const TSaleRow& row : s.Summary) {
        q.SetSQL(S("INSERT INTO faktura_podsumowanie (id_faktura, kategoria, netto, podatek) VALUES (:id, :k, :n, "
                   ":v)"));
        SetParamId(q, u"id", id);
        SetParamText(q, u"k", S(row.Category));
        SetParamCurrency(q, u"n", M(row.Net));
        // A row without VAT stores a null and not a zero, and the null pointer does not reach M().
        if (row.Vat)
            SetParamCurrency(q, u"v", M(row.Vat));
        else
            SetParamNull(q, u"v", ftBCD);
        q.ExecSQL();
    }
    // The invoice gets a line just when a mark has to be carried; a sale without marks has no
    // lines at all.
    if (s.Gtu || s.Procedure) {
        q.SetSQL(S("INSERT INTO faktura_wiersz (id_faktura, nr_wiersza, nazwa, gtu, procedura) VALUES (:id, 1, 'x', "
                   ":gtu, :procedura)"));
        SetParamId(q, u"id", id);
        SetParamTextNullIfBlank(q, u"gtu", s.Gtu ? S(s.Gtu) : QString());
        SetParamTextNullIfBlank(q, u"procedura", s.Procedure ? S(s.Procedure) : QString());
        q.ExecSQL();
    }
    if (s.CorrectedId != 0) {
        // The number and date are copied from the corrected invoice by the SELECT. If no invoice
        // has that id, the SELECT is empty and no row is added.
        q.SetSQL(S("INSERT INTO faktura_korygowana (id_faktura, kolejnosc, id_faktura_korygowana, numer, "
                   "data_wystawienia) SELECT :id, 1, id, numer, data_wystawienia FROM faktura WHERE id = :k"));
        SetParamId(q, u"id", id);
        SetParamId(q, u"k", s.CorrectedId);
        q.ExecSQL();
    }
    return id;
}

inline void AddSalePayment(TDbConnection& c, int invoiceId, const QDate& date, const char* amount)
{
    TDbQuery q(c, S("INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota) VALUES (:id, :data, :kwota)"));
    SetParamId(q, u"id", invoiceId);
    SetParamDate(q, u"data", date);
    SetParamCurrency(q, u"kwota", M(amount));
    q.ExecSQL();
}

// A JPK_VAT file of the month in production with its status.
inline void AddJpkFile(TDbConnection& c, int companyId, int year, int month, int status, const char* reference)
{
    TDbQuery q(c, S("INSERT INTO rejestr_vat_jpk (id_firma, rok, miesiac, wariant, cel, srodowisko, nazwa_pliku, "
                    "plik_xml, skrot_pliku, kod_statusu, numer_referencyjny, korekta_otwarta, data_utworzenia) VALUES "
                    "(:id_firma, :rok, :miesiac, 1, 1, 'PROD', 'JPK.xml', '<x/>', 'abc', :kod, :numer, 0, :data)"));
    SetParamId(q, u"id_firma", companyId);
    SetParamInteger(q, u"rok", year);
    SetParamInteger(q, u"miesiac", month);
    SetParamInteger(q, u"kod", status);
    SetParamText(q, u"numer", S(reference));
    // The 20th exists in every month, so the date is valid for any month passed in.
    SetParamDate(q, u"data", QDate(year, month, 20));
    q.ExecSQL();
}

} // namespace vendaro::test
