// The contractor list: search, filters, summary, add, edit, delete, rights,
// and the check in the registries on a worker thread with "Przerwij" and a
// close that waits for the results to be saved.
#include "windows/contractors/ContractorWindowsTestSupport.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"
#include "support/HttpTestServer.h"
#include "windows/contractors/ContractorsForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QThreadPool>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Drives the contractor list directly on the fixture's repository, without the command or a main
// window, and compares its rows, summary, status line and stored data. Cards are scripted and
// dialogs answered, so each click or call returns with its result ready. The derived check fixture
// adds two local registry servers and lets the form look contractors up on a worker thread. There
// the results reach the form only as queued events, so a test starts the check, looks at the busy
// state and then calls FinishWorker before it looks at the outcome.
class ContractorsFormTest : public ContractorWindowTest {
protected:
    // The form gets a bare pointer to Repo and does not own it. The returned owner has to be
    // destroyed before TearDown resets Repo, which holds for a local of the test body.
    std::unique_ptr<TfrmContractors> Open(bool canEdit)
    {
        auto form = std::make_unique<TfrmContractors>();
        form->Initialize(Repo.get(), Host.Company, canEdit, {});
        return form;
    }
    // Keeps the order of the list, so the comparisons check the sorting as well as the filter.
    static QStringList ShortNames(const TfrmContractors& form)
    {
        QStringList names;
        for (const TContractor& c : form.Contractors())
            names << c.ShortName;
        return names;
    }
};

TEST_F(ContractorsFormTest, SearchFiltersAndSummary)
{
    // Checked on 1 March with the clock fixed at 15 March: 14 days, within the limit of 30.
    TContractor alfa = NipContractor("Alfa", kNipA);
    alfa.VatStatus = vsActive;
    alfa.VatStatusDate = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    Stored(alfa);
    // Never checked, so this is the one overdue contractor of the test.
    TContractor beta = NipContractor("Beta", kNipB);
    beta.Address.Line2 = S("30-001 Kraków");
    Stored(beta);
    // Inactive, so it is left out until the box for inactive ones is ticked.
    TContractor old = NipContractor("Dawny", kNipC);
    old.IsActive = false;
    Stored(old);
    // Has no tax number and nothing to look up, so it is not counted as overdue although it was
    // never checked.
    TContractor foreign;
    foreign.InitNew();
    foreign.ShortName = S("Bez NIP");
    foreign.Name = S("Osoba prywatna");
    foreign.TaxIdType = tiNone;
    foreign.TaxId.clear();
    foreign.Address.Line1 = S("ul. Cicha 3");
    Stored(foreign);

    auto form = Open(true);
    EXPECT_EQ(ShortNames(*form), (QStringList{S("Alfa"), S("Beta"), S("Bez NIP")}));
    // Four are stored and three are active. Of these Alfa is 14 days old and the one without a
    // number cannot be checked, which leaves Beta: 1.
    EXPECT_EQ(form->SummaryText(), S("Kontrahentów: 3, bez sprawdzenia VAT od ponad 30 dni: 1."));

    struct TCase {
        const char* Search;
        QStringList Shown;
    };
    const TCase cases[] = {
        {"526-025-09-95", {S("Beta")}},   // typed with dashes, stored without
        {"KRAKÓW", {S("Beta")}},          // the address, letter case ignored
        {"prywatna", {S("Bez NIP")}},     // the full name
        {"", {S("Alfa"), S("Beta"), S("Bez NIP")}},
    };
    // The filter works at once on setText: the names are read in the same pass, with no events
    // processed in between.
    for (const TCase& c : cases) {
        form->SearchEdit()->setText(S(c.Search));
        EXPECT_EQ(ShortNames(*form), c.Shown) << c.Search;
    }
    // Part of a number is enough, dash included. The total stays 3 while 1 is shown, and the
    // summary quotes the search as it was typed.
    form->SearchEdit()->setText(S("526-025"));
    EXPECT_EQ(form->SummaryText(),
              S("Kontrahentów: 3, wyświetlono: 1 (szukaj: „526-025”), bez sprawdzenia VAT od ponad 30 dni: 1."));
    // Emptied first, so that the next summary names the overdue filter alone.
    form->SearchEdit()->clear();

    form->OverdueCheck()->setChecked(true);
    EXPECT_EQ(ShortNames(*form), QStringList{S("Beta")}) << "checked within 30 days, or not checkable";
    EXPECT_EQ(form->SummaryText(), S("Kontrahentów: 3, wyświetlono: 1 (niesprawdzeni od ponad 30 dni), bez sprawdzenia "
                                     "VAT od ponad 30 dni: 1."));
    form->OverdueCheck()->setChecked(false);

    form->InactiveCheck()->setChecked(true);
    // The three active ones and the inactive one.
    ASSERT_EQ(form->Contractors().size(), 4);
    const QString cell = form->Grid()->model()->index(3, 0).data().toString();
    EXPECT_TRUE(ShortNames(*form).contains(S("Dawny"))) << ShortNames(*form).join(u',').toStdString();
    SaveSnapshot(form.get(), S("contractors-list"));
    Q_UNUSED(cell);
}

