// Reading an FA(3) file into an invoice. The document is parsed by libxml2 from
// memory without network, DTD or entities (a DOCTYPE ends the parse), and its
// elements are found by walking the children of the FA(3) namespace.
#include "sales/invoices/InvoiceXml.h"

#include "base/DecimalText.h"
#include "base/Format.h"
#include "core/schemas/LibXml.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>

#include <QHash>
#include <cmath>
#include <memory>
#include <vector>

namespace vendaro {

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns the text of an FA(3) file into an invoice. Parse has LoadFaDocument check and parse the
// text, makes sure the root is a Faktura of the right namespace, then hands one TFaReader to
// ReadParties, ReadFa and ReadFooter, which fill the same TInvoice. Element paths go through a
// per-thread cache whose name pointers are renewed for each document, so the document must stay
// alive while its reader is in use. A missing element gives an empty or zero value, while a
// malformed decimal number, amount or date raises EInvoiceXml and the partly filled invoice is
// dropped.
struct TDocFree {
    void operator()(xmlDocPtr p) const { xmlFreeDoc(p); }
};
struct TParserCtxtFree {
    void operator()(xmlParserCtxtPtr p) const { xmlFreeParserCtxt(p); }
};

// The namespace is converted once, on the first call, and the static array keeps the returned
// pointer valid for later comparisons.
const xmlChar* FaNamespaceBytes()
{
    static const QByteArray bytes = FaNamespace.toUtf8();
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// What the two parser callbacks leave behind for LoadFaDocument. They reach it through the
// context's _private pointer, so it must live until the parse has ended.
struct TParseState {
    bool Doctype = false;
    // Position of the DOCTYPE, kept apart from the position of the first error because a stopped
    // parse may report errors of its own.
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

// Runs inside libxml2, so it just records; LoadFaDocument raises the exception after the parse has
// returned. Warnings are skipped, and later errors too, since they are often consequences of the
// first.
void NoteFirstError(void* data, TXmlErrorArg error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* state = ctxt ? static_cast<TParseState*>(ctxt->_private) : nullptr;
    if (!state || !error || state->HasError || error->level < XML_ERR_ERROR)
        return;
    state->HasError = true;
    state->ErrorLine = error->line;
    // For parser errors libxml2 keeps the column in int2.
    state->ErrorColumn = error->int2;
    state->ErrorText = QString::fromUtf8(error->message ? error->message : "").trimmed();
}

// Stands in for the internalSubset handler, which libxml2 calls once it has read the DOCTYPE name
// and identifiers but before the declarations in brackets. Stopping here means no entity
// declaration is processed.
void RefuseDoctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (!ctxt)
        return;
    if (auto* state = static_cast<TParseState*>(ctxt->_private)) {
        state->Doctype = true;
        // The position has to be taken before xmlStopParser, which moves the parser to the end of
        // its input.
        state->Line = xmlSAX2GetLineNumber(ctxt);
        state->Column = xmlSAX2GetColumnNumber(ctxt);
    }
    xmlStopParser(ctxt);
}

// A path as the reader names it ("Zwolnienie/P_19A"): the element names of its
// steps, and those names as the current document's dictionary holds them
// (libxml2 keeps one copy of each name, so an element's name is then found by
// comparing pointers; a name the dictionary lacks names no element).
struct TFaPath {
    std::vector<QByteArray> Steps;
    std::vector<const xmlChar*> Names;
    // Starts at 0, a number NextDocument does not give out, so a new path is resolved on its first
    // use.
    quint64 Document = 0; // the document Names belong to
};

// The paths, kept per thread: the reader asks the same few hundred of every document.
class TPathCache {
public:
    // Returns the one shared entry for a path, splitting it on first use: "Zwolnienie/P_19A"
    // becomes the steps Zwolnienie and P_19A. The entry is changeable because Resolve refreshes
    // its Names for the document being read.
    TFaPath& Get(const QString& path)
    {
        // A path written in the code as a literal is known by the address of
        // its text, without hashing the text.
        const bool literal = !path.data_ptr().isMutable();
        if (literal) {
            auto it = FLiterals.find(path.constData());
            // The length is compared as well, because an address alone does not say where the text
            // ends.
            if (it != FLiterals.end() && it->first == path.size())
                return *it->second;
        }
        auto it = FPaths.find(path);
        if (it == FPaths.end()) {
            auto p = std::make_shared<TFaPath>();
            for (const QString& step : path.split(u'/', Qt::SkipEmptyParts))
                p->Steps.push_back(step.toUtf8());
            it = FPaths.insert(path, std::move(p));
        }
        // Reached by a literal on its first use; the next call with the same literal returns from
        // the address lookup above.
        if (literal)
            FLiterals.insert(path.constData(), {path.size(), it->get()});
        return **it;
    }

private:
    // Held by shared_ptr so that the entries stay where they are when the hash grows; FLiterals
    // and the references returned by Get point straight at them.
    QHash<QString, std::shared_ptr<TFaPath>> FPaths;
    QHash<const QChar*, std::pair<qsizetype, TFaPath*>> FLiterals;
};

// One cache per thread needs no lock, and it keeps threads from overwriting each other's Names,
// which belong to a single document at a time.
TPathCache& Paths()
{
    static thread_local TPathCache cache;
    return cache;
}

// Numbers documents instead of using their addresses, since a freed document's address can be
// given to the next one and would make stale Names look current. The first number is 1.
quint64 NextDocument()
{
    static thread_local quint64 counter = 0;
    return ++counter;
}

// Finds what a path names below a node by walking the children step by step
// (what the path as an XPath of FA(3) elements selects, in document order):
// a field costs a look at its parent's children, not a query of its own.
class TFaReader {
public:
    // Takes no ownership: the dictionary, the namespace and the nodes belong to the document,
    // which must outlive the reader.
    TFaReader(xmlDocPtr doc, xmlNsPtr faNs) : FDict(doc->dict), FNs(faNs), FDocument(NextDocument()) {}

    // Gives the matches in document order, or an empty list for a null node or an empty path, so
    // callers can loop over the result without a check.
    std::vector<xmlNodePtr> SelectNodes(xmlNodePtr node, const QString& path) const
    {
        std::vector<xmlNodePtr> nodes;
        const TFaPath& p = Resolve(path);
        if (node && !p.Steps.empty())
            Collect(node, p, 0, nodes);
        return nodes;
    }

    // Stops at the first full match in document order; null when there is none, or when the node
    // is null.
    xmlNodePtr SelectNode(xmlNodePtr node, const QString& path) const
    {
        const TFaPath& p = Resolve(path);
        return node && !p.Steps.empty() ? First(node, p, 0) : nullptr;
    }

    // Tells a missing element from an empty one, which Text cannot do because both read as empty
    // text.
    bool Has(xmlNodePtr node, const QString& path) const { return SelectNode(node, path) != nullptr; }

    // Trimmed text of an element. With several children, such as text split by a comment, it falls
    // back to xmlNodeGetContent, which joins the text of all descendants into a new buffer that
    // must be released with xmlFree.
    static QString NodeText(xmlNodePtr node)
    {
        if (!node)
            return QString();
        // Nearly every element holds one text: read it in place.
        if (xmlNodePtr c = node->children; c && !c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE))
            return QString::fromUtf8(reinterpret_cast<const char*>(c->content)).trimmed();
        xmlChar* content = xmlNodeGetContent(node);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content)).trimmed();
        xmlFree(content);
        return text;
    }

    QString Text(xmlNodePtr node, const QString& path) const { return NodeText(SelectNode(node, path)); }

    // Missing or empty gives 0. Text that is present must be a finite number with a decimal point:
    // "1.5" gives 1.5, while "1,5" raises EInvoiceXml.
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

    // Same rules as Float, but the text goes to Money directly and not through a double, which
    // cannot hold most decimal fractions exactly.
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

    // Unlike Float and Amount it does not raise: missing, non-numeric and overflowing text all
    // give 0, so callers that must tell 0 from missing ask Has first.
    int Int(xmlNodePtr node, const QString& path) const
    {
        bool ok = false;
        const int value = Text(node, path).toInt(&ok);
        return ok ? value : 0;
    }

    // Missing or empty gives a null date; other text must begin with a real calendar date. For
    // "2025-03-14Z" the digit groups at 0, 5 and 8 give 2025, 3 and 14, and what follows the tenth
    // character, such as a zone mark, is ignored.
    QDate Date(xmlNodePtr node, const QString& path) const
    {
        const QString text = Text(node, path);
        if (text.isEmpty())
            return QDate();
        const auto number = [&](int from, int count, int& value) {
            bool ok = true;
            // Digits are compared one by one because toInt alone would also take a sign or spaces.
            // The length test of at least 10 must come before the calls, as it keeps text[i]
            // within the string.
            for (int i = from; i < from + count; ++i)
                ok = ok && text[i] >= u'0' && text[i] <= u'9';
            value = ok ? text.mid(from, count).toInt() : 0;
            return ok;
        };
        int year = 0, month = 0, day = 0;
        QDate date;
        if (text.size() >= 10 && number(0, 4, year) && number(5, 2, month) && number(8, 2, day))
            date = QDate(year, month, day);
        // Catches both a failed digit group, which leaves the date null, and an impossible day
        // such as 2025-02-30.
        if (!date.isValid())
            throw EInvoiceXml(Format(QStringLiteral("Nieprawidłowa data w elemencie %s: \"%s\"."), path, text));
        return date;
    }

    // A missing block gives a default address, which looks the same as an empty one; Party
    // therefore records the presence of AdresKoresp separately.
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

    // The element names are parameters because PodmiotUpowazniony uses EmailPU and TelefonPU where
    // the other parties use Email and Telefon. A block with one of the two still gives an entry,
    // its other half empty.
    TPartyContacts Contacts(xmlNodePtr node, const QString& emailName, const QString& phoneName) const
    {
        TPartyContacts contacts;
        for (xmlNodePtr block : SelectNodes(node, QStringLiteral("DaneKontaktowe")))
            contacts.append({Text(block, emailName), Text(block, phoneName)});
        return contacts;
    }

    // Reads the fields the party elements have in common. Contacts, role, share and taxpayer data
    // are left to ReadParties, since they differ from one kind of party to another.
    TInvoiceParty Party(xmlNodePtr node) const
    {
        TInvoiceParty p;
        if (xmlNodePtr id = SelectNode(node, QStringLiteral("DaneIdentyfikacyjne"))) {
            // The identifier present decides the type, tested in this order. An identity block
            // without any of the four gives tiNone; without the block itself the type keeps its
            // default.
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

    // Reads both FaWiersz and ZamowienieWiersz. Fields found in both are picked by name; those
    // with irregular names, or found in just one of them, are in the branches below, and the ones
    // an order line lacks, such as GrossValue, keep their defaults.
    TInvoiceLine Line(xmlNodePtr node, bool order) const
    {
        // An order's line names its fields with a final Z.
        const auto name = [order](const QString& line, const QString& orderLine) -> const QString& {
            return order ? orderLine : line;
        };
        TInvoiceLine l;
        l.Name = Text(node, name(u"P_7"_s, u"P_7Z"_s));
        l.Index = Text(node, name(u"Indeks"_s, u"IndeksZ"_s));
        l.Gtin = Text(node, name(u"GTIN"_s, u"GTINZ"_s));
        l.Pkwiu = Text(node, name(u"PKWiU"_s, u"PKWiUZ"_s));
        l.Cn = Text(node, name(u"CN"_s, u"CNZ"_s));
        l.Pkob = Text(node, name(u"PKOB"_s, u"PKOBZ"_s));
        l.UnitName = Text(node, name(u"P_8A"_s, u"P_8AZ"_s));
        l.Quantity = Float(node, name(u"P_8B"_s, u"P_8BZ"_s));
        l.NetPrice = Float(node, name(u"P_9A"_s, u"P_9AZ"_s));
        l.VatRate = Text(node, name(u"P_12"_s, u"P_12Z"_s));
        l.Gtu = Text(node, name(u"GTU"_s, u"GTUZ"_s));
        l.ProcedureCode = Text(node, name(u"Procedura"_s, u"ProceduraZ"_s));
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

private:
    // Makes the path's Names valid for this reader's document. Pointers from another document's
    // dictionary could miss, or match by chance, so they are looked up again whenever the document
    // number differs; readers used in turn on one thread stay correct but repeat the lookups.
    const TFaPath& Resolve(const QString& path) const
    {
        TFaPath& p = Paths().Get(path);
        if (p.Document != FDocument) {
            p.Document = FDocument;
            p.Names.resize(p.Steps.size());
            // A name absent from the dictionary becomes null and matches nothing, as an element's
            // name is never null.
            for (size_t i = 0; i < p.Steps.size(); ++i)
                p.Names[i] = FDict ? xmlDictExists(FDict, reinterpret_cast<const xmlChar*>(p.Steps[i].constData()),
                                                   int(p.Steps[i].size()))
                                   : nullptr;
        }
        return p;
    }

    // An element of the FA(3) namespace named by the path's step.
    bool Matches(xmlNodePtr n, const TFaPath& p, size_t step) const
    {
        if (n->type != XML_ELEMENT_NODE)
            return false;
        // Pointers can be compared just when the names come from the document's dictionary; a
        // document without one is compared by text.
        if (FDict ? n->name != p.Names[step]
                  : !xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(p.Steps[step].constData())))
            return false;
        // The root's namespace object is the usual case. An element that declares the same
        // namespace again, perhaps with another prefix, has a different object, so its address
        // text is compared.
        return n->ns == FNs || (n->ns && xmlStrEqual(n->ns->href, FaNamespaceBytes()));
    }

    // Descends one level per step, so the recursion is no deeper than the path has steps, whatever
    // the depth of the file. Matches are gathered from every matching parent, not just the first.
    void Collect(xmlNodePtr node, const TFaPath& p, size_t step, std::vector<xmlNodePtr>& out) const
    {
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (!Matches(c, p, step))
                continue;
            if (step + 1 == p.Steps.size())
                out.push_back(c);
            else
                Collect(c, p, step + 1, out);
        }
    }

    xmlNodePtr First(xmlNodePtr node, const TFaPath& p, size_t step) const
    {
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (!Matches(c, p, step))
                continue;
            if (step + 1 == p.Steps.size())
                return c;
            // When this branch lacks the rest of the path, the search goes on with the next
            // sibling of the same name.
            if (xmlNodePtr found = First(c, p, step + 1))
                return found;
        }
        return nullptr;
    }

    xmlDictPtr FDict;
    xmlNsPtr FNs;
    quint64 FDocument;
};

