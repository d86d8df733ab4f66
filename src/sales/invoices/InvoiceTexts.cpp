/*
 * Walks the texts of an invoice, pairs each with the name of its XML element and hands both to a
 * callback. Cleaning and checking share this one walk: cleaning rewrites texts in place, while
 * checking works on a copy and adds error issues for forbidden characters, wrong lengths and wrong
 * patterns. The limits come from one constant table looked up by element name, and a flag sent
 * along with the text says whether they apply in that case. A text the walk does not visit is
 * therefore neither cleaned nor checked.
 */
#include "sales/invoices/InvoiceTexts.h"

#include "base/Format.h"
#include "base/XmlText.h"
#include "sales/invoices/InvoiceValidator.h"

#include <QRegularExpression>

#include <string_view>
#include <unordered_map>

namespace vendaro {

namespace {

// Accepts 8 or 11 characters: six capital letters, two capitals or digits, then an optional group
// of three more. Nine characters or a lower-case letter fail. The SWIFT rule has 0 for both
// lengths, so this pattern alone limits the text.
constexpr const char* Swift = "[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3}){0,1}";
// Needs at least one character on both sides of an @, so the shortest match is three long, like
// "a@b", which agrees with the minimum length of 3 in the e-mail rules.
constexpr const char* Email = "(.)+@(.)+";

// The element names of the structure with the type each has there; the
// limits are the type's own (a test compares them with the schema files).
const std::vector<TFa3TextRule> Rules = {
    {"P_1M", "tns:TZnakowy", 1, 256, "", true, "Miejsce wystawienia"},
    {"P_2", "tns:TZnakowy", 1, 256, "", true, "Numer faktury"},
    {"WZ", "tns:TZnakowy", 1, 256, "", true, "Numer dokumentu WZ"},
    {"P_19A", "tns:TZnakowy", 1, 256, "", true, "Podstawa zwolnienia"},
    {"P_19B", "tns:TZnakowy", 1, 256, "", true, "Podstawa zwolnienia"},
    {"P_19C", "tns:TZnakowy", 1, 256, "", true, "Podstawa zwolnienia"},
    {"PrzyczynaKorekty", "tns:TZnakowy", 1, 256, "", true, "Przyczyna korekty"},
    {"NrFaKorygowanej", "tns:TZnakowy", 1, 256, "", true, "Numer faktury korygowanej"},
    {"OkresFaKorygowanej", "tns:TZnakowy", 1, 256, "", true, "Okres korekty"},
    {"NrFaKorygowany", "tns:TZnakowy", 1, 256, "", true, "Poprawiany numer faktury"},
    {"Klucz", "tns:TZnakowy", 1, 256, "", true, "Klucz dodatkowego opisu"},
    {"Wartosc", "tns:TZnakowy", 1, 256, "", true, "Wartość dodatkowego opisu"},
    {"NrFaZaliczkowej", "tns:TZnakowy", 1, 256, "", true, "Numer faktury zaliczkowej"},
    {"P_8A", "tns:TZnakowy", 1, 256, "", true, "Jednostka miary"},
    {"P_8AZ", "tns:TZnakowy", 1, 256, "", true, "Jednostka miary"},
    {"Powod", "tns:TZnakowy", 1, 256, "", true, "Powód obciążenia lub odliczenia"},
    {"OpisPlatnosci", "tns:TZnakowy", 1, 256, "", true, "Opis formy płatności"},
    {"ZdarzeniePoczatkowe", "tns:TZnakowy", 1, 256, "", true, "Zdarzenie początkowe terminu płatności"},
    {"NazwaBanku", "tns:TZnakowy", 1, 256, "", true, "Nazwa banku"},
    {"OpisRachunku", "tns:TZnakowy", 1, 256, "", true, "Opis rachunku"},
    {"WarunkiSkonta", "tns:TZnakowy", 1, 256, "", true, "Warunki skonta"},
    {"WysokoscSkonta", "tns:TZnakowy", 1, 256, "", true, "Wysokość skonta"},
    {"NrUmowy", "tns:TZnakowy", 1, 256, "", true, "Numer umowy"},
    {"NrZamowienia", "tns:TZnakowy", 1, 256, "", true, "Numer zamówienia"},
    {"NrPartiiTowaru", "tns:TZnakowy", 1, 256, "", true, "Numer partii towaru"},
    {"WarunkiDostawy", "tns:TZnakowy", 1, 256, "", true, "Warunki dostawy"},
    {"PelnaNazwa", "tns:TZnakowy", 1, 256, "", true, "Pełna nazwa w rejestrze"},
    {"NrEORI", "tns:TZnakowy", 1, 256, "", true, "Numer EORI"},
    {"P_22B", "tns:TZnakowy", 1, 256, "", true, "Przebieg pojazdu"},
    {"P_22C", "tns:TZnakowy", 1, 256, "", true, "Liczba godzin jednostki pływającej"},
    {"P_22D", "tns:TZnakowy", 1, 256, "", true, "Liczba godzin statku powietrznego"},
    {"P_22BMK", "tns:TZnakowy", 1, 256, "", true, "Marka pojazdu"},
    {"P_22BMD", "tns:TZnakowy", 1, 256, "", true, "Model pojazdu"},
    {"P_22BK", "tns:TZnakowy", 1, 256, "", true, "Kolor pojazdu"},
    {"P_22BNR", "tns:TZnakowy", 1, 256, "", true, "Numer rejestracyjny"},
    {"P_22BRP", "tns:TZnakowy", 1, 256, "", true, "Rok produkcji"},
    {"P_22B1", "tns:TZnakowy", 1, 256, "", true, "Numer VIN"},
    {"P_22B2", "tns:TZnakowy", 1, 256, "", true, "Numer nadwozia"},
    {"P_22B3", "tns:TZnakowy", 1, 256, "", true, "Numer podwozia"},
    {"P_22B4", "tns:TZnakowy", 1, 256, "", true, "Numer ramy"},
    {"P_22BT", "tns:TZnakowy", 1, 256, "", true, "Typ pojazdu"},
    {"P_22C1", "tns:TZnakowy", 1, 256, "", true, "Numer kadłuba"},
    {"P_22D1", "tns:TZnakowy", 1, 256, "", true, "Numer seryjny"},
    {"UU_ID", "tns:TZnakowy50", 1, 50, "", true, "Identyfikator pozycji"},
    {"UU_IDZ", "tns:TZnakowy50", 1, 50, "", true, "Identyfikator pozycji"},
    {"Indeks", "tns:TZnakowy50", 1, 50, "", true, "Indeks"},
    {"IndeksZ", "tns:TZnakowy50", 1, 50, "", true, "Indeks"},
    {"PKWiU", "tns:TZnakowy50", 1, 50, "", true, "Symbol PKWiU"},
    {"PKWiUZ", "tns:TZnakowy50", 1, 50, "", true, "Symbol PKWiU"},
    {"CN", "tns:TZnakowy50", 1, 50, "", true, "Kod CN"},
    {"CNZ", "tns:TZnakowy50", 1, 50, "", true, "Kod CN"},
    {"PKOB", "tns:TZnakowy50", 1, 50, "", true, "Symbol PKOB"},
    {"PKOBZ", "tns:TZnakowy50", 1, 50, "", true, "Symbol PKOB"},
    {"Jednostka", "tns:TZnakowy50", 1, 50, "", true, "Jednostka terminu płatności"},
    {"GTIN", "tns:TZnakowy20", 1, 20, "", true, "Numer GTIN"},
    {"GTINZ", "tns:TZnakowy20", 1, 20, "", true, "Numer GTIN"},
    {"P_7", "tns:TZnakowy512", 1, 512, "", true, "Nazwa towaru lub usługi"},
    {"P_7Z", "tns:TZnakowy512", 1, 512, "", true, "Nazwa towaru lub usługi"},
    {"Nazwa", "tns:TZnakowy512", 1, 512, "", true, "Nazwa"},
    {"AdresL1", "tns:TZnakowy512", 1, 512, "", true, "Linia adresu"},
    {"AdresL2", "tns:TZnakowy512", 1, 512, "", true, "Linia adresu"},
    {"GLN", "tns:TGLN", 1, 13, "", true, "Numer GLN"},
    {"Telefon", "tns:TNumerTelefonu", 1, 16, "", true, "Telefon"},
    {"TelefonPU", "tns:TNumerTelefonu", 1, 16, "", true, "Telefon"},
    {"Email", "etd:TAdresEmail", 3, 255, Email, true, "Adres e-mail"},
    {"EmailPU", "etd:TAdresEmail", 3, 255, Email, true, "Adres e-mail"},
    {"SWIFT", "tns:SWIFT_Type", 0, 0, Swift, false, "Kod SWIFT"},
    {"NrRB", "tns:TNrRB", 10, 34, "", false, "Numer rachunku bankowego"},
    {"StopkaFaktury", "etd:TTekstowy", 1, 3500, "", false, "Stopka faktury"},
    {"BDO", "", 1, 9, "", true, "Numer BDO"},
};

// Elements the file carries even when their text is empty.
bool WrittenWhenEmpty(QLatin1String element)
{
    // A name listed here has an effect only if it also has a rule in the table and is visited with
    // limits on, because CheckInvoiceTexts returns before asking otherwise.
    for (const char* name : {"NrRB", "Klucz", "Wartosc", "Powod"})
        if (element == QLatin1String(name))
            return true;
    // For other elements an empty text counts as absent and raises no issue.
    return false;
}

// White space as a schema token collapses it: runs of space, tab, CR and LF
// become one space, none at either end.
QString CollapsedToken(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            // White space is only remembered here and written when a further character arrives.
            // That drops it at the end, and the test for an empty result drops it at the start: "
            // a \t b " becomes "a b". Other kinds of space, such as the no-break space, are kept
            // as ordinary characters.
            space = !out.isEmpty();
            continue;
        }
        if (space)
            out.append(u' ');
        space = false;
        out.append(c);
    }
    return out;
}

