// The register window of demands and notes over a real SQLite file: the
// empty register, a read error, reprinting and cancelling with its question.
#include "core/print/PrintDocument.h"
#include "finance/debts/DebtLetterRepository.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/settlements/DebtLettersForm.h"
#include "windows/settlements/SettlementsForm.h"

namespace vendaro::test {
namespace {

class DebtLettersFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        Register = std::make_unique<TDebtLetterRepository>(&Conn(), FCompanyId);
        Register->CreateSchema();
        // Stands in for the question box. Answer is read at the moment of the question, so a test
        // can change it between two calls on the same window.
        Form.Confirm = [this](const QString& question) {
            Questions << question;
            return Answer;
        };
        Form.Printer = [this](const TPrintDocument& document) { Printed << document.Title; };
    }
    // Puts a letter into the register without the letter window. The one invoice of 100 PLN was
    // due on 1 February, 32 days before the document date, so there is something to charge.
    // Compensation is switched off for both kinds. Each call uses the same invoice, so a demand
    // and a note saved together concern one document.
    int Save(TDebtLetterKind kind, const char* number)
    {
        TDebtLetterOptions options = DefaultDebtLetterOptions(kind, QDate(2026, 3, 5));
        options.Number = S(number);
        options.WithCompensation = false;
        TDebtInvoice invoice;
        invoice.DocumentId = 5;
        invoice.Number = S("FV/1/2026");
        invoice.DueDate = QDate(2026, 2, 1);
        invoice.Gross = M("100");
        invoice.Outstanding = M("100");
        invoice.CurrencyCode = S("PLN");
        TDebtLetter letter;
        BuildDebtLetter(letter, options, TDebtParty{S("Firma"), {}, {}, {}, 0}, {},
                        TDebtParty{S("Hurtownia"), S("5260250995"), {}, {}, 0}, {invoice}, BuiltInReferenceRates(), {});
        return Register->Save(letter, S("anna"));
    }

    std::unique_ptr<TDebtLetterRepository> Register;
    TfrmDebtLetters Form;
    QStringList Questions;
    QStringList Printed;
    bool Answer = true;
};

TEST_F(DebtLettersFormTest, EmptyRegisterAndNothingFocused)
{
    Form.Initialize(Register.get(), S("jan"));
    EXPECT_EQ(Form.StatusText(), S("Rejestr jest pusty - dokument trafia do rejestru przy wydruku wezwania albo noty."));
    EXPECT_FALSE(Form.StatusIsError());
    // An empty list has no focused row, and -1 is no row either. Both calls must return false with
    // a message and not reach for a record.
    EXPECT_FALSE(Form.Reprint(Form.FocusedIndex()));
    EXPECT_EQ(Form.StatusText(), S("Wybierz dokument na liście."));
    EXPECT_FALSE(Form.CancelDocument(-1));
    EXPECT_TRUE(Form.StatusIsError());
    // Caught by hand and not with EXPECT_THROW, because the message is checked too.
    try {
        Form.Initialize(nullptr, S("jan"));
        ADD_FAILURE() << "no exception";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), S("Rejestr wezwań i not wymaga repozytorium."));
    }
}

TEST_F(DebtLettersFormTest, AReadErrorLeavesTheListEmpty)
{
    Save(dlkPaymentDemand, "WZ/1/2026");
    // The table is renamed only after an entry was saved, so the empty list comes from the failed
    // read and not from an empty register. Initialize does not throw; it reports the error in the
    // status.
    Conn().ExecDirect(S("ALTER TABLE windykacja_dokument RENAME TO windykacja_dokument_stary"));
    Form.Initialize(Register.get(), S("jan"));
    EXPECT_TRUE(Form.Records().isEmpty());
    EXPECT_TRUE(Form.StatusIsError());
}

TEST_F(DebtLettersFormTest, CancelAskReprint)
{
    Save(dlkPaymentDemand, "WZ/1/2026");
    Save(dlkInterestNote, "NO/1/2026");
    Form.Initialize(Register.get(), S("jan"));
    ASSERT_EQ(Form.Records().size(), 2);
    EXPECT_EQ(GridGetValue(Form.View(), 0, 5).toString(), VatIdText(QString(), S("5260250995")));
    // The row is found by its kind, so the test does not depend on the order of two entries with
    // the same date.
    const int note = Form.Records()[0].Kind == dlkInterestNote ? 0 : 1;
    Answer = false;
    EXPECT_FALSE(Form.CancelDocument(note));
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_EQ(Questions[0], S("Anulować Nota odsetkowa NO/1/2026 dla Hurtownia? Dokument zostanie w rejestrze jako "
                              "anulowany, a odsetki z noty będzie można naliczyć ponownie."));
    // After the refusal the note still holds its invoice. The demand for the same invoice does not
    // count here, as the set is empty once the note alone is cancelled.
    EXPECT_EQ(Register->NotedInvoices().size(), 1u);
    Answer = true;
    ASSERT_TRUE(Form.CancelDocument(note));
    EXPECT_EQ(Form.StatusText(), S("Anulowano: Nota odsetkowa NO/1/2026."));
    EXPECT_TRUE(Register->NotedInvoices().empty());
    // The list is looked at afresh, because the row may have moved after the cancelling.
    const int cancelled = Form.Records()[0].Cancelled ? 0 : 1;
    EXPECT_EQ(GridGetValue(Form.View(), cancelled, 10).toString(), S("anulowany"));
    // A document already cancelled is turned down before the question, so the number of questions
    // stays at 2.
    EXPECT_FALSE(Form.CancelDocument(cancelled));
    EXPECT_EQ(Form.StatusText(), S("Nota odsetkowa NO/1/2026 jest już anulowany."));
    EXPECT_EQ(Questions.size(), 2);
    // A cancelled document stays in the register and can still be printed, under its old number.
    ASSERT_TRUE(Form.Reprint(cancelled));
    EXPECT_EQ(Printed, QStringList{S("Nota odsetkowa nr NO/1/2026")});
    EXPECT_EQ(Questions[1], S("Anulować Nota odsetkowa NO/1/2026 dla Hurtownia? Dokument zostanie w rejestrze jako "
                              "anulowany, a odsetki z noty będzie można naliczyć ponownie."));
    Form.show();
    SaveSnapshot(&Form, S("debt_letters"));
}

TEST_F(DebtLettersFormTest, SettlementsWindowOpensTheRegister)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    purchases.CreateSchema();
    TfrmSettlements settlements;
    settlements.Initialize(&Repo(), &purchases, FCompany, QDate(2026, 3, 5));
    // With no register set, the window refuses and says so in its status.
    EXPECT_FALSE(settlements.OpenRegister());
    EXPECT_EQ(settlements.StatusText(), S("Rejestr wezwań i not jest niedostępny w tym oknie."));
    int opened = 0;
    settlements.DebtLetters = Register.get();
    // Takes the place of the modal register window, so the test only counts that it would be
    // opened once.
    settlements.RegisterViewer = [&] { ++opened; };
    EXPECT_TRUE(settlements.OpenRegister());
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace vendaro::test