// Adds at the end, so a caller can complete the new entry through inv.Parties.last() straight
// afterwards.
void AddEntry(TInvoice& inv, TInvoicePartyKind kind, const TInvoiceParty& party)
{
    inv.Parties.append(MakePartyEntry(kind, party));
}

// Most parties are children of the root, but the seller and buyers as they were before a
// correction stand inside Fa, hence both nodes. Entries are added in the order of the blocks
// below, whatever their order in the file.
void ReadParties(const TFaReader& r, xmlNodePtr root, xmlNodePtr fa, TInvoice& inv)
{
    if (xmlNodePtr n = r.SelectNode(root, u"Podmiot1"_s)) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, u"Email"_s, u"Telefon"_s);
        AddEntry(inv, ipkSeller, p);
        inv.Parties.last().TaxpayerPrefix = r.Text(n, u"PrefiksPodatnika"_s);
        inv.Parties.last().TaxpayerStatus = r.Int(n, u"StatusInfoPodatnika"_s);
    }
    if (xmlNodePtr n = r.SelectNode(root, u"Podmiot2"_s)) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, u"Email"_s, u"Telefon"_s);
        AddEntry(inv, ipkBuyer, p);
    }
    for (xmlNodePtr n : r.SelectNodes(root, u"Podmiot3"_s)) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, u"Email"_s, u"Telefon"_s);
        p.Role = rlOther;
        if (r.Has(n, u"Rola"_s)) {
            const int code = r.Int(n, u"Rola"_s);
            // Turns the code back into a role by asking PartyRoleCode for each role in turn. It
            // relies on the roles from rlOther to rlEmployee being consecutive; a code that none
            // of them has leaves rlOther.
            for (int role = rlOther; role <= rlEmployee; ++role)
                if (PartyRoleCode(TPartyRole(role)) == code)
                    p.Role = TPartyRole(role);
        } else {
            p.OtherRoleDescription = r.Text(n, u"OpisRoli"_s);
        }
        // Kept beside the value because a missing share and a share of 0 both read as 0.
        p.HasShare = r.Has(n, u"Udzial"_s);
        p.Share = r.Float(n, u"Udzial"_s);
        AddEntry(inv, ipkThirdParty, p);
    }
    if (xmlNodePtr n = r.SelectNode(root, u"PodmiotUpowazniony"_s)) {
        TInvoiceParty p = r.Party(n);
        p.Contacts = r.Contacts(n, u"EmailPU"_s, u"TelefonPU"_s);
        AddEntry(inv, ipkAuthorized, p);
        inv.Parties.last().AuthorizedRole = r.Int(n, u"RolaPU"_s);
    }
    if (xmlNodePtr n = r.SelectNode(fa, u"Podmiot1K"_s)) {
        AddEntry(inv, ipkSellerBefore, r.Party(n));
        inv.Parties.last().TaxpayerPrefix = r.Text(n, u"PrefiksPodatnika"_s);
    }
    for (xmlNodePtr n : r.SelectNodes(fa, u"Podmiot2K"_s))
        AddEntry(inv, ipkBuyerBefore, r.Party(n));
}