// Schema lengths count characters, while QString::size() counts UTF-16 units, so a character
// outside the basic plane would count twice. A low surrogate that follows a high one is skipped:
// "A" followed by U+1F600 has three units and gives 2. An unpaired surrogate still counts as one.
qsizetype CodePoints(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++count;
    return count;
}

// Schema patterns must match the whole value, while QRegularExpression searches for a match
// anywhere, hence the \A and \z around the pattern. The inner group keeps an alternation in a
// pattern from escaping the anchors, and \z, unlike $, does not accept a trailing line feed.
bool MatchesWhole(const char* pattern, const QString& text)
{
    // Each thread compiles its own copies, so no lock is needed. The key is the address of the
    // pattern, not its characters: pass only strings that live as long as the program, like the
    // constants above, or a reused address would find the wrong expression.
    thread_local QHash<const char*, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(QStringLiteral("\\A(?:") + QString::fromLatin1(pattern) +
                                                         QStringLiteral(")\\z")));
    return it->match(text).hasMatch();
}

// Knows which text belongs to which element and when its limits count. The methods are const, yet
// the invoice is not: the visitor gets a reference to the stored string and may change it.
struct TWalk {
    // Held by reference, so a walker must not outlive the visitor it was given.
    const TInvoiceTextVisitor& Visit;

