// Invoice files and amounts: what an independent check of FA(3) files, hand
// computed tax and the schema's own limits found.
#include "base/Format.h"
#include "base/XmlText.h"
#include "sales/invoices/InvoiceSchemaTestSupport.h"
#include "sales/invoices/InvoiceTexts.h"
#include "sales/invoices/InvoiceValidator.h"
#include "sales/invoices/InvoiceXmlTestSupport.h"

#include <cmath>
#include <limits>
#include <map>

namespace vendaro::test {
namespace {

// Keeps only issues of severity iisError, so lesser ones never fail a test. Each entry reads
// "Field: Message", and the tests below rely on that shape when they match a prefix or a whole
// list.
QStringList Errors(const TInvoiceIssues& issues)
{
    QStringList out;
    for (const TInvoiceIssue& i : issues)
        if (i.Severity == iisError)
            out << i.Field + S(": ") + i.Message;
    return out;
}

// Returns the first party of the kind. If there is none, it appends a placeholder party of that
// kind and returns that, so the caller can write to it at once. The reference points into
// inv.Parties and is good only until that list next changes size.
TInvoiceParty& PartyOfKind(TInvoice& inv, TInvoicePartyKind kind)
{
    for (TInvoicePartyEntry& e : inv.Parties)
        if (e.Kind == kind)
            return e.Party;
    inv.Parties.append(MakePartyEntry(kind, Buyer("Biuro rachunkowe", "5213000001")));
    return inv.Parties.last().Party;
}

// ---- the schema's limits of every text the file carries ------------------------------------

// The value of a facet of a named type, following its base within the same file.
QString Facet(const TSchema& schema, const QString& type, const char* facet)
{
    // Climbs from the type to its base until a level states the facet, so the nearest restriction
    // wins over those above it. The limit of 5 levels ends the walk even if the bases form a loop.
    // If no level states the facet, the result is an empty string, which the callers' toInt()
    // turns into 0.
    QString name = type;
    for (int depth = 0; depth < 5 && !name.isEmpty(); ++depth) {
        const QString base = S("//xsd:simpleType[@name='") + name + S("']/xsd:restriction");
        const QStringList values = schema.Values(base + S("/xsd:") + QString::fromLatin1(facet) + S("/@value"));
        // A facet such as pattern may stand several times in one restriction. The values are
        // joined with "|", so a rule for such a type has to hold the alternatives in the same
        // order.
        if (!values.isEmpty())
            return values.join(u'|');
        const QStringList bases = schema.Values(base + S("/@base"));
        // Only a base with the "tns:" prefix is defined in the same file, and mid(4) cuts off
        // those four characters. Any other base, such as an xsd: type, empties the name and ends
        // the loop.
        name = bases.isEmpty() || !bases[0].startsWith(S("tns:")) ? QString() : bases[0].mid(4);
    }
    return QString();
}

// Whether the type (or its base chain) is a token of the schema.
bool IsToken(const TSchema& schema, const QString& type)
{
    // Climbs as Facet does, but looks at the base itself. Reaching xsd:token gives true. A type
    // that is not found, a base outside tns: or a sixth level gives false.
    QString name = type;
    for (int depth = 0; depth < 5 && !name.isEmpty(); ++depth) {
        const QStringList bases = schema.Values(S("//xsd:simpleType[@name='") + name + S("']/xsd:restriction/@base"));
        if (bases.isEmpty())
            return false;
        if (bases[0] == S("xsd:token"))
            return true;
        name = bases[0].startsWith(S("tns:")) ? bases[0].mid(4) : QString();
    }
    return false;
}

// Goes from the program's table to the schema: each rule must have the same maximum, minimum,
// pattern and token flag as the element's type. A rule missing from the table is noticed only for
// the elements listed by name at the end.
TEST(InvoiceTextRules, TheLimitsAreTheSchemas)
{
    const TSchema fa;
    // Types prefixed "etd:" are defined in this second file. Facet and IsToken follow bases within
    // one file only, so they must be handed the file that defines the type.
    const TSchema etd("common/ElementarneTypyDanych_v10-0E.xsd");
    ASSERT_NE(fa.Doc, nullptr);
    ASSERT_NE(etd.Doc, nullptr);
    for (const TFa3TextRule& rule : Fa3TextRules()) {
        const QString element = QString::fromLatin1(rule.Element);
        const QString type = QString::fromLatin1(rule.Type);
        const std::string label = rule.Element;
        // Collects the type of every element with this name, wherever it stands in the schema. The
        // table has one row per name, so all of those declarations must agree with it.
        const QStringList declared = fa.Values(S("//xsd:element[@name='") + element + S("']/@type"));
        // 0 and an empty pattern mean "no such limit", both here and in the table, so a facet
        // missing from the schema compares equal to a rule that leaves it out.
        int max = 0, min = 0;
        QString pattern;
        bool token = false;
        if (type.isEmpty()) {
            // A type of its own on the element: a restriction of TZnakowy.
            ASSERT_TRUE(declared.isEmpty()) << label;
            const QString restriction = S("//xsd:element[@name='") + element + S("']/xsd:simpleType/xsd:restriction");
            // Comparing with a list of exactly one entry also proves that a single element of this
            // name carries its own restriction. Otherwise value(0) below would read the limit of
            // just one of them.
            ASSERT_EQ(fa.Values(restriction + S("/@base")), QStringList{S("tns:TZnakowy")}) << label;
            max = fa.Values(restriction + S("/xsd:maxLength/@value")).value(0).toInt();
            // The maximum is read from the element's own restriction, while the minimum and the
            // token flag come from the base type TZnakowy. The pattern stays empty, so a rule of
            // this sort must have none.
            min = Facet(fa, S("TZnakowy"), "minLength").toInt();
            token = IsToken(fa, S("TZnakowy"));
        } else {
            ASSERT_FALSE(declared.isEmpty()) << label;
            for (const QString& d : declared)
                EXPECT_EQ(d, type) << label;
            const TSchema& file = type.startsWith(S("etd:")) ? etd : fa;
            // Both prefixes, "tns:" and "etd:", are four characters long, so one mid(4) gives the
            // bare type name for either file.
            const QString name = type.mid(4);
            max = Facet(file, name, "maxLength").toInt();
            min = Facet(file, name, "minLength").toInt();
            pattern = Facet(file, name, "pattern");
            token = IsToken(file, name);
        }
        EXPECT_EQ(rule.MaxLength, max) << label;
        EXPECT_EQ(rule.MinLength, min) << label;
        EXPECT_EQ(QString::fromLatin1(rule.Pattern), pattern) << label;
        EXPECT_EQ(rule.Token, token) << label;
    }
    // The elements named by the check of the program's files are all there.
    for (const char* e : {"P_8A", "P_2", "P_1M", "Klucz", "Wartosc", "PrzyczynaKorekty", "OpisPlatnosci",
                          "WarunkiSkonta", "UU_ID", "Indeks", "GTIN", "StopkaFaktury", "SWIFT", "Telefon", "Email"})
        EXPECT_NE(FindFa3TextRule(QLatin1String(e)), nullptr) << e;
}

// Puts a text into the element of a valid invoice, with what the element
// needs around it to be written; the field a refusal names.
struct TTextPlace {
    // Compared with the start of the error up to the ": ", so it includes a line number where the
    // validator gives one, as in "FaWiersz 1". Several elements may share a field: P_19A, P_19B
    // and P_19C are all refused under P_19.
    const char* Field;
    std::function<void(TInvoice&, const QString&)> Put;
};

// Turns the invoice into a correction of one earlier invoice and recalculates it. The returned
// reference is the same invoice, so a caller can go on to overwrite the corrected number or the
// period.
TInvoice& AsCorrection(TInvoice& inv)
{
    inv.Kind = ikCorrection;
    inv.Corrected = {{0, U("FV/7/02/2026"), QDate(2026, 2, 10), QString()}};
    // A reason already entered is kept. The PrzyczynaKorekty place depends on this: it writes the
    // tested text first and calls this helper afterwards.
    if (inv.CorrectionReason.isEmpty())
        inv.CorrectionReason = U("Rabat");
    TInvoiceCalculator::Calculate(inv, {});
    return inv;
}

// Turns the invoice into an advance invoice, whose goods stand in OrderLines instead of Lines. The
// exemption is removed together with the lines. Order lines already present are kept, otherwise
// one of 2 x 500 is added.
TInvoice& AsAdvance(TInvoice& inv)
{
    inv.Kind = ikAdvance;
    inv.Lines.clear();
    inv.Exemption = ebNone;
    inv.ExemptionText.clear();
    if (inv.OrderLines.isEmpty())
        inv.OrderLines = {FaLine(1, "Zamówiony towar", 2, 500)};
    // Lines is empty by now, so no line can supply the amount and it has to be set before
    // Calculate. 615 equals 500 net plus 23% tax of 115, which is half of the 1000 net ordered.
    inv.AmountDue = M("615");
    TInvoiceCalculator::Calculate(inv, {});
    return inv;
}

// Makes sure that the invoice has a new vehicle and returns the first one. The kind counts only
// when the vehicle is created here; with one already present it is ignored. Date, line number and
// mileage are filled in so that the text under test is the only thing that can be refused.
TInvoiceNewVehicle& Vehicle(TInvoice& inv, int kind)
{
    inv.NewVehiclesFlag = true;
    if (inv.NewVehicles.isEmpty()) {
        TInvoiceNewVehicle v;
        v.LineNo = 1;
        v.ApprovalDate = QDate(2026, 1, 10);
        v.Kind = kind;
        v.MileageOrHours = U("1200");
        inv.NewVehicles.append(v);
    }
    return inv.NewVehicles[0];
}

// Returns the first bank account, adding one with a full account number if there is none. The bank
// name, description or SWIFT code under test then belongs to an account that is otherwise
// acceptable.
TInvoiceBankAccount& Account(TInvoice& inv)
{
    if (inv.BankAccounts.isEmpty())
        inv.BankAccounts.append({false, U("PL61109010140000071219812874"), QString(), 0, QString(), QString()});
    return inv.BankAccounts[0];
}

// Returns the first payment term. The one added here has no date but a complete description, 14
// "dni" counted from "od dnia dostawy", so that replacing the unit or the starting event leaves
// the other parts in place.
TInvoicePaymentTerm& Term(TInvoice& inv)
{
    if (inv.PaymentTerms.isEmpty())
        inv.PaymentTerms.append({QDate(), 14, U("dni"), U("od dnia dostawy")});
    return inv.PaymentTerms[0];
}

// Returns the party's first contact. A new one gets both an e-mail address and a phone number, so
// a test that replaces one of them still has an acceptable value in the other.
TPartyContact& Contact(TInvoiceParty& party)
{
    if (party.Contacts.isEmpty())
        party.Contacts.append({U("biuro@firma.pl"), U("221234567")});
    return party.Contacts[0];
}

// Adds the authorized party here, not through PartyOfKind, because the entry also needs
// AuthorizedRole, which PartyOfKind does not set. Once the entry exists, PartyOfKind merely finds
// it.
TInvoiceParty& Authorized(TInvoice& inv)
{
    if (IndexOfPartyKind(inv.Parties, ipkAuthorized) < 0) {
        inv.Parties.append(MakePartyEntry(ipkAuthorized, Buyer("Biuro rachunkowe", "5213000001")));
        inv.Parties.last().AuthorizedRole = 1;
    }
    return PartyOfKind(inv, ipkAuthorized);
}

// Maps the name of a schema element to the place in the invoice its text comes from. The keys must
// be spelled as in Fa3TextRules(), since the test below looks each rule up by name and stops at
// one that has no place.
const std::map<std::string, TTextPlace>& TextPlaces()
{
    using I = TInvoice;
    using T = const QString;
    // Built once, on the first call. An entry also supplies whatever its element depends on: Klucz
    // comes with a value, WarunkiSkonta with an amount, and the order-line elements such as P_7Z
    // first make the invoice an advance. Where a helper fills in defaults, the tested text is
    // normally written after it, so that it replaces the default.
    static const std::map<std::string, TTextPlace> places = {
        {"P_1M", {"P_1M", [](I& i, T& v) { i.IssuePlace = v; }}},
        {"P_2", {"P_2", [](I& i, T& v) { i.Number = v; }}},
        {"WZ", {"WZ", [](I& i, T& v) { i.Documents.append({idkDeliveryNote, v, QDate()}); }}},
        {"P_19A", {"P_19", [](I& i, T& v) { i.ExemptionText = v; }}},
        {"P_19B", {"P_19", [](I& i, T& v) { i.Exemption = ebDirective; i.ExemptionText = v; }}},
        {"P_19C", {"P_19", [](I& i, T& v) { i.Exemption = ebOther; i.ExemptionText = v; }}},
        {"PrzyczynaKorekty", {"PrzyczynaKorekty", [](I& i, T& v) { i.CorrectionReason = v; AsCorrection(i); }}},
        {"NrFaKorygowanej", {"DaneFaKorygowanej", [](I& i, T& v) { AsCorrection(i).Corrected[0].Number = v; }}},
        {"OkresFaKorygowanej", {"OkresFaKorygowanej", [](I& i, T& v) { AsCorrection(i).CorrectionPeriod = v; }}},
        {"NrFaKorygowany", {"NrFaKorygowany", [](I& i, T& v) { AsCorrection(i).CorrectedNumber = v; }}},
        {"Klucz", {"DodatkowyOpis", [](I& i, T& v) { i.Descriptions.append({0, v, U("tak")}); }}},
        {"Wartosc", {"DodatkowyOpis", [](I& i, T& v) { i.Descriptions.append({0, U("Kolor"), v}); }}},
        {"NrFaZaliczkowej", {"FakturaZaliczkowa", [](I& i, T& v) { i.Advances.append({0, v, QString()}); }}},
        {"P_8A", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].UnitName = v; }}},
        {"P_8AZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].UnitName = v; }}},
        {"Powod", {"Rozliczenie", [](I& i, T& v) { i.Settlements.append({sekCharge, M("10"), v}); }}},
        {"OpisPlatnosci", {"Platnosc", [](I& i, T& v) { i.OtherPaymentDescription = v; }}},
        {"ZdarzeniePoczatkowe", {"TerminPlatnosci", [](I& i, T& v) { Term(i).StartEvent = v; }}},
        {"Jednostka", {"TerminPlatnosci", [](I& i, T& v) { Term(i).UnitName = v; }}},
        {"NazwaBanku", {"RachunekBankowy", [](I& i, T& v) { Account(i).BankName = v; }}},
        {"OpisRachunku", {"RachunekBankowy", [](I& i, T& v) { Account(i).Description = v; }}},
        {"NrRB", {"RachunekBankowy", [](I& i, T& v) { Account(i).Number = v; }}},
        {"SWIFT", {"RachunekBankowy", [](I& i, T& v) { Account(i).Swift = v; }}},
        {"WarunkiSkonta", {"Skonto", [](I& i, T& v) { i.DiscountTerms = v; i.DiscountAmount = U("2%"); }}},
        {"WysokoscSkonta", {"Skonto", [](I& i, T& v) { i.DiscountTerms = U("7 dni"); i.DiscountAmount = v; }}},
        {"NrUmowy", {"WarunkiTransakcji", [](I& i, T& v) { i.Documents.append({idkContract, v, QDate()}); }}},
        {"NrZamowienia", {"WarunkiTransakcji", [](I& i, T& v) { i.Documents.append({idkOrder, v, QDate()}); }}},
        {"NrPartiiTowaru", {"WarunkiTransakcji", [](I& i, T& v) { i.Documents.append({idkBatch, v, QDate()}); }}},
        {"WarunkiDostawy", {"WarunkiTransakcji", [](I& i, T& v) { i.DeliveryTerms = v; }}},
        {"PelnaNazwa", {"Rejestry", [](I& i, T& v) { i.RegistryFullName = v; }}},
        {"NrEORI", {"Podmiot1", [](I& i, T& v) { PartyOfKind(i, ipkSeller).Eori = v; }}},
        {"P_22B", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).MileageOrHours = v; }}},
        {"P_22C", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 2).MileageOrHours = v; }}},
        {"P_22D", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 3).MileageOrHours = v; }}},
        {"P_22BMK", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).Make = v; }}},
        {"P_22BMD", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).Model = v; }}},
        {"P_22BK", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).Color = v; }}},
        {"P_22BNR", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).RegistrationNo = v; }}},
        {"P_22BRP", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).ProductionYear = v; }}},
        {"P_22B1", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).Vin = v; }}},
        {"P_22B2", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).BodyNo = v; }}},
        {"P_22B3", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).ChassisNo = v; }}},
        {"P_22B4", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).FrameNo = v; }}},
        {"P_22BT", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 1).VehicleType = v; }}},
        {"P_22C1", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 2).HullNo = v; }}},
        {"P_22D1", {"NowySrodekTransportu", [](I& i, T& v) { Vehicle(i, 3).SerialNo = v; }}},
        {"UU_ID", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].UuId = v; }}},
        {"UU_IDZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].UuId = v; }}},
        {"Indeks", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].Index = v; }}},
        {"IndeksZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].Index = v; }}},
        {"PKWiU", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].Pkwiu = v; }}},
        {"PKWiUZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].Pkwiu = v; }}},
        {"CN", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].Cn = v; }}},
        {"CNZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].Cn = v; }}},
        {"PKOB", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].Pkob = v; }}},
        {"PKOBZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].Pkob = v; }}},
        {"GTIN", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].Gtin = v; }}},
        {"GTINZ", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].Gtin = v; }}},
        {"P_7", {"FaWiersz 1", [](I& i, T& v) { i.Lines[0].Name = v; }}},
        {"P_7Z", {"ZamowienieWiersz 1", [](I& i, T& v) { AsAdvance(i).OrderLines[0].Name = v; }}},
        {"Nazwa", {"Podmiot1", [](I& i, T& v) { PartyOfKind(i, ipkSeller).Name = v; }}},
        {"AdresL1", {"Podmiot1", [](I& i, T& v) { PartyOfKind(i, ipkSeller).Address.Line1 = v; }}},
        {"AdresL2", {"Podmiot1", [](I& i, T& v) { PartyOfKind(i, ipkSeller).Address.Line2 = v; }}},
        {"GLN", {"Podmiot1", [](I& i, T& v) { PartyOfKind(i, ipkSeller).Address.Gln = v; }}},
        {"Telefon", {"Podmiot1", [](I& i, T& v) { Contact(PartyOfKind(i, ipkSeller)).Phone = v; }}},
        {"Email", {"Podmiot1", [](I& i, T& v) { Contact(PartyOfKind(i, ipkSeller)).Email = v; }}},
        {"TelefonPU", {"PodmiotUpowazniony", [](I& i, T& v) { Contact(Authorized(i)).Phone = v; }}},
        {"EmailPU", {"PodmiotUpowazniony", [](I& i, T& v) { Contact(Authorized(i)).Email = v; }}},
        {"StopkaFaktury", {"Stopka", [](I& i, T& v) { i.Footer = v; }}},
        {"BDO", {"Rejestry", [](I& i, T& v) { i.Bdo = v; }}},
    };
    return places;
}