// Builds the VAT summary from the P_13 and P_14 fields of the file, not from its lines, so the
// stored totals follow what the issuer declared. It relies on the order of the category
// enumeration, for both the loop and the vsc5 limit.
void ReadSummary(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    for (int c = vsc1; c <= vsc11; ++c) {
        const auto category = TVatSummaryCategory(c);
        const QString suffix = SummaryCategoryCode(category);
        const QString netName = u"P_13_"_s + suffix;
        // Categories the file does not mention are skipped, so the summary gets no zero entries
        // for them.
        if (!r.Has(fa, netName))
            continue;
        const Money net = r.Amount(fa, netName);
        Money vat, vatPln;
        // VAT fields are read for categories up to vsc5; later ones are accumulated with zero VAT.
        // The final W marks the amount that goes into the PLN total.
        if (category <= vsc5) {
            vat = r.Amount(fa, u"P_14_"_s + suffix);
            vatPln = r.Amount(fa, u"P_14_"_s + suffix + u'W');
        }
        TInvoiceSummaryArrayHelper::Accumulate(inv.Summary, category, net, vat, vatPln);
    }
    inv.TotalNet = TInvoiceSummaryArrayHelper::NetTotal(inv.Summary);
    inv.TotalVat = TInvoiceSummaryArrayHelper::VatTotal(inv.Summary);
    // Gross is the sum of the two totals: net 100.00 and VAT 23.00 give 123.00. The file's own
    // P_15 is read separately into AmountDue.
    inv.TotalGross = inv.TotalNet + inv.TotalVat;
    inv.TotalVatPln = TInvoiceSummaryArrayHelper::VatPlnTotal(inv.Summary);
}