    // The field says where in the invoice the text sits and goes into the issue, while the element
    // selects the rule and the label. Passing limits as false switches off only the emptiness,
    // length and pattern checks; the text is still visited, so forbidden characters are found in
    // it too.
    void Text(const QString& field, const char* element, QString& text, bool limits = true) const
    {
        Visit(field, element, text, limits);
    }

    void Address(const QString& field, TContractorAddress& a, bool limits) const
    {
        Text(field, "KodKraju", a.CountryCode, false);
        Text(field, "AdresL1", a.Line1, limits);
        Text(field, "AdresL2", a.Line2, limits);
        Text(field, "GLN", a.Gln, limits);
    }

    void Party(const QString& field, TInvoiceParty& p, bool limits, bool authorized) const
    {
        Text(field, "NrEORI", p.Eori, limits);
        Text(field, "KodKraju", p.TaxIdCountry, false);
        Text(field, "NIP", p.TaxId, false);
        Text(field, "Nazwa", p.Name, limits);
        Address(field, p.Address, limits);
        // Without the flag the second address is skipped entirely, so whatever its strings hold is
        // neither cleaned nor reported.
        if (p.HasCorrespondenceAddress)
            Address(field, p.CorrespondenceAddress, limits);
        for (TPartyContact& c : p.Contacts) {
            Text(field, authorized ? "EmailPU" : "Email", c.Email, limits);
            Text(field, authorized ? "TelefonPU" : "Telefon", c.Phone, limits);
        }
        Text(field, "OpisRoli", p.OtherRoleDescription, false);
        Text(field, "NrKlienta", p.CustomerNo, false);
        Text(field, "IDNabywcy", p.BuyerKey, false);
    }

