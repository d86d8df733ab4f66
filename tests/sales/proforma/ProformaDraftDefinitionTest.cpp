// Pro formas in working copies: new, edit and copy drafts, their locks and
// bindings, and the commit through the pro forma repository.
#include "sales/proforma/ProformaTestSupport.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/drafts/DocumentDrafts.h"
#include "sales/invoices/InvoiceDraftTestSupport.h"
#include "sales/proforma/ProformaDraftDefinition.h"

namespace vendaro::test {
namespace {

// Fixture with one definition over the pro forma repository and one draft service for user 1,
// "anna". The service keeps a plain pointer to the definition, so the definition must outlive
// every service built on it.
class ProformaDraftTest : public ProformaDbTest {
protected:
    void SetUp() override
    {
        ProformaDbTest::SetUp();
        FDefinition = std::make_unique<TProformaDraftDefinition>(FProformas.get());
        FDrafts = Drafts(1, "anna");
    }
    void TearDown() override
    {
        // Released in reverse order of creation: the drafts point at the definition, and the
        // definition points at the repository owned by the base fixture.
        FDrafts.reset();
        FDefinition.reset();
        ProformaDbTest::TearDown();
    }
    // A second service with another user id shares the connection and the definition, which is how
    // a test plays two users competing for one document.
    std::unique_ptr<TDocumentDrafts> Drafts(int userId, const char* name)
    {
        return std::make_unique<TDocumentDrafts>(&Conn(), FDefinition.get(), DraftOwner(FCompanyId, userId, name));
    }
    // Rows here are working copies not yet committed or discarded; Locks() below counts the
    // documents held by an edit.
    int Registry() { return Count(S("SELECT COUNT(*) FROM dokument_roboczy")); }
    int Locks() { return Count(S("SELECT COUNT(*) FROM dokument_blokada")); }