void ReadAnnotations(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    xmlNodePtr a = r.SelectNode(fa, u"Adnotacje"_s);
    if (!a)
        return;
    // Exactly "1" means yes; any other text, such as "2", and a missing element mean no.
    const auto flag = [&](xmlNodePtr node, const QString& path) { return r.Text(node, path) == u"1"; };
    inv.CashMethod = flag(a, u"P_16"_s);
    inv.SelfBilling = flag(a, u"P_17"_s);
    inv.ReverseCharge = flag(a, u"P_18"_s);
    inv.SplitPayment = flag(a, u"P_18A"_s);
    const std::pair<TExemptionBasis, QString> bases[] = {
        {ebAct, u"Zwolnienie/P_19A"_s}, {ebDirective, u"Zwolnienie/P_19B"_s}, {ebOther, u"Zwolnienie/P_19C"_s}};
    // The element present names the basis and its text gives the legal ground. Without any of them
    // the invoice keeps its default basis; should several be present, the last in the table wins.
    for (const auto& [basis, path] : bases) {
        if (r.Has(a, path)) {
            inv.Exemption = basis;
            inv.ExemptionText = r.Text(a, path);
        }
    }
    inv.NewVehiclesFlag = flag(a, u"NoweSrodkiTransportu/P_22"_s);
    inv.Art42Section5 = flag(a, u"NoweSrodkiTransportu/P_42_5"_s);
    for (xmlNodePtr n : r.SelectNodes(a, u"NoweSrodkiTransportu/NowySrodekTransportu"_s)) {
        TInvoiceNewVehicle v;
        v.ApprovalDate = r.Date(n, u"P_22A"_s);
        v.LineNo = r.Int(n, u"P_NrWierszaNST"_s);
        v.Make = r.Text(n, u"P_22BMK"_s);
        v.Model = r.Text(n, u"P_22BMD"_s);
        v.Color = r.Text(n, u"P_22BK"_s);
        v.RegistrationNo = r.Text(n, u"P_22BNR"_s);
        v.ProductionYear = r.Text(n, u"P_22BRP"_s);
        // The kind of vehicle is not stated directly, so it follows from the usage element: P_22C
        // gives 2, P_22D gives 3, and anything else is read as kind 1 with its own set of numbers.
        if (r.Has(n, u"P_22C"_s)) {
            v.Kind = 2;
            v.MileageOrHours = r.Text(n, u"P_22C"_s);
            v.HullNo = r.Text(n, u"P_22C1"_s);
        } else if (r.Has(n, u"P_22D"_s)) {
            v.Kind = 3;
            v.MileageOrHours = r.Text(n, u"P_22D"_s);
            v.SerialNo = r.Text(n, u"P_22D1"_s);
        } else {
            v.Kind = 1;
            v.MileageOrHours = r.Text(n, u"P_22B"_s);
            v.Vin = r.Text(n, u"P_22B1"_s);
            v.BodyNo = r.Text(n, u"P_22B2"_s);
            v.ChassisNo = r.Text(n, u"P_22B3"_s);
            v.FrameNo = r.Text(n, u"P_22B4"_s);
            v.VehicleType = r.Text(n, u"P_22BT"_s);
        }
        inv.NewVehicles.append(v);
    }
    inv.TriangularProcedure = flag(a, u"P_23"_s);
    const std::pair<TMarginProcedure, QString> margins[] = {{mpTourism, u"PMarzy/P_PMarzy_2"_s},
                                                                {mpUsedGoods, u"PMarzy/P_PMarzy_3_1"_s},
                                                                {mpArt, u"PMarzy/P_PMarzy_3_2"_s},
                                                                {mpAntiques, u"PMarzy/P_PMarzy_3_3"_s}};
    // Presence alone selects the procedure here; the element's text is not looked at.
    for (const auto& [procedure, path] : margins)
        if (r.Has(a, path))
            inv.Margin = procedure;
}

