// "Faktury pro forma", the list window, on a real SQLite file, offscreen, with
// the editor, viewer and dialogs replaced by the test.
#include "base/Format.h"
#include "sales/invoices/InvoiceDraftTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/proformas/ProformasForm.h"
#include "windows/sales/InvoiceMailTestSupport.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QPushButton>

namespace vendaro::test {
namespace {

// Exercises the pro forma list from row selection to repository: editing, copying, realizing into
// an invoice, cancelling, deleting, printing and mailing. Open builds the window with a fixed
// clock and with hooks that record what they were given, so a test can check both what the window
// asked for and what was stored. Document states are made through the same repositories that the
// window reads, and LoadProformas brings outside changes into the grid. Unfinished drafts matter
// throughout, because one left behind blocks later actions on its pro forma.
const QDate kToday(2026, 3, 5);
// Grid columns (the hidden id is 0).
constexpr int kStateColumn = 2;
constexpr int kInvoiceColumn = 11;

// Adds a pro forma repository to the invoice window fixture, along with the lists that the
// window's hooks fill and two replaceable editor functions.
class ProformasFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        FProformas = std::make_unique<TProformaRepository>(FRepository.get());
    }
    void TearDown() override
    {
        FProformas.reset();
        InvoiceWindowTest::TearDown();
    }

    // Stores an open pro forma with one line and returns its id, which is read from p after Save
    // has put it there. The issue date is a parameter because the date filter and the numbers
    // depend on it.
    int SavedProforma(const QDate& issueDate = kToday)
    {
        TInvoice p = NewInvoice(FCompanyId, ikVat, issueDate);
        p.SaleDate = issueDate;
        p.SetParty(ipkBuyer, Buyer());
        p.Lines.append(SaleLine(1, "Usługa serwisowa", 2, 100));
        p.PaymentForm = pfCash; // the invoice made of it can be issued without a bank account
        FProformas->Save(p, S("anna"));
        return p.Id;
    }
    QString Number(int id) { return FProformas->Load(id).Number; }
    // Builds the list with its hooks set before the first load. The hooks capture the fixture, so
    // the window must not outlive it. The user id and login decide whose drafts the window treats
    // as its own.
    std::unique_ptr<TfrmProformas> Open(bool canEdit = true, int userId = 1, const char* user = "anna")
    {
        auto form = std::make_unique<TfrmProformas>(nullptr, FRepository.get(), nullptr,
                                                    DraftOwner(FCompanyId, userId, user), FCompany, canEdit);
        form->Clock = [] { return QDateTime(kToday, QTime(9, 0)); };
        form->Viewer = [this](const TInvoice& p) { Viewed << p.Id; };
        // Records the call before passing it on. Without an Editor the outcome is ifoNone and the
        // draft stays in the store, so a test that goes on to realize or delete has to discard it
        // first.
        form->DraftEditor = [this](const TDocumentDraftInfo& info, bool restored, int& savedId) {
            Opened << info;
            Restored << restored;
            return Editor ? Editor(info, savedId) : ifoNone;
        };
        // Does not add to Opened, so that list counts pro forma drafts and not the invoices made
        // from them.
        form->InvoiceEditor = [this](const TDocumentDraftInfo& info, bool, int& savedId) {
            return InvoiceEditor ? InvoiceEditor(info, savedId) : ifoNone;
        };
        // Answers yes to each question and keeps its text; comparing the size of Questions shows
        // whether anything was asked.
        form->Confirm = [this](const QString& question, const QString&, bool, const QString&) {
            Questions << question;
            return true;
        };
        form->LoadProformas(0);
        return form;
    }
    QString Cell(const TfrmProformas& form, int row, int column)
    {
        return GridGetValue(form.View(), row, column).toString();
    }
    int Row(const TfrmProformas& form, int id) { return IndexOfProformaItem(form.Items(), id); }
    bool Select(TfrmProformas& form, int id) { return GridLocateInteger(form.View(), id, 0); }