TEST_F(ContractorsFormTest, EmptyListsSayWhy)
{
    TContractor old = NipContractor("Dawny", kNipC);
    old.IsActive = false;
    Stored(old);
    auto form = Open(true);
    // The summary speaks of active contractors only, because the stored one is hidden; with no row
    // there is nothing to edit either.
    EXPECT_EQ(form->SummaryText(), S("Brak aktywnych kontrahentów - dodaj kontrahenta przyciskiem Dodaj."));
    EXPECT_FALSE(form->EditContractorButton()->isEnabled());
    form->InactiveCheck()->setChecked(true);
    // No overdue part, although this contractor was never checked: inactive ones are not counted
    // there.
    EXPECT_EQ(form->SummaryText(), S("Kontrahentów: 1."));
}

TEST_F(ContractorsFormTest, AParentShowsItsFullName)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    TContractor unit = NipContractor("Szkoła", kNipB);
    unit.Relation = crRecipient;
    unit.Parent = alfa.AsParent();
    Stored(unit);
    auto form = Open(true);
    ASSERT_EQ(form->Contractors().size(), 2);
    // Row 1 is the school, sorted after Alfa. Its parent cell gives the full name, not the short
    // name "Alfa".
    EXPECT_EQ(form->Grid()->model()->index(1, 6).data().toString(), S("Alfa sp. z o.o."));
}

