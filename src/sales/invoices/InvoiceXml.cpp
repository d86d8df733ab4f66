/*
 * Builds the FA(3) XML text of an invoice and registers the schemas that describe it.
 * TInvoiceXml::Build creates one TXmlWriter and hands it down through the Write functions, which
 * append to it, so the order of calls is the order of elements in the document and each Open needs
 * its matching Close. The parts go out as header, seller, buyer parties, authorized party, invoice
 * body and footer, with WriteFa producing the body from smaller writers. Values are written as the
 * invoice holds them: a missing seller, for instance, just leaves its block out, so completeness
 * has to be settled before the call.
 */
#include "sales/invoices/InvoiceXml.h"

#include "core/Logger.h"
#include "core/ProgramTitle.h"
#include "core/schemas/BuiltInSchemas.h"

#ifndef VENDARO_PROGRAM_WEB_ADDRESS
// Used only when the build does not define the address itself. A replacement must also be a string
// literal, because ProgramWebAddress wraps it in QStringLiteral.
#define VENDARO_PROGRAM_WEB_ADDRESS "https://www.halvosoftware.pl"
#endif

namespace vendaro {

// Build puts this into the root's xmlns attribute. It has to stay in step with the schema file
// named below and with the form code and schema version that Build writes in the header.
const QString FaNamespace = QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/");
const QString FaSchemaFile = QStringLiteral("schemat_FA(3)_v1-0E.xsd");

// The invoice schema must stay first: RegisterInvoiceXmlSchemas gives the structure and code to
// entry 0 by position.
QStringList FaSchemaPaths()
{
    return {QStringLiteral("ksef/") + FaSchemaFile, QStringLiteral("common/StrukturyDanych_v10-0E.xsd"),
            QStringLiteral("common/ElementarneTypyDanych_v10-0E.xsd"), QStringLiteral("common/KodyKrajow_v10-0E.xsd")};
}

// Registration is all or nothing: the files are all read first, so one that cannot be read throws
// before anything is registered. The exception ends here as a logged warning and the caller is not
// told.
void RegisterInvoiceXmlSchemas()
{
    try {
        TXmlSchemaFiles files;
        for (const QString& path : FaSchemaPaths())
            files.append(ReadBuiltInSchemaFile(path));
        // Only the invoice schema carries a structure and a code, which tell it apart from the
        // three shared type files that follow it.
        files[0].Structure = QStringLiteral("FA");
        files[0].Code = QStringLiteral("FA (3)");
        RegisterBuiltInSchemaFiles(files);
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("Brak wbudowanego schematu faktury FA(3): ") + e.Message());
    }
}

namespace {

// The attribution: the program's name in the placeholder, the maker's page after it.
QString AttributionTemplate()
{
    // The %s is never passed to a formatting function; AttributionParts cuts the text at it.
    // Editing this wording or the address also changes what IsProgramAttributionText recognises.
    return QStringLiteral("Faktura wystawiona w programie %s - ") + ProgramWebAddress() +
           QStringLiteral(" w sekcji \"Programy\"");
}

// The template's text before and after the placeholder.
QPair<QString, QString> AttributionParts()
{
    const QString pattern = AttributionTemplate();
    // The template must contain the placeholder. Without it the index would be -1, left(-1) would
    // return the whole text and the tail would repeat nearly all of it.
    const qsizetype at = pattern.indexOf(QLatin1String("%s"));
    // The 2 skips the two characters of %s, so neither part contains the placeholder.
    return {pattern.left(at), pattern.mid(at + 2)};
}

} // namespace

QString ProgramWebAddress() { return QStringLiteral(VENDARO_PROGRAM_WEB_ADDRESS); }

// A title that is empty or only spaces falls back to a fixed name, so the result is never blank.
QString DefaultSystemInfo()
{
    const QString title = AppProgramTitle().trimmed();
    return title.isEmpty() ? QStringLiteral("Vendaro") : title;
}

// Fills the gap between the two parts with the current program title. With the title Vendaro the
// text starts "Faktura wystawiona w programie Vendaro - " and goes on with the address and the
// section name.
QString ProgramAttributionText()
{
    const auto [head, tail] = AttributionParts();
    return head + DefaultSystemInfo() + tail;
}

// Compares only the fixed text around the program name, so an attribution made under another title
// is still recognised. The match is case-sensitive and ignores spaces at both ends.
bool IsProgramAttributionText(const QString& text)
{
    const auto parts = AttributionParts();
    const QString head = parts.first.trimmed();
    const QString tail = parts.second.trimmed();
    const QString t = text.trimmed();
    // The length test stops the head and the tail from matching the same characters of a short
    // text. An empty program name still passes, as the size may equal the sum.
    return t.size() >= head.size() + tail.size() && t.startsWith(head) && t.endsWith(tail);
}