// A text of `length` characters the element takes (or, past its limit, refuses).
QString TextOfLength(const TFa3TextRule& rule, int length)
{
    // The text has to break nothing but the length rule, so its characters must suit the element's
    // pattern. The result is exactly `length` characters long in every branch.
    const QString element = QString::fromLatin1(rule.Element);
    // Covers Email and EmailPU. The ending "@b" takes two of the characters, so a length of 10
    // gives eight letters "a" and "@b".
    if (element.startsWith(S("Email")))
        return QString(length - 2, u'a') + S("@b");
    if (element == S("BDO") || element.startsWith(S("Telefon")) || element == S("NrRB"))
        return QString(length, u'1');
    // A Polish letter takes two bytes in UTF-8. A limit counted in bytes instead of characters
    // would therefore refuse the longest permitted text and fail the test.
    return QString(length, u'ż');
}

// Tries each rule on both sides of its limits. A refused value must give exactly one error naming
// the field and the element. An accepted one must pass both the validator and the schema, so the
// two cannot drift apart.
TEST(InvoiceTextRules, EveryLimitOfTheSchemaIsRefusedNamingTheFieldAndTheLongestTextIsAValidFile)
{
    for (const TFa3TextRule& rule : Fa3TextRules()) {
        const std::string label = rule.Element;
        const auto place = TextPlaces().find(label);
        // Reports a rule added to the table without a place here, and stops before the end
        // iterator could be dereferenced below.
        ASSERT_NE(place, TextPlaces().end()) << label << " has no place in the test";
        const QString element = QString::fromLatin1(rule.Element);
        struct Value {
            QString Text;
            bool Refused;
        };
        QList<Value> values;
        // Takes the longest permitted text and one character more. For Telefon, with its limit of
        // 16, that is 16 digits accepted and 17 refused.
        if (rule.MaxLength > 0)
            values << Value{TextOfLength(rule, rule.MaxLength), false} << Value{TextOfLength(rule, rule.MaxLength + 1), true};
        // A minimum of 1 is not tried, because one character less would be an empty text, with
        // nothing in it to refuse.
        if (rule.MinLength > 1)
            values << Value{TextOfLength(rule, rule.MinLength - 1), true};
        // Length alone does not cover the SWIFT pattern. Codes of 8 and 11 capital letters pass,
        // while small letters and a code of 6 letters are refused.
        if (element == S("SWIFT"))
            values << Value{S("BPKOPLPW"), false} << Value{S("BPKOPLPWXXX"), false} << Value{S("bpkoplpw"), true}
                   << Value{S("BPKOPL"), true};
        if (element.startsWith(S("Email")))
            values << Value{S("biuro-firma.pl"), true};
        for (const Value& v : values) {
            // Each value gets an invoice of its own, because Put may change its kind, lines or
            // parties, and those changes would carry over into the next value.
            TInvoice inv = FaInvoice();
            place->second.Put(inv, v.Text);
            const QStringList errors = Errors(ValidateInvoice(inv, true));
            if (v.Refused) {
                // Exactly one error shows that the surroundings set up by Put are acceptable in
                // themselves and that the text is not reported twice. It also guards errors[0]
                // below.
                ASSERT_EQ(errors.size(), 1) << label << ": " << errors.join(S(" | ")).toStdString();
                EXPECT_TRUE(errors[0].startsWith(QString::fromLatin1(place->second.Field) + S(": ")))
                    << errors[0].toStdString();
                // The field alone does not tell elements of one group apart: NazwaBanku and
                // OpisRachunku are both refused under RachunekBankowy. The element name in
                // brackets does.
                EXPECT_TRUE(errors[0].contains(S("(") + element + S(")"))) << errors[0].toStdString();
            } else {
                EXPECT_TRUE(errors.isEmpty()) << label << ": " << errors.join(S(" | ")).toStdString();
                // The validator's consent is not enough: the file written from the same invoice
                // must also satisfy the schema, which shows that the longest text reaches it in a
                // valid form.
                EXPECT_EQ(FaSchemaProblems(FaText(inv)), QString()) << label;
            }
        }
    }
}