// An invoice without a Platnosc block keeps its payment defaults.
void ReadPayment(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    xmlNodePtr p = r.SelectNode(fa, u"Platnosc"_s);
    if (!p)
        return;
    if (r.Text(p, u"Zaplacono"_s) == u"1") {
        inv.PaymentStatus = psPaid;
        inv.PaymentDate = r.Date(p, u"DataZaplaty"_s);
    } else if (r.Has(p, u"ZnacznikZaplatyCzesciowej"_s)) {
        // The mark "1" means partly paid; any other value reads as paid. PaymentDate stays unset
        // in both cases, as the dates are in the ZaplataCzesciowa entries read below.
        inv.PaymentStatus = r.Text(p, u"ZnacznikZaplatyCzesciowej"_s) == u"1" ? psPartiallyPaid : psPaid;
    }
    for (xmlNodePtr n : r.SelectNodes(p, u"ZaplataCzesciowa"_s)) {
        TInvoicePayment pay;
        pay.Amount = r.Amount(n, u"KwotaZaplatyCzesciowej"_s);
        pay.PaymentDate = r.Date(n, u"DataZaplatyCzesciowej"_s);
        pay.Form = PaymentFormFromCode(r.Int(n, u"FormaPlatnosci"_s));
        pay.OtherDescription = r.Text(n, u"OpisPlatnosci"_s);
        inv.Payments.append(pay);
    }
    // A term may give a date, a description such as a quantity of units after an event, or both;
    // the absent half stays null, 0 or empty.
    for (xmlNodePtr n : r.SelectNodes(p, u"TerminPlatnosci"_s)) {
        TInvoicePaymentTerm t;
        t.DueDate = r.Date(n, u"Termin"_s);
        t.Quantity = r.Int(n, u"TerminOpis/Ilosc"_s);
        t.UnitName = r.Text(n, u"TerminOpis/Jednostka"_s);
        t.StartEvent = r.Text(n, u"TerminOpis/ZdarzeniePoczatkowe"_s);
        inv.PaymentTerms.append(t);
    }
    inv.PaymentForm = PaymentFormFromCode(r.Int(p, u"FormaPlatnosci"_s));
    inv.OtherPaymentDescription = r.Text(p, u"OpisPlatnosci"_s);
    // Two passes put the ordinary accounts before the factor's, and the flag keeps them apart in
    // the one list.
    for (const bool factor : {false, true}) {
        for (xmlNodePtr n : r.SelectNodes(p, factor ? u"RachunekBankowyFaktora"_s : u"RachunekBankowy"_s)) {
            TInvoiceBankAccount a;
            a.Factor = factor;
            a.Number = r.Text(n, u"NrRB"_s);
            a.Swift = r.Text(n, u"SWIFT"_s);
            a.OwnBankType = r.Int(n, u"RachunekWlasnyBanku"_s);
            a.BankName = r.Text(n, u"NazwaBanku"_s);
            a.Description = r.Text(n, u"OpisRachunku"_s);
            inv.BankAccounts.append(a);
        }
    }
    inv.DiscountTerms = r.Text(p, u"Skonto/WarunkiSkonta"_s);
    // Kept as text, not parsed as Money, so wording such as a percentage is accepted.
    inv.DiscountAmount = r.Text(p, u"Skonto/WysokoscSkonta"_s);
    inv.PaymentLink = r.Text(p, u"LinkDoPlatnosci"_s);
    inv.Ipksef = r.Text(p, u"IPKSeF"_s);
}

