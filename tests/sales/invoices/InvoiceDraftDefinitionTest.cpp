/*
 * Follows an invoice working copy from its start (new, outside, edit, copy or correction) to its
 * commit. FDefinition translates between a TInvoice and the working tables, while FDrafts holds
 * the list of working copies and commits them. Load hands out an object that the tests change
 * freely; the working tables see the change only after Store, and the invoice tables only after
 * Commit. The fixture builds both objects on the repository's connection, which Commit requires.
 * Expected dates rely on today being 5 March 2026.
 */
#include "sales/invoices/InvoiceDraftTestSupport.h"

#include "sales/invoices/InvoiceCalculator.h"

namespace vendaro::test {
namespace {

using InvoiceDraftDefinition = InvoiceDraftDbTest;

TEST_F(InvoiceDraftDefinition, RefusesAMissingRepositoryAndNamesTheInvoiceTables)
{
    // The constructor itself refuses the null repository, so building a temporary is enough to
    // provoke the error.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TInvoiceDraftDefinition(nullptr, kSalesInvoiceDraftType); }),
              S("Edycja faktur wymaga repozytorium faktur."));
    const TDraftTableDef& header = FDefinition->Header();
    EXPECT_EQ(header.SourceTable(), S("faktura"));
    EXPECT_EQ(FDefinition->VersionField(), S("wersja"));
    // Stops the test on a wrong count, because the indexes up to 13 below would otherwise reach
    // past the children.
    ASSERT_EQ(header.ChildCount(), 14);
    EXPECT_EQ(header.GetChild(0).SourceTable(), S("faktura_podsumowanie"));
    EXPECT_EQ(header.GetChild(12).SourceTable(), S("faktura_nowy_srodek_transportu"));
    // The party table is both the last child and a parent: contacts hang one level deeper, and
    // their working table is the source name with _rob added.
    EXPECT_EQ(header.GetChild(13).SourceTable(), S("faktura_podmiot"));
    EXPECT_EQ(header.GetChild(13).GetChild(0).SourceTable(), S("faktura_podmiot_kontakt"));
    EXPECT_EQ(header.GetChild(13).GetChild(0).DraftTable(), S("faktura_podmiot_kontakt_rob"));
}

TEST_F(InvoiceDraftDefinition, NewOwnInvoiceTakesTheDefaultSeriesAndTheCaptionOfANewDraft)
{
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    const TInvoice invoice = FDefinition->Load(*FDrafts, info);
    TInvoiceSeries series;
    // The series comes back through the out parameter, so comparing ids means something only when
    // the search succeeded.
    ASSERT_TRUE(Repo().FindDefaultSeries(ikVat, series));
    EXPECT_EQ(invoice.SeriesId, series.Id);
    EXPECT_EQ(invoice.IssueDate, QDate(2026, 3, 5));
    EXPECT_EQ(invoice.SaleDate, QDate(2026, 3, 5));
    EXPECT_EQ(invoice.IssuePlace, Repo().DefaultIssuePlace());
    EXPECT_FALSE(invoice.External);
    // The id stays 0 until a commit creates the row in faktura.
    EXPECT_EQ(invoice.Id, 0);
    // With no buyer yet the caption leaves the name part out altogether; the commit test below
    // shows it with a name.
    EXPECT_EQ(FDrafts->Get(info.Id).Caption, S("Faktura (nowa), pozycje: 0, brutto 0,00 PLN"));
}

TEST_F(InvoiceDraftDefinition, OutsideInvoiceHasNoSeriesNorPlaceAndTheKindFallsBackAfterAFailure)
{
    const TDocumentDraftInfo info = FDefinition->BeginNewExternal(*FDrafts, ikVat);
    const TInvoice invoice = FDefinition->Load(*FDrafts, info);
    EXPECT_TRUE(invoice.External);
    EXPECT_EQ(invoice.SeriesId, 0);
    EXPECT_TRUE(invoice.IssuePlace.isEmpty());
    // The outside flag serves a single start. If it stayed set, the next BeginNew would also make
    // an outside invoice.
    EXPECT_FALSE(FDefinition->NewExternal());

    // A failing start (the working table refuses the row) puts the kind back too.
    Conn().ExecDirect(S("CREATE TEMP TRIGGER refuse BEFORE INSERT ON faktura_rob BEGIN SELECT RAISE(ABORT, 'nie'); END"));
    EXPECT_ANY_THROW(FDefinition->BeginNew(*FDrafts, ikCorrection));
    EXPECT_EQ(FDefinition->NewKind(), ikVat);
    // The trigger refuses every insert into faktura_rob, so it has to go before another working
    // copy can be started.
    Conn().ExecDirect(S("DROP TRIGGER refuse"));
    const TInvoice plain = FDefinition->Load(*FDrafts, FDefinition->BeginNew(*FDrafts, ikVat));
    EXPECT_EQ(plain.Kind, ikVat);
}

TEST_F(InvoiceDraftDefinition, CommitSavesANewDraftInvoiceAndRemovesTheWorkingCopy)
{
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    TInvoice invoice = FDefinition->Load(*FDrafts, info);
    invoice.SetParty(ipkBuyer, Buyer());
    invoice.Lines.append(SaleLine(1, "Usługa serwisowa", 2, 100));
    FDefinition->Store(*FDrafts, info, invoice);
    // Nothing in the test adds up totals, so Store must have written them into the caller's
    // object: 2 x 100 net is 200, and 46 of tax gives 246.
    EXPECT_EQ(invoice.TotalGross, M("246"));
    EXPECT_TRUE(FDrafts->Get(info.Id).Changed);
    EXPECT_EQ(FDrafts->Get(info.Id).Caption,
              S("Faktura (nowa), Hurtownia Elektronika Sp. z o.o., pozycje: 1, brutto 246,00 PLN"));

    const int id = FDrafts->Commit(info.Id);
    EXPECT_GT(id, 0);
    EXPECT_EQ(Repo().Load(id).State, isDraft);
    EXPECT_EQ(Repo().Load(id).Lines.size(), 1);
    // A successful commit leaves no header row behind in the working table.
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura_rob")), 0);
}

TEST_F(InvoiceDraftDefinition, AConflictingSaveKeepsTheWorkingCopy)
{
    const int id = SavedDraft();
    const TDocumentDraftInfo info = FDrafts->BeginEdit(id);
    TInvoice edited = FDefinition->Load(*FDrafts, info);
    edited.Notes = S("zmiana w wersji roboczej");
    FDefinition->Store(*FDrafts, info, edited);

    // A second object of the same invoice is saved past the working copy, so the stored invoice is
    // newer than the one BeginEdit started from. The conflict shows at Commit, not at Store.
    TInvoice elsewhere = Repo().Load(id);
    elsewhere.Notes = S("zapisane na innym stanowisku");
    Repo().Save(elsewhere, S("jan"));

    try {
        FDrafts->Commit(info.Id);
        FAIL() << "no conflict";
    } catch (const EDocumentDraftConflict& e) {
        // Only the closing sentence is fixed here; the text before it may vary.
        EXPECT_TRUE(e.Message().endsWith(S(" Wersja robocza została zachowana."))) << e.Message().toStdString();
    }
    // Neither side overwrites the other: the working copy keeps its note and the invoice keeps the
    // one saved elsewhere.
    EXPECT_EQ(FDefinition->Load(*FDrafts, info).Notes, S("zmiana w wersji roboczej"));
    EXPECT_EQ(Repo().Load(id).Notes, S("zapisane na innym stanowisku"));
}

TEST_F(InvoiceDraftDefinition, CanEditOnlyDraftsAndCopiesStartAsNewDraftsOfToday)
{
    // The February date differs from today, so the copy's 5 March below can't have been carried
    // over from the source.
    const int id = SavedDraft(Draft(QDate(2026, 2, 10)));
    Repo().Issue(id, S("anna"));
    QString reason;
    EXPECT_FALSE(FDefinition->CanEdit(Conn(), id, reason));
    EXPECT_EQ(reason, S("Faktura jest wystawiona albo anulowana - zmiany wprowadza się fakturą korygującą."));
    // An unknown id is answered with false and a reason too, not with an exception.
    EXPECT_FALSE(FDefinition->CanEdit(Conn(), 9999, reason));
    EXPECT_FALSE(reason.isEmpty());

    // An issued invoice can't be edited but can be copied. State, number, dates, issuer and the
    // KSeF record start afresh, while lines and buyer are kept.
    const TDocumentDraftInfo copy = FDrafts->BeginCopy(id);
    const TInvoice invoice = FDefinition->Load(*FDrafts, copy);
    EXPECT_EQ(invoice.State, isDraft);
    EXPECT_TRUE(invoice.Number.isEmpty());
    EXPECT_EQ(invoice.IssueDate, QDate(2026, 3, 5));
    EXPECT_EQ(invoice.SaleDate, QDate(2026, 3, 5));
    EXPECT_TRUE(invoice.IssuedBy.isEmpty());
    EXPECT_FALSE(invoice.Ksef.Exists);
    EXPECT_EQ(invoice.Lines.size(), 1);
    EXPECT_TRUE(invoice.HasParty(ipkBuyer));
}

TEST_F(InvoiceDraftDefinition, CorrectionWorkingCopyAndRestoreWarnings)
{
    const int id = SavedDraft();
    // A correction can only start from an issued invoice; the draft left unissued below is
    // refused.
    Repo().Issue(id, S("anna"));
    const TDocumentDraftInfo info = FDefinition->BeginCorrection(*FDrafts, id);
    const TInvoice correction = FDefinition->Load(*FDrafts, info);
    EXPECT_EQ(correction.Kind, ikCorrection);
    EXPECT_EQ(correction.Lines.size(), 2);

    const int unissued = SavedDraft();
    EXPECT_ANY_THROW(FDefinition->BeginCorrection(*FDrafts, unissued));

    const TDocumentDraftInfo euro = FDefinition->BeginNew(*FDrafts, ikVat);
    TInvoice invoice = FDefinition->Load(*FDrafts, euro);
    // No rate date is set along with the currency, which is why the second warning shows a dash in
    // its place.
    invoice.CurrencyCode = S("EUR");
    invoice.IssueDate = QDate(2026, 3, 1);
    FDefinition->Store(*FDrafts, euro, invoice);
    QStringList warnings;
    FDrafts->RestoreWarnings(euro.Id, warnings);
    EXPECT_EQ(warnings, QStringList({S("Data wystawienia 01.03.2026 jest inna niż dzisiejsza (05.03.2026) - sprawdź daty "
                                       "faktury."),
                                     S("Faktura w walucie EUR - sprawdź kurs (z dnia -).")}));
}

TEST_F(InvoiceDraftDefinition, CommitRefusesADraftServiceOnAnotherConnection)
{
    // Same database file, another connection: the save would run outside the commit's transaction.
    std::unique_ptr<TDbConnection> another = FDb.OpenAnother();
    TDocumentDrafts drafts(another.get(), FDefinition.get(), Owner(1, "anna"));
    // The working copy is started through the matching service, so only the commit runs on the
    // other connection. The refusal must come before any write: no invoice appears and the working
    // row stays.
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    EXPECT_EQ(Raised<EDocumentDraftError>([&] { drafts.Commit(info.Id); }),
              S("Wersje robocze faktur i repozytorium faktur muszą używać tego samego połączenia z bazą (jedna "
                "transakcja zapisu)."));
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura")), 0);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura_rob")), 1);
}

} // namespace
} // namespace vendaro::test