// Breaks three rules at once, on the seller and on the bank account. The whole list is compared,
// so the wording, the order and the absence of further errors all matter.
TEST(InvoiceTextRules, LimitsAndPatternsHoldForTheSellerAsForTheBuyer)
{
    TInvoice inv = FaInvoice();
    TInvoiceParty& seller = PartyOfKind(inv, ipkSeller);
    // The address lacks the "@", and the phone number has 19 characters with its spaces and the
    // plus sign, against a limit of 16. Spaces count towards the length.
    seller.Contacts = {{U("sprzedaz.firma.pl"), U("+48 22 123 45 67 89")}};
    Account(inv).Swift = U("BPKO PLPW");
    EXPECT_EQ(Errors(ValidateInvoice(inv, true)),
              QStringList({U("Podmiot1: Adres e-mail (Email) ma niewłaściwą postać: \"sprzedaz.firma.pl\"."),
                           U("Podmiot1: Telefon (Telefon) może mieć najwyżej 16 znaków (jest 19)."),
                           U("RachunekBankowy: Kod SWIFT (SWIFT) ma niewłaściwą postać: \"BPKO PLPW\".")}));
}

// ---- characters XML 1.0 forbids ------------------------------------------------------------------

class InvoiceControlCharacters : public InvoiceDbTest {};