    std::unique_ptr<TProformaRepository> FProformas;
    QList<int> Viewed;
    QList<TDocumentDraftInfo> Opened;
    QList<bool> Restored;
    QStringList Questions;
    // Looked up at the moment of the call, so a test may set or replace it after Open. The same
    // holds for InvoiceEditor.
    std::function<TInvoiceFormOutcome(const TDocumentDraftInfo&, int&)> Editor;
    std::function<TInvoiceFormOutcome(const TDocumentDraftInfo&, int&)> InvoiceEditor;
};

TEST_F(ProformasFormTest, AnEmptyListOffersOnlyNewUnfinishedAndNumbering)
{
    // Numbering and the unfinished documents stay available without the edit right, while New
    // follows it.
    for (const bool canEdit : {true, false}) {
        auto form = Open(canEdit);
        EXPECT_EQ(form->TitleText(), S("Faktury pro forma"));
        EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP 526-104-08-28)"));
        EXPECT_EQ(form->NewButton()->isEnabled(), canEdit);
        for (QPushButton* off : {form->EditButton(), form->CopyButton(), form->RealizeButton(), form->CancelButton(),
                                 form->DeleteButton(), form->PrintButton(), form->PdfButton(), form->EmailButton()})
            EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
        EXPECT_TRUE(form->PendingButton()->isEnabled());
        EXPECT_TRUE(form->NumberingButton()->isEnabled());
        EXPECT_EQ(form->CancelButton()->text(), S("Anuluj pro formę"));
        EXPECT_FALSE(form->EmailButton()->isVisibleTo(form.get()));
        EXPECT_FALSE(form->MailSettingsButton()->isVisibleTo(form.get()));
        EXPECT_EQ(form->SelectedIndex(), -1);
        // Row 0 does not exist in an empty list, and the call has to report false instead of
        // opening anything.
        EXPECT_FALSE(form->EditProforma(0));
        // NewProforma is called in both rounds, but its result counts only without the right,
        // where it must be false.
        EXPECT_FALSE(form->NewProforma() && !canEdit);
    }
}

