#include "sales/invoices/InvoiceRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/XmlText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "core/db/ProgramParameters.h"
#include "finance/transfers/TransferRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceRepositoryInternal.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceTexts.h"

#include <QRegularExpression>

namespace vendaro {

int InvoiceListCount(const TInvoiceListItems& items) { return int(items.size()); }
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

namespace invoicesql {

QString FieldText(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsString(); }
int FieldInteger(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsInteger(); }
bool FieldFlag(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsInteger() != 0; }
QDate FieldDate(const TDbQuery& q, QStringView name) { return DateOf(q.FieldByName(name)); }

QDate DateOf(const TDbField& f) { return ReadDay(f); }
QDateTime FieldDateTime(const TDbQuery& q, QStringView name) { return q.FieldByName(name).AsDateTime(); }

double FieldFloat(const TDbQuery& q, QStringView name)
{
    const TDbField f = q.FieldByName(name);
    if (f.IsNull())
        return 0;
    bool ok = false;
    const double v = f.Value().toDouble(&ok);
    if (ok)
        return v;
    const double parsed = f.AsString().trimmed().toDouble(&ok);
    return ok ? parsed : 0;
}

Money FieldCurrency(const TDbQuery& q, QStringView name) { return CurrencyOf(q.FieldByName(name)); }

// A stored amount read as a number and brought to grosze by the calculation's
// own rounding; text that is no number reads as 0.
Money CurrencyOf(const TDbField& f)
{
    switch (f.Kind()) {
    case TDbValueKind::Null: return {};
    case TDbValueKind::Integer:
    case TDbValueKind::Float: return RoundToCurrency(f.AsFloat());
    default: {
        bool ok = false;
        const double v = f.AsString().trimmed().toDouble(&ok);
        return ok ? RoundToCurrency(v) : Money();
    }
    }
}

void SetText(TDbQuery& q, QStringView name, const QString& value, bool longText)
{
    SetParamTextNullIfBlank(q, name, value, longText);
}

} // namespace invoicesql

using namespace invoicesql;

namespace {

const QStringList kHeaderColumns{
    QStringLiteral("id_firma"), QStringLiteral("rodzaj_faktury"), QStringLiteral("stan"),
    QStringLiteral("id_faktura_seria"), QStringLiteral("numer"), QStringLiteral("numer_w_serii"),
    QStringLiteral("id_kontrahent"), QStringLiteral("data_wystawienia"), QStringLiteral("miejsce_wystawienia"),
    QStringLiteral("data_sprzedazy"), QStringLiteral("okres_od"), QStringLiteral("okres_do"), QStringLiteral("waluta"),
    QStringLiteral("kurs_waluty"), QStringLiteral("data_kursu"), QStringLiteral("numer_tabeli_kursu"),
    QStringLiteral("sposob_liczenia"), QStringLiteral("suma_netto"), QStringLiteral("suma_vat"),
    QStringLiteral("suma_brutto"), QStringLiteral("suma_vat_pln"), QStringLiteral("kwota_naleznosci"),
    QStringLiteral("metoda_kasowa"), QStringLiteral("samofakturowanie"), QStringLiteral("odwrotne_obciazenie"),
    QStringLiteral("podzielona_platnosc"), QStringLiteral("zwolnienie"), QStringLiteral("podstawa_zwolnienia"),
    QStringLiteral("nowe_srodki_transportu"), QStringLiteral("obowiazek_art_42_5"),
    QStringLiteral("procedura_trojstronna"), QStringLiteral("procedura_marzy"), QStringLiteral("przyczyna_korekty"),
    QStringLiteral("typ_korekty"), QStringLiteral("okres_korekty"), QStringLiteral("poprawny_numer"),
    QStringLiteral("kwota_zaplaty_przed_korekta"), QStringLiteral("kurs_przed_korekta"),
    QStringLiteral("wartosc_zamowienia"), QStringLiteral("faktura_do_paragonu"), QStringLiteral("podmioty_powiazane"),
    QStringLiteral("zwrot_akcyzy"), QStringLiteral("warunki_dostawy"), QStringLiteral("kurs_umowny"),
    QStringLiteral("waluta_umowna"), QStringLiteral("podmiot_posredniczacy"), QStringLiteral("stan_zaplaty"),
    QStringLiteral("data_zaplaty"), QStringLiteral("forma_platnosci"), QStringLiteral("opis_innej_platnosci"),
    QStringLiteral("skonto_warunki"), QStringLiteral("skonto_wysokosc"), QStringLiteral("link_platnosci"),
    QStringLiteral("ipksef"), QStringLiteral("suma_obciazen"), QStringLiteral("suma_odliczen"),
    QStringLiteral("do_zaplaty"), QStringLiteral("do_rozliczenia"), QStringLiteral("stopka"), QStringLiteral("stopka_2"),
    QStringLiteral("rejestr_pelna_nazwa"), QStringLiteral("krs"), QStringLiteral("regon"), QStringLiteral("bdo"),
    QStringLiteral("uwagi"), QStringLiteral("utworzyl"), QStringLiteral("data_utworzenia"), QStringLiteral("zmienil"),
    QStringLiteral("data_modyfikacji"), QStringLiteral("wystawil"), QStringLiteral("data_zatwierdzenia"),
    QStringLiteral("spoza_programu"), QStringLiteral("numer_ksef_spoza_programu")};

const QStringList kChildTables{
    QStringLiteral("faktura_podsumowanie"), QStringLiteral("faktura_wiersz"), QStringLiteral("faktura_podmiot"),
    QStringLiteral("faktura_korygowana"), QStringLiteral("faktura_zaliczka"),
    QStringLiteral("faktura_zaliczka_czesciowa"), QStringLiteral("faktura_zamowienie_wiersz"),
    QStringLiteral("faktura_dokument"), QStringLiteral("faktura_opis"), QStringLiteral("faktura_rozliczenie"),
    QStringLiteral("faktura_termin_platnosci"), QStringLiteral("faktura_zaplata"), QStringLiteral("faktura_rachunek"),
    QStringLiteral("faktura_nowy_srodek_transportu")};

const QStringList kLineColumns{
    QStringLiteral("id_faktura"), QStringLiteral("nr_wiersza"), QStringLiteral("stan_przed"),
    QStringLiteral("id_faktura_wiersz_korygowany"), QStringLiteral("uu_id"), QStringLiteral("data_sprzedazy"),
    QStringLiteral("nazwa"), QStringLiteral("indeks"), QStringLiteral("gtin"), QStringLiteral("pkwiu"),
    QStringLiteral("cn"), QStringLiteral("pkob"), QStringLiteral("jednostka"), QStringLiteral("ilosc"),
    QStringLiteral("cena_netto"), QStringLiteral("cena_brutto"), QStringLiteral("rabat"),
    QStringLiteral("wartosc_netto"), QStringLiteral("wartosc_brutto"), QStringLiteral("kwota_vat"),
    QStringLiteral("stawka_vat"), QStringLiteral("stawka_oss"), QStringLiteral("zalacznik_15"),
    QStringLiteral("kwota_akcyzy"), QStringLiteral("gtu"), QStringLiteral("procedura"), QStringLiteral("kurs_waluty"),
    QStringLiteral("id_towar")};

const QStringList kOrderLineColumns{
    QStringLiteral("id_faktura"), QStringLiteral("nr_wiersza"), QStringLiteral("stan_przed"), QStringLiteral("uu_id"),
    QStringLiteral("nazwa"), QStringLiteral("indeks"), QStringLiteral("gtin"), QStringLiteral("pkwiu"),
    QStringLiteral("cn"), QStringLiteral("pkob"), QStringLiteral("jednostka"), QStringLiteral("ilosc"),
    QStringLiteral("cena_netto"), QStringLiteral("wartosc_netto"), QStringLiteral("kwota_vat"),
    QStringLiteral("stawka_vat"), QStringLiteral("stawka_oss"), QStringLiteral("zalacznik_15"),
    QStringLiteral("kwota_akcyzy"), QStringLiteral("gtu"), QStringLiteral("procedura")};

const QStringList kPartyColumns{
    QStringLiteral("id_faktura"), QStringLiteral("rodzaj"), QStringLiteral("kolejnosc"),
    QStringLiteral("id_kontrahent"), QStringLiteral("rola"), QStringLiteral("opis_roli"), QStringLiteral("udzial"),
    QStringLiteral("id_nabywcy"), QStringLiteral("nazwa"), QStringLiteral("rodzaj_identyfikatora"),
    QStringLiteral("kraj_identyfikatora"), QStringLiteral("identyfikator_podatkowy"),
    QStringLiteral("prefiks_podatnika"), QStringLiteral("eori"), QStringLiteral("kod_kraju"),
    QStringLiteral("adres_linia1"), QStringLiteral("adres_linia2"), QStringLiteral("gln"),
    QStringLiteral("ma_adres_koresp"), QStringLiteral("koresp_kod_kraju"), QStringLiteral("koresp_adres_linia1"),
    QStringLiteral("koresp_adres_linia2"), QStringLiteral("koresp_gln"), QStringLiteral("numer_klienta"),
    QStringLiteral("jst"), QStringLiteral("gv"), QStringLiteral("status_podatnika"),
    QStringLiteral("rola_upowaznionego")};

const QStringList kVehicleColumns{
    QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("nr_wiersza"),
    QStringLiteral("data_dopuszczenia"), QStringLiteral("rodzaj"), QStringLiteral("przebieg_lub_godziny"),
    QStringLiteral("marka"), QStringLiteral("model"), QStringLiteral("kolor"), QStringLiteral("numer_rejestracyjny"),
    QStringLiteral("rok_produkcji"), QStringLiteral("numer_vin"), QStringLiteral("numer_nadwozia"),
    QStringLiteral("numer_podwozia"), QStringLiteral("numer_ramy"), QStringLiteral("typ"),
    QStringLiteral("numer_kadluba"), QStringLiteral("numer_fabryczny")};

bool IsPln(const QString& currency)
{
    const QString c = currency.trimmed();
    return c.isEmpty() || c.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0;
}

void BindHeader(TDbQuery& q, const TInvoice& inv, int companyId)
{
    const bool correction = IsCorrectionKind(inv.Kind);
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"rodzaj_faktury", InvoiceKindCode(inv.Kind));
    SetParamInteger(q, u"stan", InvoiceStateCode(inv.State));
    SetParamInteger(q, u"id_faktura_seria", inv.SeriesId, true);
    SetText(q, u"numer", inv.Number);
    SetParamInteger(q, u"numer_w_serii", inv.NumberInSeries, true);
    SetParamInteger(q, u"id_kontrahent", inv.ContractorId, true);
    SetParamDate(q, u"data_wystawienia", inv.IssueDate);
    SetText(q, u"miejsce_wystawienia", inv.IssuePlace);
    SetParamDate(q, u"data_sprzedazy", inv.SaleDate);
    SetParamDate(q, u"okres_od", inv.PeriodFrom);
    SetParamDate(q, u"okres_do", inv.PeriodTo);
    SetText(q, u"waluta", inv.CurrencyCode.trimmed().toUpper());
    SetParamFloat(q, u"kurs_waluty", inv.ExchangeRate, true);
    SetParamDate(q, u"data_kursu", inv.ExchangeRateDate);
    SetText(q, u"numer_tabeli_kursu", inv.ExchangeTableNo);
    SetParamInteger(q, u"sposob_liczenia", InvoiceCalculationCode(inv.Calculation));
    SetParamCurrency(q, u"suma_netto", inv.TotalNet);
    SetParamCurrency(q, u"suma_vat", inv.TotalVat);
    SetParamCurrency(q, u"suma_brutto", inv.TotalGross);
    SetParamCurrency(q, u"suma_vat_pln", inv.TotalVatPln, IsPln(inv.CurrencyCode));
    SetParamCurrency(q, u"kwota_naleznosci", inv.AmountDue);
    SetParamBoolean(q, u"metoda_kasowa", inv.CashMethod);
    SetParamBoolean(q, u"samofakturowanie", inv.SelfBilling);
    SetParamBoolean(q, u"odwrotne_obciazenie", inv.ReverseCharge);
    SetParamBoolean(q, u"podzielona_platnosc", inv.SplitPayment);
    SetParamInteger(q, u"zwolnienie", ExemptionBasisCode(inv.Exemption));
    SetText(q, u"podstawa_zwolnienia", inv.Exemption != ebNone ? inv.ExemptionText : QString());
    SetParamBoolean(q, u"nowe_srodki_transportu", inv.NewVehiclesFlag);
    SetParamBoolean(q, u"obowiazek_art_42_5", inv.Art42Section5);
    SetParamBoolean(q, u"procedura_trojstronna", inv.TriangularProcedure);
    SetParamInteger(q, u"procedura_marzy", MarginProcedureCode(inv.Margin));
    SetText(q, u"przyczyna_korekty", correction ? inv.CorrectionReason : QString());
    SetParamInteger(q, u"typ_korekty", correction ? CorrectionTypeCode(inv.CorrectionType) : 0, true);
    SetText(q, u"okres_korekty", inv.CorrectionPeriod);
    SetText(q, u"poprawny_numer", inv.CorrectedNumber);
    SetParamCurrency(q, u"kwota_zaplaty_przed_korekta", inv.AmountBeforeCorrection, true);
    SetParamFloat(q, u"kurs_przed_korekta", inv.RateBeforeCorrection, true);
    SetParamCurrency(q, u"wartosc_zamowienia", inv.OrderValue, true);
    SetParamBoolean(q, u"faktura_do_paragonu", inv.ReceiptInvoice);
    SetParamBoolean(q, u"podmioty_powiazane", inv.RelatedParties);
    SetParamBoolean(q, u"zwrot_akcyzy", inv.ExciseRefund);
    SetText(q, u"warunki_dostawy", inv.DeliveryTerms);
    SetParamFloat(q, u"kurs_umowny", inv.ContractRate, true);
    SetText(q, u"waluta_umowna", inv.ContractCurrency);
    SetParamBoolean(q, u"podmiot_posredniczacy", inv.Intermediary);
    SetParamInteger(q, u"stan_zaplaty", int(inv.PaymentStatus));
    SetParamDate(q, u"data_zaplaty", inv.PaymentDate);
    SetParamInteger(q, u"forma_platnosci", PaymentFormCode(inv.PaymentForm), true);
    SetText(q, u"opis_innej_platnosci", inv.OtherPaymentDescription);
    SetText(q, u"skonto_warunki", inv.DiscountTerms);
    SetText(q, u"skonto_wysokosc", inv.DiscountAmount);
    SetText(q, u"link_platnosci", inv.PaymentLink);
    SetText(q, u"ipksef", inv.Ipksef);
    SetParamCurrency(q, u"suma_obciazen", SettlementTotal(inv.Settlements, sekCharge), true);
    SetParamCurrency(q, u"suma_odliczen", SettlementTotal(inv.Settlements, sekDeduction), true);
    SetParamCurrency(q, u"do_zaplaty", inv.ToPay, true);
    SetParamCurrency(q, u"do_rozliczenia", inv.ToSettle, true);
    SetText(q, u"stopka", inv.Footer, true);
    SetText(q, u"stopka_2", inv.Footer2, true);
    SetText(q, u"rejestr_pelna_nazwa", inv.RegistryFullName);
    SetText(q, u"krs", inv.Krs);
    SetText(q, u"regon", inv.Regon);
    SetText(q, u"bdo", inv.Bdo);
    SetText(q, u"uwagi", inv.Notes, true);
    SetText(q, u"utworzyl", inv.CreatedBy);
    SetParamDate(q, u"data_utworzenia", inv.CreatedAt);
    SetText(q, u"zmienil", inv.ModifiedBy);
    SetParamDate(q, u"data_modyfikacji", inv.ModifiedAt);
    SetText(q, u"wystawil", inv.IssuedBy);
    SetParamDate(q, u"data_zatwierdzenia", inv.IssuedAt);
    SetParamInteger(q, u"spoza_programu", !inv.External ? 0 : (inv.ExternalFromKsef ? 2 : 1));
    SetText(q, u"numer_ksef_spoza_programu", inv.External ? inv.ExternalKsefNumber.trimmed().toUpper() : QString());
}

void BindLine(TDbQuery& q, const TInvoiceLine& l, int invoiceId, TInvoiceCalculation calc)
{
    SetParamInteger(q, u"id_faktura", invoiceId);
    SetParamInteger(q, u"nr_wiersza", l.LineNo);
    SetParamBoolean(q, u"stan_przed", l.Before);
    SetParamInteger(q, u"id_faktura_wiersz_korygowany", l.CorrectedLineId, true);
    SetText(q, u"uu_id", l.UuId);
    SetParamDate(q, u"data_sprzedazy", l.SaleDate);
    SetText(q, u"nazwa", l.Name);
    SetText(q, u"indeks", l.Index);
    SetText(q, u"gtin", l.Gtin);
    SetText(q, u"pkwiu", l.Pkwiu);
    SetText(q, u"cn", l.Cn);
    SetText(q, u"pkob", l.Pkob);
    SetText(q, u"jednostka", l.UnitName);
    SetParamFloat(q, u"ilosc", l.Quantity);
    SetParamFloat(q, u"cena_netto", l.NetPrice);
    SetParamFloat(q, u"cena_brutto", l.GrossPrice, true);
    SetParamFloat(q, u"rabat", l.Discount, true);
    SetParamCurrency(q, u"wartosc_netto", l.NetValue);
    SetParamCurrency(q, u"wartosc_brutto", l.GrossValue, calc == icNet);
    SetParamCurrency(q, u"kwota_vat", l.VatAmount, true);
    SetText(q, u"stawka_vat", l.VatRate);
    SetParamFloat(q, u"stawka_oss", l.OssRate, true);
    SetParamBoolean(q, u"zalacznik_15", l.Annex15);
    SetParamCurrency(q, u"kwota_akcyzy", l.ExciseAmount, true);
    SetText(q, u"gtu", l.Gtu);
    SetText(q, u"procedura", l.ProcedureCode);
    SetParamFloat(q, u"kurs_waluty", l.ExchangeRate, true);
    SetParamInteger(q, u"id_towar", l.ProductId, true);
}

TInvoiceLine ReadLine(const TDbQuery& q, bool order)
{
    TInvoiceLine l;
    l.Id = FieldInteger(q, u"id");
    l.LineNo = FieldInteger(q, u"nr_wiersza");
    l.Before = FieldFlag(q, u"stan_przed");
    l.UuId = FieldText(q, u"uu_id");
    l.Name = FieldText(q, u"nazwa");
    l.Index = FieldText(q, u"indeks");
    l.Gtin = FieldText(q, u"gtin");
    l.Pkwiu = FieldText(q, u"pkwiu");
    l.Cn = FieldText(q, u"cn");
    l.Pkob = FieldText(q, u"pkob");
    l.UnitName = FieldText(q, u"jednostka");
    l.Quantity = FieldFloat(q, u"ilosc");
    l.NetPrice = FieldFloat(q, u"cena_netto");
    l.NetValue = FieldCurrency(q, u"wartosc_netto");
    l.VatAmount = FieldCurrency(q, u"kwota_vat");
    l.VatRate = FieldText(q, u"stawka_vat");
    l.OssRate = FieldFloat(q, u"stawka_oss");
    l.Annex15 = FieldFlag(q, u"zalacznik_15");
    l.ExciseAmount = FieldCurrency(q, u"kwota_akcyzy");
    l.Gtu = FieldText(q, u"gtu");
    l.ProcedureCode = FieldText(q, u"procedura");
    if (!order) {
        l.CorrectedLineId = FieldInteger(q, u"id_faktura_wiersz_korygowany");
        l.SaleDate = FieldDate(q, u"data_sprzedazy");
        l.GrossPrice = FieldFloat(q, u"cena_brutto");
        l.Discount = FieldFloat(q, u"rabat");
        l.GrossValue = FieldCurrency(q, u"wartosc_brutto");
        l.ExchangeRate = FieldFloat(q, u"kurs_waluty");
        l.ProductId = FieldInteger(q, u"id_towar");
    }
    return l;
}

QString Joined(const QStringList& names, const QString& prefix)
{
    QStringList out;
    for (const QString& n : names)
        out << prefix + n;
    return out.join(QStringLiteral(", "));
}

QString HeaderSetList()
{
    QStringList items;
    for (const QString& n : kHeaderColumns)
        items << n + QStringLiteral(" = :") + n;
    return items.join(QStringLiteral(", "));
}

} // namespace