// Follows each text through the database: draft, entry, saving, issuing and the written file. The
// vertical tab and the form feed separated two words, so a space must stand in their place. The
// other two characters stood beside an existing space, and a single space must remain.
TEST_F(InvoiceControlCharacters, AreLeftOutWhereTextEntersAndTheIssuedFileIsValid)
{
    const QChar vt(0x0B), us(0x1F), ff(0x0C), soh(0x01);
    // Writes the name straight into the company table, so the forbidden character is already in
    // the stored data and does not pass through the repository's own saving.
    const auto renameCompany = [this](const QString& name) {
        TDbQuery q(Conn(), S("UPDATE firma SET nazwa = :nazwa WHERE id = :id"));
        q.ParamByName(u"nazwa").SetAsString(name);
        q.ParamByName(u"id").SetAsInteger(FCompanyId);
        q.ExecSQL();
    };
    struct Case {
        const char* What;
        // Changes the draft itself or, for the footer and the company name, data in the database.
        // That is why it has to run before the draft is saved and issued.
        std::function<void(TInvoice&)> Enter;
        QString Written; // how the text stands in the issued file
    } cases[] = {
        {"line name with a manual line break",
         [&](TInvoice& i) { i.Lines[0].Name = S("Usługa") + vt + S("serwisowa"); },
         S("<P_7>Usługa serwisowa</P_7>")},
        {"line name with a unit separator",
         [&](TInvoice& i) { i.Lines[0].Name = S("Usługa") + us + S(" serwisowa"); },
         S("<P_7>Usługa serwisowa</P_7>")},
        {"footer with a page break",
         [&](TInvoice&) { Repo().SaveFooterSettings({S("Dziękujemy") + ff + S("za zakupy"), QString()}); },
         S("<StopkaFaktury>Dziękujemy za zakupy</StopkaFaktury>")},
        {"seller name with a start of heading",
         [&](TInvoice&) { renameCompany(S("Firma") + soh + S(" testowa sp. z o.o.")); },
         S("<Nazwa>Firma testowa sp. z o.o.</Nazwa>")},
        {"buyer name pasted from a document",
         [&](TInvoice& i) { PartyOfKind(i, ipkBuyer).Name = S("Hurtownia") + vt + S("Elektronika"); },
         S("<Nazwa>Hurtownia Elektronika</Nazwa>")},
    };
    for (const Case& c : cases) {
        TInvoice inv = Draft();
        c.Enter(inv);
        const int id = SavedDraft(inv);
        const TInvoice issued = Repo().Issue(id, S("anna"));
        const QString xml = FaText(issued);
        // FirstNonXmlChar gives the position of the first character that XML does not allow, and
        // -1 when there is none.
        EXPECT_EQ(FirstNonXmlChar(xml), -1) << c.What;
        EXPECT_TRUE(xml.contains(c.Written)) << c.What;
        EXPECT_EQ(FaSchemaProblems(xml), QString()) << c.What;
        // The footer and the company name are kept in the database that all the cases share.
        // Without this reset, one case's text would turn up in the files of the next.
        Repo().SaveFooterSettings({});
        renameCompany(S("Firma testowa sp. z o.o."));
    }
}

