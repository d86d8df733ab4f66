// Reading an FA(3) file into an invoice. The document is parsed by libxml2 from
// memory without network, DTD or entities (a DOCTYPE ends the parse), and its
// elements are found by walking the children of the FA(3) namespace.
#include "sales/invoices/InvoiceXml.h"
#include "base/Money.h"

#include "base/DecimalText.h"
#include "base/Format.h"
#include "core/schemas/LibXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <QHash>
#include <cmath>
#include <memory>
#include <vector>

namespace vendaro {

namespace {

struct TDocFree {
    void operator()(xmlDocPtr p) const { xmlFreeDoc(p); }
};
struct TParserCtxtFree {
    void operator()(xmlParserCtxtPtr p) const { xmlFreeParserCtxt(p); }
};

const xmlChar* FaNamespaceBytes()
{
    static const QByteArray bytes = FaNamespace.toUtf8();
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

struct TParseState {
    bool Doctype = false;
    int Line = 0;
    int Column = 0;
    bool HasError = false; // the first error, as a reader of the file sees it first
    int ErrorLine = 0;
    int ErrorColumn = 0;
    QString ErrorText;
};

#if LIBXML_VERSION >= 21200
using TXmlErrorArg = const xmlError*;
#else
using TXmlErrorArg = xmlErrorPtr;
#endif

void NoteFirstError(void* data, TXmlErrorArg error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* state = ctxt ? static_cast<TParseState*>(ctxt->_private) : nullptr;
    if (!state || !error || state->HasError || error->level < XML_ERR_ERROR)
        return;
    state->HasError = true;
    state->ErrorLine = error->line;
    state->ErrorColumn = error->int2;
    state->ErrorText = QString::fromUtf8(error->message ? error->message : "").trimmed();
}

void RefuseDoctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (!ctxt)
        return;
    if (auto* state = static_cast<TParseState*>(ctxt->_private)) {
        state->Doctype = true;
        state->Line = xmlSAX2GetLineNumber(ctxt);
        state->Column = xmlSAX2GetColumnNumber(ctxt);
    }
    xmlStopParser(ctxt);
}

// A path as the reader names it ("Zwolnienie/P_19A"): the element names of its
// steps, kept per thread, since the reader asks the same few hundred paths of
// every document.
class TPathCache {
public:
    const std::vector<QByteArray>& Get(const QString& path)
    {
        auto it = FSteps.constFind(path);
        if (it != FSteps.cend())
            return *it;
        std::vector<QByteArray> steps;
        for (const QString& step : path.split(u'/', Qt::SkipEmptyParts))
            steps.push_back(step.toUtf8());
        return *FSteps.insert(path, std::move(steps));
    }

private:
    QHash<QString, std::vector<QByteArray>> FSteps;
};

const std::vector<QByteArray>& PathSteps(const QString& path)
{
    static thread_local TPathCache cache;
    return cache.Get(path);
}

// An element of the FA(3) namespace with the given local name.
bool IsFaElement(xmlNodePtr n, const QByteArray& name)
{
    return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name.constData()))
        && n->ns && xmlStrEqual(n->ns->href, FaNamespaceBytes());
}

// The elements a path names below node, walking the children step by step
// (what the path as an XPath of FA(3) elements selects, in document order):
// a field costs a look at its parent's children, not a query of its own.
void CollectPath(xmlNodePtr node, const std::vector<QByteArray>& steps, size_t step, std::vector<xmlNodePtr>& out)
{
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (!IsFaElement(c, steps[step]))
            continue;
        if (step + 1 == steps.size())
            out.push_back(c);
        else
            CollectPath(c, steps, step + 1, out);
    }
}

xmlNodePtr FirstOnPath(xmlNodePtr node, const std::vector<QByteArray>& steps, size_t step)
{
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (!IsFaElement(c, steps[step]))
            continue;
        if (step + 1 == steps.size())
            return c;
        if (xmlNodePtr found = FirstOnPath(c, steps, step + 1))
            return found;
    }
    return nullptr;
}