// Documents are grouped by kind and not kept in file order. They follow the delivery notes, which
// ReadFa has added to the same list earlier.
void ReadTransactionTerms(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    xmlNodePtr t = r.SelectNode(fa, u"WarunkiTransakcji"_s);
    if (!t)
        return;
    for (xmlNodePtr n : r.SelectNodes(t, u"Umowy"_s))
        inv.Documents.append({idkContract, r.Text(n, u"NrUmowy"_s), r.Date(n, u"DataUmowy"_s)});
    for (xmlNodePtr n : r.SelectNodes(t, u"Zamowienia"_s))
        inv.Documents.append({idkOrder, r.Text(n, u"NrZamowienia"_s), r.Date(n, u"DataZamowienia"_s)});
    // The batch number is the element's own text, with no child elements and no date, so it is
    // read with NodeText.
    for (xmlNodePtr n : r.SelectNodes(t, u"NrPartiiTowaru"_s))
        inv.Documents.append({idkBatch, TFaReader::NodeText(n), QDate()});
    inv.DeliveryTerms = r.Text(t, u"WarunkiDostawy"_s);
    inv.ContractRate = r.Float(t, u"KursUmowny"_s);
    inv.ContractCurrency = r.Text(t, u"WalutaUmowna"_s);
    inv.Intermediary = r.Text(t, u"PodmiotPosredniczacy"_s) == u"1";
}

