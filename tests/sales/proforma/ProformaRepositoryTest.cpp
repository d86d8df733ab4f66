// Pro formas on a real SQLite file: what their tables keep of an invoice, the
// list, the states and the realisation into a draft sales invoice.
#include "sales/proforma/ProformaTestSupport.h"

#include "base/Format.h"

namespace vendaro::test {
namespace {

using ProformaRepositoryTest = ProformaDbTest;

// Builds a party of the given kind from the standard test buyer, with only the name changed.
TInvoicePartyEntry Entry(TInvoicePartyKind kind, const char* name)
{
    TInvoiceParty party = Buyer(name);
    return MakePartyEntry(kind, party);
}

// Renders each party as kind:name in list order, so one comparison checks kinds, names and order.
// In the expected texts 0 is the seller, 1 the buyer and 2 a third party.
QStringList PartyNames(const TInvoice& p)
{
    QStringList names;
    for (const TInvoicePartyEntry& e : p.Parties)
        names << QString::number(int(e.Kind)) + S(":") + e.Party.Name;
    return names;
}

TEST_F(ProformaRepositoryTest, TheSellerIsAlwaysRebuiltFromTheCompany)
{
    TInvoice none = Proforma();
    none.Parties.clear();
    // The blanks around the user name are trimmed before it is stored as the author.
    Proformas().Save(none, S("  anna "));
    TInvoice loaded = Proformas().Load(none.Id);
    EXPECT_EQ(PartyNames(loaded), QStringList{S("0:Firma testowa sp. z o.o.")});
    EXPECT_EQ(loaded.CreatedBy, S("anna"));
    EXPECT_EQ(loaded.Number, S("PF/1/03/2026"));
    EXPECT_EQ(loaded.Version, 0);

    TInvoice two = Proforma();
    // Both sellers given here are dropped. On load the company's own data stands in their place,
    // ahead of the buyer.
    two.Parties = {Entry(ipkSeller, "Stary sprzedawca"), Entry(ipkBuyer, "Nabywca A"),
                   Entry(ipkSeller, "Drugi sprzedawca")};
    Proformas().Save(two, S("anna"));
    EXPECT_EQ(PartyNames(Proformas().Load(two.Id)),
              (QStringList{S("0:Firma testowa sp. z o.o."), S("1:Nabywca A")}));
}

TEST_F(ProformaRepositoryTest, LinesArePositionedAndPartiesGroupedByKind)
{
    TInvoice p = Proforma();
    // The line numbers 7, 3 and 9 are ignored: lines are numbered from 1 by their place in the
    // list, so the order A, B, C is kept.
    p.Lines = {SaleLine(7, "A", 1, 10), SaleLine(3, "B", 1, 20), SaleLine(9, "C", 1, 30)};
    p.Parties = {Entry(ipkBuyer, "Nabywca 1"), Entry(ipkThirdParty, "Trzeci"), Entry(ipkBuyer, "Nabywca 2")};
    const int id = Saved(p);
    EXPECT_EQ(Text(Conn(), Format(S("SELECT GROUP_CONCAT(nr_wiersza || nazwa, ',') FROM (SELECT nr_wiersza, nazwa "
                                    "FROM faktura_proforma_wiersz WHERE id_faktura_proforma = %d ORDER BY id)"),
                                  id)),
              S("1A,2B,3C"));
    const TInvoice loaded = Proformas().Load(id);
    ASSERT_EQ(loaded.Lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.Lines[i].LineNo, i + 1);
        // Loaded lines carry no row id; they are identified by position.
        EXPECT_EQ(loaded.Lines[i].Id, 0);
    }
    EXPECT_EQ(loaded.TotalNet, M("60.00"));
    // Parties come back ordered by kind, and within a kind in the order given, so both buyers
    // precede the third party.
    EXPECT_EQ(PartyNames(loaded), (QStringList{S("0:Firma testowa sp. z o.o."), S("1:Nabywca 1"),
                                               S("1:Nabywca 2"), S("2:Trzeci")}));
}

TEST_F(ProformaRepositoryTest, KeepsThreeContactsOneTermOneAccountAndACleanCurrency)
{
    TInvoice p = Proforma();
    TInvoiceParty buyer = Buyer();
    // Two of the seven contacts are blank and are skipped before counting, so a, b and c take
    // places 1 to 3 and the last two are cut off.
    buyer.Contacts = {{S("  "), S(" ")}, {S("a@x.pl"), {}}, {S("b@x.pl"), {}}, {{}, S("  \t")},
                      {S("c@x.pl"), {}}, {S("d@x.pl"), {}}, {S("e@x.pl"), {}}};
    p.SetParty(ipkBuyer, buyer);
    // Three terms are given and the first, 20 March, is the one kept.
    for (int day : {20, 25, 30})
        p.PaymentTerms.append(TInvoicePaymentTerm{QDate(2026, 3, day), 0, {}, {}});
    TInvoiceBankAccount factor;
    factor.Factor = true;
    factor.Number = S("11111111111111111111111111");
    TInvoiceBankAccount own;
    own.Number = S("22222222222222222222222222");
    own.Swift = S("BREXPLPW");
    own.BankName = S("mBank");
    // The factor's account stands first on purpose: the stored account is the first one that is
    // not a factor's, not simply the first in the list.
    p.BankAccounts = {factor, own};
    // The currency code is trimmed and put in upper case, and a blank one, tested at the end,
    // becomes PLN.
    p.CurrencyCode = S(" eur ");
    p.ExchangeRate = 4.25;
    const int id = Saved(p);
    EXPECT_EQ(Text(Conn(), S("SELECT GROUP_CONCAT(kolejnosc || email, ',') FROM faktura_proforma_podmiot_kontakt")),
              S("1a@x.pl,2b@x.pl,3c@x.pl"));
    // No WHERE is needed yet, as a single pro forma exists at this point.
    EXPECT_EQ(Text(Conn(), S("SELECT waluta FROM faktura_proforma")), S("EUR"));
    const TInvoice loaded = Proformas().Load(id);
    ASSERT_EQ(loaded.PaymentTerms.size(), 1);
    EXPECT_EQ(loaded.PaymentTerms[0].DueDate, QDate(2026, 3, 20));
    ASSERT_EQ(loaded.BankAccounts.size(), 1);
    EXPECT_EQ(loaded.BankAccounts[0].Number, own.Number);
    EXPECT_EQ(loaded.BankAccounts[0].Swift, S("BREXPLPW"));
    EXPECT_EQ(loaded.BankAccounts[0].BankName, S("mBank"));
    EXPECT_EQ(loaded.Parties[IndexOfPartyKind(loaded.Parties, ipkBuyer)].Party.Contacts.size(), 3);

    TInvoice pln = Proforma();
    pln.CurrencyCode = S("   ");
    EXPECT_EQ(Text(Conn(), Format(S("SELECT waluta FROM faktura_proforma WHERE id = %d"), Saved(pln))), S("PLN"));
}

TEST_F(ProformaRepositoryTest, ListsOneDayWhateverTheTime)
{
    Saved(Proforma(QDate(2026, 3, 30)));
    const int late = Saved(Proforma(QDate(2026, 3, 31)));
    Saved(Proforma(QDate(2026, 4, 1)));
    // A time of day is put into the date column. A plain comparison with midnight of 31 March as
    // the upper bound would lose this row.
    Conn().ExecDirect(Format(S("UPDATE faktura_proforma SET data_wystawienia = '2026-03-31 18:45:00.000' WHERE id = %d"),
                             late));
    // Both ends of the range belong to it, so the same date twice means one whole day.
    const TProformaListItems day = Proformas().List(QDate(2026, 3, 31), QDate(2026, 3, 31));
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day[0].Id, late);
    EXPECT_EQ(day[0].BuyerName, S("Hurtownia Elektronika Sp. z o.o."));
    EXPECT_EQ(day[0].BuyerTaxId, S("5260250995"));
    EXPECT_EQ(day[0].BuyerTaxIdCountry, QString()); // a Polish NIP shows no country
    EXPECT_EQ(day[0].TotalGross, M("246.00"));
    // Null dates leave the range open at both ends.
    const TProformaListItems all = Proformas().List(QDate(), QDate());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].IssueDate, QDate(2026, 4, 1)); // newest first
    EXPECT_EQ(IndexOfProformaItem(all, late), 1);
    EXPECT_EQ(IndexOfProformaItem(all, 999), -1);
}