void ReadInvoiceHeader(const TDbQuery& q, TInvoice& inv)
{
    inv.Id = FieldInteger(q, u"id");
    inv.CompanyId = FieldInteger(q, u"id_firma");
    inv.Kind = InvoiceKindFromCode(FieldText(q, u"rodzaj_faktury"));
    inv.State = InvoiceStateFromCode(FieldInteger(q, u"stan"));
    inv.SeriesId = FieldInteger(q, u"id_faktura_seria");
    inv.Number = FieldText(q, u"numer");
    inv.NumberInSeries = FieldInteger(q, u"numer_w_serii");
    inv.ContractorId = FieldInteger(q, u"id_kontrahent");
    inv.IssueDate = FieldDate(q, u"data_wystawienia");
    inv.IssuePlace = FieldText(q, u"miejsce_wystawienia");
    inv.SaleDate = FieldDate(q, u"data_sprzedazy");
    inv.PeriodFrom = FieldDate(q, u"okres_od");
    inv.PeriodTo = FieldDate(q, u"okres_do");
    inv.CurrencyCode = FieldText(q, u"waluta");
    inv.ExchangeRate = FieldFloat(q, u"kurs_waluty");
    inv.ExchangeRateDate = FieldDate(q, u"data_kursu");
    inv.ExchangeTableNo = FieldText(q, u"numer_tabeli_kursu");
    inv.Calculation = InvoiceCalculationFromCode(FieldInteger(q, u"sposob_liczenia"));
    inv.TotalNet = FieldCurrency(q, u"suma_netto");
    inv.TotalVat = FieldCurrency(q, u"suma_vat");
    inv.TotalGross = FieldCurrency(q, u"suma_brutto");
    inv.TotalVatPln = FieldCurrency(q, u"suma_vat_pln");
    inv.AmountDue = FieldCurrency(q, u"kwota_naleznosci");
    inv.CashMethod = FieldFlag(q, u"metoda_kasowa");
    inv.SelfBilling = FieldFlag(q, u"samofakturowanie");
    inv.ReverseCharge = FieldFlag(q, u"odwrotne_obciazenie");
    inv.SplitPayment = FieldFlag(q, u"podzielona_platnosc");
    inv.Exemption = TExemptionBasis(FieldInteger(q, u"zwolnienie"));
    inv.ExemptionText = FieldText(q, u"podstawa_zwolnienia");
    inv.NewVehiclesFlag = FieldFlag(q, u"nowe_srodki_transportu");
    inv.Art42Section5 = FieldFlag(q, u"obowiazek_art_42_5");
    inv.TriangularProcedure = FieldFlag(q, u"procedura_trojstronna");
    inv.Margin = TMarginProcedure(FieldInteger(q, u"procedura_marzy"));
    inv.CorrectionReason = FieldText(q, u"przyczyna_korekty");
    inv.CorrectionType = CorrectionTypeFromCode(FieldInteger(q, u"typ_korekty"));
    inv.CorrectionPeriod = FieldText(q, u"okres_korekty");
    inv.CorrectedNumber = FieldText(q, u"poprawny_numer");
    inv.AmountBeforeCorrection = FieldCurrency(q, u"kwota_zaplaty_przed_korekta");
    inv.RateBeforeCorrection = FieldFloat(q, u"kurs_przed_korekta");
    inv.OrderValue = FieldCurrency(q, u"wartosc_zamowienia");
    inv.ReceiptInvoice = FieldFlag(q, u"faktura_do_paragonu");
    inv.RelatedParties = FieldFlag(q, u"podmioty_powiazane");
    inv.ExciseRefund = FieldFlag(q, u"zwrot_akcyzy");
    inv.DeliveryTerms = FieldText(q, u"warunki_dostawy");
    inv.ContractRate = FieldFloat(q, u"kurs_umowny");
    inv.ContractCurrency = FieldText(q, u"waluta_umowna");
    inv.Intermediary = FieldFlag(q, u"podmiot_posredniczacy");
    inv.PaymentStatus = TPaymentStatus(FieldInteger(q, u"stan_zaplaty"));
    inv.PaymentDate = FieldDate(q, u"data_zaplaty");
    inv.PaymentForm = PaymentFormFromCode(FieldInteger(q, u"forma_platnosci"));
    inv.OtherPaymentDescription = FieldText(q, u"opis_innej_platnosci");
    inv.DiscountTerms = FieldText(q, u"skonto_warunki");
    inv.DiscountAmount = FieldText(q, u"skonto_wysokosc");
    inv.PaymentLink = FieldText(q, u"link_platnosci");
    inv.Ipksef = FieldText(q, u"ipksef");
    inv.ToPay = FieldCurrency(q, u"do_zaplaty");
    inv.ToSettle = FieldCurrency(q, u"do_rozliczenia");
    inv.Footer = FieldText(q, u"stopka");
    inv.Footer2 = FieldText(q, u"stopka_2");
    inv.RegistryFullName = FieldText(q, u"rejestr_pelna_nazwa");
    inv.Krs = FieldText(q, u"krs");
    inv.Regon = FieldText(q, u"regon");
    inv.Bdo = FieldText(q, u"bdo");
    inv.Notes = FieldText(q, u"uwagi");
    inv.CreatedBy = FieldText(q, u"utworzyl");
    inv.CreatedAt = FieldDateTime(q, u"data_utworzenia");
    inv.ModifiedBy = FieldText(q, u"zmienil");
    inv.ModifiedAt = FieldDateTime(q, u"data_modyfikacji");
    inv.IssuedBy = FieldText(q, u"wystawil");
    inv.IssuedAt = FieldDateTime(q, u"data_zatwierdzenia");
    if (q.FieldIndex(u"wersja") >= 0)
        inv.Version = FieldInteger(q, u"wersja");
    const int external = FieldInteger(q, u"spoza_programu");
    inv.External = external != 0;
    inv.ExternalFromKsef = external == 2;
    inv.ExternalKsefNumber = FieldText(q, u"numer_ksef_spoza_programu");
}

