/*
 * Builds ready-made filing requests that the writer tests alter and pass on. JpkRequest puts a
 * taxpayer together with one JpkSale and one JpkPurchase row and copies that list as the rows of
 * the declaration. Since it is a copy, a test that changes Entries later assigns
 * DeclarationEntries again if the declaration is to follow.
 */
#pragma once
// Requests for the JPK_VAT tests: a company and a natural person, sales and
// purchase entries of a month.
#include "support/JpkFileTestSupport.h"
#include "tax/jpkvat/JpkVat.h"
#include "tax/jpkvat/JpkVatSchemas.h"

namespace vendaro::test {

inline TCompany JpkLegalCompany()
{
    TCompany c;
    c.Id = 1;
    c.Kind = ckBusiness;
    c.Name = U("Firma Testowa sp. z o.o.");
    c.Nip = U("5261040828");
    c.Email = U("biuro@firmatestowa.pl");
    c.Phone = U("221002030");
    return c;
}

// Starts from the company, so Id and Kind stay the same; the personal names and the birth date are
// added and the phone is emptied.
inline TCompany JpkPersonCompany()
{
    TCompany c = JpkLegalCompany();
    c.Name = U("Usługi Remontowe Jan Kowalski");
    c.Nip = U("7740001454");
    c.FirstName = U("Jan");
    c.LastName = U("Kowalski");
    c.BirthDate = QDate(1980, 5, 17);
    c.Email = U("jan.kowalski@poczta.pl");
    c.Phone = QString();
    return c;
}

inline TVatRegisterEntry JpkSale(int year, int month, const char* number, int day, const char* base, const char* tax)
{
    TVatRegisterEntry e = NewVatRegisterEntry(1, vrkSales, year, month);
    e.DocumentNumber = U(number);
    e.IssueDate = QDate(year, month, day);
    // Equal dates keep DataSprzedazy out of the row; a test that wants the element moves the
    // delivery date.
    e.DeliveryDate = e.IssueDate;
    e.CounterpartyCountry = U("PL");
    e.CounterpartyTaxId = U("5260250995");
    e.CounterpartyName = U("Hurtownia Elektronika sp. z o.o.");
    e.KsefMarker = jkmOutsideKsef;
    e.Amounts.SetValue(jf19, M(base));
    e.Amounts.SetValue(jf20, M(tax));
    return e;
}

inline TVatRegisterEntry JpkPurchase(int year, int month, const char* number, int day, const char* base,
                                     const char* tax)
{
    TVatRegisterEntry e = NewVatRegisterEntry(1, vrkPurchase, year, month);
    e.DocumentNumber = U(number);
    e.IssueDate = QDate(year, month, day);
    // Needs a day that isn't the last of its month: day 31 would ask QDate for the 32nd and get an
    // invalid date.
    e.ReceiptDate = QDate(year, month, day + 1);
    e.CounterpartyCountry = U("PL");
    e.CounterpartyTaxId = U("5213017228");
    e.CounterpartyName = U("Dostawca Biurowy S.A.");
    e.KsefMarker = jkmOutsideKsef;
    e.Amounts.SetValue(jf42, M(base));
    e.Amounts.SetValue(jf43, M(tax));
    return e;
}

// A filing of the month with one sale and one purchase, created on 10 April 2026 at 10:30 Warsaw time.
inline TJpkVatRequest JpkRequest(TJpkVatVariant variant, int year, int month, const TCompany& taxpayer = JpkLegalCompany())
{
    TJpkVatRequest r = TJpkVatRequest::Make(variant, year, month, taxpayer, U("1471"));
    r.CreatedAt = QDateTime(QDate(2026, 4, 10), QTime(10, 30, 0));
    r.Entries << JpkSale(year, month, "FV/1/2026", 2, "1000.00", "230.00")
              << JpkPurchase(year, month, "ZK/77/2026", 5, "500.00", "115.00");
    r.DeclarationEntries = r.Entries;
    return r;
}

} // namespace vendaro::test