TEST_F(ProformasFormTest, ARealizedProformaWhoseInvoiceIsGoneOrCancelledIsOpenAgain)
{
    const int id = SavedProforma();
    const QString number = Number(id);
    // Realizing creates a draft invoice and returns its id. It has no number yet, so the grid
    // shows "(robocza)" in the invoice column.
    const int invoiceId = FProformas->Realize(id, S("anna"), kToday);
    auto form = Open();
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("zrealizowana"));
    EXPECT_EQ(Cell(*form, 0, kInvoiceColumn), S("(robocza)"));
    EXPECT_FALSE(form->RealizeButton()->isEnabled());
    EXPECT_FALSE(form->CancelButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    // Edit stays enabled for a realized pro forma because it leads to the viewer, as the next
    // steps check.
    EXPECT_TRUE(form->EditButton()->isEnabled());
    ASSERT_TRUE(form->EditProforma(0));
    EXPECT_EQ(Viewed, QList<int>({id})); // read-only
    EXPECT_TRUE(Opened.isEmpty());

    // The invoice issued and cancelled: open again, its number marked.
    const TInvoice issued = FRepository->Issue(invoiceId, S("anna"));
    // Cancelling the invoice frees the pro forma without any write to the pro forma here; its
    // state follows from what became of the invoice.
    FRepository->Cancel(invoiceId, S("anna"));
    form->LoadProformas(0);
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("otwarta"));
    EXPECT_EQ(Cell(*form, 0, kInvoiceColumn), issued.Number + S(" (anulowana)"));
    EXPECT_TRUE(form->RealizeButton()->isEnabled());
    EXPECT_TRUE(form->CancelButton()->isEnabled());
    EXPECT_TRUE(form->DeleteButton()->isEnabled());
    ASSERT_TRUE(form->EditProforma(0));
    ASSERT_EQ(Opened.size(), 1); // edited, not viewed
    // The recording editor left this draft behind, and an unfinished edit would make the window
    // refuse to realize the pro forma below.
    form->Drafts()->Discard(Opened[0].Id);

    // Realised again, the invoice editor closed without issuing.
    int editedInvoice = 0;
    // Returning ifoKeptDraft without issuing leaves the new invoice in draft form, which is the
    // case the long status text describes.
    InvoiceEditor = [&](const TDocumentDraftInfo& info, int&) {
        editedInvoice = info.DocumentId;
        EXPECT_EQ(info.DocumentType, S("FAKTURA_SPRZEDAZY"));
        return ifoKeptDraft;
    };
    ASSERT_TRUE(form->AskRealizeProforma(0));
    EXPECT_EQ(Questions.last(), Format(S("Wystawić fakturę VAT na podstawie pro formy %s? Powstanie faktura robocza z "
                                         "danymi pro formy (dzisiejsza data) - numer faktura dostanie przy "
                                         "wystawieniu."),
                                       number));
    EXPECT_NE(editedInvoice, 0);
    // A second realization makes a new invoice and does not reuse the cancelled one.
    EXPECT_NE(editedInvoice, invoiceId);
    EXPECT_EQ(form->StatusText(), Format(S("Utworzono fakturę roboczą na podstawie pro formy %s - wystaw ją w oknie "
                                           "faktury albo na liście faktur. Usunięcie faktury roboczej przywraca pro "
                                           "formę jako otwartą."),
                                         number));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("zrealizowana"));
    EXPECT_EQ(Cell(*form, 0, kInvoiceColumn), S("(robocza)"));
    EXPECT_EQ(form->SelectedIndex(), 0);

    // Its draft invoice deleted: open without an invoice; cancelled, restored and deleted.
    form->InvoiceDrafts()->DiscardUnchanged();
    // The kept edit of the invoice was dropped just before, so no draft remains for the invoice
    // deleted here.
    FRepository->Delete(editedInvoice);
    form->LoadProformas(0);
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("otwarta"));
    // A deleted invoice leaves the cell empty, unlike a cancelled one, whose number stays with a
    // mark.
    EXPECT_EQ(Cell(*form, 0, kInvoiceColumn), QString());
    ASSERT_TRUE(form->AskCancelProforma(0));
    EXPECT_EQ(Questions.last(), Format(S("Anulować pro formę %s?"), number));
    EXPECT_EQ(form->StatusText(), Format(S("Anulowano pro formę %s."), number));
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("anulowana"));
    EXPECT_EQ(form->CancelButton()->text(), S("Przywróć pro formę"));
    EXPECT_FALSE(form->RealizeButton()->isEnabled());
    // Remembered so that the restore can be shown to add no question. AskCancelProforma works both
    // ways: it cancels an open pro forma after asking and restores a cancelled one directly.
    const int asked = int(Questions.size());
    ASSERT_TRUE(form->AskCancelProforma(0)); // restored at once, without a question
    EXPECT_EQ(Questions.size(), asked);
    EXPECT_EQ(form->StatusText(), Format(S("Przywrócono pro formę %s."), number));
    ASSERT_TRUE(form->AskDeleteProforma(0));
    EXPECT_EQ(Questions.last(), Format(S("Usunąć pro formę %s?"), number));
    EXPECT_EQ(form->StatusText(), Format(S("Usunięto pro formę %s."), number));
    EXPECT_TRUE(form->Items().isEmpty());
}

TEST_F(ProformasFormTest, AnInvoiceIssuedFromTheEditorIsNamedInTheStatus)
{
    const int id = SavedProforma();
    auto form = Open();
    // Acts as an editor in which the user issues the invoice: it drops the edit, issues the
    // document and hands the id back through savedId, from which the window can name the invoice.
    InvoiceEditor = [&](const TDocumentDraftInfo& info, int& savedId) {
        form->InvoiceDrafts()->Discard(info.Id);
        savedId = FRepository->Issue(info.DocumentId, S("anna")).Id;
        return ifoIssued;
    };
    ASSERT_TRUE(form->RealizeProforma(0));
    // It is the first invoice issued in this database and is dated by the window's clock, 5 March
    // 2026, hence FV/1/03/2026.
    EXPECT_EQ(form->StatusText(), Format(S("Wystawiono fakturę FV/1/03/2026 na podstawie pro formy %s."), Number(id)));
    EXPECT_EQ(Cell(*form, 0, kInvoiceColumn), S("FV/1/03/2026"));
    // The pro forma is now realized, so a second attempt is refused with a message and no invoice
    // is made.
    EXPECT_FALSE(form->RealizeProforma(0));
    EXPECT_EQ(form->StatusText(), S("Fakturę wystawia się tylko na podstawie otwartej pro formy."));
}