TEST_F(ContractorsFormTest, AddEditAndDeleteThroughTheCard)
{
    Stored(NipContractor("Alfa", kNipA));
    Stored(NipContractor("Beta", kNipB));
    auto form = Open(true);

    // Plays the user who fills in an empty card. The script's result tells the form whether the
    // record was saved.
    ScriptCard([](TContractor& contractor, const TContractorEditorSetup& setup) {
        contractor.ShortName = S("Gamma");
        contractor.Name = S("Gamma sp. z o.o.");
        contractor.TaxId = S(kNipC);
        contractor.Address.Line1 = S("ul. Długa 2");
        QString message;
        bool saved = false;
        setup.OnSave(contractor, message, saved);
        EXPECT_EQ(message, S("Zapisano kontrahenta w bazie danych."));
        return saved;
    });
    EXPECT_TRUE(form->AddContractor());
    EXPECT_EQ(form->StatusText(), S("Dodano kontrahenta Gamma."));
    // The new contractor becomes the selected row, and the Enter key below depends on it.
    EXPECT_EQ(form->SelectedContractor().ShortName, S("Gamma"));
    EXPECT_EQ(LastSetup.LinkCandidates.size(), 2) << "a new contractor may link to every stored one";

    ScriptCard([](TContractor& contractor, const TContractorEditorSetup& setup) {
        // Three are stored by now and the one in the card is left out: 3 - 1 = 2.
        EXPECT_EQ(setup.LinkCandidates.size(), 2) << "not itself";
        contractor.Notes = S("zmiana");
        QString message;
        bool saved = false;
        setup.OnSave(contractor, message, saved);
        return saved;
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the grid, so no window needs the keyboard focus, and handled before
    // sendEvent returns, so the card has already been closed.
    QCoreApplication::sendEvent(form->Grid(), &enter);
    // One card for the addition and one for Enter.
    EXPECT_EQ(CardsShown, 2) << "Enter edits the focused row";
    EXPECT_EQ(form->StatusText(), S("Zapisano kontrahenta Gamma."));

    // Deleting the last row selects the new last.
    form->SelectContractor(2);
    EXPECT_EQ(form->SelectedContractor().ShortName, S("Gamma"));
    {
        // The block ends this scope before the next one is made with another answer. The question
        // is asked inside click(), so the answer has to be in place before it.
        auto answer = AnswerDialogs(mrYes);
        form->DeleteContractorButton()->click();
    }
    // value(0) gives an empty string when no dialog was shown, so the test then fails here instead
    // of reading past the end.
    EXPECT_EQ(Dialogs.value(0), S("Kontrahenci: Usunąć kontrahenta Gamma z kartoteki?"));
    // The default is No, so Enter pressed without reading keeps the contractor.
    EXPECT_EQ(LastDialog.DefaultButton, dbNo);
    EXPECT_EQ(form->StatusText(), S("Usunięto kontrahenta Gamma."));
    EXPECT_EQ(ShortNames(*form), (QStringList{S("Alfa"), S("Beta")}));
    // Row 2 of 3 was deleted and two rows are left, so the selection moves from 2 to 1, which is
    // Beta.
    EXPECT_EQ(form->SelectedContractor().ShortName, S("Beta"));

    // "Nie" keeps it.
    Dialogs.clear();
    {
        auto answer = AnswerDialogs(mrNo);
        form->DeleteContractorButton()->click();
    }
    EXPECT_EQ(form->Contractors().size(), 2);
}

TEST_F(ContractorsFormTest, WithoutTheEditRightTheListOnlyShows)
{
    const TContractor alfa = Stored(NipContractor("Alfa", kNipA));
    auto form = Open(false);
    // A registry without a service is enough, because no lookup is started here.
    TContractorRegistry registry(nullptr);
    form->SetRegistry(&registry);
    // The button stays hidden even with a registry set: the form also asks for the edit right.
    EXPECT_FALSE(form->CheckButton()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->AddContractorButton()->isEnabled());
    EXPECT_FALSE(form->DeleteContractorButton()->isEnabled());
    EXPECT_TRUE(form->EditContractorButton()->isEnabled()) << "the card decides what may change";
    // Called directly, past the disabled buttons. No card script or dialog answer is set at this
    // point, so both have to refuse before they open anything.
    EXPECT_FALSE(form->AddContractor());
    EXPECT_FALSE(form->DeleteContractor(0));

    QString message;
    ScriptCard([&](TContractor& contractor, const TContractorEditorSetup& setup) {
        bool saved = true;
        setup.OnSave(contractor, message, saved);
        return saved;
    });
    // The card was opened, but the result tells whether the contractor was saved. The opener of
    // the main window differs: it returns true once the card was shown.
    EXPECT_FALSE(form->EditContractor(0));
    EXPECT_EQ(message, S("Tylko podgląd - brak uprawnień do zmian kontrahentów."));
    TContractor stored;
    // Still stored, so the refused deletion did not reach the database.
    EXPECT_TRUE(Repo->FindById(alfa.Id, stored));
}

TEST_F(ContractorsFormTest, CheckNeedsContractorsWithANumber)
{
    TContractor person;
    person.InitNew();
    person.ShortName = S("Kowalski");
    person.Name = S("Jan Kowalski");
    person.TaxIdType = tiNone;
    person.Address.Line1 = S("ul. Cicha 3");
    Stored(person);
    auto form = Open(true);
    TContractorRegistry registry(nullptr);
    form->SetRegistry(&registry);
    // The button does not depend on what the list holds; the lack of numbers is found on the click
    // and told in the status line, without a question.
    ASSERT_TRUE(form->CheckButton()->isEnabled());
    form->CheckButton()->click();
    EXPECT_EQ(form->StatusText(), S("Brak aktywnych kontrahentów z NIP-em lub numerem VAT UE na liście."));
    EXPECT_TRUE(form->StatusIsError());
}

TEST_F(ContractorsFormTest, TheQuestionOffersTheFocusedRowAndAllWithAllAsDefault)
{
    Stored(NipContractor("Alfa", kNipA));
    Stored(NipContractor("Beta", kNipB));
    Stored(NipContractor("Gamma", kNipC));
    auto form = Open(true);
    TContractorRegistry registry(nullptr);
    form->SetRegistry(&registry);
    // All three names contain an "a", so every row stays, but the list still counts as narrowed.
    // That is what brings the closing sentence of the message.
    form->SearchEdit()->setText(S("a"));
    {
        auto answer = AnswerDialogs(mrCancel);
        form->CheckButton()->click();
    }
    ASSERT_EQ(Dialogs.size(), 1);
    // Yes stands for the focused row and No for all the rows shown, so code that reads the answer
    // must not take No for a refusal; Cancel is the refusal.
    EXPECT_EQ(LastDialog.ButtonCaption(dbYes), S("Zaznaczeni (1)"));
    EXPECT_EQ(LastDialog.ButtonCaption(dbNo), S("Wszyscy (3)"));
    EXPECT_EQ(LastDialog.DefaultButton, dbNo);
    // A Polish NIP costs one query to the VAT list and one to REGON, and none to VIES. For all
    // three only the number of NIPs is compared, and the rest of that line is left open.
    EXPECT_TRUE(LastDialog.Message.startsWith(
        S("Zaznaczeni kontrahenci: 1 (NIP-ów: 1 - zapytań do Wykazu VAT: 1, do REGON: 1, do VIES: 0).\r\nWszyscy "
          "wyświetleni: 3 (NIP-ów: 3")))
        << LastDialog.Message.toStdString();
    EXPECT_TRUE(LastDialog.Message.endsWith(
        S("\r\nLista jest zawężona (wyszukiwanie lub filtr) - „wszyscy” to tylko wyświetleni.")));
    EXPECT_FALSE(form->Busy()) << "Anuluj starts nothing";
}

// ---- the check over local registry servers ---------------------------------------------------

class ContractorsCheckTest : public ContractorsFormTest, protected TLocalRegistries {
protected:
    void SetUp() override
    {
        ContractorsFormTest::SetUp();
        // Answers each NIP it is asked for as an active VAT payer. The handler runs on the
        // server's side and captures nothing, so it shares no data with the test.
        Vat = std::make_unique<THttpTestServer>([](const httplib::Request& request, httplib::Response& response) {
            const QStringList nips = QString::fromStdString(request.path).section(u'/', -1).split(u',');
            // The numbers are the last part of the path, separated by commas: ".../A,B" gives
            // "A,B" and then two entries. A single arg() fills every %1 of an entry with the same
            // number.
            QStringList entries;
            for (const QString& nip : nips)
                entries << QStringLiteral(R"({"identifier":"%1","subjects":[{"name":"Firma %1","statusVat":"Czynny",)"
                                          R"("nip":"%1","accountNumbers":[]}]})")
                               .arg(nip);
            response.set_content(QStringLiteral(R"({"result":{"entries":[%1],"requestId":"r-1",)"
                                                R"("requestDateTime":"15-03-2026 09:00:00"}})")
                                     .arg(entries.join(u','))
                                     .toStdString(),
                                 "application/json");
        });
        // Gives the same valid answer whatever number is asked for.
        Vies = std::make_unique<THttpTestServer>([](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"countryCode":"PL","vatNumber":"1","valid":true,"requestIdentifier":"W",)"
                                 R"("requestDate":"2026-03-15T08:00:00Z"})",
                                 "application/json");
        });
        // Comes after both servers, whose addresses the clients take, and after the base SetUp,
        // which makes the repository and the connection.
        StartRegistries(Repo.get(), Conn(), Host.Company.Id);
        Stored(NipContractor("Alfa", kNipA));
        Stored(NipContractor("Beta", kNipB));
    }
    void TearDown() override
    {
        // The worker has to end and its queued results have to run while the registry, the history
        // and the database still exist. Only then are they taken down, the database last.
        QThreadPool::globalInstance()->waitForDone();
        ProcessPendingEvents();
        StopRegistries();
        ContractorsFormTest::TearDown();
    }
    // Waits for the worker and runs what it queued.
    static void FinishWorker()
    {
        // The order matters: results queued by the worker are run only by the second call, so
        // processing events first could miss them.
        QThreadPool::globalInstance()->waitForDone();
        ProcessPendingEvents();
    }
};