// Reads the Fa element, handing its larger parts to the functions above. Order matters where lists
// are shared: the WZ delivery notes enter Documents before ReadTransactionTerms adds the rest.
void ReadFa(const TFaReader& r, xmlNodePtr fa, TInvoice& inv)
{
    inv.Kind = InvoiceKindFromCode(r.Text(fa, u"RodzajFaktury"_s));
    inv.CurrencyCode = r.Text(fa, u"KodWaluty"_s);
    inv.IssueDate = r.Date(fa, u"P_1"_s);
    inv.IssuePlace = r.Text(fa, u"P_1M"_s);
    inv.Number = r.Text(fa, u"P_2"_s);
    for (xmlNodePtr n : r.SelectNodes(fa, u"WZ"_s))
        inv.Documents.append({idkDeliveryNote, TFaReader::NodeText(n), QDate()});
    inv.SaleDate = r.Date(fa, u"P_6"_s);
    inv.PeriodFrom = r.Date(fa, u"OkresFa/P_6_Od"_s);
    inv.PeriodTo = r.Date(fa, u"OkresFa/P_6_Do"_s);
    ReadSummary(r, fa, inv);
    inv.AmountDue = r.Amount(fa, u"P_15"_s);
    inv.ExchangeRate = r.Float(fa, u"KursWalutyZ"_s);
    ReadAnnotations(r, fa, inv);
    inv.CorrectionReason = r.Text(fa, u"PrzyczynaKorekty"_s);
    // A missing TypKorekty reaches CorrectionTypeFromCode as 0.
    inv.CorrectionType = CorrectionTypeFromCode(r.Int(fa, u"TypKorekty"_s));
    for (xmlNodePtr n : r.SelectNodes(fa, u"DaneFaKorygowanej"_s)) {
        TInvoiceCorrectedRef c;
        c.IssueDate = r.Date(n, u"DataWystFaKorygowanej"_s);
        c.Number = r.Text(n, u"NrFaKorygowanej"_s);
        c.KsefNumber = r.Text(n, u"NrKSeFFaKorygowanej"_s);
        inv.Corrected.append(c);
    }
    inv.CorrectionPeriod = r.Text(fa, u"OkresFaKorygowanej"_s);
    inv.CorrectedNumber = r.Text(fa, u"NrFaKorygowany"_s);
    inv.AmountBeforeCorrection = r.Amount(fa, u"P_15ZK"_s);
    inv.RateBeforeCorrection = r.Float(fa, u"KursWalutyZK"_s);
    for (xmlNodePtr n : r.SelectNodes(fa, u"ZaliczkaCzesciowa"_s))
        inv.AdvancePayments.append(
            {r.Date(n, u"P_6Z"_s), r.Amount(n, u"P_15Z"_s), r.Float(n, u"KursWalutyZW"_s)});
    inv.ReceiptInvoice = r.Text(fa, u"FP"_s) == u"1";
    inv.RelatedParties = r.Text(fa, u"TP"_s) == u"1";
    for (xmlNodePtr n : r.SelectNodes(fa, u"DodatkowyOpis"_s))
        inv.Descriptions.append({r.Int(n, u"NrWiersza"_s), r.Text(n, u"Klucz"_s), r.Text(n, u"Wartosc"_s)});
    for (xmlNodePtr n : r.SelectNodes(fa, u"FakturaZaliczkowa"_s)) {
        TInvoiceAdvanceRef a;
        a.Number = r.Text(n, u"NrFaZaliczkowej"_s);
        a.KsefNumber = r.Text(n, u"NrKSeFFaZaliczkowej"_s);
        inv.Advances.append(a);
    }
    inv.ExciseRefund = r.Text(fa, u"ZwrotAkcyzy"_s) == u"1";
    for (xmlNodePtr n : r.SelectNodes(fa, u"FaWiersz"_s)) {
        inv.Lines.append(r.Line(n, false));
        // One line with a gross value and no net value marks the whole invoice as calculated from
        // gross. A line with just P_11A of 123.00 does so; a line that has both P_11A and P_11
        // does not.
        if (r.Has(n, u"P_11A"_s) && !r.Has(n, u"P_11"_s))
            inv.Calculation = icGross;
    }
    if (xmlNodePtr s = r.SelectNode(fa, u"Rozliczenie"_s)) {
        for (xmlNodePtr n : r.SelectNodes(s, u"Obciazenia"_s))
            inv.Settlements.append({sekCharge, r.Amount(n, u"Kwota"_s), r.Text(n, u"Powod"_s)});
        for (xmlNodePtr n : r.SelectNodes(s, u"Odliczenia"_s))
            inv.Settlements.append({sekDeduction, r.Amount(n, u"Kwota"_s), r.Text(n, u"Powod"_s)});
        inv.ToPay = r.Amount(s, u"DoZaplaty"_s);
        inv.ToSettle = r.Amount(s, u"DoRozliczenia"_s);
    }
    ReadPayment(r, fa, inv);
    ReadTransactionTerms(r, fa, inv);
    // Order lines go to their own list and do not affect Calculation.
    if (xmlNodePtr z = r.SelectNode(fa, u"Zamowienie"_s)) {
        inv.OrderValue = r.Amount(z, u"WartoscZamowienia"_s);
        for (xmlNodePtr n : r.SelectNodes(z, u"ZamowienieWiersz"_s))
            inv.OrderLines.append(r.Line(n, true));
    }
}

