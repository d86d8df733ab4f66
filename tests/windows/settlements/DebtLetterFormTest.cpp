// The window of one payment demand or interest note over a real SQLite file:
// the proposed number with and without a register, the options a debtor
// without a tax id starts with, printing that registers once per unchanged
// letter, build errors, surplus warnings and the rates refreshed from a
// local HTTP server.
#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "finance/debts/DebtLetterRepository.h"
#include "finance/interest/InterestRateRepository.h"
#include "support/HttpTestServer.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/settlements/DebtLetterForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

// Texts in failures as text (found by argument lookup in QString's namespace).
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vendaro::test {
namespace {

// Builds an invoice issued 14 days before its due date, with the outstanding amount worked out
// from the payments: 500 gross with one payment of 500 leaves 0, and 1230 with none leaves 1230.
// HasPayments is set even when the list is empty, so it does not mean that something was paid.
TDebtInvoice Invoice(int id, const char* number, QDate due, const char* gross, TInterestPayments payments = {})
{
    TDebtInvoice invoice;
    invoice.DocumentId = id;
    invoice.Number = S(number);
    invoice.IssueDate = due.addDays(-14);
    invoice.DueDate = due;
    invoice.Gross = M(gross);
    invoice.CurrencyCode = S("PLN");
    invoice.HasPayments = true;
    invoice.Payments = std::move(payments);
    Money paid;
    for (const TInterestPayment& p : invoice.Payments)
        paid += p.Amount;
    invoice.Outstanding = invoice.Gross - paid;
    return invoice;
}

TSettlementSurplus Surplus(const char* amount, const char* currency, const char* description)
{
    TSettlementSurplus s;
    s.Amount = M(amount);
    s.CurrencyCode = S(currency);
    s.Description = S(description);
    return s;
}

// Prepares a request that each test adjusts before it passes it to Initialize. The window itself
// is created but not initialised in SetUp, because the number, the options and the first letter
// are settled in Initialize.
class DebtLetterFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first, as the connection and the company id used below come from it.
        InvoiceWindowTest::SetUp();
        Rates = std::make_unique<TInterestRateRepository>(&Conn());
        Rates->CreateSchema();
        // The register is created but not put into the request. A test that needs numbering and
        // saving sets Request.Register itself; the others run without one.
        Register = std::make_unique<TDebtLetterRepository>(&Conn(), FCompanyId);
        Register->CreateSchema();
        Form = std::make_unique<TfrmDebtLetter>();
        // Printing only notes the document's title, so a test can count the printouts and see
        // which number they carried.
        Form->Printer = [this](const TPrintDocument& document) { Printed << document.Title; };
        Request.Kind = dlkPaymentDemand;
        Request.Creditor = TDebtParty{S("Firma testowa sp. z o.o."), S("526-104-08-28"), S("ul. Polna 1"),
                                      S("00-001 Warszawa"), 0};
        Request.Place = S("Warszawa");
        Request.Debtor = TDebtParty{S("Hurtownia Elektronika Sp. z o.o."), S("5260250995"), {}, {}, 7};
        // Seen from 5 March 2026, the first invoice is unpaid and 44 days late, the second was
        // paid in full 20 days late, and the third is not due until 20 March. A demand therefore
        // takes only the first, and a note takes the first two.
        Request.Invoices = {Invoice(11, "FV/1/01/2026", QDate(2026, 1, 20), "1230"),
                            Invoice(12, "FV/2/01/2026", QDate(2026, 1, 31), "500",
                                    {{QDate(2026, 2, 20), M("500")}}),
                            Invoice(13, "FV/3/02/2026", QDate(2026, 3, 20), "100")};
        Request.DocumentDate = QDate(2026, 3, 5);
        Request.Rates = Rates.get();
        // Gives the same rate for whatever day is asked, so the compensation in PLN can be worked
        // out in advance.
        Request.EurRate = [](const QDate&, double& rate, QDate& rateDate, QString&) {
            rate = 4.25;
            rateDate = QDate(2026, 1, 30);
            return true;
        };
        Request.CurrentUser = S("anna");
    }
    void TearDown() override
    {
        // The window holds pointers to the repositories from the request, so it is destroyed while
        // they and their connection still exist.
        Form.reset();
        InvoiceWindowTest::TearDown();
    }
    int Entries() { return Register->List().size(); }
    // QLineEdit does not emit editingFinished when the text is set from code, so the signal is
    // sent by hand, as if the user had left the field.
    void SetPaymentDays(const char* days)
    {
        Form->PaymentDaysEdit()->setText(S(days));
        emit Form->PaymentDaysEdit()->editingFinished();
    }
    // Reads the text the grid displays, not the raw value. The tests use column 0 for the invoice
    // number, 2 for the amount, 3 for the days, 4 for the interest, 5 for the compensation and 6
    // for the payment day.
    QString Cell(int row, int column) const
    {
        QAbstractItemModel* model = Form->View()->model();
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }

    std::unique_ptr<TInterestRateRepository> Rates;
    std::unique_ptr<TDebtLetterRepository> Register;
    // Declared after the repositories, so that it would also be destroyed before them if TearDown
    // did not reset it.
    std::unique_ptr<TfrmDebtLetter> Form;
    TDebtLetterRequest Request;
    QStringList Printed;
};