// ---- construction, company defaults ---------------------------------------------------

bool TInvoiceRepository::IsSupportedProvider(const QString& provider) { return IsInvoiceProviderSupported(provider); }

TInvoiceRepository::TInvoiceRepository(TDbConnection* connection, int companyId) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Repozytorium faktur wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EInvoiceError(
            Format(QStringLiteral("Faktury są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    if (companyId < 1)
        throw EInvoiceError(QStringLiteral("Wybierz firmę, której faktury mają być wystawiane."));
    FDialect = provider.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0 ? isdSqlServer : isdSQLite;
    FCompanyId = companyId;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
    FTransfers = std::make_unique<TTransferRepository>(*connection);
}

TInvoiceRepository::~TInvoiceRepository() = default;

void TInvoiceRepository::CreateSchema()
{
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
    party.Name = company.Name.trimmed().isEmpty() ? company.ShortName : company.Name;
    party.Address.CountryCode = QStringLiteral("PL");
    party.Address.Line1 = company.AddressLine1;
    party.Address.Line2 = company.AddressLine2;
    if (!company.CorrAddressLine1.trimmed().isEmpty()) {
        party.HasCorrespondenceAddress = true;
        party.CorrespondenceAddress.CountryCode = QStringLiteral("PL");
        party.CorrespondenceAddress.Line1 = company.CorrAddressLine1;
        party.CorrespondenceAddress.Line2 = company.CorrAddressLine2;
    }
    if (!company.Email.trimmed().isEmpty() || !company.Phone.trimmed().isEmpty())
        party.Contacts.append(TPartyContact{company.Email, company.Phone});
    return MakePartyEntry(ipkSeller, party);
}

TInvoiceBankAccount TInvoiceRepository::BankAccountFromCompany(const TCompanyBankAccount& account)
{
    TInvoiceBankAccount result;
    result.Number = NormalizeCompanyBankAccount(account).AccountNumber;
    return result;
}

TCompanyBankAccounts TInvoiceRepository::CompanyBankAccounts()
{
    if (!TableExists(*FConnection, QStringLiteral("firma_rachunek")))
        return {};
    return FTransfers->GetAccounts(FCompanyId, true);
}

bool TInvoiceRepository::DefaultBankAccount(const QString& currency, TInvoiceBankAccount& account)
{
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

QString TInvoiceFooterSettings::Validate() const
{
    if (Text1.size() > 3500)
        return Format(QStringLiteral("Pierwszy tekst stopki ma %d znaków - najwyżej %d."), int(Text1.size()), 3500);
    if (Text2.size() > 3500)
        return Format(QStringLiteral("Drugi tekst stopki ma %d znaków - najwyżej %d."), int(Text2.size()), 3500);
    return {};
}

namespace {
QString FooterParameterName(int companyId, int index)
{
    return Format(QStringLiteral("faktura.%d.stopka_%d"), companyId, index);
}
} // namespace

TInvoiceFooterSettings TInvoiceRepository::FooterSettings()
{
    TInvoiceFooterSettings s;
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
    const QString problem = s.Validate();
    if (!problem.isEmpty())
        throw EInvoiceError(problem);
    // The start registers the module; a second registration would raise.
    if (!TDbMigrator::Global().HasModule(QStringLiteral("ParametryProgramu")))
        RegisterProgramParametersMigration();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, QStringLiteral("ParametryProgramu"), error))
        throw EInvoiceError(error);
    RunInTransaction(*FConnection, [&] {
        TProgramParameters params(FConnection);
        params.SetString(FooterParameterName(FCompanyId, 1), s.Text1);
        params.SetString(FooterParameterName(FCompanyId, 2), s.Text2);
    });
}

QString TInvoiceRepository::DefaultIssuePlace()
{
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
    q.Close();
    TCompany company;
    if (FCompanies->FindById(FCompanyId, company))
        return CityFromAddress(company.AddressLine1, company.AddressLine2);
    return {};
}

QString TInvoiceRepository::CityFromAddress(const QString& line1, const QString& line2)
{
    static const QString word = QStringLiteral("\\p{L}+(?:-\\p{L}+)*(?![\\p{L}\\d.-])");
    static const QString words = word + QStringLiteral("(?:(?:[ \\t]+|[ \\t]*-[ \\t]*)") + word + QStringLiteral(")*");
    static const QString postal = QStringLiteral("(?<![\\p{L}\\d-])\\d{2}-\\d{3}(?![\\d-])");
    static const QRegularExpression afterCode(postal + QStringLiteral("[ \\t]+(") + words + QStringLiteral(")"),
                                              QRegularExpression::UseUnicodePropertiesOption);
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
    const QString fromLine2 = city(line2);
    return fromLine2.isEmpty() ? city(line1) : fromLine2;
}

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
    invoice.ContractorId = contractor.Id;
    for (TInvoicePartyEntry& e : invoice.Parties)
        if (e.Kind == ipkBuyer)
            e.Party.ContractorId = contractor.Id;
}