TEST_F(ProformaRepositoryTest, RealisesIntoADraftInvoiceDatedTodayWithTheDueDateMoved)
{
    TInvoice p = Proforma(QDate(2026, 3, 1));
    p.PaymentTerms = {TInvoicePaymentTerm{QDate(2026, 3, 15), 0, {}, {}}};
    p.Notes = S("  Dostawa w kwietniu.  ");
    const int id = Saved(p);
    const QString number = Proformas().Load(id).Number;

    TInvoice early = Proforma(QDate(2026, 3, 1));
    // This due date lies 9 days before the issue date. Keeping the distance would put it before
    // the new issue date, so it is raised to 10 April.
    early.PaymentTerms = {TInvoicePaymentTerm{QDate(2026, 2, 20), 0, {}, {}}};
    // ToInvoice only converts: it accepts a pro forma that was never saved and leaves storing to
    // Realize.
    EXPECT_EQ(Proformas().ToInvoice(early, QDate(2026, 4, 10)).PaymentTerms[0].DueDate, QDate(2026, 4, 10));

    const int invoiceId = Proformas().Realize(id, S("anna"), QDate(2026, 4, 10));
    const TInvoice invoice = Repo().Load(invoiceId);
    EXPECT_EQ(invoice.State, isDraft);
    EXPECT_TRUE(invoice.Number.isEmpty());
    EXPECT_EQ(invoice.IssueDate, QDate(2026, 4, 10));
    EXPECT_EQ(invoice.SaleDate, QDate(2026, 4, 10));
    ASSERT_FALSE(invoice.PaymentTerms.isEmpty());
    // The original term was 14 days, from 1 to 15 March, so an invoice of 10 April is due on 24
    // April.
    EXPECT_EQ(invoice.PaymentTerms[0].DueDate, QDate(2026, 4, 24));
    // The notes are trimmed first, then the reference to the pro forma follows on a new line.
    EXPECT_EQ(invoice.Notes, S("Dostawa w kwietniu.\r\nFaktura na podstawie pro formy ") + number + S("."));
    EXPECT_EQ(invoice.TotalGross, M("246.00"));

    TProformaListItem item;
    ASSERT_TRUE(Proformas().FindItem(id, item));
    EXPECT_EQ(item.State, prsRealized);
    EXPECT_EQ(item.InvoiceId, invoiceId);
    // The new invoice is a draft without a number, so a placeholder text stands in for it.
    EXPECT_EQ(item.InvoiceText(), S("(robocza)"));
    EXPECT_TRUE(item.RealizedAt.isValid());
    int linked = 0;
    // The link can be followed from the invoice back to its pro forma as well.
    ASSERT_TRUE(Proformas().FindByInvoice(invoiceId, linked));
    EXPECT_EQ(linked, id);
    // Realising raises the version, so an editor opened before it would get a conflict on saving.
    EXPECT_EQ(Proformas().Load(id).Version, 1);
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Realize(id, S("anna"), QDate(2026, 4, 11)); }),
              S("Fakturę wystawia się tylko na podstawie otwartej pro formy."));
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Delete(id); }),
              S("Pro forma jest zrealizowana (wystawiono fakturę) - nie można jej usunąć."));
}