class TFaReader {
public:
    std::vector<xmlNodePtr> SelectNodes(xmlNodePtr node, const QString& path) const
    {
        std::vector<xmlNodePtr> nodes;
        const std::vector<QByteArray>& steps = PathSteps(path);
        if (node && !steps.empty())
            CollectPath(node, steps, 0, nodes);
        return nodes;
    }

    xmlNodePtr SelectNode(xmlNodePtr node, const QString& path) const
    {
        const std::vector<QByteArray>& steps = PathSteps(path);
        return node && !steps.empty() ? FirstOnPath(node, steps, 0) : nullptr;
    }

    bool Has(xmlNodePtr node, const QString& path) const { return SelectNode(node, path) != nullptr; }

    static QString NodeText(xmlNodePtr node)
    {
        if (!node)
            return QString();
        xmlChar* content = xmlNodeGetContent(node);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content)).trimmed();
        xmlFree(content);
        return text;
    }

    QString Text(xmlNodePtr node, const QString& path) const { return NodeText(SelectNode(node, path)); }

    double Float(xmlNodePtr node, const QString& path) const
    {
        const QString text = Text(node, path);
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const double value = text.contains(u',') ? 0 : text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw EInvoiceXml(Format(QStringLiteral("Nieprawidłowa liczba w elemencie %s: \"%s\"."), path, text));
        return value;
    }

    Money Amount(xmlNodePtr node, const QString& path) const
    {
        const QString text = Text(node, path);
        if (text.isEmpty())
            return Money();
        const std::optional<Money> value = text.contains(u',') ? std::nullopt : Money::TryParse(text);
        if (!value)
            throw EInvoiceXml(Format(QStringLiteral("Nieprawidłowa kwota w elemencie %s: \"%s\"."), path, text));
        return *value;
    }

    int Int(xmlNodePtr node, const QString& path) const
    {
        bool ok = false;
        const int value = Text(node, path).toInt(&ok);
        return ok ? value : 0;
    }

    QDate Date(xmlNodePtr node, const QString& path) const
    {
        const QString text = Text(node, path);
        if (text.isEmpty())
            return QDate();
        const auto number = [&](int from, int count, int& value) {
            bool ok = true;
            for (int i = from; i < from + count; ++i)
                ok = ok && text[i] >= u'0' && text[i] <= u'9';
            value = ok ? text.mid(from, count).toInt() : 0;
            return ok;
        };
        int year = 0, month = 0, day = 0;
        QDate date;
        if (text.size() >= 10 && number(0, 4, year) && number(5, 2, month) && number(8, 2, day))
            date = QDate(year, month, day);
        if (!date.isValid())
            throw EInvoiceXml(Format(QStringLiteral("Nieprawidłowa data w elemencie %s: \"%s\"."), path, text));
        return date;
    }

    TContractorAddress Address(xmlNodePtr node, const QString& path) const
    {
        TContractorAddress a;
        xmlNodePtr block = SelectNode(node, path);
        if (!block)
            return a;
        a.CountryCode = Text(block, QStringLiteral("KodKraju"));
        a.Line1 = Text(block, QStringLiteral("AdresL1"));
        a.Line2 = Text(block, QStringLiteral("AdresL2"));
        a.Gln = Text(block, QStringLiteral("GLN"));
        return a;
    }

    TPartyContacts Contacts(xmlNodePtr node, const QString& emailName, const QString& phoneName) const
    {
        TPartyContacts contacts;
        for (xmlNodePtr block : SelectNodes(node, QStringLiteral("DaneKontaktowe")))
            contacts.append({Text(block, emailName), Text(block, phoneName)});
        return contacts;
    }

    TInvoiceParty Party(xmlNodePtr node) const
    {
        TInvoiceParty p;
        if (xmlNodePtr id = SelectNode(node, QStringLiteral("DaneIdentyfikacyjne"))) {
            if (Has(id, QStringLiteral("NIP"))) {
                p.TaxIdType = tiNip;
                p.TaxIdCountry = QStringLiteral("PL");
                p.TaxId = Text(id, QStringLiteral("NIP"));
            } else if (Has(id, QStringLiteral("NrVatUE"))) {
                p.TaxIdType = tiEuVat;
                p.TaxIdCountry = Text(id, QStringLiteral("KodUE"));
                p.TaxId = Text(id, QStringLiteral("NrVatUE"));
            } else if (Has(id, QStringLiteral("NrID"))) {
                p.TaxIdType = tiOther;
                p.TaxIdCountry = Text(id, QStringLiteral("KodKraju"));
                p.TaxId = Text(id, QStringLiteral("NrID"));
            } else if (Has(id, QStringLiteral("IDWew"))) {
                p.TaxIdType = tiInternal;
                p.TaxId = Text(id, QStringLiteral("IDWew"));
            } else {
                p.TaxIdType = tiNone;
            }
            p.Name = Text(id, QStringLiteral("Nazwa"));
        }
        p.Eori = Text(node, QStringLiteral("NrEORI"));
        p.Address = Address(node, QStringLiteral("Adres"));
        p.HasCorrespondenceAddress = Has(node, QStringLiteral("AdresKoresp"));
        p.CorrespondenceAddress = Address(node, QStringLiteral("AdresKoresp"));
        p.CustomerNo = Text(node, QStringLiteral("NrKlienta"));
        p.BuyerKey = Text(node, QStringLiteral("IDNabywcy"));
        return p;
    }

    TInvoiceLine Line(xmlNodePtr node, bool order) const
    {
        const QString z = order ? QStringLiteral("Z") : QString();
        const auto name = [&](const char* base) { return QString::fromLatin1(base) + z; };
        TInvoiceLine l;
        l.Name = Text(node, name("P_7"));
        l.Index = Text(node, name("Indeks"));
        l.Gtin = Text(node, name("GTIN"));
        l.Pkwiu = Text(node, name("PKWiU"));
        l.Cn = Text(node, name("CN"));
        l.Pkob = Text(node, name("PKOB"));
        l.UnitName = Text(node, name("P_8A"));
        l.Quantity = Float(node, name("P_8B"));
        l.NetPrice = Float(node, name("P_9A"));
        l.VatRate = Text(node, name("P_12"));
        l.Gtu = Text(node, name("GTU"));
        l.ProcedureCode = Text(node, name("Procedura"));
        if (!order) {
            l.LineNo = Int(node, QStringLiteral("NrWierszaFa"));
            l.UuId = Text(node, QStringLiteral("UU_ID"));
            l.SaleDate = Date(node, QStringLiteral("P_6A"));
            l.GrossPrice = Float(node, QStringLiteral("P_9B"));
            l.Discount = Float(node, QStringLiteral("P_10"));
            l.NetValue = Amount(node, QStringLiteral("P_11"));
            l.GrossValue = Amount(node, QStringLiteral("P_11A"));
            l.VatAmount = Amount(node, QStringLiteral("P_11Vat"));
            l.ExciseAmount = Amount(node, QStringLiteral("KwotaAkcyzy"));
            l.ExchangeRate = Float(node, QStringLiteral("KursWaluty"));
            l.OssRate = Float(node, QStringLiteral("P_12_XII"));
            l.Before = Text(node, QStringLiteral("StanPrzed")) == u"1";
            l.Annex15 = Text(node, QStringLiteral("P_12_Zal_15")) == u"1";
        } else {
            l.LineNo = Int(node, QStringLiteral("NrWierszaZam"));
            l.UuId = Text(node, QStringLiteral("UU_IDZ"));
            l.NetValue = Amount(node, QStringLiteral("P_11NettoZ"));
            l.VatAmount = Amount(node, QStringLiteral("P_11VatZ"));
            l.ExciseAmount = Amount(node, QStringLiteral("KwotaAkcyzyZ"));
            l.Before = Text(node, QStringLiteral("StanPrzedZ")) == u"1";
            l.OssRate = Float(node, QStringLiteral("P_12Z_XII"));
            l.Annex15 = Text(node, QStringLiteral("P_12Z_Zal_15")) == u"1";
        }
        return l;
    }
};