TEST_F(ProformasFormTest, SavingOutsideTheDateRangeWidensItAndSelectsTheSavedProforma)
{
    SavedProforma(QDate(2026, 3, 2));
    auto form = Open();
    // The pro forma of 2 March lies inside this range, so one row is counted. The one saved later,
    // dated 10 May, would be hidden by it.
    form->DateFilter()->SetRange(TAppDateRange::Make(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    EXPECT_EQ(form->StatusText(), S("Pro formy: 1 (data wystawienia: 01.03.2026 - 31.03.2026)."));
    int savedId = 0;
    // Plays a user who saves: the draft is discarded, the pro forma is stored outside the filter
    // and its id is returned. Without that id the window could not tell which row to select.
    Editor = [&](const TDocumentDraftInfo& info, int& saved) {
        EXPECT_TRUE(info.IsNew());
        form->Drafts()->Discard(info.Id);
        saved = savedId = SavedProforma(QDate(2026, 5, 10));
        return ifoSaved;
    };
    ASSERT_TRUE(form->NewProforma());
    // The filter is dropped altogether, not stretched to May, so both pro formas are listed and
    // the new one can be selected.
    EXPECT_TRUE(form->DateFilter()->Range().IsAll());
    ASSERT_EQ(form->Items().size(), 2);
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Id, savedId);
    EXPECT_EQ(form->StatusText(), Format(S("Zapisano pro formę %s."), Number(savedId)));
    EXPECT_FALSE(Restored.last());

    // The other outcomes of the editor.
    struct TCase {
        TInvoiceFormOutcome Outcome;
        QString Status;
    };
    for (const TCase& c : {TCase{ifoDiscarded, S("Odrzucono zmiany - pro forma bez zmian.")},
                           TCase{ifoKeptDraft, S("Zmiany zostały w wersji roboczej - dokończ je później "
                                                 "(Niezakończone dokumenty).")},
                           TCase{ifoNone, QString()}}) {
        // Replaced in each round to return that round's outcome. It discards the draft itself, so
        // none piles up between the copies.
        Editor = [&](const TDocumentDraftInfo& info, int&) {
            form->Drafts()->Discard(info.Id);
            return c.Outcome;
        };
        // CopyProforma reports true for all three outcomes, even when nothing was saved; only the
        // status tells them apart, and ifoNone leaves it empty.
        ASSERT_TRUE(form->CopyProforma(form->SelectedIndex()));
        EXPECT_EQ(form->StatusText(), c.Status);
    }
}

TEST_F(ProformasFormTest, AnOwnUnfinishedEditIsRestoredStartedAgainOrLeftAlone)
{
    const int id = SavedProforma();
    auto form = Open();
    // Begun through the window's own draft store, so it belongs to the same user. That is why the
    // window offers a choice instead of refusing.
    const TDocumentDraftInfo old = form->Definition()->BeginEditProforma(*form->Drafts(), id);
    struct TCase {
        int Answer;
        bool Result;
        bool Opened;
        bool OldKept;
    };
    // The order matters: cancel and yes keep the old draft, which the following round needs, while
    // no replaces it and therefore comes last.
    for (const TCase& c : {TCase{mrCancel, false, false, true}, TCase{mrYes, true, true, true},
                           TCase{mrNo, true, true, false}}) {
        Opened.clear();
        QString question;
        form->AskRestore = [&](const QString& q) {
            question = q;
            return c.Answer;
        };
        EXPECT_EQ(form->EditProforma(0), c.Result);
        EXPECT_TRUE(question.startsWith(S("Pro forma ma niezakończoną edycję z "))) << question.toStdString();
        EXPECT_EQ(Opened.size(), c.Opened ? 1 : 0);
        TDocumentDraftInfo found;
        // A draft is found after each answer, because the recording editor never discards one.
        // After no it is a new draft, so its id differs from the old one.
        ASSERT_TRUE(form->Drafts()->FindForDocument(id, found));
        EXPECT_EQ(found.Id == old.Id, c.OldKept);
        if (c.Answer == mrYes) {
            EXPECT_EQ(Opened[0].Id, old.Id);
            EXPECT_TRUE(Restored.last());
        }
        if (c.Answer == mrNo) {
            EXPECT_FALSE(Restored.last());
        }
    }
}

TEST_F(ProformasFormTest, AnotherUsersDraftBlocksEditIssueCancelAndDelete)
{
    const int id = SavedProforma();
    TProformaDraftDefinition definition(FProformas.get());
    // A second draft store on the same connection, owned by user 2, gives the window a draft that
    // is not its own.
    TDocumentDrafts jan(&Conn(), &definition, DraftOwner(FCompanyId, 2, "jan"));
    const TDocumentDraftInfo draft = definition.BeginEditProforma(jan, id);
    auto form = Open();
    EXPECT_FALSE(form->EditProforma(0));
    EXPECT_EQ(form->StatusText(), Format(S("Pro formę edytuje użytkownik %s."), draft.OwnerText()));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(Opened.isEmpty());
    // Realizing, cancelling and deleting are refused because of the unfinished edit itself; their
    // messages, unlike the one for editing, do not name the user.
    EXPECT_FALSE(form->RealizeProforma(0));
    EXPECT_EQ(form->StatusText(),
              S("Pro forma ma niezakończoną edycję - zapisz albo odrzuć zmiany przed wystawieniem faktury."));
    EXPECT_FALSE(form->CancelProforma(0));
    EXPECT_EQ(form->StatusText(), S("Pro forma ma niezakończoną edycję - zapisz albo odrzuć zmiany."));
    EXPECT_FALSE(form->DeleteProforma(0));
    EXPECT_EQ(form->StatusText(), S("Pro forma ma niezakończoną edycję - odrzuć zmiany przed usunięciem."));
    // Read from the repository to show that the three refused actions changed nothing.
    EXPECT_EQ(FProformas->EffectiveState(id), prsOpen);
}

TEST_F(ProformasFormTest, WithoutTheRightProformasOnlyOpenReadOnly)
{
    const int id = SavedProforma();
    auto form = Open(false);
    EXPECT_FALSE(form->CopyButton()->isEnabled());
    EXPECT_FALSE(form->RealizeButton()->isEnabled());
    EXPECT_FALSE(form->CancelButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_TRUE(form->PrintButton()->isEnabled());
    // Without the right EditProforma still succeeds, but it goes to the viewer and starts no
    // draft.
    ASSERT_TRUE(form->EditProforma(0));
    EXPECT_EQ(Viewed, QList<int>({id}));
    EXPECT_FALSE(form->NewProforma());
    EXPECT_FALSE(form->CopyProforma(0));
    EXPECT_FALSE(form->RealizeProforma(0));
    EXPECT_FALSE(form->CancelProforma(0));
    EXPECT_FALSE(form->DeleteProforma(0));
    // These refusals are silent: they return false and set no status, unlike the ones caused by a
    // draft or a wrong state.
    EXPECT_TRUE(form->StatusText().isEmpty());
}

TEST_F(ProformasFormTest, PdfNamesPrintAndSave)
{
    TInvoice p;
    p.Number = S("PF/3/05/2025");
    // Slashes cannot stand in a file name, so PF/3/05/2025 becomes PF_3_05_2025.pdf; an empty
    // number falls back to a fixed name.
    EXPECT_EQ(TfrmProformas::ProposedPdfName(p), S("PF_3_05_2025.pdf"));
    p.Number.clear();
    EXPECT_EQ(TfrmProformas::ProposedPdfName(p), S("proforma.pdf"));

    const int id = SavedProforma();
    auto form = Open();
    int printed = 0;
    form->Printer = [&](const TInvoice& proforma) { printed = proforma.Id; };
    ASSERT_TRUE(form->PrintProforma(0));
    EXPECT_EQ(printed, id);
    // An empty path stands for a file dialog closed without a choice. Saving then returns false
    // and reports no error.
    form->PdfFile = [](const TInvoice&) { return QString(); };
    EXPECT_FALSE(form->SaveProformaPdf(0));
    EXPECT_TRUE(form->StatusText().isEmpty());
    TTempDir dir;
    const QString file = dir.File(S("pf.pdf"));
    // A path given directly bypasses the PdfFile hook, which still returns an empty string at this
    // point.
    ASSERT_TRUE(form->SaveProformaPdf(0, file)) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), Format(S("Zapisano pro formę %s w pliku %s."), Number(id), file));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The first five bytes are the signature of a PDF file, so this shows that a real document was
    // written and not just an empty file.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // An exception thrown while printing must not leave PrintProforma; it turns into a false
    // result with the message as the status.
    form->Printer = [](const TInvoice&) { throw Exception(S("Brak drukarki.")); };
    EXPECT_FALSE(form->PrintProforma(0));
    EXPECT_EQ(form->StatusText(), S("Brak drukarki."));
}