// Here the characters are put directly into the invoice, without the repository that would have
// removed them. Three steps are checked one by one: the validator refuses them, the writer leaves
// them out, and CleanInvoiceTexts removes them.
TEST(InvoiceControlCharactersLeft, AreRefusedNamingTheFieldAndNeverWritten)
{
    struct Case {
        const char* What;
        std::function<void(TInvoice&, const QString&)> Put;
        QString Message;
    } cases[] = {
        {"line name", [](TInvoice& i, const QString& c) { i.Lines[0].Name += c; },
         S("FaWiersz 1: Nazwa towaru lub usługi (P_7) zawiera niedozwolony znak sterujący %s - usuń go.")},
        {"footer", [](TInvoice& i, const QString& c) { i.Footer = S("Stopka") + c; },
         S("Stopka: Stopka faktury (StopkaFaktury) zawiera niedozwolony znak sterujący %s - usuń go.")},
        {"seller name", [](TInvoice& i, const QString& c) { PartyOfKind(i, ipkSeller).Name.prepend(c); },
         S("Podmiot1: Nazwa (Nazwa) zawiera niedozwolony znak sterujący %s - usuń go.")},
        {"buyer address", [](TInvoice& i, const QString& c) { PartyOfKind(i, ipkBuyer).Address.Line2 += c; },
         S("Podmiot2: Linia adresu (AdresL2) zawiera niedozwolony znak sterujący %s - usuń go.")},
        {"payment link", [](TInvoice& i, const QString& c) { i.Ipksef = S("123ABCDEFGHIJ") + c; },
         S("IPKSeF: IPKSeF zawiera niedozwolony znak sterujący %s - usuń go.")},
    };
    for (const Case& c : cases) {
        // Four control characters from below the space, and U+FFFE, which XML 1.0 forbids although
        // it is not a control character. A check for low codes alone would let the last one
        // through.
        for (const char16_t code : {u'\x01', u'\x0B', u'\x0C', u'\x1F', char16_t(0xFFFE)}) {
            TInvoice inv = FaInvoice();
            const QString ch(QChar{code});
            c.Put(inv, ch);
            const QStringList errors = Errors(ValidateInvoice(inv, true));
            // Looks for the message among the errors without asking that it be the only one, since
            // the added character may break another rule of the same field too. The %s in the
            // message is replaced by the code of the character.
            EXPECT_TRUE(errors.contains(Format(c.Message, XmlCharCodeText(ch, 0)))) << c.What << " "
                                                                                        << errors.join(S(" | ")).toStdString();
            // Nothing that gets past is ever written.
            EXPECT_EQ(FirstNonXmlChar(FaText(inv)), -1) << c.What;
            // Runs after FaText, so the check above saw the writer deal with an uncleaned invoice.
            // The result tells whether anything was changed: true on the first call, and false on
            // the second, when nothing is left to clean.
            EXPECT_TRUE(CleanInvoiceTexts(inv));
            EXPECT_FALSE(CleanInvoiceTexts(inv));
        }
    }
}