QString S(const char* text) { return QString::fromLatin1(text); }

void AddEntry(TInvoice& inv, TInvoicePartyKind kind, const TInvoiceParty& party)
{
    inv.Parties.append(MakePartyEntry(kind, party));
}

void ReadParties(const TFaReader& r, xmlNodePtr root, xmlNodePtr fa, TInvoice& inv)
{
    if (xmlNodePtr n = r.SelectNode(root, S("Podmiot1"))) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, S("Email"), S("Telefon"));
        AddEntry(inv, ipkSeller, p);
        inv.Parties.last().TaxpayerPrefix = r.Text(n, S("PrefiksPodatnika"));
        inv.Parties.last().TaxpayerStatus = r.Int(n, S("StatusInfoPodatnika"));
    }
    if (xmlNodePtr n = r.SelectNode(root, S("Podmiot2"))) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, S("Email"), S("Telefon"));
        AddEntry(inv, ipkBuyer, p);
    }
    for (xmlNodePtr n : r.SelectNodes(root, S("Podmiot3"))) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, S("Email"), S("Telefon"));
        p.Role = rlOther;
        if (r.Has(n, S("Rola"))) {
            const int code = r.Int(n, S("Rola"));
            for (int role = rlOther; role <= rlEmployee; ++role)
                if (PartyRoleCode(TPartyRole(role)) == code)
                    p.Role = TPartyRole(role);
        } else {
            p.OtherRoleDescription = r.Text(n, S("OpisRoli"));
        }
        p.HasShare = r.Has(n, S("Udzial"));
        p.Share = r.Float(n, S("Udzial"));
        AddEntry(inv, ipkThirdParty, p);
    }
    if (xmlNodePtr n = r.SelectNode(root, S("PodmiotUpowazniony"))) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, S("EmailPU"), S("TelefonPU"));
        AddEntry(inv, ipkAuthorized, p);
        inv.Parties.last().AuthorizedRole = r.Int(n, S("RolaPU"));
    }
    if (xmlNodePtr n = r.SelectNode(fa, S("Podmiot1K"))) {
        AddEntry(inv, ipkSellerBefore, r.Party(n));
        inv.Parties.last().TaxpayerPrefix = r.Text(n, S("PrefiksPodatnika"));
    }
    for (xmlNodePtr n : r.SelectNodes(fa, S("Podmiot2K")))
        AddEntry(inv, ipkBuyerBefore, r.Party(n));
}

