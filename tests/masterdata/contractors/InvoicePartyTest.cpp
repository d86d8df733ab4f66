/*
 * Tests of the way from contractors to the buyer and third-party blocks of an invoice.
 * InvoicePartiesFromContractor turns a contractor, its parent and its links into parties,
 * ValidateInvoiceParties checks them, and InvoicePartiesXml writes Podmiot2 and Podmiot3.
 * ContractorFromParty goes the other way and makes a new contractor from a party. The schema test
 * runs the whole chain and places its output in a complete example invoice, while the other tests
 * look at one stage at a time.
 */
#include "masterdata/contractors/InvoiceParty.h"
#include "ContractorTestSupport.h"
#include "core/schemas/SchemaTestData.h"
#include "core/schemas/XmlSchemaValidator.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::S;

namespace {

// The id is set by hand, since nothing is saved here and parents, links and lookups find each
// other by id. Callers that pass an empty NIP change the tax id type afterwards.
TContractor Contractor(int id, const char* name, const char* nip)
{
    TContractor c;
    c.InitNew();
    c.Id = id;
    c.ShortName = S(name);
    c.Name = S(name);
    c.TaxId = S(nip);
    c.Address.Line1 = S("ul. Szkolna 5");
    c.Address.Line2 = S("00-950 Warszawa");
    return c;
}

// The link carries the summary made by AsParent, not the full contractor, just as the parent
// relation does. Data outside that summary has to come through a lookup.
TContractorLink LinkTo(const TContractor& related, TPartyRole role)
{
    TContractorLink l;
    l.Related = related.AsParent();
    l.Role = role;
    return l;
}

// A lookup over a few contractors, as a document window gets it from the repository.
TPartyContractorLookup LookupOf(const TContractors& known)
{
    // The list is captured by value, so the lookup outlives the temporary list it is usually built
    // from. For an unknown id it returns false and leaves out untouched.
    return [known](int id, TContractor& out) {
        for (const TContractor& c : known)
            if (c.Id == id) {
                out = c;
                return true;
            }
        return false;
    };
}

// Splitting at CRLF pins the line ends as well: text with bare LF would stay one line, and a break
// after the last tag would add an empty entry.
QStringList Lines(const QString& xml) { return xml.split(S("\r\n")); }

// The relation decides who is the buyer. A unit with a parent gives up that place to the parent
// and becomes the first third party, with role 8 for a JST unit or 10 for a VAT group member.
TEST(InvoiceParties, BuildersFromContractors)
{
    TContractor gmina = Contractor(1, "Gmina Miasto", "1234563218");
    gmina.Email = S("urzad@gmina.pl");
    // Lower case on purpose; the buyer is expected to carry PL1234563218.
    gmina.Eori = S("pl1234563218");
    // The internal id starts with the NIP of the parent. Such an id is not allowed for a buyer,
    // which is why the unit has to appear as a third party.
    TContractor school = Contractor(2, "Szkoła Podstawowa nr 1", "");
    school.TaxIdType = tiInternal;
    school.TaxId = S("1234563218-00001");
    school.Relation = crJstUnit;
    school.Parent = gmina.AsParent();
    TContractor group = Contractor(3, "Grupa VAT", "5260250995");
    TContractor member = Contractor(4, "Członek grupy", "1010000002");
    member.Relation = crVatGroupMember;
    member.Parent = group.AsParent();
    TContractor spouse = Contractor(5, "Anna Nowak", "");
    spouse.TaxIdType = tiNone;

    // Jst and Gv are the marks written to the invoice, 1 for yes and 2 for no. Roles are compared
    // as numeric codes, so a wrong mapping of a role shows up as well.
    struct TCase {
        const char* Name;
        TContractor Contractor;
        TPartyContractorLookup Lookup;
        const char* BuyerName;
        int Jst;
        int Gv;
        QList<int> Roles;      // of the third parties, in order
        QList<int> PartyIds;   // of the third parties, in order
    };
    // The relation is still set but the parent is cleared. The school then stays the buyer, with
    // both marks 2 and no third party, so the relation alone changes nothing.
    TContractor schoolWithoutParent = school;
    schoolWithoutParent.Parent.Clear();
    schoolWithoutParent.TaxIdType = tiNip;
    schoolWithoutParent.TaxId = S("1234563218");
    TContractor linked = Contractor(6, "Kowalski", "1100000000");
    // A link with a role but no contractor chosen. It is put between two complete links to show
    // that skipping it leaves the order of the others alone.
    TContractorLink unassigned;
    unassigned.Role = rlPayer;
    TContractorLink buyer = LinkTo(spouse, rlAdditionalBuyer);
    buyer.HasShare = true;
    buyer.Share = 33.33333333;
    linked.Links << LinkTo(gmina, rlPayer) << unassigned << buyer;
    TContractor memberWithLinks = member;
    memberWithLinks.Links << LinkTo(spouse, rlEmployee);

    // For the linked contractor the stored order payer, unassigned, additional buyer gives the
    // roles 6 and 4 and the ids 1 and 5. With a relation and a link together, the member itself
    // comes first with 10 and its link follows with 11.
    const std::vector<TCase> cases{
        {"JST unit with its parent", school, LookupOf({gmina}), "Gmina Miasto", 1, 2, {8}, {2}},
        {"JST relation without a parent", schoolWithoutParent, {}, "Szkoła Podstawowa nr 1", 2, 2, {}, {}},
        {"VAT group member", member, {}, "Grupa VAT", 2, 1, {10}, {4}},
        {"links in stored order, unassigned skipped", linked, {}, "Kowalski", 2, 2, {6, 4}, {1, 5}},
        {"relation first, then links", memberWithLinks, {}, "Grupa VAT", 2, 1, {10, 11}, {4, 5}},
    };
    for (const TCase& c : cases) {
        const TInvoiceParties p = InvoicePartiesFromContractor(c.Contractor, c.Lookup);
        EXPECT_EQ(p.Buyer.Name, S(c.BuyerName)) << c.Name;
        EXPECT_EQ(BuyerJstMark(p), c.Jst) << c.Name;
        EXPECT_EQ(BuyerVatGroupMark(p), c.Gv) << c.Name;
        QList<int> roles;
        QList<int> ids;
        // Roles and ids are collected side by side, so their order is checked along with their
        // values.
        for (const TInvoiceParty& t : p.ThirdParties) {
            roles << PartyRoleCode(t.Role);
            ids << t.ContractorId;
        }
        EXPECT_EQ(roles, c.Roles) << c.Name;
        EXPECT_EQ(ids, c.PartyIds) << c.Name;
    }

    // With a lookup the parent brings all its data; without one only the summary.
    const TInvoiceParties full = InvoicePartiesFromContractor(school, LookupOf({gmina}));
    EXPECT_EQ(full.Buyer.Eori, S("PL1234563218"));
    // ASSERT stops the test here, because the next line reads element 0.
    ASSERT_EQ(full.Buyer.Contacts.size(), 1);
    EXPECT_EQ(full.Buyer.Contacts[0].Email, S("urzad@gmina.pl"));
    // Without a lookup the name, tax id and address still come from the stored summary, so an
    // invoice can be addressed. EORI and contact data are not part of it and stay empty.
    const TInvoiceParties summary = InvoicePartiesFromContractor(school);
    EXPECT_EQ(summary.Buyer.ContractorId, 1);
    EXPECT_EQ(summary.Buyer.TaxId, S("1234563218"));
    EXPECT_EQ(summary.Buyer.Address.Line1, S("ul. Szkolna 5"));
    EXPECT_TRUE(summary.Buyer.Eori.isEmpty());
    EXPECT_TRUE(summary.Buyer.Contacts.isEmpty());

    // The additional buyer keeps its share, rounded to six places.
    const TInvoiceParties withShare = InvoicePartiesFromContractor(linked);
    // Index 1 is the additional buyer, because the unassigned link between the two was skipped.
    EXPECT_TRUE(withShare.ThirdParties[1].HasShare);
    EXPECT_DOUBLE_EQ(withShare.ThirdParties[1].Share, 33.333333);
}

// Input is deliberately untidy: dashes, spaces, lower case and empty parts. The expected lines
// show what is cleaned, what is left out and in which order the elements stand.
TEST(InvoiceParties, XmlText)
{
    TInvoiceParties p;
    p.Buyer.TaxIdType = tiNip;
    p.Buyer.TaxId = S("123-456-32-18");
    p.Buyer.Name = S("  Smith & Co <Polska>  ");
    p.Buyer.Address.CountryCode = S("pl");
    p.Buyer.Address.Line1 = S("ul. Polna  1");
    // The first contact is blank and must produce no block. The second has no phone, so its block
    // holds the e-mail alone.
    p.Buyer.Contacts << TPartyContact{S("  "), S(" ")} << TPartyContact{S("biuro@smith.pl"), S("")};
    // The spaces in the number go and the country is written as DE. The address has no first line,
    // so no Adres block appears, and the description is not written because the role is not the
    // free one.
    TInvoiceParty factor;
    factor.TaxIdType = tiEuVat;
    factor.TaxIdCountry = S("de");
    factor.TaxId = S("123 456 789");
    factor.Name = S("Factor GmbH");
    factor.Role = rlFactor;
    factor.OtherRoleDescription = S("typed but dropped");
    factor.Address.Line2 = S("only line 2");
    // A party with role rlOther gets RolaInna and OpisRoli in place of Rola, and a party without a
    // tax id gets BrakID.
    TInvoiceParty agent;
    agent.TaxIdType = tiNone;
    agent.Name = S("Agent");
    agent.Role = rlOther;
    agent.OtherRoleDescription = S("pełnomocnik");
    // A foreign number keeps its dash, 12-345, whereas the NIP of the buyer loses its dashes. The
    // share is written with a point and six decimal places.
    TInvoiceParty coBuyer;
    coBuyer.TaxIdType = tiOther;
    coBuyer.TaxIdCountry = S("US");
    coBuyer.TaxId = S("12-345");
    coBuyer.Name = S("Co-buyer");
    coBuyer.Role = rlAdditionalBuyer;
    coBuyer.HasShare = true;
    coBuyer.Share = 33.33333333;
    p.ThirdParties << factor << agent << coBuyer;

    const QString xml = InvoicePartiesXml(p);
    // The order inside a block is part of the check, because the schema prescribes a sequence. JST
    // and GV belong to the buyer and are 2 here, as no third party has role 8 or 10.
    const QStringList expected{
        S("<Podmiot2>"),
        S("  <DaneIdentyfikacyjne>"),
        S("    <NIP>1234563218</NIP>"),
        S("    <Nazwa>Smith &amp; Co &lt;Polska&gt;</Nazwa>"),
        S("  </DaneIdentyfikacyjne>"),
        S("  <Adres>"),
        S("    <KodKraju>PL</KodKraju>"),
        S("    <AdresL1>ul. Polna 1</AdresL1>"),
        S("  </Adres>"),
        S("  <DaneKontaktowe>"),
        S("    <Email>biuro@smith.pl</Email>"),
        S("  </DaneKontaktowe>"),
        S("  <JST>2</JST>"),
        S("  <GV>2</GV>"),
        S("</Podmiot2>"),
        S("<Podmiot3>"),
        S("  <DaneIdentyfikacyjne>"),
        S("    <KodUE>DE</KodUE>"),
        S("    <NrVatUE>123456789</NrVatUE>"),
        S("    <Nazwa>Factor GmbH</Nazwa>"),
        S("  </DaneIdentyfikacyjne>"),
        S("  <Rola>1</Rola>"),
        S("</Podmiot3>"),
        S("<Podmiot3>"),
        S("  <DaneIdentyfikacyjne>"),
        S("    <BrakID>1</BrakID>"),
        S("    <Nazwa>Agent</Nazwa>"),
        S("  </DaneIdentyfikacyjne>"),
        S("  <RolaInna>1</RolaInna>"),
        S("  <OpisRoli>pełnomocnik</OpisRoli>"),
        S("</Podmiot3>"),
        S("<Podmiot3>"),
        S("  <DaneIdentyfikacyjne>"),
        S("    <KodKraju>US</KodKraju>"),
        S("    <NrID>12-345</NrID>"),
        S("    <Nazwa>Co-buyer</Nazwa>"),
        S("  </DaneIdentyfikacyjne>"),
        S("  <Rola>4</Rola>"),
        S("  <Udzial>33.333333</Udzial>"),
        S("</Podmiot3>"),
    };
    EXPECT_EQ(Lines(xml), expected);
    // No line break follows the last tag. A caller that inserts the text into a document adds its
    // own, as the schema test does.
    EXPECT_TRUE(xml.endsWith(S("</Podmiot3>")));
}

TEST(InvoiceParties, Validation)
{
    // Builds a valid set of parties and then applies the change of the row, so one thing is wrong
    // at a time. The type of the buyer's tax id is not set, and the row with the wrong check digit
    // shows that it is treated as a NIP.
    const auto parties = [](const std::function<void(TInvoiceParties&)>& change) {
        TInvoiceParties p;
        p.Buyer.TaxId = S("1234563218");
        p.Buyer.Name = S("Nabywca");
        change(p);
        return p;
    };
    // A negative share means that none is set, which keeps 0 usable as a real share. With tiNone
    // the party has no identifier; that is enough for a payer but not for role 8, and the JST row
    // relies on it.
    const auto third = [](TPartyRole role, double share = -1) {
        TInvoiceParty t;
        t.TaxIdType = tiNone;
        t.Name = S("Trzeci");
        t.Role = role;
        if (share >= 0) {
            t.HasShare = true;
            t.Share = share;
        }
        return t;
    };
    struct TCase {
        const char* Name;
        TInvoiceParties Parties;
        const char* Message; // empty: valid
    };
    // Limits are exceeded by one, with 4 contacts against 3 and 101 third parties against 100. The
    // shares 60 + 50 = 110 pass the 100 they may reach together. An internal id is refused for the
    // buyer even though it is well formed.
    const std::vector<TCase> cases{
        {"valid", parties([](TInvoiceParties&) {}), ""},
        {"no buyer name", parties([](TInvoiceParties& p) { p.Buyer.Name = S(" "); }), "Nabywca: podaj nazwę."},
        {"buyer with an internal id", parties([](TInvoiceParties& p) {
             p.Buyer.TaxIdType = tiInternal;
             p.Buyer.TaxId = S("1234563218-00001");
         }),
         "Nabywca: identyfikator wewnętrzny (IDWew) jest dopuszczalny tylko w Podmiot3 - nabywcą musi być kontrahent "
         "nadrzędny."},
        {"buyer NIP", parties([](TInvoiceParties& p) { p.Buyer.TaxId = S("1234563219"); }),
         "Nabywca: NIP 123-456-32-19 jest niepoprawny."},
        {"buyer e-mail", parties([](TInvoiceParties& p) { p.Buyer.Contacts << TPartyContact{S("a@b"), {}}; }),
         "Nabywca: adres e-mail a@b jest niepoprawny."},
        {"four contacts", parties([](TInvoiceParties& p) {
             for (int i = 0; i < 4; ++i)
                 p.Buyer.Contacts << TPartyContact{{}, S("600100200")};
         }),
         "Nabywca: najwyżej 3 bloki danych kontaktowych."},
        {"101 third parties", parties([&](TInvoiceParties& p) {
             for (int i = 0; i < 101; ++i)
                 p.ThirdParties << third(rlPayer);
         }),
         "Faktura może mieć najwyżej 100 podmiotów trzecich (jest 101)."},
        {"other role without description", parties([&](TInvoiceParties& p) { p.ThirdParties << third(rlOther); }),
         "Podmiot trzeci nr 1 (Inna: (bez opisu)): opisz rolę podmiotu (OpisRoli)."},
        {"JST unit without NIP", parties([&](TInvoiceParties& p) { p.ThirdParties << third(rlJstRecipient); }),
         "Podmiot trzeci nr 1 (JST - odbiorca (rola 8)): rola wymaga identyfikatora NIP lub IDWew."},
        {"shares 60 and 50", parties([&](TInvoiceParties& p) {
             p.ThirdParties << third(rlAdditionalBuyer, 60) << third(rlAdditionalBuyer, 50);
         }),
         "Suma udziałów dodatkowych nabywców (110%) przekracza 100%."},
    };
    for (const TCase& c : cases) {
        // The message starts with a text that no row expects. A valid set must therefore clear it,
        // and a function that left it alone on success would fail the first row.
        QString message = S("(nie ustawiono)");
        EXPECT_EQ(ValidateInvoiceParties(c.Parties, message), QString::fromUtf8(c.Message).isEmpty()) << c.Name;
        EXPECT_EQ(message, S(c.Message)) << c.Name;
    }
}

// The result is meant as a new contractor, so the link to an existing one and the customer number
// are not taken over, while names, tax id and contact are cleaned for the contractor record.
TEST(InvoiceParties, ContractorFromParty)
{
    TInvoiceParty p;
    p.ContractorId = 77;
    p.BuyerKey = S("K1");
    p.TaxIdType = tiEuVat;
    p.TaxIdCountry = S("de");
    p.TaxId = S("123 456 789");
    // Longer than the 100 characters a short name may have and within the 512 of a name: the short
    // name is cut to 100 and the name keeps all 150.
    p.Name = QString(150, u'N');
    // The first contact is blank, so e-mail and phone must come from the second. The phone loses
    // its space and becomes +491.
    p.Contacts << TPartyContact{S(" "), S("")} << TPartyContact{S("a@b.de"), S("+49 1")};
    p.CustomerNo = S("C-1");
    const TContractor c = ContractorFromParty(p);
    // Id 0 although the party named contractor 77, so saving the result would not overwrite that
    // record.
    EXPECT_EQ(c.Id, 0);
    EXPECT_EQ(c.ShortName, QString(100, u'N'));
    EXPECT_EQ(c.Name.size(), 150);
    EXPECT_EQ(c.Source, csKsef);
    EXPECT_EQ(c.TaxIdCountry, S("DE"));
    EXPECT_EQ(c.TaxId, S("123456789"));
    // The country of the address is not derived from the tax id: DE stays with the VAT number, and
    // the address, which the party left untouched, is Polish.
    EXPECT_EQ(c.Address.CountryCode, S("PL"));
    EXPECT_EQ(c.Email, S("a@b.de"));
    EXPECT_EQ(c.Phone, S("+491"));
    EXPECT_TRUE(c.CustomerNo.isEmpty());
    EXPECT_TRUE(c.IsActive);
}

// Parties built from contractors replace the parties of an official example,
// and the invoice still validates against the FA(3) schema.
TEST(InvoiceParties, OfficialExampleValidatesWithBuiltParties)
{
    // The name contains characters that have a meaning in XML. Unescaped, they would break the
    // document before the schema could judge it.
    TContractor gmina = Contractor(1, "Gmina & Miasto <Centrum>", "1234563218");
    gmina.HasCorrespondenceAddress = true;
    gmina.CorrespondenceAddress.CountryCode = S("PL");
    gmina.CorrespondenceAddress.Line1 = S("skr. poczt. 10");
    gmina.Phone = S("22 100 20 30");
    gmina.CustomerNo = S("K/2026/1");
    TContractor school = Contractor(2, "Szkoła Podstawowa nr 1", "");
    school.TaxIdType = tiInternal;
    school.TaxId = S("1234563218-00001");
    school.Relation = crJstUnit;
    school.Parent = gmina.AsParent();
    TContractor coOwner = Contractor(3, "Jan Nowak", "5260250995");
    TContractor coOwner2 = Contractor(4, "Anna Nowak", "");
    coOwner2.TaxIdType = tiNone;
    // The shares 33.333333 and 25 stay below 100 together, so the parties pass
    // ValidateInvoiceParties. The first one has more decimals than are written and tests the
    // rounding against the schema.
    TContractorLink share1 = LinkTo(coOwner, rlAdditionalBuyer);
    share1.HasShare = true;
    share1.Share = 33.33333333;
    TContractorLink share2 = LinkTo(coOwner2, rlAdditionalBuyer);
    share2.HasShare = true;
    share2.Share = 25;
    school.Links << share1 << share2;

    // The second contractor covers what the first does not: a VAT group with role 10, and a free
    // role with a description.
    TContractor group = Contractor(5, "Grupa VAT Alfa", "1010000002");
    TContractor member = Contractor(6, "Alfa Serwis", "1100000000");
    member.Relation = crVatGroupMember;
    member.Parent = group.AsParent();
    TContractorLink agent = LinkTo(coOwner, rlOther);
    agent.OtherRoleDescription = S("pełnomocnik");
    member.Links << agent;

    const TXmlSchemaFiles schema = test::Fa3Set();
    const QString example = test::ReadSchemaText(S("examples/fa3/FA_3_Przykład_4.xml"));
    // Everything from the buyer up to the Fa element is cut out, so third parties of the example
    // go as well and do not mix with the built ones.
    const qsizetype from = example.indexOf(S("<Podmiot2>"));
    const qsizetype to = example.indexOf(S("<Fa>"));
    // indexOf gives -1 when a tag is not found. Stopping here keeps left and mid from gluing
    // together a document that fails for a misleading reason.
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    test::TTempDir cache;
    for (const TContractor& contractor : {school, member}) {
        const TInvoiceParties parties = InvoicePartiesFromContractor(contractor, LookupOf({gmina, group}));
        QString message;
        // The program's own check has to pass first. If it does and the schema then refuses the
        // invoice, the two disagree about what is allowed.
        ASSERT_TRUE(ValidateInvoiceParties(parties, message)) << message.toStdString();
        // The built text ends without a line break, so one is added before the rest of the
        // example.
        const QString xml = example.left(from) + InvoicePartiesXml(parties) + S("\r\n\t") + example.mid(to);
        const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(xml, schema, cache.Path(), true);
        EXPECT_TRUE(r.IsValid()) << contractor.ShortName.toStdString() << ": "
                                 << r.ErrorList().join(S("\n")).toStdString();
    }
    // The escaped name reaches the document.
    EXPECT_TRUE(InvoicePartiesXml(InvoicePartiesFromContractor(school, LookupOf({gmina})))
                    .contains(S("<Nazwa>Gmina &amp; Miasto &lt;Centrum&gt;</Nazwa>")));
}

} // namespace