namespace fa {

namespace {

const QString One = QStringLiteral("1");

QString Int(int value) { return QString::number(value); }

// For elements whose mere presence states a fact. Callers leave the element out, or write its
// opposite such as P_19N, when the fact does not hold.
void Marker(TXmlWriter& w, QStringView name) { w.Element(name, One); }

} // namespace

// The Z suffix is added without any conversion, so the moment must already be in UTC. Milliseconds
// are dropped and each part is padded to two digits: 9:05:07 becomes T09:05:07Z.
QString FormatXmlCreationTime(const QDateTime& moment)
{
    const QTime t = moment.time();
    return FormatXmlDate(moment.date()) +
           QStringLiteral("T%1:%2:%3Z")
               .arg(t.hour(), 2, 10, QLatin1Char('0'))
               .arg(t.minute(), 2, 10, QLatin1Char('0'))
               .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// The first address line decides whether the block exists. When it is blank nothing is written,
// even if a country, a second line or a GLN is filled in.
void WriteFaAddress(TXmlWriter& w, QStringView name, const TContractorAddress& address)
{
    if (address.Line1.trimmed().isEmpty())
        return;
    w.Open(name);
    // Only an empty country code is taken as Poland; any other value goes out unchanged.
    w.Element(u"KodKraju", address.CountryCode.isEmpty() ? QStringLiteral("PL") : address.CountryCode);
    w.Element(u"AdresL1", address.Line1);
    w.Optional(u"AdresL2", address.Line2);
    w.Optional(u"GLN", address.Gln);
    w.Close(name);
}

// Writes at most three contacts. The element names come from the caller because the seller and the
// authorized party use different ones for the same data.
void WriteFaContacts(TXmlWriter& w, const TPartyContacts& contacts, QStringView emailName, QStringView phoneName)
{
    int written = 0;
    for (const TPartyContact& c : contacts) {
        if (written >= 3)
            break;
        // Empty contacts are skipped before counting, so they do not use up the limit: of five
        // contacts with the second one empty, the first, third and fourth are written.
        if (c.IsEmpty())
            continue;
        w.Open(u"DaneKontaktowe");
        w.Optional(emailName, c.Email);
        w.Optional(phoneName, c.Phone);
        w.Close(u"DaneKontaktowe");
        ++written;
    }
}

// The kind of tax identifier selects the elements, and exactly one kind is written before the
// name.
void WriteFaPartyIdentity(TXmlWriter& w, const TInvoiceParty& party)
{
    w.Open(u"DaneIdentyfikacyjne");
    switch (party.TaxIdType) {
    case tiNip: w.Element(u"NIP", party.TaxId); break;
    case tiEuVat:
        w.Element(u"KodUE", party.TaxIdCountry);
        w.Element(u"NrVatUE", party.TaxId);
        break;
    case tiOther:
        w.Optional(u"KodKraju", party.TaxIdCountry);
        w.Element(u"NrID", party.TaxId);
        break;
    case tiNone:
    // An internal identifier is treated here like a missing one: the marker is written and the
    // identifier itself is not.
    case tiInternal: Marker(w, u"BrakID"); break;
    }
    w.Optional(u"Nazwa", party.Name);
    w.Close(u"DaneIdentyfikacyjne");
}

// Serves both the current seller and, on a correction, the seller's data before it. The earlier
// data goes into Podmiot1K, which gets no EORI number, correspondence address, contacts or
// taxpayer status. The tax number is written as a NIP whatever the party's identifier type says.
void WriteFaSeller(TXmlWriter& w, const TInvoicePartyEntry& entry, bool before)
{
    const TInvoiceParty& p = entry.Party;
    const QStringView block = before ? QStringView(u"Podmiot1K") : QStringView(u"Podmiot1");
    w.Open(block);
    w.Optional(u"PrefiksPodatnika", entry.TaxpayerPrefix);
    if (!before)
        w.Optional(u"NrEORI", p.Eori);
    w.Open(u"DaneIdentyfikacyjne");
    w.Element(u"NIP", p.TaxId);
    w.Element(u"Nazwa", p.Name);
    w.Close(u"DaneIdentyfikacyjne");
    WriteFaAddress(w, u"Adres", p.Address);
    if (!before) {
        if (p.HasCorrespondenceAddress)
            WriteFaAddress(w, u"AdresKoresp", p.CorrespondenceAddress);
        WriteFaContacts(w, p.Contacts, u"Email", u"Telefon");
        // Zero stands for no status, so nothing is written for it.
        if (entry.TaxpayerStatus > 0)
            w.Element(u"StatusInfoPodatnika", Int(entry.TaxpayerStatus));
    }
    w.Close(block);
}

// The gross flag switches the price and the value together: P_9B with P_11A for gross, P_9A with
// P_11 for net. They must not be mixed, so both tests use the same flag, which WriteFa takes from
// the invoice's calculation method.
void WriteFaLine(TXmlWriter& w, const TInvoiceLine& line, bool gross, bool correction)
{
    w.Open(u"FaWiersz");
    w.Element(u"NrWierszaFa", Int(line.LineNo));
    w.Optional(u"UU_ID", line.UuId);
    if (line.SaleDate.isValid())
        w.Element(u"P_6A", FormatXmlDate(line.SaleDate));
    w.Optional(u"P_7", line.Name);
    w.Optional(u"Indeks", line.Index);
    w.Optional(u"GTIN", line.Gtin);
    w.Optional(u"PKWiU", line.Pkwiu);
    w.Optional(u"CN", line.Cn);
    w.Optional(u"PKOB", line.Pkob);
    w.Optional(u"P_8A", line.UnitName);
    // A line may state only its value (a discount, a correction of the value
    // alone): without a quantity and a price neither is written, as 0 would
    // state a quantity and a price the line does not have.
    const double price = gross ? line.GrossPrice : line.NetPrice;
    // One nonzero figure is enough to write both. Quantity 3 at price 0 gives P_8B and a zero
    // price, while a line with both at 0 and a value of -50 gives only the value.
    const bool quantityAndPrice = line.Quantity != 0 || price != 0;
    if (quantityAndPrice) {
        w.Element(u"P_8B", FormatXmlQuantity(line.Quantity));
        w.Element(gross ? QStringView(u"P_9B") : QStringView(u"P_9A"), FormatXmlPrice(price));
    }
    if (line.Discount != 0)
        w.Element(u"P_10", FormatXmlPrice(line.Discount));
    if (gross)
        w.Element(u"P_11A", FormatXmlAmount(line.GrossValue));
    else
        w.Element(u"P_11", FormatXmlAmount(line.NetValue));
    if (!line.VatAmount.IsZero())
        w.Element(u"P_11Vat", FormatXmlAmount(line.VatAmount));
    w.Optional(u"P_12", line.VatRate);
    if (line.OssRate != 0)
        w.Element(u"P_12_XII", FormatXmlDecimal(line.OssRate, 2));
    if (line.Annex15)
        Marker(w, u"P_12_Zal_15");
    if (!line.ExciseAmount.IsZero())
        w.Element(u"KwotaAkcyzy", FormatXmlAmount(line.ExciseAmount));
    w.Optional(u"GTU", line.Gtu);
    w.Optional(u"Procedura", line.ProcedureCode);
    if (line.ExchangeRate != 0)
        w.Element(u"KursWaluty", FormatXmlQuantity(line.ExchangeRate));
    // Both conditions are needed: the marker belongs only to a correction, where it separates the
    // state before from the state after.
    if (correction && line.Before)
        Marker(w, u"StanPrzed");
    w.Close(u"FaWiersz");
}

// Unlike WriteFaLine, this uses net figures whatever the calculation method and writes quantity
// and price even when they are 0.
void WriteFaOrderLine(TXmlWriter& w, const TInvoiceLine& line, bool correction)
{
    w.Open(u"ZamowienieWiersz");
    w.Element(u"NrWierszaZam", Int(line.LineNo));
    w.Optional(u"UU_IDZ", line.UuId);
    w.Optional(u"P_7Z", line.Name);
    w.Optional(u"IndeksZ", line.Index);
    w.Optional(u"GTINZ", line.Gtin);
    w.Optional(u"PKWiUZ", line.Pkwiu);
    w.Optional(u"CNZ", line.Cn);
    w.Optional(u"PKOBZ", line.Pkob);
    w.Optional(u"P_8AZ", line.UnitName);
    w.Element(u"P_8BZ", FormatXmlQuantity(line.Quantity));
    w.Element(u"P_9AZ", FormatXmlPrice(line.NetPrice));
    w.Element(u"P_11NettoZ", FormatXmlAmount(line.NetValue));
    if (!line.VatAmount.IsZero())
        w.Element(u"P_11VatZ", FormatXmlAmount(line.VatAmount));
    w.Optional(u"P_12Z", line.VatRate);
    if (line.OssRate != 0)
        w.Element(u"P_12Z_XII", FormatXmlDecimal(line.OssRate, 2));
    if (line.Annex15)
        Marker(w, u"P_12Z_Zal_15");
    w.Optional(u"GTUZ", line.Gtu);
    w.Optional(u"ProceduraZ", line.ProcedureCode);
    if (!line.ExciseAmount.IsZero())
        w.Element(u"KwotaAkcyzyZ", FormatXmlAmount(line.ExciseAmount));
    if (correction && line.Before)
        Marker(w, u"StanPrzedZ");
    w.Close(u"ZamowienieWiersz");
}

namespace {

void WriteNewVehicle(TXmlWriter& w, const TInvoiceNewVehicle& v)
{
    w.Open(u"NowySrodekTransportu");
    w.Element(u"P_22A", FormatXmlDate(v.ApprovalDate));
    w.Element(u"P_NrWierszaNST", Int(v.LineNo));
    w.Optional(u"P_22BMK", v.Make);
    w.Optional(u"P_22BMD", v.Model);
    w.Optional(u"P_22BK", v.Color);
    w.Optional(u"P_22BNR", v.RegistrationNo);
    w.Optional(u"P_22BRP", v.ProductionYear);
    // Kinds 2 and 3 have their own elements; every other value, including 0, is written as the
    // P_22B group.
    if (v.Kind == 2) {
        w.Element(u"P_22C", v.MileageOrHours);
        w.Optional(u"P_22C1", v.HullNo);
    } else if (v.Kind == 3) {
        w.Element(u"P_22D", v.MileageOrHours);
        w.Optional(u"P_22D1", v.SerialNo);
    } else {
        w.Element(u"P_22B", v.MileageOrHours);
        // Only the first filled identifier is written, in the order VIN, body, chassis, frame.
        // With a blank VIN, body number B7 and chassis number C9, only P_22B2 with B7 appears.
        if (!v.Vin.trimmed().isEmpty())
            w.Optional(u"P_22B1", v.Vin);
        else if (!v.BodyNo.trimmed().isEmpty())
            w.Optional(u"P_22B2", v.BodyNo);
        else if (!v.ChassisNo.trimmed().isEmpty())
            w.Optional(u"P_22B3", v.ChassisNo);
        else
            w.Optional(u"P_22B4", v.FrameNo);
        w.Optional(u"P_22BT", v.VehicleType);
    }
    w.Close(u"NowySrodekTransportu");
}

} // namespace

// Each group states its answer even when nothing applies: exemption, new vehicles and margin write
// either their positive marker with details or the marker ending in N. Dropping an else branch
// would leave an empty block.
void WriteFaAnnotations(TXmlWriter& w, const TInvoice& inv)
{
    w.Open(u"Adnotacje");
    w.Element(u"P_16", XmlFlag(inv.CashMethod));
    w.Element(u"P_17", XmlFlag(inv.SelfBilling));
    w.Element(u"P_18", XmlFlag(inv.ReverseCharge));
    w.Element(u"P_18A", XmlFlag(inv.SplitPayment));
    w.Open(u"Zwolnienie");
    if (inv.Exemption != ebNone) {
        Marker(w, u"P_19");
        // Any basis other than the act or the directive ends up as P_19C, so a new exemption value
        // needs its own case here.
        const QStringView basis = inv.Exemption == ebAct       ? QStringView(u"P_19A")
                                  : inv.Exemption == ebDirective ? QStringView(u"P_19B")
                                                                 : QStringView(u"P_19C");
        w.Element(basis, inv.ExemptionText);
    } else {
        Marker(w, u"P_19N");
    }
    w.Close(u"Zwolnienie");
    w.Open(u"NoweSrodkiTransportu");
    if (inv.NewVehiclesFlag) {
        Marker(w, u"P_22");
        w.Element(u"P_42_5", XmlFlag(inv.Art42Section5));
        // The vehicles are written only under the flag; a filled list without it is ignored.
        for (const TInvoiceNewVehicle& v : inv.NewVehicles)
            WriteNewVehicle(w, v);
    } else {
        Marker(w, u"P_22N");
    }
    w.Close(u"NoweSrodkiTransportu");
    w.Element(u"P_23", XmlFlag(inv.TriangularProcedure));
    w.Open(u"PMarzy");
    if (inv.Margin != mpNone) {
        Marker(w, u"P_PMarzy");
        switch (inv.Margin) {
        case mpTourism: Marker(w, u"P_PMarzy_2"); break;
        case mpUsedGoods: Marker(w, u"P_PMarzy_3_1"); break;
        case mpArt: Marker(w, u"P_PMarzy_3_2"); break;
        // Catches each margin kind not named above, so a newly added one would be written as
        // P_PMarzy_3_3 unless it gets a case.
        default: Marker(w, u"P_PMarzy_3_3"); break;
        }
    } else {
        Marker(w, u"P_PMarzyN");
    }
    w.Close(u"PMarzy");
    w.Close(u"Adnotacje");
}

namespace {

// A coded form takes precedence, and the description counts only when there is none. With neither,
// nothing is written. Both the whole invoice and each partial payment go through here.
void WritePaymentForm(TXmlWriter& w, TPaymentForm form, const QString& otherDescription)
{
    if (form != pfNone) {
        w.Element(u"FormaPlatnosci", Int(PaymentFormCode(form)));
    } else if (!otherDescription.isEmpty()) {
        Marker(w, u"PlatnoscInna");
        w.Element(u"OpisPlatnosci", otherDescription);
    }
}

void WriteBankAccount(TXmlWriter& w, QStringView name, const TInvoiceBankAccount& a)
{
    w.Open(name);
    w.Element(u"NrRB", a.Number);
    w.Optional(u"SWIFT", a.Swift);
    if (a.OwnBankType > 0)
        w.Element(u"RachunekWlasnyBanku", Int(a.OwnBankType));
    w.Optional(u"NazwaBanku", a.BankName);
    w.Optional(u"OpisRachunku", a.Description);
    w.Close(name);
}

} // namespace

// The block is left out when there is nothing to state. The list of payments is not part of that
// test, because an unpaid invoice does not write it.
void WriteFaPayment(TXmlWriter& w, const TInvoice& inv)
{
    if (inv.PaymentStatus == psUnpaid && inv.PaymentTerms.isEmpty() && inv.PaymentForm == pfNone &&
        inv.OtherPaymentDescription.isEmpty() && inv.BankAccounts.isEmpty() && inv.DiscountTerms.isEmpty() &&
        inv.PaymentLink.isEmpty() && inv.Ipksef.isEmpty())
        return;
    w.Open(u"Platnosc");
    // A paid invoice takes one of two forms. Without listed payments it gets Zaplacono and one
    // date; with them it is reported payment by payment below.
    if (inv.PaymentStatus == psPaid && inv.Payments.isEmpty()) {
        Marker(w, u"Zaplacono");
        w.Element(u"DataZaplaty", FormatXmlDate(inv.PaymentDate));
    } else if (inv.PaymentStatus != psUnpaid) {
        // Here 1 means paid in part and 2 means paid in full through several entries. A paid
        // invoice with two payments gives 2 followed by two ZaplataCzesciowa blocks.
        w.Element(u"ZnacznikZaplatyCzesciowej", inv.PaymentStatus == psPartiallyPaid ? One : QStringLiteral("2"));
        for (const TInvoicePayment& p : inv.Payments) {
            w.Open(u"ZaplataCzesciowa");
            w.Element(u"KwotaZaplatyCzesciowej", FormatXmlAmount(p.Amount));
            w.Element(u"DataZaplatyCzesciowej", FormatXmlDate(p.PaymentDate));
            WritePaymentForm(w, p.Form, p.OtherDescription);
            w.Close(u"ZaplataCzesciowa");
        }
    }
    for (const TInvoicePaymentTerm& t : inv.PaymentTerms) {
        w.Open(u"TerminPlatnosci");
        if (t.DueDate.isValid())
            w.Element(u"Termin", FormatXmlDate(t.DueDate));
        // A term may carry a due date, a description such as a number of days from an event, or
        // both. Quantity 0 means there is no description.
        if (t.Quantity != 0) {
            w.Open(u"TerminOpis");
            w.Element(u"Ilosc", Int(t.Quantity));
            w.Element(u"Jednostka", t.UnitName);
            w.Element(u"ZdarzeniePoczatkowe", t.StartEvent);
            w.Close(u"TerminOpis");
        }
        w.Close(u"TerminPlatnosci");
    }
    WritePaymentForm(w, inv.PaymentForm, inv.OtherPaymentDescription);
    // Two passes put ordinary accounts before the factor's accounts, however they are mixed in the
    // list. Each group keeps its own order.
    for (const TInvoiceBankAccount& a : inv.BankAccounts)
        if (!a.Factor)
            WriteBankAccount(w, u"RachunekBankowy", a);
    for (const TInvoiceBankAccount& a : inv.BankAccounts)
        if (a.Factor)
            WriteBankAccount(w, u"RachunekBankowyFaktora", a);
    if (!inv.DiscountTerms.isEmpty()) {
        w.Open(u"Skonto");
        w.Element(u"WarunkiSkonta", inv.DiscountTerms);
        w.Element(u"WysokoscSkonta", inv.DiscountAmount);
        w.Close(u"Skonto");
    }
    w.Optional(u"LinkDoPlatnosci", inv.PaymentLink);
    w.Optional(u"IPKSeF", inv.Ipksef);
    w.Close(u"Platnosc");
}

// Delivery notes do not count here, since WriteFa writes them as WZ. Counting them would open an
// empty block on an invoice that has no other terms.
void WriteFaTransactionTerms(TXmlWriter& w, const TInvoice& inv)
{
    bool otherDocuments = false;
    for (const TInvoiceDocumentRef& d : inv.Documents)
        otherDocuments = otherDocuments || d.Kind != idkDeliveryNote;
    if (!otherDocuments && inv.DeliveryTerms.isEmpty() && inv.ContractRate == 0 && !inv.Intermediary)
        return;
    w.Open(u"WarunkiTransakcji");
    // Called once per kind, so all contracts come before all orders whatever their order in the
    // list. A document without a valid date gets only its number.
    const auto datedDocuments = [&](TInvoiceDocumentKind kind, QStringView block, QStringView dateName,
                                    QStringView numberName) {
        for (const TInvoiceDocumentRef& d : inv.Documents) {
            if (d.Kind != kind)
                continue;
            w.Open(block);
            if (d.DocumentDate.isValid())
                w.Element(dateName, FormatXmlDate(d.DocumentDate));
            w.Optional(numberName, d.Number);
            w.Close(block);
        }
    };
    datedDocuments(idkContract, u"Umowy", u"DataUmowy", u"NrUmowy");
    datedDocuments(idkOrder, u"Zamowienia", u"DataZamowienia", u"NrZamowienia");
    for (const TInvoiceDocumentRef& d : inv.Documents)
        if (d.Kind == idkBatch)
            w.Element(u"NrPartiiTowaru", d.Number);
    w.Optional(u"WarunkiDostawy", inv.DeliveryTerms);
    // The contract rate decides for both elements: a currency without a rate is not written.
    if (inv.ContractRate != 0) {
        w.Element(u"KursUmowny", FormatXmlQuantity(inv.ContractRate));
        w.Element(u"WalutaUmowna", inv.ContractCurrency);
    }
    if (inv.Intermediary)
        Marker(w, u"PodmiotPosredniczacy");
    w.Close(u"WarunkiTransakcji");
}

namespace {

// Items go out in the order of the summary, neither sorted nor merged, so it must arrive in the
// order of the structure with one item per category. For a suffix of 1 a foreign currency invoice
// gets P_13_1, P_14_1 and P_14_1W, the last being the VAT in PLN.
void WriteSummary(TXmlWriter& w, const TInvoice& inv)
{
    const bool foreign = inv.IsForeignCurrency();
    for (const TInvoiceSummaryItem& item : inv.Summary) {
        const QString suffix = SummaryCategoryCode(item.Category);
        w.Element(QString(QStringLiteral("P_13_") + suffix), FormatXmlAmount(item.Net));
        // Depends on the order in which the categories are declared. Those up to vsc4 write VAT
        // even when it is zero, vsc5 only when it is not, and higher ones write the net amount
        // alone. Inserting a category in the middle can move it into the wrong group.
        if (item.Category <= vsc4) {
            const QString vatName = QStringLiteral("P_14_") + suffix;
            w.Element(vatName, FormatXmlAmount(item.Vat));
            if (foreign)
                w.Element(QString(vatName + u'W'), FormatXmlAmount(item.VatPln));
        } else if (item.Category == vsc5 && !item.Vat.IsZero()) {
            w.Element(u"P_14_5", FormatXmlAmount(item.Vat));
        }
    }
}

void WriteCorrection(TXmlWriter& w, const TInvoice& inv)
{
    w.Optional(u"PrzyczynaKorekty", inv.CorrectionReason);
    if (inv.CorrectionType != ctNone)
        w.Element(u"TypKorekty", Int(CorrectionTypeCode(inv.CorrectionType)));
    for (const TInvoiceCorrectedRef& c : inv.Corrected) {
        w.Open(u"DaneFaKorygowanej");
        w.Element(u"DataWystFaKorygowanej", FormatXmlDate(c.IssueDate));
        w.Element(u"NrFaKorygowanej", c.Number);
        // Each corrected invoice says whether it has a KSeF number: the marker and the upper-case
        // number, or NrKSeFN. Its own number is written in both cases.
        if (!c.KsefNumber.isEmpty()) {
            Marker(w, u"NrKSeF");
            w.Element(u"NrKSeFFaKorygowanej", c.KsefNumber.toUpper());
        } else {
            Marker(w, u"NrKSeFN");
        }
        w.Close(u"DaneFaKorygowanej");
    }
    w.Optional(u"OkresFaKorygowanej", inv.CorrectionPeriod);
    w.Optional(u"NrFaKorygowany", inv.CorrectedNumber);
    // Only the first earlier seller is used, while the loop below writes every earlier buyer in
    // list order.
    const int sellerBefore = IndexOfPartyKind(inv.Parties, ipkSellerBefore);
    if (sellerBefore >= 0)
        WriteFaSeller(w, inv.Parties[sellerBefore], true);
    for (const TInvoicePartyEntry& e : inv.Parties) {
        if (e.Kind != ipkBuyerBefore)
            continue;
        w.Open(u"Podmiot2K");
        WriteFaPartyIdentity(w, e.Party);
        WriteFaAddress(w, u"Adres", e.Party.Address);
        w.Optional(u"IDNabywcy", e.Party.BuyerKey);
        w.Close(u"Podmiot2K");
    }
    // The amount before the correction: always on a correction of an advance
    // invoice, and on any other correction that holds one (the amount left to
    // pay before a correction of a settlement invoice).
    if (inv.Kind == ikAdvanceCorrection || !inv.AmountBeforeCorrection.IsZero()) {
        w.Element(u"P_15ZK", FormatXmlAmount(inv.AmountBeforeCorrection));
        // The earlier rate is tied to the earlier amount: it appears only beneath P_15ZK, and only
        // for a foreign currency with a nonzero rate.
        if (inv.IsForeignCurrency() && inv.RateBeforeCorrection != 0)
            w.Element(u"KursWalutyZK", FormatXmlQuantity(inv.RateBeforeCorrection));
    }
}

// The settlement entries decide whether the block exists. Without any, ToPay and ToSettle are not
// written either.
void WriteSettlement(TXmlWriter& w, const TInvoice& inv)
{
    if (inv.Settlements.isEmpty())
        return;
    w.Open(u"Rozliczenie");
    // Writes the entries of one kind and then their total. A kind without entries adds nothing,
    // and a total of zero is left out even when its entries are written.
    const auto items = [&](TSettlementEntryKind kind, QStringView block, QStringView sumName) {
        for (const TInvoiceSettlementItem& s : inv.Settlements) {
            if (s.Kind != kind)
                continue;
            w.Open(block);
            w.Element(u"Kwota", FormatXmlAmount(s.Amount));
            w.Element(u"Powod", s.Reason);
            w.Close(block);
        }
        const Money sum = SettlementTotal(inv.Settlements, kind);
        if (!sum.IsZero())
            w.Element(sumName, FormatXmlAmount(sum));
    };
    items(sekCharge, u"Obciazenia", u"SumaObciazen");
    items(sekDeduction, u"Odliczenia", u"SumaOdliczen");
    // The two results exclude each other. ToPay wins when both are set, and neither is written
    // when both are zero.
    if (!inv.ToPay.IsZero())
        w.Element(u"DoZaplaty", FormatXmlAmount(inv.ToPay));
    else if (!inv.ToSettle.IsZero())
        w.Element(u"DoRozliczenia", FormatXmlAmount(inv.ToSettle));
    w.Close(u"Rozliczenie");
}

void WriteFa(TXmlWriter& w, const TInvoice& inv)
{
    const bool correction = IsCorrectionKind(inv.Kind);
    const bool advance = inv.Kind == ikAdvance || inv.Kind == ikAdvanceCorrection;
    w.Open(u"Fa");
    w.Element(u"KodWaluty", inv.CurrencyCode.toUpper());
    w.Element(u"P_1", FormatXmlDate(inv.IssueDate));
    w.Optional(u"P_1M", inv.IssuePlace);
    w.Element(u"P_2", inv.Number);
    for (const TInvoiceDocumentRef& d : inv.Documents)
        if (d.Kind == idkDeliveryNote)
            w.Element(u"WZ", d.Number);
    // A single sale date takes precedence over a period. The start alone decides whether the
    // period is written, so a period needs both dates filled in.
    if (inv.SaleDate.isValid()) {
        w.Element(u"P_6", FormatXmlDate(inv.SaleDate));
    } else if (inv.PeriodFrom.isValid()) {
        w.Open(u"OkresFa");
        w.Element(u"P_6_Od", FormatXmlDate(inv.PeriodFrom));
        w.Element(u"P_6_Do", FormatXmlDate(inv.PeriodTo));
        w.Close(u"OkresFa");
    }
    WriteSummary(w, inv);
    w.Element(u"P_15", FormatXmlAmount(inv.AmountDue));
    // Only advance invoices and their corrections state a rate for the whole invoice here; other
    // kinds can carry rates on their lines.
    if (inv.IsForeignCurrency() && advance && inv.ExchangeRate != 0)
        w.Element(u"KursWalutyZ", FormatXmlQuantity(inv.ExchangeRate));
    WriteFaAnnotations(w, inv);
    w.Element(u"RodzajFaktury", InvoiceKindCode(inv.Kind));
    if (correction)
        WriteCorrection(w, inv);
    for (const TInvoiceAdvancePayment& a : inv.AdvancePayments) {
        w.Open(u"ZaliczkaCzesciowa");
        w.Element(u"P_6Z", FormatXmlDate(a.PaymentDate));
        w.Element(u"P_15Z", FormatXmlAmount(a.Amount));
        if (a.ExchangeRate != 0)
            w.Element(u"KursWalutyZW", FormatXmlQuantity(a.ExchangeRate));
        w.Close(u"ZaliczkaCzesciowa");
    }
    if (inv.ReceiptInvoice)
        Marker(w, u"FP");
    if (inv.RelatedParties)
        Marker(w, u"TP");
    for (const TInvoiceDescription& d : inv.Descriptions) {
        w.Open(u"DodatkowyOpis");
        if (d.LineNo > 0)
            w.Element(u"NrWiersza", Int(d.LineNo));
        w.Element(u"Klucz", d.Key);
        w.Element(u"Wartosc", d.Value);
        w.Close(u"DodatkowyOpis");
    }
    for (const TInvoiceAdvanceRef& a : inv.Advances) {
        w.Open(u"FakturaZaliczkowa");
        // A KSeF number identifies the advance invoice by itself. Only without one does the
        // invoice's own number follow, after the marker that says so.
        if (!a.KsefNumber.isEmpty()) {
            w.Element(u"NrKSeFFaZaliczkowej", a.KsefNumber.toUpper());
        } else {
            Marker(w, u"NrKSeFZN");
            w.Element(u"NrFaZaliczkowej", a.Number);
        }
        w.Close(u"FakturaZaliczkowa");
    }
    if (inv.ExciseRefund)
        Marker(w, u"ZwrotAkcyzy");
    const bool gross = inv.Calculation == icGross;
    for (const bool before : {true, false})
        for (const TInvoiceLine& line : inv.Lines)
            if (line.Before == before)
                WriteFaLine(w, line, gross, correction);
    WriteSettlement(w, inv);
    WriteFaPayment(w, inv);
    WriteFaTransactionTerms(w, inv);
    // The order belongs only to advance invoices and their corrections; on other kinds stored
    // order lines are ignored.
    if (advance && !inv.OrderLines.isEmpty()) {
        w.Open(u"Zamowienie");
        w.Element(u"WartoscZamowienia", FormatXmlAmount(inv.OrderValue));
        for (const bool before : {true, false})
            for (const TInvoiceLine& line : inv.OrderLines)
                if (line.Before == before)
                    WriteFaOrderLine(w, line, correction);
        w.Close(u"Zamowienie");
    }
    w.Close(u"Fa");
}

void WriteFooter(TXmlWriter& w, const TInvoice& inv)
{
    w.Open(u"Stopka");
    // The attribution comes last and is never blank, because its template has fixed text. The
    // footer therefore always holds at least one entry, even when both of the user's texts are
    // empty.
    for (const QString& text : {inv.Footer, inv.Footer2, ProgramAttributionText()}) {
        if (text.trimmed().isEmpty())
            continue;
        w.Open(u"Informacje");
        w.Element(u"StopkaFaktury", text);
        w.Close(u"Informacje");
    }
    // One filled field of the four is enough for the block; with none it is left out rather than
    // written empty.
    if (!inv.RegistryFullName.trimmed().isEmpty() || !inv.Krs.trimmed().isEmpty() ||
        !inv.Regon.trimmed().isEmpty() || !inv.Bdo.trimmed().isEmpty()) {
        w.Open(u"Rejestry");
        w.Optional(u"PelnaNazwa", inv.RegistryFullName);
        w.Optional(u"KRS", inv.Krs);
        w.Optional(u"REGON", inv.Regon);
        w.Optional(u"BDO", inv.Bdo);
        w.Close(u"Rejestry");
    }
    w.Close(u"Stopka");
}

} // namespace

} // namespace fa

// The creation moment must be in UTC, as FormatXmlCreationTime marks it as such without converting
// it. The result is returned as text; writing it out as UTF-8, as the declaration promises, is up
// to the caller.
QString TInvoiceXml::Build(const TInvoice& invoice, const QDateTime& createdUtc, const QString& systemInfo)
{
    using namespace fa;
    const TInvoice inv = invoice;
    TXmlWriter w;
    w.Line(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The root's start tag with its namespace attribute, one level deeper after it.
    w.Open(QString(QStringLiteral("Faktura xmlns=\"") + FaNamespace + u'"'));

    w.Open(u"Naglowek");
    // Written as a whole line because the element carries attributes, while the Element calls here
    // pass only a name and a value.
    w.Line(u"<KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>");
    w.Element(u"WariantFormularza", u"3");
    w.Element(u"DataWytworzeniaFa", FormatXmlCreationTime(createdUtc));
    w.Optional(u"SystemInfo", systemInfo);
    w.Close(u"Naglowek");

    const int seller = IndexOfPartyKind(inv.Parties, ipkSeller);
    if (seller >= 0)
        WriteFaSeller(w, inv.Parties[seller], false);
    // InvoicePartiesXml returns finished markup, so it is inserted raw. It must stay between the
    // seller and the authorized party.
    w.Raw(InvoicePartiesXml(inv.BuyerParties()));
    const int authorized = IndexOfPartyKind(inv.Parties, ipkAuthorized);
    if (authorized >= 0) {
        const TInvoicePartyEntry& e = inv.Parties[authorized];
        const TInvoiceParty& p = e.Party;
        w.Open(u"PodmiotUpowazniony");
        w.Optional(u"NrEORI", p.Eori);
        w.Open(u"DaneIdentyfikacyjne");
        w.Element(u"NIP", p.TaxId);
        w.Element(u"Nazwa", p.Name);
        w.Close(u"DaneIdentyfikacyjne");
        WriteFaAddress(w, u"Adres", p.Address);
        if (p.HasCorrespondenceAddress)
            WriteFaAddress(w, u"AdresKoresp", p.CorrespondenceAddress);
        WriteFaContacts(w, p.Contacts, u"EmailPU", u"TelefonPU");
        // The role is written whenever the authorized party exists, with no test for 0, so it has
        // to be set on that entry.
        w.Element(u"RolaPU", QString::number(e.AuthorizedRole));
        w.Close(u"PodmiotUpowazniony");
    }

    WriteFa(w, inv);
    WriteFooter(w, inv);
    // Takes the bare name, although the root was opened with its attribute, since an XML end tag
    // cannot carry attributes.
    w.Close(u"Faktura");
    return w.Text();
}

} // namespace vendaro
