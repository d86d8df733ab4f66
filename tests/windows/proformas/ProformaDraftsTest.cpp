// Unfinished pro forma drafts among the sales documents' drafts, resumed and
// discarded from "Niezakończone", on a real SQLite file, offscreen.
#include "sales/proforma/ProformaDraftDefinition.h"
#include "sales/proforma/ProformaRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppAreas.h"
#include "windows/proformas/ProformaDrafts.h"
#include "windows/proformas/ProformasArea.h"
#include "windows/sales/InvoiceEditorTestSupport.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoicesForm.h"
#include "windows/sales/PendingDraftsForm.h"

namespace vendaro::test {
namespace {

// Tells pro forma drafts from other sales drafts by document type, then resumes and discards one
// through the window of unfinished documents opened from the invoice list. The fixture builds a
// pro forma repository on the invoice repository, a draft definition on that, and a draft store on
// the definition and the shared connection. The list finds pro forma drafts through a registered
// provider, so the area has to be registered before the list's button is clicked.
class ProformaDraftsTest : public InvoiceEditorTest {
protected:
    void SetUp() override
    {
        InvoiceEditorTest::SetUp();
        FProformas = std::make_unique<TProformaRepository>(FRepository.get());
        FProformaDefinition = std::make_unique<TProformaDraftDefinition>(FProformas.get());
        FProformaDrafts = std::make_unique<TDocumentDrafts>(&Conn(), FProformaDefinition.get(), Owner(1, "anna"));
    }
    void TearDown() override
    {
        // The provider is no member of the fixture, so without this it would stay registered for
        // later tests. The members then go in reverse order of creation, because each was built
        // from a pointer to the next one released.
        ClearProvider<ProformaDraftsProvider>();
        FProformaDrafts.reset();
        FProformaDefinition.reset();
        FProformas.reset();
        InvoiceEditorTest::TearDown();
    }
    int DraftCount() { return int(FProformaDrafts->List().size()); }

    std::unique_ptr<TProformaRepository> FProformas;
    std::unique_ptr<TProformaDraftDefinition> FProformaDefinition;
    std::unique_ptr<TDocumentDrafts> FProformaDrafts;
};

TEST_F(ProformaDraftsTest, KindsAreToldApartByTheirTypeInAnyCase)
{
    TDocumentDraftInfo info;
    info.DocumentType = S("faktura_proforma");
    EXPECT_TRUE(TProformaDraftsOps::IsProformaDraft(info));
    info.DocumentType = S("FAKTURA_SPRZEDAZY");
    EXPECT_FALSE(TProformaDraftsOps::IsProformaDraft(info));
    // For a foreign type ResumeDraft just returns false, while DiscardDraft raises an error that
    // names the type.
    EXPECT_FALSE(TProformaDraftsOps::ResumeDraft(FRepository.get(), FContractors.get(), Owner(1, "anna"), info));
    EXPECT_EQ(Raised<EDocumentDraftError>(
                  [&] { TProformaDraftsOps::DiscardDraft(FRepository.get(), Owner(1, "anna"), info); }),
              S("Nieobsługiwany rodzaj dokumentu: FAKTURA_SPRZEDAZY."));
}

TEST_F(ProformaDraftsTest, TheInvoiceListsUnfinishedButtonResumesAndDiscardsAProformaDraft)
{
    TAppAreas areas;
    RegisterProformasArea(areas);
    const TDocumentDraftInfo draft = FProformaDefinition->BeginNewProforma(*FProformaDrafts);
    ASSERT_EQ(DraftCount(), 1);

    bool proformaEditor = false;
    TEditorScript script;
    script.Invoice = [&](TfrmInvoice&) {
        proformaEditor = true;
        return int(mrCancel);
    };
    // Serves two nested dialogs: OpenDraft on the pending window brings up the editor, which fails
    // the cast and goes to the script.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* pending = qobject_cast<TfrmPendingDrafts*>(&dialog);
        if (!pending)
            return script(dialog);
        EXPECT_EQ(pending->Drafts().size(), 1u);
        EXPECT_TRUE(pending->OpenDraft(0)) << pending->StatusText().toStdString();
        // The editor was cancelled, so the draft is still there; the list is read again before row
        // 0 is discarded.
        pending->LoadDrafts(0);
        EXPECT_TRUE(pending->DiscardDraft(0)) << pending->StatusText().toStdString();
        return int(mrCancel);
    });
    TCompany company;
    company.Id = FCompanyId;
    TfrmInvoices list(nullptr, FRepository.get(), FContractors.get(), Owner(1, "anna"), company, true);
    list.PendingButton()->click();
    EXPECT_TRUE(proformaEditor);
    EXPECT_EQ(DraftCount(), 0);
    EXPECT_EQ(draft.DocumentType, S("FAKTURA_PROFORMA"));
}

} // namespace
} // namespace vendaro::test