void TInvoiceRepository::InvokeStateHook(const TInvoice& invoice, bool removed, const QString& user)
{
    if (!Provider<InvoiceStateHookProvider>())
        return;
    try {
        Provider<InvoiceStateHookProvider>()(*this, invoice, removed, user);
    } catch (...) {
        // A hook follows a change already written; its failure must not undo it.
    }
}

// ---- statement helpers ------------------------------------------------------------------

QString TInvoiceRepository::WorkingTableName(const QString& table) const
{
    return FDraftId != 0 ? table + QStringLiteral("_rob") : table;
}

TDbQuery& TInvoiceRepository::InsertQuery(const QString& table, const QStringList& columns, bool returning)
{
    // Every table is written with one column list, so the table names the statement.
    const QString name = WorkingTableName(table);
    const QString key = returning ? name + QStringLiteral("|id") : name;
    std::map<QString, std::unique_ptr<TDbQuery>>& cache = FInserts ? *FInserts : FSingleInsert;
    if (!FInserts)
        cache.clear();
    auto found = cache.find(key);
    if (found != cache.end())
        return *found->second;
    QStringList all = columns;
    if (FDraftId != 0)
        all << QStringLiteral("id_dokument_roboczy") << QStringLiteral("id_nadrzedny_roboczy");
    const QString sql = returning && FDialect == isdSqlServer
                            ? QStringLiteral("INSERT INTO %1 (%2) OUTPUT INSERTED.id VALUES (%3)")
                                  .arg(name, Joined(all, {}), Joined(all, QStringLiteral(":")))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(name, Joined(all, {}), Joined(all, QStringLiteral(":")));
    auto fresh = std::make_unique<TDbQuery>(*FConnection, sql);
    TDbQuery& q = *fresh;
    cache.emplace(key, std::move(fresh));
    return q;
}