namespace vendaro {
namespace {

// The buyer block accepts no internal identifier and needs a country: an
// internal-id buyer is written without identifier, an address without a
// country as Polish, and no more than three contact blocks.
TEST(InvoiceParties, BuyerBlockFitsTheStructure)
{
    TInvoiceParties p;
    // ValidateInvoiceParties refuses such a buyer. The writer is called without that check here
    // and still has to produce a block that fits.
    p.Buyer.TaxIdType = tiInternal;
    p.Buyer.TaxId = QStringLiteral("5260250995-00001");
    p.Buyer.Name = QStringLiteral("Oddział");
    p.Buyer.Address.Line1 = QStringLiteral("ul. Polna 1");
    for (int i = 1; i <= 5; ++i)
        p.Buyer.Contacts.append({QStringLiteral("k%1@firma.pl").arg(i), QString()});
    // The same party as a third party, where the internal id is allowed. One document thus shows
    // both treatments of the same data.
    TInvoiceParty branch = p.Buyer;
    branch.Role = rlRecipient;
    branch.Contacts.clear();
    p.ThirdParties << branch;
    const QString xml = InvoicePartiesXml(p);
    // Cutting at the first Podmiot3 is needed because the branch does write IDWew; a search
    // through the whole text would find it and say nothing about the buyer.
    const QString buyer = xml.left(xml.indexOf(QStringLiteral("<Podmiot3>")));
    EXPECT_TRUE(buyer.contains(QStringLiteral("<BrakID>1</BrakID>")));
    EXPECT_FALSE(buyer.contains(QStringLiteral("IDWew")));
    EXPECT_TRUE(buyer.contains(QStringLiteral("<KodKraju>PL</KodKraju>")));
    // Five contacts went in and the first three places are all the block has, so the rest is
    // dropped without an error.
    EXPECT_EQ(buyer.count(QStringLiteral("<DaneKontaktowe>")), 3);
    EXPECT_TRUE(xml.mid(buyer.size()).contains(QStringLiteral("<IDWew>5260250995-00001</IDWew>")));
}

} // namespace
} // namespace vendaro