TEST_F(DebtLetterFormTest, ADebtorWithoutTaxIdStartsStatutoryWithoutCompensation)
{
    Request.Kind = dlkInterestNote;
    // The tax id is two spaces, not an empty text: blanks have to count as no tax id, both for the
    // starting options and for the subtitle, which then leaves out the NIP.
    Request.Debtor = TDebtParty{S("Jan Kowalski"), S("  "), {}, {}, 0};
    Form->Initialize(Request);
    // The combo's index is the value of the enum, so the order of its entries has to follow the
    // order of the enum.
    EXPECT_EQ(Form->InterestKindCombo()->currentIndex(), int(ikStatutory));
    EXPECT_FALSE(Form->CompensationCheck()->isChecked());
    EXPECT_EQ(Form->SubtitleText(), S("Dłużnik: Jan Kowalski"));
    ASSERT_TRUE(Form->HasLetter()) << Form->StatusText().toStdString();
    EXPECT_EQ(Form->Letter().Options.InterestKind, ikStatutory);

    // Commercial interest with compensation stays the user's choice.
    Form->InterestKindCombo()->setCurrentIndex(int(ikCommercial));
    // No build is called between these changes and the checks: the window rebuilds the letter as
    // soon as an option changes.
    Form->CompensationCheck()->setChecked(true);
    ASSERT_TRUE(Form->HasLetter()) << Form->StatusText().toStdString();
    EXPECT_EQ(Form->Letter().Options.InterestKind, ikCommercial);
    EXPECT_TRUE(Form->Letter().Options.WithCompensation);
    EXPECT_GT(Form->Letter().CompensationTotal(), Money());

    // A business debtor opens with the note's defaults.
    TfrmDebtLetter business;
    Request.Debtor = TDebtParty{S("Hurtownia"), S("5260250995"), {}, {}, 0};
    business.Initialize(Request);
    EXPECT_EQ(business.InterestKindCombo()->currentIndex(), int(ikCommercial));
    EXPECT_TRUE(business.CompensationCheck()->isChecked());
    EXPECT_EQ(business.SubtitleText(), S("Dłużnik: Hurtownia (NIP 5260250995)"));
}