TEST_F(ProformaRepositoryTest, ARealisedProformaWhoseInvoiceIsGoneOrCancelledIsOpenAgain)
{
    const int gone = Saved();
    const int invoiceGone = Proformas().Realize(gone, S("anna"), QDate(2026, 3, 6));
    Repo().Delete(invoiceGone);
    TProformaListItem item;
    ASSERT_TRUE(Proformas().FindItem(gone, item));
    // The stored state stays "realised" after the invoice is deleted. EffectiveState derives
    // "open" from the missing invoice, and the checks for editing and cancelling go by that
    // derived state.
    EXPECT_EQ(item.State, prsRealized);
    EXPECT_EQ(item.InvoiceId, 0);
    EXPECT_EQ(item.EffectiveState(), prsOpen);
    EXPECT_EQ(Proformas().EffectiveState(gone), prsOpen);
    TInvoice edited = Proformas().Load(gone);
    edited.Notes = S("Poprawiona");
    Proformas().Save(edited, S("anna"));
    // Saving brings the stored state into line with the effective one: code 1, open.
    EXPECT_EQ(Text(Conn(), Format(S("SELECT stan FROM faktura_proforma WHERE id = %d"), gone)), S("1"));

    const int cancelled = Saved();
    const int invoiceCancelled = Proformas().Realize(cancelled, S("anna"), QDate(2026, 3, 6));
    // The state and number are set by SQL to get a cancelled invoice without going through the
    // invoice workflow.
    Conn().ExecDirect(Format(S("UPDATE faktura SET stan = %d, numer = 'FV/9/03/2026' WHERE id = %d"),
                             InvoiceStateCode(isCancelled), invoiceCancelled));
    ASSERT_TRUE(Proformas().FindItem(cancelled, item));
    EXPECT_EQ(item.EffectiveState(), prsOpen);
    EXPECT_EQ(item.InvoiceText(), S("FV/9/03/2026 (anulowana)"));
    Proformas().Cancel(cancelled, S("anna"));
    EXPECT_EQ(Proformas().EffectiveState(cancelled), prsCancelled);
    // Cancelling also drops the link to the invoice, so the pro forma no longer points at it.
    EXPECT_EQ(Text(Conn(), Format(S("SELECT id_faktura FROM faktura_proforma WHERE id = %d"), cancelled)), S("(null)"));
}

