/*
 * Runs the window of unfinished documents against drafts begun in the fixture's database. The
 * first test checks which drafts reach the list for one owner, the second what a refused opening
 * and a confirmed discard do to the rows. The window does neither job itself: both go through
 * callbacks, so the tests install these before LoadDrafts fills the grid. The question before a
 * discard is answered by a scripted dialog.
 */
#include "windows/sales/InvoiceEditorTestSupport.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QPushButton>

namespace vendaro::test {
namespace {

using PendingDraftsForm = InvoiceEditorTest;

TEST_F(PendingDraftsForm, ListsOnlyTheUsersDraftsInTheCompany)
{
    // Three drafts exist but one may be listed: jan's differs by user and the last one by company,
    // so a filter that dropped either condition would show two rows.
    const int otherCompany = AddCompany(Conn(), "Inna firma", "1234563218");
    const TDocumentDraftInfo mine = FDefinition->BeginNew(*FDrafts, ikVat);
    TDocumentDrafts jan(&Conn(), FDefinition.get(), Owner(2, "jan"));
    FDefinition->BeginNew(jan, ikVat);
    TDocumentDrafts elsewhere(&Conn(), FDefinition.get(), Owner(1, "anna", otherCompany));
    FDefinition->BeginNew(elsewhere, ikVat);

    EXPECT_TRUE(TfrmPendingDrafts::HasPending(&Conn(), Owner(1, "anna")));
    EXPECT_FALSE(TfrmPendingDrafts::HasPending(&Conn(), Owner(3, "ewa")));
    TfrmPendingDrafts form(nullptr, &Conn(), Owner(1, "anna"));
    form.SetOnTypeName([](const QString& code) { return code == kSalesInvoiceDraftType ? S("Faktura sprzedaży") : code; });
    form.LoadDrafts(0);
    ASSERT_EQ(form.Drafts().size(), 1u);
    EXPECT_EQ(form.Drafts()[0].Id, mine.Id);
    EXPECT_EQ(GridGetValue(form.View(), 0, 1).toString(), S("Faktura (nowa), pozycje: 0, brutto 0,00 PLN"));
    EXPECT_EQ(GridGetValue(form.View(), 0, 2).toString(), S("Faktura sprzedaży"));
    EXPECT_EQ(GridGetValue(form.View(), 0, 5).toString(), S("KASA-1"));
    EXPECT_FALSE(form.OpenButton()->isEnabled()) << "no open callback";
    EXPECT_FALSE(form.DiscardButton()->isEnabled());
}

TEST_F(PendingDraftsForm, OpeningRefusedKeepsTheRowAndDiscardingAsksFirst)
{
    const TDocumentDraftInfo first = FDefinition->BeginNew(*FDrafts, ikVat);
    // Moves the clock on so that the two drafts do not begin at the same moment.
    Clock::Advance(60000);
    const TDocumentDraftInfo second = FDefinition->BeginNew(*FDrafts, ikVat);
    TfrmPendingDrafts form(nullptr, &Conn(), Owner(1, "anna"));
    form.SetOnOpen([](const TDocumentDraftInfo&) { return false; });
    form.SetOnDiscard([&](const TDocumentDraftInfo& draft) { FDrafts->Discard(draft.Id); });
    // The argument is the draft to select, and the test finds its row through SelectedIndex
    // instead of assuming a sort order.
    form.LoadDrafts(first.Id);
    EXPECT_EQ(form.Drafts()[form.SelectedIndex()].Id, first.Id);
    EXPECT_FALSE(form.OpenDraft(form.SelectedIndex()));
    EXPECT_EQ(form.StatusText(), S("Nie można otworzyć dokumentu rodzaju „FAKTURA_SPRZEDAZY”."));
    EXPECT_EQ(form.Drafts()[form.SelectedIndex()].Id, first.Id);

    TEditorScript script;
    script.Dialog = [](TfrmAppDialog& dialog) {
        EXPECT_EQ(dialog.Options().EffectiveTitle(), S("Niezakończone dokumenty"));
        // With No as the default, pressing Enter keeps the draft.
        EXPECT_TRUE(dialog.ButtonControl(dbNo)->isDefault());
        dialog.Answer(dbYes);
        return dialog.result();
    };
    // The script goes in by reference because Questions is read from this same object afterwards.
    TAppModalRunnerScope runner(std::ref(script));
    ASSERT_TRUE(form.DiscardClick());
    EXPECT_EQ(script.Questions,
              QStringList{S("Odrzucić niezapisane zmiany: Faktura (nowa), pozycje: 0, brutto 0,00 PLN?\nDokument "
                            "zostanie bez zmian.")});
    ASSERT_EQ(form.Drafts().size(), 1u);
    EXPECT_EQ(form.Drafts()[0].Id, second.Id);
    EXPECT_EQ(form.SelectedIndex(), 0);
    EXPECT_EQ(form.StatusText(), S("Odrzucono zmiany: Faktura (nowa), pozycje: 0, brutto 0,00 PLN."));
}

} // namespace
} // namespace vendaro::test