namespace {
void BindWorkingColumns(TDbQuery& q, const QStringList& columns, int draftId)
{
    if (draftId == 0)
        return;
    SetParamInteger(q, u"id_dokument_roboczy", draftId);
    const QString parentKey = columns.contains(QLatin1String("id_faktura_podmiot")) ? QStringLiteral("id_faktura_podmiot")
                                                                                   : QStringLiteral("id_faktura");
    if (TDbParam* parent = q.FindParam(parentKey))
        q.ParamByName(u"id_nadrzedny_roboczy").SetValue(parent->Value());
    else
        q.ParamByName(u"id_nadrzedny_roboczy").SetNull(ftInteger);
}
} // namespace

int TInvoiceRepository::InsertReturningId(const QString& table, const QStringList& columns, const TFiller& filler)
{
    TDbQuery& q = InsertQuery(table, columns, true);
    filler(q);
    BindWorkingColumns(q, columns, FDraftId);
    int newId = 0;
    if (FDialect == isdSqlServer) {
        q.Open();
        newId = q.Field(0).AsInteger();
        q.Close();
    } else {
        q.ExecSQL();
        TDbQuery id(*FConnection, QStringLiteral("SELECT last_insert_rowid()"));
        id.Open();
        newId = id.Field(0).AsInteger();
    }
    FSingleInsert.clear();
    return newId;
}

void TInvoiceRepository::InsertRow(const QString& table, const QStringList& columns, const TFiller& filler)
{
    TDbQuery& q = InsertQuery(table, columns, false);
    filler(q);
    BindWorkingColumns(q, columns, FDraftId);
    q.ExecSQL();
    FSingleInsert.clear();
}

// ---- saving and loading -------------------------------------------------------------------

bool TInvoiceRepository::FindById(int id, TInvoice& invoice)
{
    invoice = TInvoice{};
    TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM faktura WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        return false;
    ReadInvoiceHeader(q, invoice);
    q.Close();
    ReadChildren(invoice);
    return true;
}

TInvoice TInvoiceRepository::Load(int id)
{
    TInvoice invoice;
    if (!FindById(id, invoice))
        throw EInvoiceError(Format(QStringLiteral("Faktura o identyfikatorze %d nie istnieje w tej firmie."), id));
    return invoice;
}

TInvoiceState TInvoiceRepository::GetState(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT stan FROM faktura WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        throw EInvoiceError(Format(QStringLiteral("Faktura o identyfikatorze %d nie istnieje w tej firmie."), id));
    return InvoiceStateFromCode(q.Field(0).AsInteger());
}