TEST_F(ProformasFormTest, DraftKindsAreToldApartByTheClassOperations)
{
    TDocumentDraftInfo info;
    info.DocumentType = S("faktura_proforma");
    EXPECT_TRUE(TfrmProformas::IsProformaDraft(info));
    info.DocumentType = S("FAKTURA_SPRZEDAZY");
    EXPECT_FALSE(TfrmProformas::IsProformaDraft(info));
    // The contractors pointer may be null here, since a draft of another type is turned down with
    // false.
    EXPECT_FALSE(TfrmProformas::ResumeDraft(FRepository.get(), nullptr, DraftOwner(FCompanyId, 1, "anna"), info));
    EXPECT_EQ(Raised<EDocumentDraftError>(
                  [&] { TfrmProformas::DiscardDraft(FRepository.get(), DraftOwner(FCompanyId, 1, "anna"), info); }),
              S("Nieobsługiwany rodzaj dokumentu: FAKTURA_SPRZEDAZY."));
    // A missing repository is refused in the constructor, so no window exists without one.
    EXPECT_THROW(TfrmProformas(nullptr, nullptr, nullptr, DraftOwner(FCompanyId, 1, "anna"), FCompany, true),
                 EArgumentNilError);
}

TEST_F(ProformasFormTest, TheUnfinishedButtonResumesAndDiscardsProformaDrafts)
{
    SavedProforma();
    auto form = Open();
    const TDocumentDraftInfo draft = form->Definition()->BeginEditProforma(*form->Drafts(), form->Items()[0].Id);
    QString typeName;
    // The pro forma editor is a recording hook here, so the pending window is the dialog this
    // runner has to handle; any other is cancelled.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* pending = qobject_cast<TfrmPendingDrafts*>(&dialog);
        if (!pending)
            return int(mrCancel);
        EXPECT_EQ(pending->Drafts().size(), 1u);
        EXPECT_TRUE(pending->OpenDraft(0)) << pending->StatusText().toStdString();
        // Opening left the draft in place, so the rows are read again before the first is
        // discarded.
        pending->LoadDrafts(0);
        EXPECT_TRUE(pending->DiscardDraft(0)) << pending->StatusText().toStdString();
        return int(mrCancel);
    });
    // The checks inside the runner are made during this click, so the draft has been opened and
    // discarded when it returns.
    form->PendingButton()->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].Id, draft.Id);
    EXPECT_TRUE(Restored[0]);
    TDocumentDraftInfo found;
    // The draft is gone from the store while the pro forma itself is still listed.
    EXPECT_FALSE(form->Drafts()->FindForDocument(form->Items()[0].Id, found));
}