// An XML reader turns a literal CR LF into a single LF. The pair therefore has to be written as
// &#13;&#10;, or the footer would come back changed and the second writing would differ from the
// first.
TEST(InvoiceFooterFile, ACrLfInsideAFooterSurvivesARead)
{
    TInvoice inv = FaInvoice();
    inv.Footer = S("Dziękujemy za zakupy.\r\nZapraszamy ponownie.");
    // Two line breaks in a row check that an empty line within a footer is kept as well.
    inv.Footer2 = S("Linia 1\r\n\r\nLinia 3");
    const QString xml = FaText(inv);
    EXPECT_TRUE(xml.contains(S("<StopkaFaktury>Dziękujemy za zakupy.&#13;&#10;Zapraszamy ponownie.</StopkaFaktury>")));
    EXPECT_EQ(FaSchemaProblems(xml), QString());
    const TInvoice read = TInvoiceXml::Parse(xml);
    EXPECT_EQ(read.Footer, inv.Footer);
    EXPECT_EQ(read.Footer2, inv.Footer2);
    EXPECT_EQ(FaText(read), xml);
}

// ---- what a file states and what a second read gives ------------------------------------------------

TEST(InvoiceFileRoundTrip, ACorrectionOfASettlementInvoiceKeepsTheAmountBeforeIt)
{
    TInvoice inv = FaInvoice({FaLine(1, "Budowa hali", 1, 500000)});
    inv.Kind = ikSettlementCorrection;
    inv.Advances = {{0, U("FZ/1/01/2026"), QString()}};
    inv.Corrected = {{0, U("FR/1/02/2026"), QDate(2026, 2, 28), QString()}};
    inv.CorrectionReason = U("Zmiana ceny");
    // The line stands twice: as it was before the correction, at 500000, and as it is afterwards,
    // at 400000. The flag tells the two apart, as both have number 1.
    inv.Lines[0].Before = true;
    TInvoiceLine after = FaLine(1, "Budowa hali", 1, 400000);
    inv.Lines.append(after);
    // Entered by hand and different from both line values, so the 300000.00 expected in P_15ZK can
    // only come from this field and not from a sum of the lines.
    inv.AmountBeforeCorrection = M("300000");
    TInvoiceCalculator::Calculate(inv, {});
    EXPECT_TRUE(Errors(ValidateInvoice(inv, true)).isEmpty()) << Errors(ValidateInvoice(inv, true)).join(S(" | ")).toStdString();

    const QString xml = FaText(inv);
    EXPECT_TRUE(xml.contains(S("<RodzajFaktury>KOR_ROZ</RodzajFaktury>")));
    EXPECT_TRUE(xml.contains(S("<P_15ZK>300000.00</P_15ZK>")));
    EXPECT_EQ(FaSchemaProblems(xml), QString());
    const TInvoice read = TInvoiceXml::Parse(xml);
    EXPECT_EQ(read.AmountBeforeCorrection, M("300000"));
    // Writing the parsed invoice again must give the same text, which also covers the fields that
    // this test does not compare singly.
    EXPECT_EQ(FaText(read), xml);

    // A plain correction that holds no such amount states none.
    inv.Kind = ikCorrection;
    inv.Advances.clear();
    // A zero amount stands for "none", so the element is left out altogether and not written as
    // 0.00.
    inv.AmountBeforeCorrection = Money();
    EXPECT_FALSE(FaText(inv).contains(S("P_15ZK")));
}