    std::unique_ptr<TProformaDraftDefinition> FDefinition;
    std::unique_ptr<TDocumentDrafts> FDrafts;
};

TEST_F(ProformaDraftTest, ANewDraftIsAnUnnumberedVatProformaOfToday)
{
    const TDocumentDraftInfo info = FDefinition->BeginNewProforma(*FDrafts);
    EXPECT_EQ(info.DocumentType, S("FAKTURA_PROFORMA"));
    EXPECT_EQ(info.DocumentId, 0);
    TInvoice p = FDefinition->Load(*FDrafts, info);
    EXPECT_EQ(p.Kind, ikVat);
    EXPECT_EQ(p.IssueDate, QDate(2026, 3, 5));
    EXPECT_EQ(p.SaleDate, QDate(2026, 3, 5));
    EXPECT_EQ(p.SeriesId, 0);
    EXPECT_TRUE(FDefinition->IsProforma());
    p.SetParty(ipkBuyer, Buyer());
    p.Lines = {SaleLine(1, "A", 1, 1000), SaleLine(2, "B", 1, 234.5)};
    FDefinition->Store(*FDrafts, info, p);
    // Store also refreshes the caption in the registry. The net is 1000 + 234.50 = 1234.50, and
    // with 23% VAT of 283.94 the gross is 1518.44.
    EXPECT_EQ(FDrafts->Get(info.Id).Caption,
              S("Faktura pro forma (nowa), Hurtownia Elektronika Sp. z o.o., pozycje: 2, brutto ")
                  + FormatAmountPl(M("1518.44")) + S(" PLN"));
    // The number is given at commit, not when the draft begins, and a successful commit removes
    // the working copy from the registry.
    const int id = FDrafts->Commit(info.Id);
    EXPECT_EQ(Proformas().Load(id).Number, S("PF/1/03/2026"));
    EXPECT_EQ(Registry(), 0);
    EXPECT_EQ(Raised<EArgumentNilError>([] { TProformaDraftDefinition definition(nullptr); }),
              S("Edycja pro form wymaga repozytorium pro form."));
}

TEST_F(ProformaDraftTest, EditingNeedsAnOpenProformaWithoutADraft)
{
    // Zero and negative ids get their own message, different from the one for a positive id that
    // does not exist.
    for (int id : {0, -5})
        EXPECT_EQ(Raised<EDocumentDraftError>([&] { FDefinition->BeginEditProforma(*FDrafts, id); }),
                  S("Podaj pro formę do edycji."));
    const int id = Saved();
    const TDocumentDraftInfo info = FDefinition->BeginEditProforma(*FDrafts, id);
    EXPECT_EQ(info.DocumentId, id);
    EXPECT_EQ(info.SourceVersion, 0);
    EXPECT_EQ(Locks(), 1);
    // Mode and source id describe a start in progress only; once BeginEditProforma returns they
    // are back at their resting values.
    EXPECT_EQ(FDefinition->Mode(), TProformaDraftDefinition::bmNew);
    EXPECT_EQ(FDefinition->SourceId(), 0);
    // A try block is used instead of Raised because the SameUser flag of the exception has to be
    // read, and ADD_FAILURE covers the case where nothing is thrown.
    try {
        FDefinition->BeginEditProforma(*FDrafts, id);
        ADD_FAILURE();
    } catch (const EDocumentDraftLocked& e) {
        EXPECT_TRUE(e.SameUser());
    }
    auto other = Drafts(2, "jan");
    try {
        FDefinition->BeginEditProforma(*other, id);
        ADD_FAILURE();
    } catch (const EDocumentDraftLocked& e) {
        EXPECT_FALSE(e.SameUser());
        // The other user is told who holds the lock.
        EXPECT_TRUE(e.Message().contains(S("anna"))) << e.Message().toStdString();
    }
    // The draft has to go first, otherwise the next start would be refused because of the lock and
    // not because of the cancelled state.
    FDrafts->Discard(info.Id);
    Proformas().Cancel(id, S("anna"));
    EXPECT_EQ(Raised<EDocumentDraftError>([&] { FDefinition->BeginEditProforma(*FDrafts, id); }),
              S("Pro forma jest zrealizowana albo anulowana - zmienić można tylko otwartą pro formę (skopiuj ją)."));
    EXPECT_EQ(Raised<EDocumentDraftError>([&] { FDefinition->BeginEditProforma(*FDrafts, 999); }),
              S("Pro forma o identyfikatorze 999 nie istnieje w tej firmie."));
}

TEST_F(ProformaDraftTest, ACopyOfAnOldCancelledProformaIsDatedTodayAndNumberedOnCommit)
{
    TInvoice old = Proforma(QDate(2025, 12, 5));
    // The due date is 14 days after the old issue date. The copy keeps that distance, so 5 March
    // gives 19 March.
    old.PaymentTerms = {TInvoicePaymentTerm{QDate(2025, 12, 19), 0, {}, {}}};
    old.Lines.append(SaleLine(2, "Druga", 3, 5));
    const int source = Saved(old);
    Proformas().Cancel(source, S("anna"));
    const TDocumentDraftInfo info = FDefinition->BeginCopyProforma(*FDrafts, source);
    EXPECT_EQ(info.DocumentId, 0);
    TInvoice copy = FDefinition->Load(*FDrafts, info);
    EXPECT_EQ(copy.IssueDate, QDate(2026, 3, 5));
    EXPECT_EQ(copy.SaleDate, QDate(2026, 3, 5));
    EXPECT_TRUE(copy.Number.isEmpty());
    EXPECT_EQ(copy.Version, 0);
    EXPECT_EQ(copy.Lines.size(), 2);
    ASSERT_EQ(copy.PaymentTerms.size(), 1);
    EXPECT_EQ(copy.PaymentTerms[0].DueDate, QDate(2026, 3, 19));
    // A copy does not change its source, so no lock is taken, and a cancelled source is accepted.
    EXPECT_EQ(Locks(), 0);
    const int id = FDrafts->Commit(info.Id);
    EXPECT_NE(id, source);
    // The source was numbered in December 2025; under monthly numbering March has its own counter
    // and starts at 1.
    EXPECT_EQ(Proformas().Load(id).Number, S("PF/1/03/2026"));
    EXPECT_EQ(Proformas().EffectiveState(source), prsCancelled);
    const TDocumentDraftInfo other = FDefinition->BeginNewProforma(*FDrafts);
    TDocumentDraftContext context(*FDrafts, other);
    // Called directly, without BeginCopyProforma, the definition has no source to copy from and
    // refuses.
    EXPECT_EQ(Raised<EDocumentDraftError>([&] { FDefinition->InitializeCopy(context); }),
              S("Kopię pro formy tworzy się na liście pro form („Kopiuj”)."));
}

TEST_F(ProformaDraftTest, CommittingAnEditKeepsTheNumberAndAConflictKeepsTheDraft)
{
    const int id = Saved();
    TDocumentDraftInfo info = FDefinition->BeginEditProforma(*FDrafts, id);
    TInvoice p = FDefinition->Load(*FDrafts, info);
    p.Notes = S("Z wersji roboczej");
    FDefinition->Store(*FDrafts, info, p);
    // Committing an edit writes back to the same document, so the id and the number stay and the
    // version goes from 0 to 1.
    EXPECT_EQ(FDrafts->Commit(info.Id), id);
    TInvoice stored = Proformas().Load(id);
    EXPECT_EQ(stored.Number, S("PF/1/03/2026"));
    EXPECT_EQ(stored.Notes, S("Z wersji roboczej"));
    EXPECT_EQ(stored.Version, 1);
    EXPECT_EQ(Locks(), 0);

    info = FDefinition->BeginEditProforma(*FDrafts, id);
    stored.Notes = S("Z innego stanowiska");
    // The draft was started at version 1 and this save moves the document to version 2, so the
    // commit below meets a newer version than the one it began with.
    Proformas().Save(stored, S("jan"));
    const QString message = Raised<EDocumentDraftConflict>([&] { FDrafts->Commit(info.Id); });
    EXPECT_TRUE(message.endsWith(S(" Wersja robocza została zachowana."))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(S("Pro forma została zmieniona w międzyczasie")));
    // The draft survives the conflict, so the user's work is not lost, while the stored document
    // keeps the other station's text.
    EXPECT_EQ(Registry(), 1);
    EXPECT_EQ(Proformas().Load(id).Notes, S("Z innego stanowiska"));
}

TEST_F(ProformaDraftTest, AFailingStartLeavesNoDraftLockOrBinding)
{
    EXPECT_EQ(Raised<EProformaError>([&] { FDefinition->BeginCopyProforma(*FDrafts, 4321); }),
              S("Pro forma o identyfikatorze 4321 nie istnieje w tej firmie."));
    EXPECT_EQ(Registry(), 0);
    EXPECT_EQ(Locks(), 0);
    // The mode is reset even when the start ends with an exception; a leftover copy mode would
    // leak into the next start on this shared definition.
    EXPECT_EQ(FDefinition->Mode(), TProformaDraftDefinition::bmNew);
}

} // namespace
} // namespace vendaro::test