// An e-mail hook that only says why mail is blocked.
class TBlockedEmail : public IInvoiceEmail {
public:
    bool CanSend(const TInvoice&, QString&) override { return false; }
    bool Send(const TInvoice&, QString&, bool&) override { return false; }
    bool SendProforma(const TInvoice&, const TInvoicePdfWriteProc&, QString&, bool&) override { return false; }
    bool SendWithoutPreview(const TInvoice&, QString&, bool&) override { return false; }
    void EditSettings() override {}
    QString BlockedReason() override
    {
        // Counted to show that the window keeps the reason and does not ask again at each refresh.
        ++Asked;
        return S("Wysyłka poczty jest zablokowana.");
    }
    int Asked = 0;
};

TEST_F(ProformasFormTest, EmailGoesThroughTheHookAndACancelledProformaWaitsForItsRestore)
{
    const int id = SavedProforma();
    TInvoiceMailFixture mail(Conn(), FCompany);
    std::shared_ptr<TInvoiceEmailService> service = mail.Service;
    // Takes the place of the message window: it fills in the recipient and returns true, which
    // lets the sending go on.
    service->Composer = [](TMailMessage& message, const QString&, const QString&) {
        message.ToAddress = S("klient@example.com");
        return true;
    };
    auto form = Open();
    form->EnableEmail(service);
    EXPECT_TRUE(form->EmailButton()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->MailSettingsButton()->isEnabled());
    ASSERT_TRUE(form->EmailButton()->isEnabled());
    ASSERT_TRUE(form->SendProformaEmail(0)) << form->StatusText().toStdString();
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_EQ(mail.Server.Messages().size(), 1u);
    // The raw message is searched for the attachment's file extension, and the next check expects
    // one row recorded for the sending.
    EXPECT_TRUE(mail.Server.Messages()[0].Data.contains(".pdf"));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_proforma_email")), S("1"));

    // CancelProforma toggles like its asking counterpart: this call cancels, and the second one
    // below restores the pro forma and its e-mail button.
    ASSERT_TRUE(form->CancelProforma(0));
    EXPECT_FALSE(form->EmailButton()->isEnabled());
    EXPECT_FALSE(form->SendProformaEmail(0));
    EXPECT_EQ(form->StatusText(), S("Pro forma jest anulowana - nie wysyła się jej."));
    ASSERT_TRUE(form->CancelProforma(0));
    EXPECT_TRUE(form->EmailButton()->isEnabled());
    EXPECT_EQ(FProformas->EffectiveState(id), prsOpen);

    // A blocked hook: the reason is the hint and is asked once.
    auto blocked = std::make_shared<TBlockedEmail>();
    form->EnableEmail(blocked);
    form->LoadProformas(0);
    EXPECT_FALSE(form->EmailButton()->isEnabled());
    EXPECT_EQ(form->EmailButton()->toolTip(), S("Wysyłka poczty jest zablokowana."));
    // Enabling the hook and reloading the list both refresh the button, yet the reason was fetched
    // a single time.
    EXPECT_EQ(blocked->Asked, 1);
    // Passing null takes the hook away and hides the button again, as in a window that never had
    // one.
    form->EnableEmail(nullptr);
    EXPECT_FALSE(form->EmailButton()->isVisibleTo(form.get()));
}