// A quantity of 0 marks a line that has only a value, and neither quantity nor price may be
// written for it. A price of 0 with a quantity is different: that is a free item, and both are
// written. Net calculation uses P_11 and P_9A, gross calculation P_11A and P_9B.
TEST(InvoiceFileRoundTrip, ALineWithOnlyItsValueIsWrittenBackWithoutQuantityAndPrice)
{
    struct Case {
        const char* What;
        double Quantity;
        double Price;
        TInvoiceCalculation Calculation;
        QStringList Present;
        QStringList Absent;
    } cases[] = {
        {"value only", 0, 0, icNet, {S("<P_11>150.00</P_11>")}, {S("<P_8B>"), S("<P_9A>")}},
        {"gross value only", 0, 0, icGross, {S("<P_11A>150.00</P_11A>")}, {S("<P_8B>"), S("<P_9B>")}},
        {"quantity and price", 3, 50, icNet, {S("<P_8B>3</P_8B>"), S("<P_9A>50</P_9A>")}, {}},
        {"a free item", 2, 0, icNet, {S("<P_8B>2</P_8B>"), S("<P_9A>0</P_9A>")}, {}},
    };
    for (const Case& c : cases) {
        TInvoice inv = FaInvoice({FaLine(1, "Dopłata", c.Quantity, c.Price)});
        inv.Calculation = c.Calculation;
        inv.Lines[0].GrossPrice = c.Price;
        (c.Calculation == icNet ? inv.Lines[0].NetValue : inv.Lines[0].GrossValue) =
            c.Quantity == 0 ? M("150") : M("0");
        // The value was entered in the field that suits the calculation, net or gross. With no
        // quantity, Calculate must leave those 150 alone, since multiplying 0 by 0 would wipe them
        // out.
        TInvoiceCalculator::Calculate(inv, {});
        const QString xml = FaText(inv);
        for (const QString& p : c.Present)
            EXPECT_TRUE(xml.contains(p)) << c.What << " " << p.toStdString();
        for (const QString& a : c.Absent)
            EXPECT_FALSE(xml.contains(a)) << c.What << " " << a.toStdString();
        EXPECT_EQ(FaSchemaProblems(xml), QString()) << c.What;
        const TInvoice read = TInvoiceXml::Parse(xml);
        EXPECT_EQ(FaText(read), xml) << c.What;
    }
}

// ---- amounts ------------------------------------------------------------------------------------

TEST(InvoiceAmounts, TaxInZlotyUsesEachLinesOwnRate)
{
    // Three deliveries in euro on three days, each at its own rate.
    const struct {
        const char* What;
        // One rate for each line; 0 means that the line has none of its own and the invoice's rate
        // applies. Where both are given, the line's rate wins, so the second case has the same
        // result as the first.
        double Rates[3];
        double InvoiceRate;
        const char* VatPln;
    } cases[] = {
        {"three rates", {4.4080, 4.5005, 4.3250}, 0, "13768.14"},
        {"three rates beside an invoice rate", {4.4080, 4.5005, 4.3250}, 4.5005, "13768.14"},
        {"one rate on every line", {4.5005, 4.5005, 4.5005}, 0, "14036.16"},
        {"the invoice rate only", {0, 0, 0}, 4.5005, "14036.16"},
    };
    // The tax on the lines is 933.80, 1150.00 and 1035.00 euro. At their own rates this is
    // 4116.1904 + 5175.575 + 4476.375 = 13768.1404, so 13768.14. Rounding each line first would
    // give 13768.15, so the sum is rounded only once. At the single rate, 3118.80 x 4.5005 =
    // 14036.1594, so 14036.16.
    for (const auto& c : cases) {
        TInvoice inv = FaInvoice({FaLine(1, "lodówka Zimnotech mk1", 10, 406), FaLine(2, "zamrażarka Zimnotech mk2", 20, 250),
                                  FaLine(3, "zmywarka Bryza", 10, 450)});
        inv.CurrencyCode = U("EUR");
        inv.ExchangeRate = c.InvoiceRate;
        for (int i = 0; i < 3; ++i)
            inv.Lines[i].ExchangeRate = c.Rates[i];
        TInvoiceCalculator::Calculate(inv, {});
        // All three lines have the same tax rate and so fall into one summary item, whatever their
        // exchange rates. The check also guards the index 0 used below.
        ASSERT_EQ(inv.Summary.size(), 1) << c.What;
        EXPECT_EQ(inv.Summary[0].Net, M("13560")) << c.What;
        EXPECT_EQ(inv.Summary[0].Vat, M("3118.80")) << c.What;
        EXPECT_EQ(inv.Summary[0].VatPln, M(c.VatPln)) << c.What;
        EXPECT_TRUE(Errors(ValidateInvoice(inv, true)).isEmpty()) << c.What;
        const QString xml = FaText(inv);
        EXPECT_TRUE(xml.contains(S("<P_14_1W>") + S(c.VatPln) + S("</P_14_1W>"))) << c.What;
        EXPECT_EQ(FaSchemaProblems(xml), QString()) << c.What;
    }
    // Without any rate the tax in złote cannot be worked out.
    TInvoice bare = FaInvoice({FaLine(1, "lodówka", 1, 100), FaLine(2, "zamrażarka", 1, 100)});
    bare.CurrencyCode = U("EUR");
    // Only the first line gets a rate, and this test sets none on the invoice. One taxed line
    // without a rate is enough for the refusal, even though another has one.
    bare.Lines[0].ExchangeRate = 4.4;
    TInvoiceCalculator::Calculate(bare, {});
    EXPECT_TRUE(Errors(ValidateInvoice(bare, true))
                    .contains(S("P_14_xW: Faktura w walucie obcej z podatkiem wymaga kursu do przeliczenia VAT na złote.")));
}