void ReadSummary(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    for (int c = vsc1; c <= vsc11; ++c) {
        const auto category = TVatSummaryCategory(c);
        const QString suffix = SummaryCategoryCode(category);
        const QString netName = S("P_13_") + suffix;
        if (!r.Has(fa, netName))
            continue;
        const Money net = r.Amount(fa, netName);
        Money vat, vatPln;
        if (category <= vsc5) {
            vat = r.Amount(fa, S("P_14_") + suffix);
            vatPln = r.Amount(fa, S("P_14_") + suffix + u'W');
        }
        TInvoiceSummaryArrayHelper::Accumulate(inv.Summary, category, net, vat, vatPln);
    }
    inv.TotalNet = TInvoiceSummaryArrayHelper::NetTotal(inv.Summary);
    inv.TotalVat = TInvoiceSummaryArrayHelper::VatTotal(inv.Summary);
    inv.TotalGross = inv.TotalNet + inv.TotalVat;
    inv.TotalVatPln = TInvoiceSummaryArrayHelper::VatPlnTotal(inv.Summary);
}

void ReadAnnotations(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    xmlNodePtr a = r.SelectNode(fa, S("Adnotacje"));
    if (!a)
        return;
    const auto flag = [&](xmlNodePtr node, const char* path) { return r.Text(node, S(path)) == u"1"; };
    inv.CashMethod = flag(a, "P_16");
    inv.SelfBilling = flag(a, "P_17");
    inv.ReverseCharge = flag(a, "P_18");
    inv.SplitPayment = flag(a, "P_18A");
    const std::pair<TExemptionBasis, const char*> bases[] = {
        {ebAct, "Zwolnienie/P_19A"}, {ebDirective, "Zwolnienie/P_19B"}, {ebOther, "Zwolnienie/P_19C"}};
    for (const auto& [basis, path] : bases) {
        if (r.Has(a, S(path))) {
            inv.Exemption = basis;
            inv.ExemptionText = r.Text(a, S(path));
        }
    }
    inv.NewVehiclesFlag = flag(a, "NoweSrodkiTransportu/P_22");
    inv.Art42Section5 = flag(a, "NoweSrodkiTransportu/P_42_5");
    for (xmlNodePtr n : r.SelectNodes(a, S("NoweSrodkiTransportu/NowySrodekTransportu"))) {
        TInvoiceNewVehicle v;
        v.ApprovalDate = r.Date(n, S("P_22A"));
        v.LineNo = r.Int(n, S("P_NrWierszaNST"));
        v.Make = r.Text(n, S("P_22BMK"));
        v.Model = r.Text(n, S("P_22BMD"));
        v.Color = r.Text(n, S("P_22BK"));
        v.RegistrationNo = r.Text(n, S("P_22BNR"));
        v.ProductionYear = r.Text(n, S("P_22BRP"));
        if (r.Has(n, S("P_22C"))) {
            v.Kind = 2;
            v.MileageOrHours = r.Text(n, S("P_22C"));
            v.HullNo = r.Text(n, S("P_22C1"));
        } else if (r.Has(n, S("P_22D"))) {
            v.Kind = 3;
            v.MileageOrHours = r.Text(n, S("P_22D"));
            v.SerialNo = r.Text(n, S("P_22D1"));
        } else {
            v.Kind = 1;
            v.MileageOrHours = r.Text(n, S("P_22B"));
            v.Vin = r.Text(n, S("P_22B1"));
            v.BodyNo = r.Text(n, S("P_22B2"));
            v.ChassisNo = r.Text(n, S("P_22B3"));
            v.FrameNo = r.Text(n, S("P_22B4"));
            v.VehicleType = r.Text(n, S("P_22BT"));
        }
        inv.NewVehicles.append(v);
    }
    inv.TriangularProcedure = flag(a, "P_23");
    const std::pair<TMarginProcedure, const char*> margins[] = {{mpTourism, "PMarzy/P_PMarzy_2"},
                                                                {mpUsedGoods, "PMarzy/P_PMarzy_3_1"},
                                                                {mpArt, "PMarzy/P_PMarzy_3_2"},
                                                                {mpAntiques, "PMarzy/P_PMarzy_3_3"}};
    for (const auto& [procedure, path] : margins)
        if (r.Has(a, S(path)))
            inv.Margin = procedure;
}