TEST_F(DebtLetterFormTest, WithoutARegisterANoteIsNumberedAndADemandHasNoNumber)
{
    Request.Kind = dlkInterestNote;
    Form->Initialize(Request);
    // With no register to ask, a note gets the first number of the document's year.
    EXPECT_EQ(Form->NumberEdit()->text(), S("NO/1/2026"));
    // The start of the period for late payments is 1 January of the document's year. It matters
    // only to a note, so a demand hides the field.
    EXPECT_EQ(Form->PaidFromEdit()->Date(), QDate(2026, 1, 1));
    EXPECT_FALSE(Form->PaidFromEdit()->isHidden());
    EXPECT_EQ(Form->windowTitle(), S("Nota odsetkowa"));
    // The note charges the invoice paid late too, with its payment day.
    ASSERT_TRUE(Form->HasLetter()) << Form->StatusText().toStdString();
    ASSERT_EQ(Form->Letter().Items.size(), 2);
    EXPECT_EQ(Form->Letter().Items[1].PaidDate, QDate(2026, 2, 20));
    EXPECT_EQ(Cell(1, 6), S("20.02.2026"));

    TfrmDebtLetter demand;
    // Every window has its own Printer. The copy still writes to the fixture's Printed list.
    demand.Printer = Form->Printer;
    Request.Kind = dlkPaymentDemand;
    demand.Initialize(Request);
    EXPECT_EQ(demand.NumberEdit()->text(), QString());
    EXPECT_TRUE(demand.PaidFromEdit()->isHidden());
    // A demand can be printed without a number and without a register. The title then has no
    // number in it, and nothing is saved, so SavedId stays 0.
    ASSERT_TRUE(demand.Print());
    EXPECT_EQ(Printed.last(), S("Wezwanie do zapłaty"));
    EXPECT_EQ(demand.SavedId(), 0);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(DebtLetterFormTest, TheRegisterNumbersAndSwitchingTheKindRenumbers)
{
    Request.Register = Register.get();
    Form->Initialize(Request);
    EXPECT_EQ(Form->NumberEdit()->text(), S("WZ/1/2026"));
    EXPECT_FALSE(Form->PaidFromEdit()->Date().isValid());
    EXPECT_TRUE(Form->PaidFromEdit()->isHidden());
    EXPECT_EQ(Form->windowTitle(), S("Wezwanie do zapłaty"));

    // Demands and notes are numbered apart: the note starts at NO/1/2026 although the demand was
    // offered WZ/1/2026.
    Form->KindCombo()->setCurrentIndex(int(dlkInterestNote));
    EXPECT_EQ(Form->NumberEdit()->text(), S("NO/1/2026"));
    EXPECT_FALSE(Form->PaidFromEdit()->isHidden());
    EXPECT_EQ(Form->windowTitle(), S("Nota odsetkowa"));
    EXPECT_EQ(Form->TitleText(), S("Nota odsetkowa"));
    ASSERT_TRUE(Form->HasLetter()) << Form->StatusText().toStdString();
    EXPECT_EQ(Form->Letter().Options.Kind, dlkInterestNote);

    // Without a register the kind combo clears the demand's number.
    TfrmDebtLetter loose;
    Request.Register = nullptr;
    Request.Kind = dlkInterestNote;
    // The window starts as a note, so that it has a number for the switch to clear.
    loose.Initialize(Request);
    loose.KindCombo()->setCurrentIndex(int(dlkPaymentDemand));
    EXPECT_EQ(loose.NumberEdit()->text(), QString());
}

TEST_F(DebtLetterFormTest, PrintingRegistersOncePerUnchangedLetter)
{
    Request.Register = Register.get();
    Form->Initialize(Request);
    // The second print finds the letter already saved and only prints it again, which gives two
    // printouts but one entry.
    ASSERT_TRUE(Form->Print());
    ASSERT_TRUE(Form->Print());
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(Printed.size(), 2);
    EXPECT_GT(Form->SavedId(), 0);
    EXPECT_EQ(Form->StatusText(), S("Wezwanie do zapłaty nr WZ/1/2026 zapisano w rejestrze wezwań i not."));
    EXPECT_FALSE(Form->StatusIsError());

    // A changed option is a new letter under a freshly proposed number.
    SetPaymentDays("14");
    // The change clears SavedId, which makes the next print save again. The proposal moves to 2
    // because number 1 is now in the register.
    EXPECT_EQ(Form->SavedId(), 0);
    EXPECT_EQ(Form->NumberEdit()->text(), S("WZ/2/2026"));
    ASSERT_TRUE(Form->Print());
    EXPECT_EQ(Entries(), 2);
    // The deadline is the document date plus the payment days: 5 March and 14 days give 19 March.
    // The entry at index 0 is the one saved last; the first letter had the default deadline of 12
    // March.
    EXPECT_EQ(Register->List()[0].PaymentDeadline, QDate(2026, 3, 19));

    // A number the user types is kept.
    Form->NumberEdit()->setText(S("WZ/40/2026"));
    // Only the number differs from the letter just saved, and that is enough for a new entry.
    ASSERT_TRUE(Form->Print());
    const TDebtLetterRecords records = Register->List();
    ASSERT_EQ(records.size(), 3);
    QStringList numbers;
    for (const TDebtLetterRecord& r : records)
        numbers << r.Number;
    // Sorted so that the comparison does not depend on the order in which the register lists its
    // entries.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{S("WZ/1/2026"), S("WZ/2/2026"), S("WZ/40/2026")}));
    EXPECT_EQ(Printed.last(), S("Wezwanie do zapłaty nr WZ/40/2026"));
}

TEST_F(DebtLetterFormTest, ANumberAlreadyRegisteredIsRefusedWithoutAPreview)
{
    Request.Register = Register.get();
    Form->Initialize(Request);
    ASSERT_TRUE(Form->Print());
    // Emptied so that the check below sees only what the second window prints.
    Printed.clear();
    TfrmDebtLetter second;
    second.Printer = Form->Printer;
    second.Initialize(Request);
    // Replaces the number proposed by Initialize with the one the first window has already saved.
    second.NumberEdit()->setText(S("WZ/1/2026"));
    EXPECT_FALSE(second.Print());
    EXPECT_EQ(second.StatusText(), S("Numer WZ/1/2026 jest już w rejestrze - wybierz kolejny numer."));
    EXPECT_TRUE(second.StatusIsError());
    // The letter is saved before it is printed, so a refused number must not leave a document on
    // paper that the register does not hold.
    EXPECT_TRUE(Printed.isEmpty());
    EXPECT_EQ(second.SavedId(), 0);
    // The next print tries again, under a free number.
    second.NumberEdit()->setText(S("WZ/2/2026"));
    EXPECT_TRUE(second.Print());
    EXPECT_EQ(Entries(), 2);
}

TEST_F(DebtLetterFormTest, ABuildErrorEmptiesTheGridAndTheSummary)
{
    Form->Initialize(Request);
    EXPECT_FALSE(Form->CompensationCheck()->isChecked()); // a demand's default
    Form->CompensationCheck()->setChecked(true);
    ASSERT_TRUE(Form->HasLetter()) << Form->StatusText().toStdString();
    EXPECT_EQ(GridRowCount(Form->View()), 1); // the demand leaves the paid invoice out
    // Amounts as the program writes them everywhere.
    EXPECT_EQ(Cell(0, 0), S("FV/1/01/2026"));
    EXPECT_EQ(Cell(0, 2), S("1 230,00"));
    EXPECT_EQ(Cell(0, 3), QString::number(Form->Letter().Items[0].Interest.Days));
    EXPECT_EQ(Form->Letter().Items[0].Compensation, M("170")); // 40 EUR at 4,25
    EXPECT_EQ(Cell(0, 4), FormatAmount(Form->Letter().Items[0].Interest.Interest));
    EXPECT_EQ(Cell(0, 5), FormatAmount(Form->Letter().Items[0].Compensation));
    // Only the end of the summary is compared. The deadline in it is 5 March plus a demand's
    // default 7 days.
    EXPECT_TRUE(Form->SummaryLabel()->text().endsWith(
        Format(" Do zapłaty: %s PLN do 12.03.2026.", FormatAmount(Form->Letter().Total()))))
        << Form->SummaryLabel()->text().toStdString();

    // Nothing is overdue on the day before the first due day.
    Form->InterestDateEdit()->SetDate(QDate(2026, 1, 15));
    EXPECT_FALSE(Form->HasLetter());
    EXPECT_EQ(GridRowCount(Form->View()), 0);
    EXPECT_EQ(Form->SummaryLabel()->text(), QString());
    EXPECT_EQ(Form->StatusText(),
              S("Hurtownia Elektronika Sp. z o.o. nie ma należności po terminie na dzień 2026.01.15."));
    EXPECT_TRUE(Form->StatusIsError());
    // The letter built before the error must not remain printable, so Print refuses as well.
    EXPECT_FALSE(Form->Print());
    EXPECT_TRUE(Printed.isEmpty());

    // Without compensation its column stays empty.
    Form->InterestDateEdit()->SetDate(QDate(2026, 3, 5));
    Form->CompensationCheck()->setChecked(false);
    ASSERT_TRUE(Form->HasLetter());
    EXPECT_EQ(Cell(0, 5), QString());
    EXPECT_EQ(Cell(0, 6), QString()); // not paid
}

TEST_F(DebtLetterFormTest, SurplusWarnings)
{
    // The cases cover the rules of the text: amounts of zero or less are left out, one surplus and
    // several get different wording, descriptions are trimmed, a blank one loses its brackets, and
    // the ending names the kind of document.
    struct TCase {
        TSettlementSurpluses Surpluses;
        TDebtLetterKind Kind;
        const char* Expected;
    };
    const std::vector<TCase> cases{
        {{}, dlkPaymentDemand, ""},
        {{Surplus("0", "PLN", "zero"), Surplus("-5", "PLN", "ujemna")}, dlkInterestNote, ""},
        {{Surplus("100", "PLN", " Wyciąg 3/2026 ")}, dlkPaymentDemand,
         "Kontrahent ma nierozliczoną nadpłatę 100,00 PLN (Wyciąg 3/2026) - rozważ jej zaliczenie przed wysłaniem "
         "wezwania."},
        {{Surplus("100", "PLN", "Wyciąg 3/2026"), Surplus("50", "EUR", "  ")}, dlkInterestNote,
         "Kontrahent ma nierozliczone nadpłaty: 100,00 PLN (Wyciąg 3/2026), 50,00 EUR - rozważ ich zaliczenie przed "
         "wysłaniem noty odsetkowej."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TfrmDebtLetter::SurplusWarning(c.Surpluses, c.Kind), S(c.Expected));

    // In the window: the label and the status, which puts the warning first.
    Request.Surpluses = cases[3].Surpluses;
    Form->Initialize(Request);
    EXPECT_FALSE(Form->SurplusLabel()->isHidden());
    EXPECT_TRUE(Form->SurplusLabel()->text().startsWith(S("Kontrahent ma nierozliczone nadpłaty: 100,00 PLN")));
    EXPECT_TRUE(Form->SurplusLabel()->text().endsWith(S("wysłaniem wezwania.")));
    EXPECT_EQ(Form->StatusText(), Form->SurplusLabel()->text() + u' ' + Form->Letter().Summary());
    // A surplus marks the status as an error although the letter exists and its summary follows
    // the warning.
    EXPECT_TRUE(Form->StatusIsError());
    TfrmDebtLetter none;
    Request.Surpluses.clear();
    none.Initialize(Request);
    EXPECT_TRUE(none.SurplusLabel()->isHidden());
    EXPECT_EQ(none.StatusText(), none.Letter().Summary());
    EXPECT_FALSE(none.StatusIsError());
}

// Only a postal code written with its dash is dropped, along with the blanks around it. Without
// the dash, as in "00950 Warszawa", the line is kept whole.
TEST_F(DebtLetterFormTest, PlaceFromAddress)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"00-950 Warszawa", "Warszawa"},
        {"  00-950   Warszawa  ", "Warszawa"},
        {"Warszawa", "Warszawa"},
        {"00950 Warszawa", "00950 Warszawa"},
        {"", ""},
    };
    for (const auto& [line, place] : cases)
        EXPECT_EQ(TfrmDebtLetter::PlaceFromAddress(S(line)), S(place)) << line;
}