// A margin invoice may hold ordinary taxed lines as well. The tour of 2000 goes to category 11
// without tax, while the insurance of 813 goes to category 1 with 23% tax of 186.99. Together that
// makes 2000 + 813 + 186.99 = 2999.99 due.
TEST(InvoiceAmounts, AMarginInvoiceKeepsTheTaxOfItsTaxedLines)
{
    TInvoice inv = FaInvoice();
    inv.Margin = mpTourism;
    // The lines are replaced below by two that are not exempt, so the exemption and its text are
    // removed as well.
    inv.Exemption = ebNone;
    inv.ExemptionText.clear();
    inv.Lines = {FaLine(1, "Wycieczka do Rzymu", 1, 2000, ""), FaLine(2, "Ubezpieczenie - usługa własna", 1, 813)};
    TInvoiceCalculator::Calculate(inv, {});
    QStringList summary;
    for (const TInvoiceSummaryItem& s : inv.Summary)
        summary << SummaryCategoryCode(s.Category) + u' ' + s.Net.ToString() + u' ' + s.Vat.ToString();
    // The summary is ordered by category and not by line: the taxed item comes first although its
    // line is the second. ToString drops trailing zeros, whereas the file always has two decimals
    // for these amounts.
    EXPECT_EQ(summary, QStringList({S("1 813 186.99"), S("11 2000 0")}));
    EXPECT_EQ(inv.AmountDue, M("2999.99"));
    const QString xml = FaText(inv);
    for (const char* e : {"<P_13_1>813.00</P_13_1>", "<P_14_1>186.99</P_14_1>", "<P_13_11>2000.00</P_13_11>"})
        EXPECT_TRUE(xml.contains(S(e))) << e;
    EXPECT_EQ(FaSchemaProblems(xml), QString());

    // Read back and recalculated, nothing of the tax disappears.
    TInvoice read = TInvoiceXml::Parse(xml);
    TInvoiceCalculator::Calculate(read, {});
    EXPECT_EQ(read.TotalVat, M("186.99"));
    EXPECT_EQ(read.AmountDue, M("2999.99"));
}

// The limit lies between 9.2e14 and 9.3e14 on either side of zero. Beyond it, and for infinity and
// NaN, an exception is raised instead of a wrong amount returned. Halves round away from zero:
// -0.005 becomes -0.01, where rounding to even would give 0.
TEST(InvoiceAmounts, RoundingBeyondTheRangeOfMoneyIsRefused)
{
    const struct {
        double Amount;
        const char* Result; // empty when refused
    } cases[] = {
        {9.3e14, ""},
        {-9.3e14, ""},
        {1e15, ""},
        {std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {9.2e14, "920000000000000"},
        {-9.2e14, "-920000000000000"},
        {2.345, "2.35"},
        {-0.005, "-0.01"},
    };
    for (const auto& c : cases) {
        // An empty Result selects the branch that expects EMoneyOverflow; Raised returns the
        // message of the exception for the comparison.
        if (*c.Result)
            EXPECT_EQ(RoundToCurrency(c.Amount), M(c.Result)) << c.Amount;
        else
            EXPECT_EQ(Raised<EMoneyOverflow>([&] { RoundToCurrency(c.Amount); }), S("Przekroczenie zakresu kwoty."))
                << c.Amount;
    }
    // A line of a trillion złoty exempt from tax never totals negative.
    TInvoice inv = FaInvoice();
    // 1e15 is above the limit, and the exception has to come out of Calculate itself, so no total
    // is worked out from an amount that does not fit.
    inv.Lines = {FaLine(1, "Sprzedaż zwolniona", 1, 1e15, "zw")};
    EXPECT_EQ(Raised<EMoneyOverflow>([&] { TInvoiceCalculator::Calculate(inv, {}); }), S("Przekroczenie zakresu kwoty."));
}

} // namespace
} // namespace vendaro::test