TEST_F(ContractorsCheckTest, TheCheckRunsOnAWorkerAndSavesTheStatus)
{
    auto form = Open(true);
    form->SetRegistry(Registry.get());
    form->SetHistory(History.get());
    // With false the check takes the whole list: both contractors have a status at the end.
    ASSERT_TRUE(form->CheckRegistries(false));
    // Cannot fail by timing: even if the worker is already done, the form learns of it only when
    // this thread processes its events.
    EXPECT_TRUE(form->Busy());
    EXPECT_EQ(form->CheckButton()->text(), S("Przerwij"));
    // Nothing may be added while the check runs.
    EXPECT_FALSE(form->AddContractorButton()->isEnabled());
    FinishWorker();
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(form->CheckButton()->text(), S("Sprawdź w rejestrach"));
    EXPECT_TRUE(form->StatusText().startsWith(S("Status VAT sprawdzony: "))) << form->StatusText().toStdString();
    for (const TContractor& c : form->Contractors()) {
        EXPECT_EQ(c.VatStatus, vsActive) << c.ShortName.toStdString();
        EXPECT_TRUE(c.VatStatusDate.isValid());
    }
    // Counted in the table itself, since the rows above could have been changed in memory only.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kontrahent WHERE data_statusu_vat IS NOT NULL")), S("2"));
    SaveSnapshot(form.get(), S("contractors-after-check"));
}