TEST_F(DebtLetterFormTest, RatesComeFromTheStoreAndTheBank)
{
    // The archive and the current table are two separate files, each with one rate: 4,00 from 5
    // March and 3,50 from 6 March. That makes two requests, two new rates, and the later one in
    // the label.
    THttpTestServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/dane/stopy/stopy_procentowe_archiwum.xml")
            response.set_content("<stopy_procentowe_archiwum><pozycje obowiazuje_od=\"2026-03-05\"><pozycja id=\"ref\" "
                                 "oprocentowanie=\"4,00\"/></pozycje></stopy_procentowe_archiwum>",
                                 "application/xml");
        else if (request.path == "/dane/stopy/stopy_procentowe.xml")
            response.set_content("<stopy_procentowe><pozycje obowiazuje_od=\"2026-03-06\"><pozycja id=\"ref\" "
                                 "oprocentowanie=\"3,50\"/></pozycje></stopy_procentowe>",
                                 "application/xml");
        else
            response.status = 404;
    });
    // Must come before UpdateRates, so that the download goes to the local server.
    Rates->SetHost(server.Url());
    Form->Initialize(Request);
    // The store is still empty, so the label shows the last rate built into the program. It is
    // read from the table, not written here, so the test holds when the table grows.
    const TReferenceRate last = BuiltInReferenceRates().back();
    EXPECT_TRUE(Form->RatesLabel()->text().startsWith(
        Format("Stopa referencyjna NBP: %s%% od %s (ostatnia zmiana w programie). Odsetki handlowe:",
               FormatAmount(last.Rate), last.EffectiveFrom.toString(S("dd.MM.yyyy")))))
        << Form->RatesLabel()->text().toStdString();

    ASSERT_TRUE(Form->UpdateRates()) << Form->StatusText().toStdString();
    EXPECT_EQ(Form->StatusText(), S("Pobrano stopy referencyjne z NBP - nowe lub zmienione: 2."));
    EXPECT_FALSE(Form->StatusIsError());
    EXPECT_TRUE(Form->RatesLabel()->text().startsWith(S("Stopa referencyjna NBP: 3,50% od 06.03.2026 ")))
        << Form->RatesLabel()->text().toStdString();
    EXPECT_EQ(server.Requests().size(), 2);
    // No override cursor may be left after the download, neither here nor after the failure below.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A failed download leaves the rates and says why.
    server.SetHandler([](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    EXPECT_FALSE(Form->UpdateRates());
    EXPECT_TRUE(Form->StatusIsError());
    EXPECT_TRUE(Form->StatusText().contains(S("503"))) << Form->StatusText().toStdString();
    EXPECT_TRUE(Form->RatesLabel()->text().startsWith(S("Stopa referencyjna NBP: 3,50% od 06.03.2026 ")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Without a store a letter can still be built, but there is nowhere to save downloaded rates,
    // so the update is refused with its own message.
    TfrmDebtLetter noStore;
    Request.Rates = nullptr;
    noStore.Initialize(Request);
    EXPECT_TRUE(noStore.HasLetter());
    EXPECT_FALSE(noStore.UpdateRates());
    EXPECT_EQ(noStore.StatusText(), S("Stopy NBP można pobrać tylko przy połączeniu z bazą danych."));
}

TEST_F(DebtLetterFormTest, ExecuteShowsTheWindowModally)
{
    Request.Register = Register.get();
    QString caption;
    // Execute creates its own window, so the test can reach it only through the dialog passed to
    // the runner. The printer has to be replaced before Print is called.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* letter = dynamic_cast<TfrmDebtLetter*>(&dialog);
        // For any other dialog the caption would stay empty, and the check after Execute would
        // fail.
        if (!letter)
            return int(mrCancel);
        caption = letter->NumberEdit()->text();
        letter->Printer = [](const TPrintDocument&) {};
        letter->Print();
        return int(mrClose);
    });
    TfrmDebtLetter::Execute(Request);
    EXPECT_EQ(caption, S("WZ/1/2026"));
    EXPECT_EQ(Entries(), 1);
}

TEST_F(DebtLetterFormTest, Snapshot)
{
    // A note with a surplus shows both parts that can be hidden, the paid-from field and the
    // surplus label, so the picture covers the fuller layout.
    Request.Kind = dlkInterestNote;
    Request.Register = Register.get();
    Request.Surpluses = {Surplus("100", "PLN", "Wyciąg 3/2026")};
    Form->Initialize(Request);
    Form->show();
    SaveSnapshot(Form.get(), S("debt_letter"));
    EXPECT_FALSE(Form->PaidFromEdit()->isHidden());
}

} // namespace
} // namespace vendaro::test