void ReadPayment(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    xmlNodePtr p = r.SelectNode(fa, S("Platnosc"));
    if (!p)
        return;
    if (r.Text(p, S("Zaplacono")) == u"1") {
        inv.PaymentStatus = psPaid;
        inv.PaymentDate = r.Date(p, S("DataZaplaty"));
    } else if (r.Has(p, S("ZnacznikZaplatyCzesciowej"))) {
        inv.PaymentStatus = r.Text(p, S("ZnacznikZaplatyCzesciowej")) == u"1" ? psPartiallyPaid : psPaid;
    }
    for (xmlNodePtr n : r.SelectNodes(p, S("ZaplataCzesciowa"))) {
        TInvoicePayment pay;
        pay.Amount = r.Amount(n, S("KwotaZaplatyCzesciowej"));
        pay.PaymentDate = r.Date(n, S("DataZaplatyCzesciowej"));
        pay.Form = PaymentFormFromCode(r.Int(n, S("FormaPlatnosci")));
        pay.OtherDescription = r.Text(n, S("OpisPlatnosci"));
        inv.Payments.append(pay);
    }
    for (xmlNodePtr n : r.SelectNodes(p, S("TerminPlatnosci"))) {
        TInvoicePaymentTerm t;
        t.DueDate = r.Date(n, S("Termin"));
        t.Quantity = r.Int(n, S("TerminOpis/Ilosc"));
        t.UnitName = r.Text(n, S("TerminOpis/Jednostka"));
        t.StartEvent = r.Text(n, S("TerminOpis/ZdarzeniePoczatkowe"));
        inv.PaymentTerms.append(t);
    }
    inv.PaymentForm = PaymentFormFromCode(r.Int(p, S("FormaPlatnosci")));
    inv.OtherPaymentDescription = r.Text(p, S("OpisPlatnosci"));
    for (const bool factor : {false, true}) {
        for (xmlNodePtr n : r.SelectNodes(p, factor ? S("RachunekBankowyFaktora") : S("RachunekBankowy"))) {
            TInvoiceBankAccount a;
            a.Factor = factor;
            a.Number = r.Text(n, S("NrRB"));
            a.Swift = r.Text(n, S("SWIFT"));
            a.OwnBankType = r.Int(n, S("RachunekWlasnyBanku"));
            a.BankName = r.Text(n, S("NazwaBanku"));
            a.Description = r.Text(n, S("OpisRachunku"));
            inv.BankAccounts.append(a);
        }
    }
    inv.DiscountTerms = r.Text(p, S("Skonto/WarunkiSkonta"));
    inv.DiscountAmount = r.Text(p, S("Skonto/WysokoscSkonta"));
    inv.PaymentLink = r.Text(p, S("LinkDoPlatnosci"));
    inv.Ipksef = r.Text(p, S("IPKSeF"));
}