    void Line(TInvoiceLine& l, bool order) const
    {
        const QString field = Format(order ? QStringLiteral("ZamowienieWiersz %d") : QStringLiteral("FaWiersz %d"),
                                     l.LineNo);
        Text(field, order ? "UU_IDZ" : "UU_ID", l.UuId);
        Text(field, order ? "P_7Z" : "P_7", l.Name);
        Text(field, order ? "IndeksZ" : "Indeks", l.Index);
        Text(field, order ? "GTINZ" : "GTIN", l.Gtin);
        Text(field, order ? "PKWiUZ" : "PKWiU", l.Pkwiu);
        Text(field, order ? "CNZ" : "CN", l.Cn);
        Text(field, order ? "PKOBZ" : "PKOB", l.Pkob);
        Text(field, order ? "P_8AZ" : "P_8A", l.UnitName);
        Text(field, order ? "P_12Z" : "P_12", l.VatRate, false);
        Text(field, order ? "GTUZ" : "GTU", l.Gtu, false);
        Text(field, order ? "ProceduraZ" : "Procedura", l.ProcedureCode, false);
    }

    void Vehicle(TInvoiceNewVehicle& v) const
    {
        const QString field = QStringLiteral("NowySrodekTransportu");
        // One string serves three elements, chosen by kind: 2 gives P_22C, 3 gives P_22D and any
        // other value P_22B. The remaining texts are visited for every kind; those left empty
        // raise nothing.
        Text(field, v.Kind == 2 ? "P_22C" : v.Kind == 3 ? "P_22D" : "P_22B", v.MileageOrHours);
        Text(field, "P_22BMK", v.Make);
        Text(field, "P_22BMD", v.Model);
        Text(field, "P_22BK", v.Color);
        Text(field, "P_22BNR", v.RegistrationNo);
        Text(field, "P_22BRP", v.ProductionYear);
        Text(field, "P_22B1", v.Vin);
        Text(field, "P_22B2", v.BodyNo);
        Text(field, "P_22B3", v.ChassisNo);
        Text(field, "P_22B4", v.FrameNo);
        Text(field, "P_22BT", v.VehicleType);
        Text(field, "P_22C1", v.HullNo);
        Text(field, "P_22D1", v.SerialNo);
    }