bool TInvoiceRepository::NumberExists(const QString& number, int exceptId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura WHERE id_firma = :id_firma AND "
                                            "numer = :numer AND id <> :id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetText(q, u"numer", number.trimmed());
    SetParamInteger(q, u"id", exceptId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

void TInvoiceRepository::Save(TInvoice& invoice, const QString& user)
{
    if (invoice.Id != 0 && GetState(invoice.Id) != isDraft)
        throw EInvoiceError(
            QStringLiteral("Wystawionej faktury nie można zmieniać - błędy poprawia się fakturą korygującą."));
    if (invoice.State != isDraft)
        throw EInvoiceError(QStringLiteral("Zapisać można tylko fakturę roboczą - do wystawienia służy Issue."));
    if (invoice.External && !invoice.Number.trimmed().isEmpty() && NumberExists(invoice.Number, invoice.Id))
        throw EInvoiceError(
            Format(QStringLiteral("Faktura o numerze %s jest już w programie."), invoice.Number.trimmed()));
    if (!invoice.External)
        invoice.ExternalKsefNumber.clear();
    // Typed, pasted or imported text loses what an XML file cannot carry.
    CleanInvoiceTexts(invoice);
    Calculate(invoice);
    ApplyCashMethod(invoice);
    StoreInvoice(invoice, user);
}

void TInvoiceRepository::StoreInvoice(TInvoice& source, const QString& user)
{
    TInvoice invoice = source;
    const QDateTime now = Clock::Now();
    invoice.CompanyId = FCompanyId;
    invoice.ModifiedBy = user.trimmed();
    invoice.ModifiedAt = now;
    if (invoice.Id == 0) {
        invoice.CreatedBy = user.trimmed();
        invoice.CreatedAt = now;
    }
    RunInTransaction(*FConnection, [&] {
        if (invoice.Id != 0) {
            TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura SET ") + HeaderSetList() +
                                         QStringLiteral(", wersja = :wersja_nowa WHERE id = :id AND id_firma = "
                                                        ":id_firma AND COALESCE(wersja, 0) = :wersja"));
            BindHeader(q, invoice, FCompanyId);
            SetParamInteger(q, u"wersja", invoice.Version);
            SetParamInteger(q, u"wersja_nowa", invoice.Version + 1);
            SetParamInteger(q, u"id", invoice.Id);
            if (q.ExecSQL() == 0)
                throw EInvoiceConflict(QStringLiteral(
                    "Faktura została zmieniona w międzyczasie (inne okno lub stanowisko) - zmian nie zapisano. "
                    "Wczytaj fakturę ponownie."));
            ++invoice.Version;
            DeleteChildren(invoice.Id);
        } else {
            invoice.Id = InsertReturningId(QStringLiteral("faktura"), kHeaderColumns,
                                           [&](TDbQuery& q) { BindHeader(q, invoice, FCompanyId); });
            invoice.Version = 0;
        }
        WriteChildren(invoice);
    });
    source = invoice;
}

void TInvoiceRepository::DeleteChildren(int invoiceId)
{
    if (FDraftId != 0) {
        TDbQuery contacts(*FConnection, QStringLiteral("DELETE FROM faktura_podmiot_kontakt_rob WHERE "
                                                       "id_faktura_podmiot IN (SELECT id FROM faktura_podmiot_rob "
                                                       "WHERE id_faktura = :id_faktura)"));
        SetParamInteger(contacts, u"id_faktura", invoiceId);
        contacts.ExecSQL();
    }
    for (const QString& table : kChildTables) {
        TDbQuery q(*FConnection,
                   QStringLiteral("DELETE FROM %1 WHERE id_faktura = :id_faktura").arg(WorkingTableName(table)));
        SetParamInteger(q, u"id_faktura", invoiceId);
        q.ExecSQL();
    }
}

void TInvoiceRepository::WriteChildren(const TInvoice& inv)
{
    std::map<QString, std::unique_ptr<TDbQuery>> inserts;
    FInserts = &inserts;
    struct TReset {
        std::map<QString, std::unique_ptr<TDbQuery>>*& Field;
        ~TReset() { Field = nullptr; }
    } reset{FInserts};
    const int id = inv.Id;
    const bool pln = IsPln(inv.CurrencyCode);
    for (const TInvoiceSummaryItem& s : inv.Summary) {
        InsertRow(QStringLiteral("faktura_podsumowanie"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kategoria"), QStringLiteral("netto"),
                   QStringLiteral("podatek"), QStringLiteral("podatek_pln")},
                  [&](TDbQuery& q) {
                      const bool taxed = IsTaxedSummaryCategory(s.Category);
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamText(q, u"kategoria", SummaryCategoryCode(s.Category));
                      SetParamCurrency(q, u"netto", s.Net);
                      if (taxed) {
                          SetParamCurrency(q, u"podatek", s.Vat);
                          SetParamCurrency(q, u"podatek_pln", s.VatPln, pln);
                      } else {
                          SetParamNull(q, u"podatek", ftBCD);
                          SetParamNull(q, u"podatek_pln", ftBCD);
                      }
                  });
    }
    for (const TInvoiceLine& l : inv.Lines)
        InsertRow(QStringLiteral("faktura_wiersz"), kLineColumns,
                  [&](TDbQuery& q) { BindLine(q, l, id, inv.Calculation); });
    for (const TInvoiceLine& l : inv.OrderLines)
        InsertRow(QStringLiteral("faktura_zamowienie_wiersz"), kOrderLineColumns,
                  [&](TDbQuery& q) { BindLine(q, l, id, inv.Calculation); });

    const TInvoiceParties buyers = inv.BuyerParties();
    bool jst = false, gv = false;
    for (const auto& e : inv.Parties) {
        if (e.Kind == ipkThirdParty && e.Party.Role == rlJstRecipient)
            jst = true;
        if (e.Kind == ipkThirdParty && e.Party.Role == rlVatGroupRecipient)
            gv = true;
    }
    QHash<int, int> partyPositions;
    for (const TInvoicePartyEntry& e : inv.Parties) {
        const int position = partyPositions.value(e.Kind, 0);
        partyPositions[e.Kind] = position + 1;
        const TInvoiceParty& p = e.Party;
        const bool third = e.Kind == ipkThirdParty;
        const int partyRow = InsertReturningId(QStringLiteral("faktura_podmiot"), kPartyColumns, [&](TDbQuery& q) {
            SetParamInteger(q, u"id_faktura", id);
            SetParamInteger(q, u"rodzaj", PartyKindCode(e.Kind));
            SetParamInteger(q, u"kolejnosc", position);
            SetParamInteger(q, u"id_kontrahent", p.ContractorId, true);
            SetParamInteger(q, u"rola", third ? PartyRoleCode(p.Role) : 0, false);
            if (!third)
                SetParamNull(q, u"rola", ftSmallint);
            SetText(q, u"opis_roli", third && p.Role == rlOther ? p.OtherRoleDescription : QString());
            if (third && p.HasShare)
                SetParamFloat(q, u"udzial", p.Share);
            else
                SetParamNull(q, u"udzial", ftFloat);
            SetText(q, u"id_nabywcy", p.BuyerKey);
            SetText(q, u"nazwa", p.Name);
            SetParamInteger(q, u"rodzaj_identyfikatora", TaxIdTypeCode(p.TaxIdType));
            SetText(q, u"kraj_identyfikatora", p.TaxIdCountry);
            SetText(q, u"identyfikator_podatkowy", p.TaxId);
            SetText(q, u"prefiks_podatnika", e.TaxpayerPrefix);
            SetText(q, u"eori", p.Eori);
            SetText(q, u"kod_kraju", p.Address.CountryCode);
            SetText(q, u"adres_linia1", p.Address.Line1);
            SetText(q, u"adres_linia2", p.Address.Line2);
            SetText(q, u"gln", p.Address.Gln);
            SetParamBoolean(q, u"ma_adres_koresp", p.HasCorrespondenceAddress);
            SetText(q, u"koresp_kod_kraju", p.CorrespondenceAddress.CountryCode);
            SetText(q, u"koresp_adres_linia1", p.CorrespondenceAddress.Line1);
            SetText(q, u"koresp_adres_linia2", p.CorrespondenceAddress.Line2);
            SetText(q, u"koresp_gln", p.CorrespondenceAddress.Gln);
            SetText(q, u"numer_klienta", p.CustomerNo);
            SetParamBoolean(q, u"jst", e.Kind == ipkBuyer && jst);
            SetParamBoolean(q, u"gv", e.Kind == ipkBuyer && gv);
            SetParamInteger(q, u"status_podatnika", e.TaxpayerStatus, true);
            SetParamInteger(q, u"rola_upowaznionego", e.AuthorizedRole, true);
        });
        int contactNo = 0;
        for (const TPartyContact& c : p.Contacts) {
            if (c.IsEmpty())
                continue;
            ++contactNo;
            InsertRow(QStringLiteral("faktura_podmiot_kontakt"),
                      {QStringLiteral("id_faktura_podmiot"), QStringLiteral("kolejnosc"), QStringLiteral("email"),
                       QStringLiteral("telefon")},
                      [&](TDbQuery& q) {
                          SetParamInteger(q, u"id_faktura_podmiot", partyRow);
                          SetParamInteger(q, u"kolejnosc", contactNo);
                          SetText(q, u"email", c.Email);
                          SetText(q, u"telefon", c.Phone);
                      });
        }
    }
    Q_UNUSED(buyers);

    int n = 0;
    for (const auto& r : inv.Corrected) {
        ++n;
        InsertRow(QStringLiteral("faktura_korygowana"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("id_faktura_korygowana"),
                   QStringLiteral("numer"), QStringLiteral("data_wystawienia"), QStringLiteral("numer_ksef")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", n);
                      SetParamInteger(q, u"id_faktura_korygowana", r.InvoiceId, true);
                      SetText(q, u"numer", r.Number);
                      SetParamDate(q, u"data_wystawienia", r.IssueDate);
                      SetText(q, u"numer_ksef", r.KsefNumber);
                  });
    }
    n = 0;
    for (const auto& r : inv.Advances) {
        ++n;
        InsertRow(QStringLiteral("faktura_zaliczka"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("id_faktura_zaliczkowa"),
                   QStringLiteral("numer"), QStringLiteral("numer_ksef")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", n);
                      SetParamInteger(q, u"id_faktura_zaliczkowa", r.InvoiceId, true);
                      SetText(q, u"numer", r.Number);
                      SetText(q, u"numer_ksef", r.KsefNumber);
                  });
    }
    n = 0;
    for (const auto& r : inv.AdvancePayments) {
        ++n;
        InsertRow(QStringLiteral("faktura_zaliczka_czesciowa"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("data_zaplaty"),
                   QStringLiteral("kwota"), QStringLiteral("kurs_waluty")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", n);
                      SetParamDate(q, u"data_zaplaty", r.PaymentDate);
                      SetParamCurrency(q, u"kwota", r.Amount);
                      SetParamFloat(q, u"kurs_waluty", r.ExchangeRate, true);
                  });
    }
    QHash<int, int> documentPositions;
    for (const auto& r : inv.Documents) {
        const int position = ++documentPositions[r.Kind];
        InsertRow(QStringLiteral("faktura_dokument"),
                  {QStringLiteral("id_faktura"), QStringLiteral("rodzaj"), QStringLiteral("kolejnosc"),
                   QStringLiteral("numer"), QStringLiteral("data_dokumentu")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"rodzaj", DocumentKindCode(r.Kind));
                      SetParamInteger(q, u"kolejnosc", position);
                      SetText(q, u"numer", r.Number);
                      SetParamDate(q, u"data_dokumentu", r.DocumentDate);
                  });
    }
    n = 0;
    for (const auto& r : inv.Descriptions) {
        ++n;
        InsertRow(QStringLiteral("faktura_opis"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("nr_wiersza"),
                   QStringLiteral("klucz"), QStringLiteral("wartosc")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", n);
                      SetParamInteger(q, u"nr_wiersza", r.LineNo, true);
                      SetParamText(q, u"klucz", r.Key);
                      SetParamText(q, u"wartosc", r.Value);
                  });
    }
    QHash<int, int> settlementPositions;
    for (const auto& r : inv.Settlements) {
        const int position = ++settlementPositions[r.Kind];
        InsertRow(QStringLiteral("faktura_rozliczenie"),
                  {QStringLiteral("id_faktura"), QStringLiteral("rodzaj"), QStringLiteral("kolejnosc"),
                   QStringLiteral("kwota"), QStringLiteral("powod")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"rodzaj", SettlementEntryKindCode(r.Kind));
                      SetParamInteger(q, u"kolejnosc", position);
                      SetParamCurrency(q, u"kwota", r.Amount);
                      SetParamText(q, u"powod", r.Reason);
                  });
    }
    n = 0;
    for (const auto& r : inv.PaymentTerms) {
        ++n;
        InsertRow(QStringLiteral("faktura_termin_platnosci"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("termin"),
                   QStringLiteral("ilosc"), QStringLiteral("jednostka"), QStringLiteral("zdarzenie_poczatkowe")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", n);
                      SetParamDate(q, u"termin", r.DueDate);
                      SetParamInteger(q, u"ilosc", r.Quantity, true);
                      SetText(q, u"jednostka", r.UnitName);
                      SetText(q, u"zdarzenie_poczatkowe", r.StartEvent);
                  });
    }
    n = 0;
    for (const auto& r : inv.Payments) {
        ++n;
        InsertRow(QStringLiteral("faktura_zaplata"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("kwota"),
                   QStringLiteral("data_zaplaty"), QStringLiteral("forma_platnosci"),
                   QStringLiteral("opis_innej_platnosci")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", n);
                      SetParamCurrency(q, u"kwota", r.Amount);
                      SetParamDate(q, u"data_zaplaty", r.PaymentDate);
                      SetParamInteger(q, u"forma_platnosci", PaymentFormCode(r.Form), true);
                      SetText(q, u"opis_innej_platnosci", r.OtherDescription);
                  });
    }
    int own = 0, factor = 0;
    for (const auto& r : inv.BankAccounts) {
        const int position = r.Factor ? ++factor : ++own;
        InsertRow(QStringLiteral("faktura_rachunek"),
                  {QStringLiteral("id_faktura"), QStringLiteral("kolejnosc"), QStringLiteral("rachunek_faktora"),
                   QStringLiteral("numer"), QStringLiteral("swift"), QStringLiteral("rachunek_wlasny_banku"),
                   QStringLiteral("nazwa_banku"), QStringLiteral("opis")},
                  [&](TDbQuery& q) {
                      SetParamInteger(q, u"id_faktura", id);
                      SetParamInteger(q, u"kolejnosc", position);
                      SetParamBoolean(q, u"rachunek_faktora", r.Factor);
                      SetParamText(q, u"numer", r.Number);
                      SetText(q, u"swift", r.Swift);
                      SetParamInteger(q, u"rachunek_wlasny_banku", r.OwnBankType, true);
                      SetText(q, u"nazwa_banku", r.BankName);
                      SetText(q, u"opis", r.Description);
                  });
    }
    n = 0;
    for (const auto& v : inv.NewVehicles) {
        ++n;
        InsertRow(QStringLiteral("faktura_nowy_srodek_transportu"), kVehicleColumns, [&](TDbQuery& q) {
            SetParamInteger(q, u"id_faktura", id);
            SetParamInteger(q, u"kolejnosc", n);
            SetParamInteger(q, u"nr_wiersza", v.LineNo);
            SetParamDate(q, u"data_dopuszczenia", v.ApprovalDate);
            SetParamInteger(q, u"rodzaj", v.Kind);
            SetParamText(q, u"przebieg_lub_godziny", v.MileageOrHours);
            SetText(q, u"marka", v.Make);
            SetText(q, u"model", v.Model);
            SetText(q, u"kolor", v.Color);
            SetText(q, u"numer_rejestracyjny", v.RegistrationNo);
            SetText(q, u"rok_produkcji", v.ProductionYear);
            SetText(q, u"numer_vin", v.Vin);
            SetText(q, u"numer_nadwozia", v.BodyNo);
            SetText(q, u"numer_podwozia", v.ChassisNo);
            SetText(q, u"numer_ramy", v.FrameNo);
            SetText(q, u"typ", v.VehicleType);
            SetText(q, u"numer_kadluba", v.HullNo);
            SetText(q, u"numer_fabryczny", v.SerialNo);
        });
    }
}