void ReadTransactionTerms(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    xmlNodePtr t = r.SelectNode(fa, S("WarunkiTransakcji"));
    if (!t)
        return;
    for (xmlNodePtr n : r.SelectNodes(t, S("Umowy")))
        inv.Documents.append({idkContract, r.Text(n, S("NrUmowy")), r.Date(n, S("DataUmowy"))});
    for (xmlNodePtr n : r.SelectNodes(t, S("Zamowienia")))
        inv.Documents.append({idkOrder, r.Text(n, S("NrZamowienia")), r.Date(n, S("DataZamowienia"))});
    for (xmlNodePtr n : r.SelectNodes(t, S("NrPartiiTowaru")))
        inv.Documents.append({idkBatch, TFaReader::NodeText(n), QDate()});
    inv.DeliveryTerms = r.Text(t, S("WarunkiDostawy"));
    inv.ContractRate = r.Float(t, S("KursUmowny"));
    inv.ContractCurrency = r.Text(t, S("WalutaUmowna"));
    inv.Intermediary = r.Text(t, S("PodmiotPosredniczacy")) == u"1";
}

void ReadFa(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    inv.Kind = InvoiceKindFromCode(r.Text(fa, S("RodzajFaktury")));
    inv.CurrencyCode = r.Text(fa, S("KodWaluty"));
    inv.IssueDate = r.Date(fa, S("P_1"));
    inv.IssuePlace = r.Text(fa, S("P_1M"));
    inv.Number = r.Text(fa, S("P_2"));
    for (xmlNodePtr n : r.SelectNodes(fa, S("WZ")))
        inv.Documents.append({idkDeliveryNote, TFaReader::NodeText(n), QDate()});
    inv.SaleDate = r.Date(fa, S("P_6"));
    inv.PeriodFrom = r.Date(fa, S("OkresFa/P_6_Od"));
    inv.PeriodTo = r.Date(fa, S("OkresFa/P_6_Do"));
    ReadSummary(r, fa, inv);
    inv.AmountDue = r.Amount(fa, S("P_15"));
    inv.ExchangeRate = r.Float(fa, S("KursWalutyZ"));
    ReadAnnotations(r, fa, inv);
    inv.CorrectionReason = r.Text(fa, S("PrzyczynaKorekty"));
    inv.CorrectionType = CorrectionTypeFromCode(r.Int(fa, S("TypKorekty")));
    for (xmlNodePtr n : r.SelectNodes(fa, S("DaneFaKorygowanej"))) {
        TInvoiceCorrectedRef c;
        c.IssueDate = r.Date(n, S("DataWystFaKorygowanej"));
        c.Number = r.Text(n, S("NrFaKorygowanej"));
        c.KsefNumber = r.Text(n, S("NrKSeFFaKorygowanej"));
        inv.Corrected.append(c);
    }
    inv.CorrectionPeriod = r.Text(fa, S("OkresFaKorygowanej"));
    inv.CorrectedNumber = r.Text(fa, S("NrFaKorygowany"));
    inv.AmountBeforeCorrection = r.Amount(fa, S("P_15ZK"));
    inv.RateBeforeCorrection = r.Float(fa, S("KursWalutyZK"));
    for (xmlNodePtr n : r.SelectNodes(fa, S("ZaliczkaCzesciowa")))
        inv.AdvancePayments.append(
            {r.Date(n, S("P_6Z")), r.Amount(n, S("P_15Z")), r.Float(n, S("KursWalutyZW"))});
    inv.ReceiptInvoice = r.Text(fa, S("FP")) == u"1";
    inv.RelatedParties = r.Text(fa, S("TP")) == u"1";
    for (xmlNodePtr n : r.SelectNodes(fa, S("DodatkowyOpis")))
        inv.Descriptions.append({r.Int(n, S("NrWiersza")), r.Text(n, S("Klucz")), r.Text(n, S("Wartosc"))});
    for (xmlNodePtr n : r.SelectNodes(fa, S("FakturaZaliczkowa"))) {
        TInvoiceAdvanceRef a;
        a.Number = r.Text(n, S("NrFaZaliczkowej"));
        a.KsefNumber = r.Text(n, S("NrKSeFFaZaliczkowej"));
        inv.Advances.append(a);
    }
    inv.ExciseRefund = r.Text(fa, S("ZwrotAkcyzy")) == u"1";
    for (xmlNodePtr n : r.SelectNodes(fa, S("FaWiersz"))) {
        inv.Lines.append(r.Line(n, false));
        if (r.Has(n, S("P_11A")) && !r.Has(n, S("P_11")))
            inv.Calculation = icGross;
    }
    if (xmlNodePtr s = r.SelectNode(fa, S("Rozliczenie"))) {
        for (xmlNodePtr n : r.SelectNodes(s, S("Obciazenia")))
            inv.Settlements.append({sekCharge, r.Amount(n, S("Kwota")), r.Text(n, S("Powod"))});
        for (xmlNodePtr n : r.SelectNodes(s, S("Odliczenia")))
            inv.Settlements.append({sekDeduction, r.Amount(n, S("Kwota")), r.Text(n, S("Powod"))});
        inv.ToPay = r.Amount(s, S("DoZaplaty"));
        inv.ToSettle = r.Amount(s, S("DoRozliczenia"));
    }
    ReadPayment(r, fa, inv);
    ReadTransactionTerms(r, fa, inv);
    if (xmlNodePtr z = r.SelectNode(fa, S("Zamowienie"))) {
        inv.OrderValue = r.Amount(z, S("WartoscZamowienia"));
        for (xmlNodePtr n : r.SelectNodes(z, S("ZamowienieWiersz")))
            inv.OrderLines.append(r.Line(n, true));
    }
}