// Reuses the list fixture with a window scale in percent as the test parameter.
class ProformasScreens : public ProformasFormTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProformasScreens, TheWindowAndTheEditorInProformaMode)
{
    const int scale = GetParam();
    // Set before any window is built, so that both the list and the editor are laid out at this
    // scale.
    ChangeWindowScale(scale, false);
    const QString suffix = QStringLiteral("_%1").arg(scale);
    SavedProforma(QDate(2026, 3, 2));
    const int realized = SavedProforma(QDate(2026, 3, 3));
    // Gives the snapshot a realized row between two open ones, so more than one state is visible.
    FProformas->Realize(realized, S("anna"), kToday);
    SavedProforma();
    auto form = Open();
    form->show();
    SaveSnapshot(form.get(), S("proformas") + suffix);

    // The editor of a new pro forma, as the default hook opens it.
    auto defaults = std::make_unique<TfrmProformas>(nullptr, FRepository.get(), nullptr,
                                                    DraftOwner(FCompanyId, 1, "anna"), FCompany, true);
    bool shown = false;
    // The second window keeps its default hooks, so NewProforma opens the real invoice editor as a
    // modal dialog. The runner catches it, takes the snapshot and cancels.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* editor = qobject_cast<TfrmInvoice*>(&dialog);
        if (!editor)
            return int(mrCancel);
        shown = true;
        editor->show();
        SaveSnapshot(editor, S("proforma-editor") + suffix);
        return int(mrCancel);
    });
    defaults->LoadProformas(0);
    ASSERT_TRUE(defaults->NewProforma());
    // Guards against a run in which the editor never appeared and its snapshot was silently
    // skipped.
    EXPECT_TRUE(shown);
}

// Each scale gives its own pair of snapshots, told apart by the suffixes _100 and _150.
INSTANTIATE_TEST_SUITE_P(Scales, ProformasScreens, ::testing::Values(100, 150));

} // namespace
} // namespace vendaro::test
