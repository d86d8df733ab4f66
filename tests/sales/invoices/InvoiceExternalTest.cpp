/*
 * Covers invoices numbered outside the program, which enter by registering a draft, from KSeF or
 * from an earlier program's archive. They end up marked External and keep their own number instead
 * of taking one from a series. The repository keeps these roads apart from its own issuing and
 * refuses a KSeF number it already holds. The last test links stored buyers to contractors by tax
 * id.
 */
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/InvoiceValidator.h"

namespace vendaro::test {
namespace {

using InvoiceExternalTest = InvoiceDbTest;

const char* kKsef = "5261040828-20260305-0100001AF629-AF";

TEST_F(InvoiceExternalTest, RegisterExternalDraft)
{
    TInvoice inv = Draft();
    inv.External = true;
    // The spaces around the number are trimmed on registration.
    inv.Number = S("  A/7/2026 ");
    const int id = SavedDraft(inv);
    const TInvoice registered = Repo().RegisterExternal(id, S("anna"));
    EXPECT_EQ(registered.Number, S("A/7/2026"));
    EXPECT_EQ(registered.State, isIssued);
    EXPECT_EQ(registered.SeriesId, 0);
    EXPECT_EQ(registered.PartyOf(ipkSeller).TaxId, S("5261040828"));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().RegisterExternal(id, S("anna")); }),
              S("Faktura A/7/2026 jest już zarejestrowana."));
    // A draft made in the program has no outside mark, so it must be issued; the next check
    // refuses the reverse, issuing an outside invoice.
    const int own = SavedDraft();
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().RegisterExternal(own, S("anna")); }),
              S("Rejestruje się tylko faktury spoza programu - fakturę z programu wystaw."));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Issue(id, S("anna")); }),
              S("Faktura spoza programu nie jest wystawiana - zarejestruj ją z numerem nadanym w dotychczasowym "
                "programie."));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Cancel(id, S("anna")); }),
              S("Faktury spoza programu nie anuluje się w programie - błędną rejestrację usuń."));
    // Runs last because the refusals above need the invoice. Deleting works here although the
    // invoice counts as issued.
    Repo().Delete(id); // a wrong registration is deleted
}

TEST_F(InvoiceExternalTest, KsefRoadFindsLowerCaseNumbersAndRefusesTwins)
{
    TInvoice ksef = Draft();
    ksef.Number = S("K/1");
    // The KSeF number is given in lower case and stored in upper case, and the lookup below
    // accepts either.
    const TInvoice stored = Repo().RegisterFromKsef(ksef, S(kKsef).toLower(), S("anna"));
    EXPECT_EQ(stored.ExternalKsefNumber, S(kKsef));
    EXPECT_TRUE(stored.ExternalFromKsef);
    EXPECT_EQ(stored.EffectiveKsefNumber(), S(kKsef));
    int found = 0;
    EXPECT_TRUE(Repo().FindByKsefNumber(S(kKsef).toLower(), found));
    EXPECT_EQ(found, stored.Id);
    // A different invoice number leaves the KSeF number as the only clash.
    ksef.Number = S("K/2");
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().RegisterFromKsef(ksef, S(kKsef), S("anna")); }),
              S("Faktura o numerze KSeF %1 jest już w programie.").arg(S(kKsef)));

    TInvoice archived = Draft();
    archived.Number = S("ARCH/1");
    archived.ExternalKsefNumber = S(kKsef);
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().SaveArchived(archived, S("anna")); }),
              S("Faktura o numerze KSeF %1 jest już w programie.").arg(S(kKsef)));
    // An id asks SaveArchived to replace that invoice, which is allowed only for one that came
    // from the archive; K/1 came from KSeF.
    archived.Id = stored.Id;
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().SaveArchived(archived, S("anna")); }),
              S("Faktura K/1 nie pochodzi z archiwum poprzedniego programu - nie można jej zastąpić."));
    // Dropping the id and the KSeF number removes both causes of refusal, so this save adds a new
    // invoice and fills in the passed object.
    archived.Id = 0;
    archived.ExternalKsefNumber.clear();
    Repo().SaveArchived(archived, S(" importer "));
    EXPECT_EQ(archived.IssuedBy, S("importer"));
    EXPECT_TRUE(archived.External);
    EXPECT_FALSE(archived.ExternalFromKsef);
    Repo().SetSettledByPreviousProgram(archived.Id, false, S("anna"));
    // The change is made by id in the database, so it shows only after loading again.
    EXPECT_TRUE(Repo().Load(archived.Id).ExternalFromKsef);
}

TEST_F(InvoiceExternalTest, LinkBuyersByTaxIdOncePerRun)
{
    TContractorRepository contractors(Conn(), FCompanyId);
    TContractor c;
    c.InitNew();
    c.ShortName = S("Hurtownia");
    c.Name = S("Hurtownia Elektronika Sp. z o.o.");
    c.TaxId = S("5260250995");
    c.Address.Line1 = S("ul. Długa 5");
    c.Address.Line2 = S("30-001 Kraków");
    contractors.Save(c, S("Test"));
    const int a = SavedDraft();
    const int b = SavedDraft();
    TInvoice consumer = Draft();
    TInvoiceParty person = Buyer("Jan Kowalski", "");
    // A consumer has no tax id to match and must stay unlinked.
    person.TaxIdType = tiNone;
    consumer.SetParty(ipkBuyer, person);
    const int d = SavedDraft(consumer);
    // Saving links nothing by itself; the list's run does.
    EXPECT_EQ(Repo().Load(a).ContractorId, 0);
    // Counts the invoices linked, here a and b. The link is set on the invoice as well as on its
    // buyer, and the checks below look at one of each.
    EXPECT_EQ(Repo().LinkBuyersByTaxId(), 2);
    EXPECT_EQ(Repo().Load(a).ContractorId, c.Id);
    EXPECT_EQ(Repo().Load(b).PartyOf(ipkBuyer).ContractorId, c.Id);
    EXPECT_EQ(Repo().Load(d).ContractorId, 0);
    // Linked invoices aren't counted again, so repeating the run is harmless.
    EXPECT_EQ(Repo().LinkBuyersByTaxId(), 0);
}

} // namespace
} // namespace vendaro::test