    // The order of the calls is the order in which issues are reported. A new text member of the
    // invoice has to be visited here, and needs a row in the table if it has limits.
    void Invoice(TInvoice& inv) const
    {
        for (TInvoicePartyEntry& e : inv.Parties) {
            // Indexed by the numeric value of the party kind, so the order must follow that
            // enumeration. A value outside 0 to 5 falls back to "Podmiot" instead of reading past
            // the array.
            static const char* const names[] = {"Podmiot1", "Podmiot2", "Podmiot3", "PodmiotUpowazniony", "Podmiot1K",
                                                "Podmiot2K"};
            const int kind = int(e.Kind);
            const QString field = QString::fromLatin1(kind >= 0 && kind < 6 ? names[kind] : "Podmiot");
            // For buyers and third parties the names, addresses and contacts are visited without
            // limits, so only forbidden characters are reported for them here.
            const bool limits = e.Kind != ipkBuyer && e.Kind != ipkThirdParty;
            Party(field, e.Party, limits, e.Kind == ipkAuthorized);
        }
        Text(QStringLiteral("KodWaluty"), "KodWaluty", inv.CurrencyCode, false);
        Text(QStringLiteral("P_1M"), "P_1M", inv.IssuePlace);
        Text(QStringLiteral("P_2"), "P_2", inv.Number);
        for (TInvoiceDocumentRef& d : inv.Documents) {
            const char* element = d.Kind == idkDeliveryNote ? "WZ"
                                  : d.Kind == idkContract   ? "NrUmowy"
                                  : d.Kind == idkOrder      ? "NrZamowienia"
                                                            : "NrPartiiTowaru";
            Text(QString::fromLatin1(d.Kind == idkDeliveryNote ? "WZ" : "WarunkiTransakcji"), element, d.Number);
        }
        // With no exemption the name falls through to P_19A, but the limits are then off, so a
        // leftover text is not measured.
        const char* basis = inv.Exemption == ebDirective ? "P_19B" : inv.Exemption == ebOther ? "P_19C" : "P_19A";
        Text(QStringLiteral("P_19"), basis, inv.ExemptionText, inv.Exemption != ebNone);
        for (TInvoiceNewVehicle& v : inv.NewVehicles)
            Vehicle(v);
        Text(QStringLiteral("PrzyczynaKorekty"), "PrzyczynaKorekty", inv.CorrectionReason);
        for (TInvoiceCorrectedRef& c : inv.Corrected) {
            Text(QStringLiteral("DaneFaKorygowanej"), "NrFaKorygowanej", c.Number);
            Text(QStringLiteral("DaneFaKorygowanej"), "NrKSeFFaKorygowanej", c.KsefNumber, false);
        }
        Text(QStringLiteral("OkresFaKorygowanej"), "OkresFaKorygowanej", inv.CorrectionPeriod);
        Text(QStringLiteral("NrFaKorygowany"), "NrFaKorygowany", inv.CorrectedNumber);
        for (TInvoiceDescription& d : inv.Descriptions) {
            Text(QStringLiteral("DodatkowyOpis"), "Klucz", d.Key);
            Text(QStringLiteral("DodatkowyOpis"), "Wartosc", d.Value);
        }
        for (TInvoiceAdvanceRef& a : inv.Advances) {
            // The plain number is held to its limits only when there is no KSeF number for the
            // same advance invoice.
            Text(QStringLiteral("FakturaZaliczkowa"), "NrFaZaliczkowej", a.Number, a.KsefNumber.isEmpty());
            Text(QStringLiteral("FakturaZaliczkowa"), "NrKSeFFaZaliczkowej", a.KsefNumber, false);
        }
        for (TInvoiceLine& l : inv.Lines)
            Line(l, false);
        for (TInvoiceLine& l : inv.OrderLines)
            Line(l, true);
        for (TInvoiceSettlementItem& s : inv.Settlements)
            Text(QStringLiteral("Rozliczenie"), "Powod", s.Reason);
        const QString payment = QStringLiteral("Platnosc");
        // The description is limited only when no payment form is set; beside a chosen form just
        // its characters are checked. The invoice's own payment form below follows the same rule.
        for (TInvoicePayment& p : inv.Payments)
            Text(payment, "OpisPlatnosci", p.OtherDescription, p.Form == pfNone);
        Text(payment, "OpisPlatnosci", inv.OtherPaymentDescription, inv.PaymentForm == pfNone);
        for (TInvoicePaymentTerm& t : inv.PaymentTerms) {
            // Unit and start event belong to a term given as a quantity; with a quantity of 0
            // their limits are off.
            Text(QStringLiteral("TerminPlatnosci"), "Jednostka", t.UnitName, t.Quantity != 0);
            Text(QStringLiteral("TerminPlatnosci"), "ZdarzeniePoczatkowe", t.StartEvent, t.Quantity != 0);
        }
        for (TInvoiceBankAccount& a : inv.BankAccounts) {
            const QString field = a.Factor ? QStringLiteral("RachunekBankowyFaktora") : QStringLiteral("RachunekBankowy");
            Text(field, "NrRB", a.Number);
            Text(field, "SWIFT", a.Swift);
            Text(field, "NazwaBanku", a.BankName);
            Text(field, "OpisRachunku", a.Description);
        }
        Text(QStringLiteral("Skonto"), "WarunkiSkonta", inv.DiscountTerms);
        Text(QStringLiteral("Skonto"), "WysokoscSkonta", inv.DiscountAmount, !inv.DiscountTerms.isEmpty());
        Text(QStringLiteral("LinkDoPlatnosci"), "LinkDoPlatnosci", inv.PaymentLink, false);
        Text(QStringLiteral("IPKSeF"), "IPKSeF", inv.Ipksef, false);
        Text(QStringLiteral("WarunkiTransakcji"), "WarunkiDostawy", inv.DeliveryTerms);
        Text(QStringLiteral("WalutaUmowna"), "WalutaUmowna", inv.ContractCurrency, false);
        // Both footers go to the same element name but are measured separately, so each may have
        // up to 3500 characters.
        Text(QStringLiteral("Stopka"), "StopkaFaktury", inv.Footer);
        Text(QStringLiteral("Stopka"), "StopkaFaktury", inv.Footer2);
        Text(QStringLiteral("Rejestry"), "PelnaNazwa", inv.RegistryFullName);
        Text(QStringLiteral("Rejestry"), "KRS", inv.Krs, false);
        Text(QStringLiteral("Rejestry"), "REGON", inv.Regon, false);
        Text(QStringLiteral("Rejestry"), "BDO", inv.Bdo);
    }
};