// Splits the footer texts into two fields: the first goes to Footer, the rest are joined by line
// breaks into Footer2. Texts A, B and C give Footer "A" and Footer2 "B", a line break, "C".
void ReadFooter(const TFaReader& r, xmlNodePtr root, TInvoice& inv)
{
    QStringList texts;
    for (xmlNodePtr n : r.SelectNodes(root, u"Stopka/Informacje/StopkaFaktury"_s)) {
        const QString text = TFaReader::NodeText(n);
        // Attribution lines are dropped so that they do not become part of the invoice's own
        // footer text.
        if (!text.isEmpty() && !IsProgramAttributionText(text))
            texts.append(text);
    }
    if (!texts.isEmpty())
        inv.Footer = texts.takeFirst();
    inv.Footer2 = texts.join(QStringLiteral("\r\n"));
    if (xmlNodePtr reg = r.SelectNode(root, u"Stopka/Rejestry"_s)) {
        inv.RegistryFullName = r.Text(reg, u"PelnaNazwa"_s);
        inv.Krs = r.Text(reg, u"KRS"_s);
        inv.Regon = r.Text(reg, u"REGON"_s);
        inv.Bdo = r.Text(reg, u"BDO"_s);
    }
}

// Returns a well-formed document or raises EInvoiceXml with the position of the problem. It does
// not check that the document is an invoice; Parse does that.
std::unique_ptr<xmlDoc, TDocFree> LoadFaDocument(const QString& xml)
{
    InitLibXml();
    QString text = xml;
    // A byte order mark can survive the decoding of the file as a first character; it is no part
    // of the XML text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QByteArray bytes = text.toUtf8();
    // Measured after conversion, as one character can take several bytes. The limit also keeps the
    // int casts below in range.
    if (bytes.size() > MaxInvoiceXmlBytes)
        throw EInvoiceXml(Format(QStringLiteral("Plik faktury jest za duży (%d MB, dopuszczalne %d MB)."),
                                 int(bytes.size() / (1024 * 1024)), int(MaxInvoiceXmlBytes / (1024 * 1024))));
    // Nothing outside the text is ever opened while it is parsed.
    const TXmlFileSetScope noFiles(QString(), {});
    // The handlers and the state must be set between creating the context and reading, because the
    // callbacks run during the read.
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
    // Tested before anything else, so that the message names the DOCTYPE and not the effects of
    // the stopped parse.
    if (state.Doctype)
        throw EInvoiceXml(Format(pattern, state.Line, state.Column,
                                 QStringLiteral("dokument zawiera deklarację DOCTYPE, której program nie przyjmuje.")));
    // An error that leaves the document well-formed, such as an undeclared namespace prefix, does
    // not refuse the file; the noted error just supplies the message.
    if (!doc || !ctxt->wellFormed) {
        if (!state.HasError || state.ErrorText.isEmpty())
            throw EInvoiceXml(Format(pattern, state.ErrorLine, state.ErrorColumn,
                                     QStringLiteral("dokument nie jest poprawnym XML.")));
        throw EInvoiceXml(Format(pattern, state.ErrorLine, state.ErrorColumn, state.ErrorText));
    }
    // The context is freed on return, but the document holds its own reference to the name
    // dictionary, so comparing names by pointer still works.
    return doc;
}

} // namespace

TInvoice TInvoiceXml::Parse(const QString& xml)
{
    // Owns the whole tree, so it must stay in scope until the last section has been read; the
    // texts placed in the invoice are copies and outlive it.
    std::unique_ptr<xmlDoc, TDocFree> doc = LoadFaDocument(xml);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // The namespace is compared as well as the name, because other structures can also have a root
    // called Faktura.
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("Faktura")) != 0 || !root->ns ||
        xmlStrcmp(root->ns->href, FaNamespaceBytes()) != 0)
        throw EInvoiceXml(QStringLiteral("Plik nie jest fakturą w formacie FA(3)."));
    const TFaReader r(doc.get(), root->ns);
    xmlNodePtr fa = r.SelectNode(root, u"Fa"_s);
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