TEST_F(ContractorsCheckTest, CloseDuringACheckWaitsForTheResults)
{
    auto form = Open(true);
    form->SetRegistry(Registry.get());
    // Shown, because the test follows isVisible() through the close.
    form->show();
    ASSERT_TRUE(form->CheckRegistries(false));
    {
        // Cancel leaves the check running and the window open, as if the close had not been asked
        // for.
        auto answer = AnswerDialogs(mrCancel);
        EXPECT_FALSE(form->close()) << "Czekaj";
    }
    EXPECT_TRUE(form->isVisible());
    {
        auto answer = AnswerDialogs(mrYes);
        // Yes also gives false: this close is refused, and the form closes itself later.
        EXPECT_FALSE(form->close());
    }
    EXPECT_EQ(LastDialog.ButtonCaption(dbYes), S("Przerwij i zamknij"));
    EXPECT_TRUE(form->isVisible()) << "the window stays until the results are saved";
    // The check is only marked for stopping here; the form stays busy until the results received
    // so far are saved.
    EXPECT_TRUE(form->CheckCancelling());
    EXPECT_EQ(form->StatusText(),
              S("Przerywanie sprawdzania - okno zamknie się po zapisaniu wyników otrzymanych do tej pory."));
    // Runs the handler that saves the results and then carries out the close put off above.
    FinishWorker();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Busy());

    // Without a check the window closes at once.
    form->show();
    EXPECT_TRUE(form->close());
}

} // namespace