// Gives "Numer faktury (P_2)" where a rule supplies a caption, and the bare element name, such as
// "NIP", where there is none.
QString FieldLabel(const TFa3TextRule* rule, const char* element)
{
    const QString name = QString::fromLatin1(element);
    return rule ? Format(QStringLiteral("%s (%s)"), QString::fromUtf8(rule->Caption), name) : name;
}

} // namespace

const std::vector<TFa3TextRule>& Fa3TextRules() { return Rules; }

// Returns null for an element without a rule, which callers must expect: NIP and KodKraju, for
// example, are visited but have no row.
const TFa3TextRule* FindFa3TextRule(QLatin1String element)
{
    // Looked up for every text of every line: by a hash, built once.
    static const std::unordered_map<std::string_view, const TFa3TextRule*> byElement = [] {
        std::unordered_map<std::string_view, const TFa3TextRule*> map;
        // The map stores pointers into the table, which stay valid because the table is constant
        // and never reallocates. If a name occurred twice, emplace would keep the first row.
        for (const TFa3TextRule& r : Rules)
            map.emplace(r.Element, &r);
        return map;
    }();
    const auto it = byElement.find(std::string_view(element.data(), size_t(element.size())));
    return it == byElement.end() ? nullptr : it->second;
}

void ForEachInvoiceText(TInvoice& invoice, const TInvoiceTextVisitor& visit) { TWalk{visit}.Invoice(invoice); }

// Changes the invoice in place and returns true if at least one text was rewritten, so the caller
// can tell whether anything differs. Texts without forbidden characters are not assigned at all.
bool CleanInvoiceTexts(TInvoice& invoice)
{
    bool changed = false;
    ForEachInvoiceText(invoice, [&](const QString&, const char*, QString& text, bool) {
        if (HasNonXmlChars(text)) {
            text = CleanXmlText(text);
            changed = true;
        }
    });
    return changed;
}

// Adds at most one issue for each visited text, since the tests below exclude one another. The
// issues already in the list stay.
void CheckInvoiceTexts(const TInvoice& source, TInvoiceIssues& issues)
{
    // The walk hands out modifiable strings, so a constant invoice cannot be walked directly; the
    // copy lets both uses share the walk.
    TInvoice invoice = source;
    ForEachInvoiceText(invoice, [&](const QString& field, const char* element, QString& text, bool limits) {
        const TFa3TextRule* rule = FindFa3TextRule(QLatin1String(element));
        // Comes before the test of limits, so it covers texts without limits or without a rule as
        // well. A text that fails here is not measured further.
        const qsizetype bad = FirstNonXmlChar(text);
        if (bad >= 0) {
            AddInvoiceIssue(issues, iisError, field,
                            Format(QStringLiteral("%s zawiera niedozwolony znak sterujący %s - usuń go."),
                                   FieldLabel(rule, element), XmlCharCodeText(text, bad)));
            return;
        }
        if (!limits || !rule)
            return;
        // Token types are measured after collapsing, others as typed. A key of two spaces becomes
        // empty and is reported as such, while two spaces as an account number stay, count as 2
        // and fail the minimum of 10.
        const QString value = rule->Token ? CollapsedToken(text) : text;
        if (value.isEmpty()) {
            if (WrittenWhenEmpty(QLatin1String(element)))
                AddInvoiceIssue(issues, iisError, field,
                                Format(QStringLiteral("%s nie może być puste."), FieldLabel(rule, element)));
            return;
        }
        const qsizetype length = CodePoints(value);
        // A maximum of 0 means no upper bound. A goods name of 513 characters exceeds its 512 and
        // is reported with both numbers; the pattern is tried only once the length fits.
        if (rule->MaxLength > 0 && length > rule->MaxLength)
            AddInvoiceIssue(issues, iisError, field,
                            Format(QStringLiteral("%s może mieć najwyżej %d znaków (jest %d)."),
                                   FieldLabel(rule, element), rule->MaxLength, int(length)));
        else if (length < rule->MinLength)
            AddInvoiceIssue(issues, iisError, field,
                            Format(QStringLiteral("%s musi mieć co najmniej %d znaki (jest %d)."),
                                   FieldLabel(rule, element), rule->MinLength, int(length)));
        else if (*rule->Pattern && !MatchesWhole(rule->Pattern, value))
            AddInvoiceIssue(issues, iisError, field,
                            Format(QStringLiteral("%s ma niewłaściwą postać: \"%s\"."), FieldLabel(rule, element), value));
    });
}

} // namespace vendaro