void ReadFooter(const TFaReader& r, xmlNodePtr root, TInvoice& inv)
{
    QStringList texts;
    for (xmlNodePtr n : r.SelectNodes(root, S("Stopka/Informacje/StopkaFaktury"))) {
        const QString text = TFaReader::NodeText(n);
        if (!text.isEmpty() && !IsProgramAttributionText(text))
            texts.append(text);
    }
    if (!texts.isEmpty())
        inv.Footer = texts.takeFirst();
    inv.Footer2 = texts.join(QStringLiteral("\r\n"));
    if (xmlNodePtr reg = r.SelectNode(root, S("Stopka/Rejestry"))) {
        inv.RegistryFullName = r.Text(reg, S("PelnaNazwa"));
        inv.Krs = r.Text(reg, S("KRS"));
        inv.Regon = r.Text(reg, S("REGON"));
        inv.Bdo = r.Text(reg, S("BDO"));
    }
}

std::unique_ptr<xmlDoc, TDocFree> LoadFaDocument(const QString& xml)
{
    InitLibXml();
    QString text = xml;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > MaxInvoiceXmlBytes)
        throw EInvoiceXml(Format(QStringLiteral("Plik faktury jest za duży (%d MB, dopuszczalne %d MB)."),
                                 int(bytes.size() / (1024 * 1024)), int(MaxInvoiceXmlBytes / (1024 * 1024))));
    // Nothing outside the text is ever opened while it is parsed.
    const TXmlFileSetScope noFiles(QString(), {});
    std::unique_ptr<xmlParserCtxt, TParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EInvoiceXml(QStringLiteral("Brak pamięci na odczyt pliku faktury."));
    TParseState state;
    ctxt->_private = &state;
    ctxt->sax->internalSubset = &RefuseDoctype;
    ctxt->sax->serror = &NoteFirstError;
    std::unique_ptr<xmlDoc, TDocFree> doc(xmlCtxtReadMemory(ctxt.get(), bytes.constData(), int(bytes.size()), nullptr,
                                                            "UTF-8",
                                                            XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING |
                                                                XML_PARSE_NOCDATA));
    const QString pattern = QStringLiteral("Nieprawidłowy plik XML (wiersz %d, kolumna %d): %s");
    if (state.Doctype)
        throw EInvoiceXml(Format(pattern, state.Line, state.Column,
                                 QStringLiteral("dokument zawiera deklarację DOCTYPE, której program nie przyjmuje.")));
    if (!doc || !ctxt->wellFormed) {
        if (!state.HasError || state.ErrorText.isEmpty())
            throw EInvoiceXml(Format(pattern, state.ErrorLine, state.ErrorColumn,
                                     QStringLiteral("dokument nie jest poprawnym XML.")));
        throw EInvoiceXml(Format(pattern, state.ErrorLine, state.ErrorColumn, state.ErrorText));
    }
    return doc;
}

} // namespace

TInvoice TInvoiceXml::Parse(const QString& xml)
{
    std::unique_ptr<xmlDoc, TDocFree> doc = LoadFaDocument(xml);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("Faktura")) != 0 || !root->ns ||
        xmlStrcmp(root->ns->href, FaNamespaceBytes()) != 0)
        throw EInvoiceXml(QStringLiteral("Plik nie jest fakturą w formacie FA(3)."));
    const TFaReader r;
    xmlNodePtr fa = r.SelectNode(root, S("Fa"));
    if (!fa)
        throw EInvoiceXml(QStringLiteral("Brak elementu Fa w pliku faktury."));
    TInvoice inv;
    inv.State = isIssued;
    ReadParties(r, root, fa, inv);
    ReadFa(r, fa, inv);
    ReadFooter(r, root, inv);
    return inv;
}

} // namespace vendaro