void TInvoiceRepository::ReadChildren(TInvoice& inv)
{
    auto open = [&](const QString& sql) {
        auto q = std::make_unique<TDbQuery>(*FConnection, sql);
        SetParamInteger(*q, u"id_faktura", inv.Id);
        q->Open();
        return q;
    };
    auto table = [&](const char* name) { return WorkingTableName(QString::fromLatin1(name)); };
    {
        auto q = open(QStringLiteral("SELECT kategoria, netto, podatek, podatek_pln FROM %1 WHERE id_faktura = "
                                     ":id_faktura").arg(table("faktura_podsumowanie")));
        for (; !q->Eof(); q->Next()) {
            TVatSummaryCategory category;
            if (!TrySummaryCategoryFromCode(FieldText(*q, u"kategoria"), category))
                continue;
            TInvoiceSummaryArrayHelper::Accumulate(inv.Summary, category, FieldCurrency(*q, u"netto"),
                                                   FieldCurrency(*q, u"podatek"), FieldCurrency(*q, u"podatek_pln"));
        }
        TInvoiceSummaryArrayHelper::Sort(inv.Summary);
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY stan_przed DESC, "
                                     "nr_wiersza").arg(table("faktura_wiersz")));
        for (; !q->Eof(); q->Next())
            inv.Lines.append(ReadLine(*q, false));
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY stan_przed DESC, "
                                     "nr_wiersza").arg(table("faktura_zamowienie_wiersz")));
        for (; !q->Eof(); q->Next())
            inv.OrderLines.append(ReadLine(*q, true));
    }
    QHash<int, int> partyIndex;
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY rodzaj, kolejnosc")
                          .arg(table("faktura_podmiot")));
        for (; !q->Eof(); q->Next()) {
            TInvoicePartyEntry e;
            e.Kind = PartyKindFromCode(FieldInteger(*q, u"rodzaj"));
            TInvoiceParty& p = e.Party;
            p.ContractorId = FieldInteger(*q, u"id_kontrahent");
            if (!q->FieldByName(u"rola").IsNull())
                p.Role = PartyRoleOfCode(FieldInteger(*q, u"rola"));
            p.OtherRoleDescription = FieldText(*q, u"opis_roli");
            p.HasShare = !q->FieldByName(u"udzial").IsNull();
            p.Share = FieldFloat(*q, u"udzial");
            p.BuyerKey = FieldText(*q, u"id_nabywcy");
            p.Name = FieldText(*q, u"nazwa");
            p.TaxIdType = TaxIdTypeOfCode(FieldInteger(*q, u"rodzaj_identyfikatora"));
            p.TaxIdCountry = FieldText(*q, u"kraj_identyfikatora");
            p.TaxId = FieldText(*q, u"identyfikator_podatkowy");
            e.TaxpayerPrefix = FieldText(*q, u"prefiks_podatnika");
            p.Eori = FieldText(*q, u"eori");
            p.Address.CountryCode = FieldText(*q, u"kod_kraju");
            p.Address.Line1 = FieldText(*q, u"adres_linia1");
            p.Address.Line2 = FieldText(*q, u"adres_linia2");
            p.Address.Gln = FieldText(*q, u"gln");
            p.HasCorrespondenceAddress = FieldFlag(*q, u"ma_adres_koresp");
            p.CorrespondenceAddress.CountryCode = FieldText(*q, u"koresp_kod_kraju");
            p.CorrespondenceAddress.Line1 = FieldText(*q, u"koresp_adres_linia1");
            p.CorrespondenceAddress.Line2 = FieldText(*q, u"koresp_adres_linia2");
            p.CorrespondenceAddress.Gln = FieldText(*q, u"koresp_gln");
            p.CustomerNo = FieldText(*q, u"numer_klienta");
            e.TaxpayerStatus = FieldInteger(*q, u"status_podatnika");
            e.AuthorizedRole = FieldInteger(*q, u"rola_upowaznionego");
            partyIndex.insert(FieldInteger(*q, u"id"), int(inv.Parties.size()));
            inv.Parties.append(e);
        }
    }
    {
        auto q = open(QStringLiteral("SELECT k.id_faktura_podmiot, k.email, k.telefon FROM %1 k JOIN %2 p ON p.id = "
                                     "k.id_faktura_podmiot WHERE p.id_faktura = :id_faktura ORDER BY "
                                     "k.id_faktura_podmiot, k.kolejnosc")
                          .arg(table("faktura_podmiot_kontakt"), table("faktura_podmiot")));
        for (; !q->Eof(); q->Next()) {
            const int row = FieldInteger(*q, u"id_faktura_podmiot");
            if (!partyIndex.contains(row))
                continue;
            inv.Parties[partyIndex.value(row)].Party.Contacts.append(
                TPartyContact{FieldText(*q, u"email"), FieldText(*q, u"telefon")});
        }
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_korygowana")));
        for (; !q->Eof(); q->Next())
            inv.Corrected.append(TInvoiceCorrectedRef{FieldInteger(*q, u"id_faktura_korygowana"),
                                                      FieldText(*q, u"numer"), FieldDate(*q, u"data_wystawienia"),
                                                      FieldText(*q, u"numer_ksef")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_zaliczka")));
        for (; !q->Eof(); q->Next())
            inv.Advances.append(TInvoiceAdvanceRef{FieldInteger(*q, u"id_faktura_zaliczkowa"),
                                                   FieldText(*q, u"numer"), FieldText(*q, u"numer_ksef")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_zaliczka_czesciowa")));
        for (; !q->Eof(); q->Next())
            inv.AdvancePayments.append(TInvoiceAdvancePayment{
                FieldDate(*q, u"data_zaplaty"), FieldCurrency(*q, u"kwota"), FieldFloat(*q, u"kurs_waluty")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY rodzaj, kolejnosc")
                          .arg(table("faktura_dokument")));
        for (; !q->Eof(); q->Next())
            inv.Documents.append(TInvoiceDocumentRef{TInvoiceDocumentKind(FieldInteger(*q, u"rodzaj") - 1),
                                                     FieldText(*q, u"numer"), FieldDate(*q, u"data_dokumentu")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_opis")));
        for (; !q->Eof(); q->Next())
            inv.Descriptions.append(TInvoiceDescription{FieldInteger(*q, u"nr_wiersza"), FieldText(*q, u"klucz"),
                                                        FieldText(*q, u"wartosc")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY rodzaj, kolejnosc")
                          .arg(table("faktura_rozliczenie")));
        for (; !q->Eof(); q->Next())
            inv.Settlements.append(TInvoiceSettlementItem{TSettlementEntryKind(FieldInteger(*q, u"rodzaj") - 1),
                                                          FieldCurrency(*q, u"kwota"), FieldText(*q, u"powod")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_termin_platnosci")));
        for (; !q->Eof(); q->Next())
            inv.PaymentTerms.append(TInvoicePaymentTerm{FieldDate(*q, u"termin"), FieldInteger(*q, u"ilosc"),
                                                        FieldText(*q, u"jednostka"),
                                                        FieldText(*q, u"zdarzenie_poczatkowe")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_zaplata")));
        for (; !q->Eof(); q->Next())
            inv.Payments.append(TInvoicePayment{FieldCurrency(*q, u"kwota"), FieldDate(*q, u"data_zaplaty"),
                                                PaymentFormFromCode(FieldInteger(*q, u"forma_platnosci")),
                                                FieldText(*q, u"opis_innej_platnosci")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY rachunek_faktora, "
                                     "kolejnosc").arg(table("faktura_rachunek")));
        for (; !q->Eof(); q->Next())
            inv.BankAccounts.append(TInvoiceBankAccount{
                FieldFlag(*q, u"rachunek_faktora"), FieldText(*q, u"numer"), FieldText(*q, u"swift"),
                FieldInteger(*q, u"rachunek_wlasny_banku"), FieldText(*q, u"nazwa_banku"), FieldText(*q, u"opis")});
    }
    {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE id_faktura = :id_faktura ORDER BY kolejnosc")
                          .arg(table("faktura_nowy_srodek_transportu")));
        for (; !q->Eof(); q->Next()) {
            TInvoiceNewVehicle v;
            v.LineNo = FieldInteger(*q, u"nr_wiersza");
            v.ApprovalDate = FieldDate(*q, u"data_dopuszczenia");
            v.Kind = FieldInteger(*q, u"rodzaj");
            v.MileageOrHours = FieldText(*q, u"przebieg_lub_godziny");
            v.Make = FieldText(*q, u"marka");
            v.Model = FieldText(*q, u"model");
            v.Color = FieldText(*q, u"kolor");
            v.RegistrationNo = FieldText(*q, u"numer_rejestracyjny");
            v.ProductionYear = FieldText(*q, u"rok_produkcji");
            v.Vin = FieldText(*q, u"numer_vin");
            v.BodyNo = FieldText(*q, u"numer_nadwozia");
            v.ChassisNo = FieldText(*q, u"numer_podwozia");
            v.FrameNo = FieldText(*q, u"numer_ramy");
            v.VehicleType = FieldText(*q, u"typ");
            v.HullNo = FieldText(*q, u"numer_kadluba");
            v.SerialNo = FieldText(*q, u"numer_fabryczny");
            inv.NewVehicles.append(v);
        }
    }
    if (FDraftId != 0)
        return;
    {
        auto q = open(QStringLiteral("SELECT srodowisko, stan, numer_ksef, data_przyjecia, skrot_pliku, tryb_offline, "
                                     "kod_qr_offline, termin_wysylki, przyczyna_offline, koniec_awarii FROM "
                                     "faktura_ksef WHERE id_faktura = :id_faktura"));
        if (!q->Eof()) {
            TInvoiceKsefInfo& k = inv.Ksef;
            k.Exists = true;
            k.EnvironmentCode = FieldText(*q, u"srodowisko");
            k.State = KsefInvoiceStateFromCode(FieldInteger(*q, u"stan"));
            k.KsefNumber = FieldText(*q, u"numer_ksef");
            k.AcceptedAt = FieldDateTime(*q, u"data_przyjecia");
            k.FileHash = FieldText(*q, u"skrot_pliku");
            k.Offline = FieldFlag(*q, u"tryb_offline");
            k.OfflineQrUrl = FieldText(*q, u"kod_qr_offline");
            k.SendDeadline = FieldDate(*q, u"termin_wysylki");
            k.OfflineReason = KsefOfflineReasonFromCode(FieldInteger(*q, u"przyczyna_offline"));
            k.OfflineEndDate = FieldDate(*q, u"koniec_awarii");
        }
    }
    {
        auto q = open(QStringLiteral("SELECT id_faktura FROM faktura_poza_ksef WHERE id_faktura = :id_faktura"));
        if (!q->Eof())
            inv.Ksef.OutsideKsef = true;
    }
}

TInvoiceSummaryArray TInvoiceRepository::AdvanceSummaries(const TInvoice& invoice)
{
    TInvoiceSummaryArray result;
    if (invoice.Kind != ikSettlement)
        return result;
    for (const auto& advance : invoice.Advances) {
        if (advance.InvoiceId == 0)
            continue;
        TDbQuery q(*FConnection, QStringLiteral("SELECT s.kategoria, s.netto, s.podatek, s.podatek_pln FROM "
                                                "faktura_podsumowanie s JOIN faktura f ON f.id = s.id_faktura WHERE "
                                                "s.id_faktura = :id AND f.id_firma = :id_firma"));
        SetParamInteger(q, u"id", advance.InvoiceId);
        SetParamInteger(q, u"id_firma", FCompanyId);
        for (q.Open(); !q.Eof(); q.Next()) {
            TVatSummaryCategory category;
            if (TrySummaryCategoryFromCode(FieldText(q, u"kategoria"), category))
                TInvoiceSummaryArrayHelper::Accumulate(result, category, FieldCurrency(q, u"netto"),
                                                       FieldCurrency(q, u"podatek"), FieldCurrency(q, u"podatek_pln"));
        }
    }
    return result;
}

void TInvoiceRepository::Calculate(TInvoice& invoice)
{
    TInvoiceCalculator::Calculate(invoice, AdvanceSummaries(invoice));
}

bool TInvoiceRepository::HasKsefRecord(int invoiceId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_ksef WHERE id_faktura = :id_faktura"));
    SetParamInteger(q, u"id_faktura", invoiceId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// ---- working copies -------------------------------------------------------------------------

namespace {
// Puts the repository back on the real tables however the operation ends.
struct TDraftScope {
    int& Field;
    TDraftScope(int& field, int draftId) : Field(field) { Field = draftId; }
    ~TDraftScope() { Field = 0; }
};
} // namespace

TInvoice TInvoiceRepository::LoadDraft(int draftId, int headerRowId)
{
    if (draftId < 1)
        throw EInvoiceError(QStringLiteral("Podaj wersję roboczą faktury."));
    TDraftScope scope(FDraftId, draftId);
    TInvoice invoice;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM faktura_rob WHERE id = :id AND id_dokument_roboczy = "
                                                ":id_dokument_roboczy"));
        SetParamInteger(q, u"id", headerRowId);
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        q.Open();
        if (q.Eof())
            throw EInvoiceError(Format(QStringLiteral("Wersja robocza faktury %d nie istnieje."), draftId));
        ReadInvoiceHeader(q, invoice);
    }
    invoice.Id = headerRowId;
    ReadChildren(invoice);
    invoice.Id = 0;
    for (auto& l : invoice.Lines)
        l.Id = 0;
    for (auto& l : invoice.OrderLines)
        l.Id = 0;
    return invoice;
}

void TInvoiceRepository::StoreDraft(int draftId, int headerRowId, const TInvoice& source)
{
    if (draftId < 1)
        throw EInvoiceError(QStringLiteral("Podaj wersję roboczą faktury."));
    TInvoice invoice = source;
    invoice.Id = headerRowId;
    TDraftScope scope(FDraftId, draftId);
    RunInTransaction(*FConnection, [&] {
        TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura_rob SET ") + HeaderSetList() +
                                     QStringLiteral(" WHERE id = :id AND id_dokument_roboczy = :id_dokument_roboczy"));
        BindHeader(q, invoice, FCompanyId);
        SetParamInteger(q, u"id", headerRowId);
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        if (q.ExecSQL() == 0)
            throw EInvoiceError(Format(QStringLiteral("Wersja robocza faktury %d nie istnieje."), draftId));
        DeleteChildren(headerRowId);
        WriteChildren(invoice);
    });
}

} // namespace vendaro