TEST_F(ProformaRepositoryTest, CancelRestoreAndDeleteFollowTheStates)
{
    const int id = Saved();
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Restore(id, S("anna")); }),
              S("Przywrócić można tylko anulowaną pro formę."));
    Proformas().Cancel(id, S("anna"));
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Cancel(id, S("anna")); }),
              S("Anulować można tylko otwartą pro formę."));
    // Loaded after the cancellation, so its version is current and the refusal comes from the
    // state, not from a version conflict.
    TInvoice stale = Proformas().Load(id);
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Save(stale, S("anna")); }),
              S("Zmieniać można tylko otwartą pro formę - zrealizowaną albo anulowaną skopiuj."));
    Proformas().Restore(id, S("anna"));
    Proformas().Cancel(id, S("anna"));
    // Three successful changes, cancel, restore and cancel, give version 3; the refused calls in
    // between do not count.
    EXPECT_EQ(Proformas().Load(id).Version, 3);
    // An e-mail row is added so that the checks after Delete cover this child table along with the
    // lines.
    Conn().ExecDirect(Format(S("INSERT INTO faktura_proforma_email (id_faktura_proforma, data, adres) "
                               "VALUES (%d, '2026-03-05 10:00:00.000', 'a@x.pl')"),
                             id));
    Proformas().Delete(id);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura_proforma")), 0);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura_proforma_email")), 0);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura_proforma_wiersz")), 0);
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Load(id); }),
              Format(S("Pro forma o identyfikatorze %d nie istnieje w tej firmie."), id));
}

TEST_F(ProformaRepositoryTest, AStaleSaveConflictsAndWritesNothing)
{
    const int id = Saved();
    TInvoice first = Proformas().Load(id);
    // Both copies are read at version 0. The first save raises the stored version to 1, which
    // makes the second copy out of date.
    TInvoice second = Proformas().Load(id);
    first.Notes = S("Pierwsza");
    Proformas().Save(first, S("anna"));
    EXPECT_EQ(first.Version, 1);
    EXPECT_EQ(first.Number, S("PF/1/03/2026"));
    second.Notes = S("Druga");
    // The extra line would reveal a partial write: after the conflict the stored pro forma must
    // still have one line.
    second.Lines.append(SaleLine(2, "Nowa", 1, 1));
    EXPECT_EQ(Raised<EInvoiceConflict>([&] { Proformas().Save(second, S("jan")); }),
              S("Pro forma została zmieniona w międzyczasie (inne okno lub stanowisko) - zmian nie zapisano. "
                "Wczytaj ją ponownie."));
    EXPECT_EQ(second.Version, 0); // the caller's record is untouched
    const TInvoice stored = Proformas().Load(id);
    EXPECT_EQ(stored.Notes, S("Pierwsza"));
    EXPECT_EQ(stored.Lines.size(), 1);
    EXPECT_EQ(stored.Version, 1);
}

TEST_F(ProformaRepositoryTest, StatesAndTheirTexts)
{
    for (int code : {1, 2, 3})
        EXPECT_EQ(ProformaStateCode(ProformaStateFromCode(code)), code);
    for (int code : {0, 4})
        EXPECT_EQ(Raised<EProformaError>([&] { ProformaStateFromCode(code); }),
                  Format(S("Nieznany stan pro formy: %d."), code));
    EXPECT_EQ(ProformaStateCaption(prsRealized), S("zrealizowana"));
    // The same error is caught here as EInvoiceError, so code that handles invoice errors also
    // handles those of pro formas.
    EXPECT_EQ(Raised<EInvoiceError>([&] { ProformaStateFromCode(7); }), S("Nieznany stan pro formy: 7."));
    EXPECT_EQ(Raised<EArgumentNilError>([] { TProformaRepository repository(nullptr); }),
              S("Pro formy wymagają repozytorium faktur firmy."));
    TInvoice undated = Proforma();
    undated.IssueDate = QDate();
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Save(undated, S("anna")); }),
              S("Podaj datę wystawienia pro formy."));
    TProformaListItem none;
    // Without a linked invoice the text is empty, not the draft placeholder.
    EXPECT_EQ(none.InvoiceText(), QString());
}

TEST_F(ProformaRepositoryTest, TheIssuePlaceComesFromTheLastProformaNotCancelled)
{
    TInvoice a = Proforma();
    a.IssuePlace = S("  Kraków ");
    const int first = Saved(a);
    TInvoice b = Proforma();
    b.IssuePlace = S("Gdańsk");
    const int second = Saved(b);
    // The latest pro forma decides. Once it is cancelled the one before it takes over, with its
    // place trimmed.
    EXPECT_EQ(Proformas().DefaultIssuePlace(), S("Gdańsk"));
    Proformas().Cancel(second, S("anna"));
    EXPECT_EQ(Proformas().DefaultIssuePlace(), S("Kraków"));
    Proformas().Cancel(first, S("anna"));
    // With every pro forma cancelled, the default comes from the invoice repository.
    EXPECT_EQ(Proformas().DefaultIssuePlace(), Repo().DefaultIssuePlace());
}

} // namespace
} // namespace vendaro::test
