/*
 * Runs the invoice tables and their repository against a live SQLite database. The schema tests
 * check that migrations reach step 13, that named constraints refuse bad rows and that an older
 * database keeps its counters. The repository tests build an invoice in memory, store it as a
 * draft, usually issue it to give it a number, then read it back through the repository or with
 * plain SQL. Both suites are aliases of one fixture, which supplies the connection and the
 * repository. Many checks compare whole Polish messages, so rewording an error breaks them.
 */
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/InvoiceValidator.h"

namespace vendaro::test {
namespace {

using InvoiceSchemaTest = InvoiceDbTest;
using InvoiceRepositoryTest = InvoiceDbTest;

// Ties the migrator's step count to what SQLite really holds: the version, the file's integrity
// and the tables are checked separately, because a recorded version alone does not prove that the
// tables exist.
TEST_F(InvoiceSchemaTest, FreshDatabaseReachesTheLastStepSoundly)
{
    // A further migration step in this module has to raise this number, and the same number in the
    // upgrade test below.
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), kInvoicesMigrationModule), 13);
    EXPECT_EQ(Text(Conn(), S("PRAGMA integrity_check")), S("ok"));
    EXPECT_TRUE(InvoiceTablesExist(Conn()));
    for (const char* table : {"faktura_rob", "faktura_podmiot_kontakt_rob", "faktura_seria_towar",
                              "faktura_cykliczna_wystawienie", "faktura_proforma_email"})
        EXPECT_TRUE(TableExists(Conn(), S(table))) << table;
    // SQLite keeps the text of the CREATE statement, so this reads the limit in force on the table
    // itself: numbering periods 1 to 4.
    EXPECT_TRUE(Text(Conn(), S("SELECT sql FROM sqlite_master WHERE name = 'faktura_seria'"))
                    .contains(S("okres_numeracji BETWEEN 1 AND 4")));
    EnsureInvoiceTables(Conn()); // nothing pending: no change, no failure
    // The cast gives the null a connection pointer type, which selects the pointer form of the
    // function rather than the reference form used above.
    EXPECT_EQ(Raised<EArgumentNilError>([] { EnsureInvoiceTables(static_cast<TDbConnection*>(nullptr)); }),
              S("Tworzenie tabel faktur wymaga połączenia z bazą danych."));
}

// Runs single statements against one saved draft, with no reset in between. A refused statement
// leaves the data as it was, but an accepted one stays. The order therefore matters: the two
// correction cases expect a row that is not yet KOR, so they come before the update that turns it
// into KOR and is accepted.
TEST_F(InvoiceSchemaTest, NamedConstraintsRefuseTheirEdgeRows)
{
    const int id = SavedDraft();
    struct Case {
        const char* Sql;
        const char* Constraint; // empty: must pass
    };
    const QString f = QString::number(id);
    // Several cases sit right at a limit: numbering period 5 is refused and 4 passes, line number
    // 0 is refused and 1 passes. Each refused statement names the constraint that has to stop it,
    // so the names are part of what is tested.
    const Case cases[] = {
        {"UPDATE faktura SET stan = 2, numer = NULL WHERE id = %1", "ck_faktura_numer"},
        {"UPDATE faktura SET stan = 4, numer = 'X' WHERE id = %1", "ck_faktura_stan"},
        {"UPDATE faktura SET okres_od = '2026-03-01 00:00:00.000' WHERE id = %1", "ck_faktura_okres"},
        {"UPDATE faktura SET zwolnienie = 1, podstawa_zwolnienia = NULL WHERE id = %1", "ck_faktura_zwolnienie"},
        {"UPDATE faktura SET zwolnienie = 4, podstawa_zwolnienia = 'x' WHERE id = %1", "ck_faktura_zwolnienie"},
        {"UPDATE faktura SET typ_korekty = 1 WHERE id = %1", "ck_faktura_typ_korekty"},
        {"UPDATE faktura SET przyczyna_korekty = 'x' WHERE id = %1", "ck_faktura_przyczyna_korekty"},
        {"UPDATE faktura SET rodzaj_faktury = 'KOR', typ_korekty = 3, przyczyna_korekty = 'x' WHERE id = %1", ""},
        {"INSERT INTO faktura_podsumowanie (id_faktura, kategoria, netto, podatek) VALUES (%1, '6_1', 1, 1)",
         "ck_faktura_podsumowanie_podatek"},
        {"INSERT INTO faktura_podsumowanie (id_faktura, kategoria, netto) VALUES (%1, '12', 1)",
         "ck_faktura_podsumowanie_kategoria"},
        {"INSERT INTO faktura_wiersz (id_faktura, nr_wiersza, stawka_vat) VALUES (%1, 7, '23%')",
         "ck_faktura_wiersz_stawka"},
        {"INSERT INTO faktura_wiersz (id_faktura, nr_wiersza, stawka_vat) VALUES (%1, 7, '0')",
         "ck_faktura_wiersz_stawka"},
        {"INSERT INTO faktura_wiersz (id_faktura, nr_wiersza) VALUES (%1, 0)", "ck_faktura_wiersz_numer"},
        {"INSERT INTO faktura_wiersz (id_faktura, nr_wiersza, stan_przed) VALUES (%1, 1, 1)", ""},
        {"INSERT INTO faktura_podmiot (id_faktura, rodzaj, rola) VALUES (%1, 3, 12)", "ck_faktura_podmiot_rola"},
        {"INSERT INTO faktura_podmiot (id_faktura, rodzaj, kolejnosc, udzial) VALUES (%1, 3, 5, 100.5)",
         "ck_faktura_podmiot_udzial"},
        {"INSERT INTO faktura_termin_platnosci (id_faktura, kolejnosc, ilosc, jednostka) VALUES (%1, 1, 7, 'dni')",
         "ck_faktura_termin_platnosci_dane"},
        {"INSERT INTO faktura_wplata (id_faktura, data_zaplaty, kwota) VALUES (%1, '2026-03-05 00:00:00.000', 0)",
         "ck_faktura_wplata_kwota"},
        {"INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, plik_xml, skrot_pliku) VALUES (%1, 'PROD', 3, "
         "'x', 'h')",
         "ck_faktura_ksef_numer"},
        {"INSERT INTO faktura_seria (id_firma, rodzaj_faktury, symbol, wzorzec, okres_numeracji) VALUES (1, 'VAT', "
         "'D', '{NR}', 5)",
         "ck_faktura_seria_okres"},
        {"INSERT INTO faktura_seria (id_firma, rodzaj_faktury, symbol, wzorzec, okres_numeracji) VALUES (1, 'VAT', "
         "'D', '{NR}', 4)",
         ""},
    };
    for (const Case& c : cases) {
        // The two series inserts have no placeholder, and arg on such a string would make Qt print
        // a warning. In a rate such as '23%' the percent sign is followed by a quote, not a digit,
        // so arg leaves it alone.
        const QString sql = S(c.Sql).contains(S("%1")) ? S(c.Sql).arg(f) : S(c.Sql);
        if (*c.Constraint == 0) {
            EXPECT_NO_THROW(Conn().ExecDirect(sql)) << c.Sql;
            continue;
        }
        // Caught by hand because the message matters: SQLite puts the constraint's name in it, and
        // a row refused by some other constraint must count as a failure.
        try {
            Conn().ExecDirect(sql);
            // This records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.Sql;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(S(c.Constraint))) << c.Sql << " -> " << e.what();
        }
    }
}

// Builds a database that stops at step 11, puts counters in it, and then lets the normal upgrade
// run. The counters must survive, since losing them would start the numbering again and repeat
// numbers already used.
TEST_F(InvoiceSchemaTest, EleventhStepDatabaseGetsTheLastTwoAndKeepsItsCounters)
{
    TTempDatabase old;
    TDbConnection& c = old.Connection();
    const int company = AddCompany(c, "Stara firma", "5261040828");
    for (const QString& module : {S("Firmy"), S("Kontrahenci"), S("DokumentyRobocze")}) {
        QString error;
        ASSERT_TRUE(TDbMigrator::Global().MigrateModule(c, module, error)) << error.toStdString();
    }
    // A migrator of its own that knows just the first 11 steps. The global one would go straight
    // to step 13 and leave nothing to upgrade.
    TDbMigrator eleven;
    RegisterInvoiceMigrations(eleven, 11);
    QString error;
    ASSERT_TRUE(eleven.MigrateModule(c, kInvoicesMigrationModule, error)) << error.toStdString();
    c.ExecDirect(S("INSERT INTO faktura_seria (id_firma, rodzaj_faktury, symbol, wzorzec, okres_numeracji) VALUES "
                   "(%1, 'VAT', 'FV', 'FV/{NR}/{MM}/{RRRR}', 1)").arg(company));
    // The series id 1 is written out because the insert above made the first row of a new table.
    // No day is given here; after the upgrade the row must read as day 0.
    c.ExecDirect(S("INSERT INTO faktura_seria_licznik (id_faktura_seria, rok, miesiac, ostatni_numer) VALUES (1, "
                   "2026, 2, 41)"));
    c.ExecDirect(S("INSERT INTO faktura_proforma_licznik (id_firma, rok, miesiac, ostatni_numer) VALUES (%1, 2026, "
                   "2, 9)").arg(company));
    // Proves the starting point: before the upgrade period 4 is refused, so its acceptance further
    // down comes from the new steps.
    EXPECT_THROW(c.ExecDirect(S("UPDATE faktura_seria SET okres_numeracji = 4")), Exception);

    EnsureInvoiceTables(c);
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(c, kInvoicesMigrationModule), 13);
    // Last number 41, day 0, row id 1: the counter kept its value and its id, and gained a day of
    // 0.
    EXPECT_EQ(Text(c, S("SELECT ostatni_numer || '/' || dzien || '/' || id FROM faktura_seria_licznik")), S("41/0/1"));
    EXPECT_EQ(Text(c, S("SELECT ostatni_numer || '/' || dzien FROM faktura_proforma_licznik")), S("9/0"));
    EXPECT_NO_THROW(c.ExecDirect(S("UPDATE faktura_seria SET okres_numeracji = 4")));
    EXPECT_EQ(Text(c, S("PRAGMA integrity_check")), S("ok"));
    // Day 32 lies outside the range allowed for the new column.
    EXPECT_THROW(c.ExecDirect(S("INSERT INTO faktura_seria_licznik (id_faktura_seria, rok, miesiac, dzien) VALUES "
                                "(1, 2026, 3, 32)")),
                 Exception);
    TInvoiceRepository repo(&c, company);
    TInvoiceSeries series;
    ASSERT_TRUE(repo.FindSeriesById(1, series));
    // The value 4 written by plain SQL above reads back through the repository as the daily
    // period, which ties the stored number to the enum.
    EXPECT_EQ(series.Period, npDaily);
}

// Fills the invoice's child lists, saves once and loads once. Several lists go in deliberately
// untidy, with blank contacts and mixed kinds, so the test also fixes what saving drops and in
// which order reading returns rows.
TEST_F(InvoiceRepositoryTest, FourteenArraysRoundTrip)
{
    TInvoice inv = Draft();
    inv.Kind = ikSettlement;
    inv.CurrencyCode = S("eur");
    inv.ExchangeRate = 4.2512;
    inv.Notes = S("Uwagi wewnętrzne");
    TInvoiceLine second = SaleLine(2, "Towar", 1.5, 10.1, "8");
    second.Gtu = S("GTU_06");
    second.SaleDate = QDate(2026, 3, 4);
    inv.Lines.append(second);
    inv.OrderLines.append(SaleLine(1, "Zamówienie", 1, 1000));
    TInvoiceParty third = Buyer("Odbiorca", "1100000000");
    third.Role = rlRecipient;
    // Two of the four contacts are blank. Saving drops them and keeps the order of the rest, so
    // the phone 123 moves from index 3 to index 1.
    third.Contacts = {TPartyContact{}, TPartyContact{S("a@b.pl"), {}}, TPartyContact{}, TPartyContact{{}, S("123")}};
    inv.Parties.append(MakePartyEntry(ipkThirdParty, third));
    inv.Parties.append(MakePartyEntry(ipkThirdParty, Buyer("Płatnik", "5260250995")));
    inv.Advances.append(TInvoiceAdvanceRef{0, S("ZAL/1/02/2026"), {}});
    inv.AdvancePayments.append(TInvoiceAdvancePayment{QDate(2026, 2, 1), M("100"), 4.3});
    // The delivery note stands between two orders. Reading groups by kind, so it comes back first,
    // followed by Z/1 and Z/2 in the order they were given.
    inv.Documents = {{idkOrder, S("Z/1"), QDate(2026, 2, 1)}, {idkDeliveryNote, S("WZ/1"), {}},
                     {idkOrder, S("Z/2"), {}}};
    inv.Descriptions.append(TInvoiceDescription{1, S("Kolor"), S("czarny")});
    inv.Settlements = {{sekCharge, M("10"), S("Transport")}, {sekDeduction, M("5"), S("Rabat")}};
    // Both forms of a term: a fixed date, and a count with a unit and a starting event. The schema
    // test above shows that the count and unit without the event are refused.
    inv.PaymentTerms = {{QDate(2026, 3, 19), 0, {}, {}}, {{}, 7, S("dni"), S("od doręczenia")}};
    inv.Payments.append(TInvoicePayment{M("50"), QDate(2026, 3, 5), pfCard, {}});
    // The factor's account is put first on purpose, to show that reading does not simply return
    // the order of the list.
    inv.BankAccounts = {{true, S("PL61109010140000071219812874"), {}, 0, {}, {}},
                        {false, S("61109010140000071219812874"), S("WBKPPLPP"), 1, S("Bank"), S("główny")}};
    TInvoiceNewVehicle vehicle;
    vehicle.LineNo = 2;
    vehicle.ApprovalDate = QDate(2026, 1, 10);
    vehicle.Kind = 1;
    vehicle.MileageOrHours = S("1200");
    vehicle.Vin = S("WVWZZZ1JZXW000001");
    inv.NewVehicles.append(vehicle);
    // Save works on the caller's object and writes the new id into it, which the Load below relies
    // on.
    Repo().Save(inv, S("anna"));

    const TInvoice back = Repo().Load(inv.Id);
    EXPECT_EQ(back.Version, 0);
    EXPECT_EQ(back.CurrencyCode, S("EUR"));
    EXPECT_EQ(back.CreatedBy, S("anna"));
    // Exact equality holds only if the clock stands still between the save and this line.
    EXPECT_EQ(back.CreatedAt, Clock::Now());
    EXPECT_EQ(back.Notes, inv.Notes);
    ASSERT_EQ(back.Lines.size(), 2);
    EXPECT_EQ(back.Lines[1].Gtu, S("GTU_06"));
    EXPECT_EQ(back.Lines[1].SaleDate, QDate(2026, 3, 4));
    // 1.5 pieces at 10.10 give 15.15.
    EXPECT_EQ(back.Lines[1].NetValue, M("15.15"));
    EXPECT_EQ(back.OrderLines.size(), 1);
    EXPECT_EQ(back.Summary.size(), inv.Summary.size());
    EXPECT_EQ(back.TotalVatPln, inv.TotalVatPln);
    // The draft's own buyer and the two third parties. No seller is here yet; it is added when the
    // invoice is issued.
    ASSERT_EQ(back.Parties.size(), 3);
    EXPECT_EQ(back.Parties[1].Party.Role, rlRecipient);
    ASSERT_EQ(back.Parties[1].Party.Contacts.size(), 2);
    EXPECT_EQ(back.Parties[1].Party.Contacts[1].Phone, S("123"));
    EXPECT_EQ(back.Advances.size(), 1);
    EXPECT_EQ(back.AdvancePayments[0].Amount, M("100"));
    ASSERT_EQ(back.Documents.size(), 3);
    EXPECT_EQ(back.Documents[0].Kind, idkDeliveryNote);
    EXPECT_EQ(back.Documents[2].Number, S("Z/2"));
    EXPECT_EQ(back.Descriptions[0].Value, S("czarny"));
    ASSERT_EQ(back.Settlements.size(), 2);
    EXPECT_EQ(back.Settlements[1].Kind, sekDeduction);
    EXPECT_EQ(back.PaymentTerms[1].StartEvent, S("od doręczenia"));
    EXPECT_EQ(back.Payments[0].Form, pfCard);
    ASSERT_EQ(back.BankAccounts.size(), 2);
    EXPECT_FALSE(back.BankAccounts[0].Factor); // the seller's own accounts first
    EXPECT_EQ(back.BankAccounts[0].Swift, S("WBKPPLPP"));
    EXPECT_EQ(back.NewVehicles[0].Vin, vehicle.Vin);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_podmiot WHERE rodzaj = 3 AND kolejnosc = 1")), S("1"));
    // Both accounts have place 1, so the factor's accounts and the seller's are numbered
    // separately, each from 1.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_rachunek WHERE kolejnosc = 1")), S("2"));
    // The sums of charges (10) and deductions (5) are stored in the header as well as in their
    // rows. No id is needed in the query, as this is the sole invoice in the database.
    EXPECT_EQ(Text(Conn(), S("SELECT suma_obciazen || '/' || suma_odliczen FROM faktura")), S("10/5"));

    TInvoice other;
    // A repository sees the invoices of its own company alone, even over the same connection and
    // with a valid id.
    TInvoiceRepository otherCompany(&Conn(), AddCompany(Conn(), "Inna", "1100000000"));
    EXPECT_FALSE(otherCompany.FindById(inv.Id, other));
}

// Two copies of one draft stand for two open windows. Both carry version 0; the first save raises
// the stored version to 1, so the second copy no longer matches and is refused.
TEST_F(InvoiceRepositoryTest, StaleSaveIsAConflictAndChangesNothing)
{
    TInvoice first = Repo().Load(SavedDraft());
    TInvoice second = first;
    first.Notes = S("pierwszy");
    Repo().Save(first, S("anna"));
    EXPECT_EQ(first.Version, 1);
    second.Notes = S("drugi");
    EXPECT_EQ(Raised<EInvoiceConflict>([&] { Repo().Save(second, S("jan")); }),
              S("Faktura została zmieniona w międzyczasie (inne okno lub stanowisko) - zmian nie zapisano. Wczytaj "
                "fakturę ponownie."));
    EXPECT_EQ(Repo().Load(first.Id).Notes, S("pierwszy"));
    // The refused save must not touch the caller's version either; a raised one could let a
    // repeated save overwrite the other user's work.
    EXPECT_EQ(second.Version, 0);
}

// Follows issuing from number to notification: numbers run within a month, the seller's data is
// filled in, and the hooks are called in a fixed order.
TEST_F(InvoiceRepositoryTest, IssueNumbersInTheMonthAndCallsTheHooks)
{
    QStringList calls;
    FillProvider<InvoiceStateHookProvider>(
        [&](TInvoiceRepository&, const TInvoice& inv, bool removed, const QString& user) {
            calls << S("stan:%1:%2:%3").arg(inv.Number).arg(removed).arg(user);
            // Thrown after the call is noted. Issue must still return the invoice and call the
            // second hook, so a failing module cannot undo or block an issued number.
            throw Exception(S("awaria modułu"));
        });
    FillProvider<InvoiceIssuedHookProvider>([&](TInvoiceRepository&, const TInvoice& inv, bool, const QString&) {
        calls << S("wystawiona:") + inv.Number;
    });
    // The spaces around the user name are trimmed before it is stored and passed to the hooks.
    const TInvoice issued = Repo().Issue(SavedDraft(), S(" anna "));
    EXPECT_EQ(issued.Number, S("FV/1/03/2026"));
    EXPECT_EQ(issued.State, isIssued);
    EXPECT_EQ(issued.IssuedBy, S("anna"));
    EXPECT_EQ(issued.PartyOf(ipkSeller).TaxId, S("5261040828"));
    EXPECT_EQ(issued.Parties.first().Kind, ipkSeller);
    EXPECT_EQ(issued.Bdo, S("000012345"));
    EXPECT_EQ(issued.TotalGross, M("246"));
    // The 0 is the removed flag as text. The list is compared here because the hooks stay
    // installed and the later issues add to it.
    EXPECT_EQ(calls, (QStringList{S("stan:FV/1/03/2026:0:anna"), S("wystawiona:FV/1/03/2026")}));
    EXPECT_EQ(Repo().Issue(SavedDraft(), S("anna")).Number, S("FV/2/03/2026"));
    // April starts again from 1, and the simplified invoice below still gets 3 for March: the
    // months count independently, and this kind shares its series with ordinary VAT invoices.
    EXPECT_EQ(Repo().Issue(SavedDraft(Draft(QDate(2026, 4, 1))), S("anna")).Number, S("FV/1/04/2026"));

    TInvoice simplified = Draft();
    simplified.Kind = ikSimplified;
    simplified = Repo().Issue(SavedDraft(simplified), S("anna"));
    EXPECT_EQ(simplified.Number, S("FV/3/03/2026"));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Save(simplified, S("x")); }),
              S("Wystawionej faktury nie można zmieniać - błędy poprawia się fakturą korygującą."));
    // Without an id the invoice looks new, but its state is still issued. This reaches the other
    // refusal and shows that Save cannot be used to bring in an issued invoice.
    simplified.Id = 0;
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Save(simplified, S("x")); }),
              S("Zapisać można tylko fakturę roboczą - do wystawienia służy Issue."));
}

// The second repository has its own connection and no knowledge of the first one's numbers, so it
// can continue with 2 only by reading the counter from the database. The two calls run one after
// the other, not at the same time.
TEST_F(InvoiceRepositoryTest, TwoConnectionsTakeConsecutiveNumbers)
{
    const int a = SavedDraft();
    const int b = SavedDraft();
    // Declared before the repository that uses it, so it is destroyed after it.
    std::unique_ptr<TDbConnection> other = FDb.OpenAnother();
    TInvoiceRepository second(other.get(), FCompanyId);
    EXPECT_EQ(Repo().Issue(a, S("anna")).NumberInSeries, 1);
    EXPECT_EQ(second.Issue(b, S("jan")).NumberInSeries, 2);
    EXPECT_EQ(Text(Conn(), S("SELECT ostatni_numer FROM faktura_seria_licznik")), S("2"));
}

// A draft may be saved incomplete; the checks come at issuing. When they fail, the state, the
// counter and the parties must be as they were before the call.
TEST_F(InvoiceRepositoryTest, FailedValidationLeavesNoTrace)
{
    TInvoice inv = Draft();
    inv.Parties.clear();
    // A name made of spaces counts as missing.
    inv.Lines[0].Name = S("  ");
    const int id = SavedDraft(inv);
    bool hooked = false;
    FillProvider<InvoiceStateHookProvider>(
        [&](TInvoiceRepository&, const TInvoice&, bool, const QString&) { hooked = true; });
    try {
        Repo().Issue(id, S("anna"));
        ADD_FAILURE() << "issued";
    } catch (const EInvoiceValidation& e) {
        // The faults are gathered into one message, one to a line, instead of stopping at the
        // first.
        EXPECT_EQ(e.Message(), S("Faktury nie można wystawić:\r\nBrak danych nabywcy.\r\nBrak nazwy towaru lub usługi."));
    }
    EXPECT_EQ(Repo().GetState(id), isDraft);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_seria_licznik")), S("0"));
    // The draft was saved without parties and issuing adds the seller, so a row here would be left
    // over from the failed attempt.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_podmiot")), S("0"));
    EXPECT_FALSE(hooked);
}

// A number typed by hand is kept but does not move the counter. The next automatic number is then
// 1 again, collides with the typed one and is refused, until the user sets the last number.
TEST_F(InvoiceRepositoryTest, ANumberAlreadyTakenIsRefusedByName)
{
    TInvoice typed = Draft();
    typed.Number = S("FV/1/03/2026");
    Repo().Issue(SavedDraft(typed), S("anna"));
    const int next = SavedDraft();
    const QString message = Raised<EInvoiceError>([&] { Repo().Issue(next, S("anna")); });
    EXPECT_TRUE(message.contains(S("FV/1/03/2026"))) << message.toStdString();
    EXPECT_TRUE(message.contains(S("\"Ostatni wystawiony numer\""))) << message.toStdString();
    EXPECT_EQ(Repo().GetState(next), isDraft);
    TInvoiceSeries series;
    ASSERT_TRUE(Repo().FindDefaultSeries(ikVat, series));
    // Still 0: neither the typed number nor the refused attempt moved the March counter.
    EXPECT_EQ(Repo().GetLastNumber(series, QDate(2026, 3, 5)), 0);
    // The date picks the counter to set, here March 2026. With 1 recorded as used, the same draft
    // now gets 2.
    Repo().SetLastNumber(series, QDate(2026, 3, 5), 1);
    EXPECT_EQ(Repo().Issue(next, S("anna")).Number, S("FV/2/03/2026"));
}

TEST_F(InvoiceRepositoryTest, CancelDeleteAndCorrection)
{
    const int issued = Repo().Issue(SavedDraft(), S("anna")).Id;
    const int withKsef = Repo().Issue(SavedDraft(), S("anna")).Id;
    // Written straight into the table so that nothing has to be sent. This row is the sole
    // difference between the two invoices, and it alone makes Cancel refuse.
    Conn().ExecDirect(S("INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, plik_xml, skrot_pliku) VALUES "
                        "(%1, 'TEST', 4, 'x', 'h')").arg(withKsef));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Cancel(withKsef, S("anna")); }),
              S("Faktura została przesłana do KSeF - nie można jej anulować, wystaw fakturę korygującą."));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Delete(issued); }),
              S("Usunąć można tylko fakturę roboczą - wystawioną można anulować albo skorygować."));

    // Taken before the cancellation below, because a cancelled invoice can no longer be corrected.
    const TInvoice correction = Repo().NewCorrection(issued);
    EXPECT_EQ(correction.Kind, ikCorrection);
    // The single original line appears twice, as it was before and as it will be after. The first
    // is marked as before and points to the id of the line it corrects.
    ASSERT_EQ(correction.Lines.size(), 2);
    EXPECT_TRUE(correction.Lines[0].Before);
    EXPECT_EQ(correction.Lines[0].CorrectedLineId, Repo().Load(issued).Lines[0].Id);
    EXPECT_EQ(correction.Corrected[0].Number, S("FV/1/03/2026"));
    EXPECT_EQ(correction.IssuePlace, S("Warszawa")); // from the company's address

    Repo().Cancel(issued, S("anna"));
    EXPECT_EQ(Repo().GetState(issued), isCancelled);
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().NewCorrection(issued); }),
              S("Korygować można tylko wystawioną fakturę."));
    const int draft = SavedDraft();
    Repo().Delete(draft);
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().Load(draft); }),
              S("Faktura o identyfikatorze %1 nie istnieje w tej firmie.").arg(draft));
    // Deleting the draft takes its lines with it, leaving no orphan rows.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_wiersz WHERE id_faktura = %1").arg(draft)), S("0"));
}

TEST_F(InvoiceRepositoryTest, ListPaymentsAndDueDates)
{
    TInvoice paid = Draft(QDate(2026, 3, 2));
    paid.PaymentStatus = psPaid;
    paid.PaymentDate = QDate(2026, 3, 2);
    // The later term comes first in the list; the due date shown must be the earlier one, 16
    // March.
    paid.PaymentTerms = {{QDate(2026, 3, 20), 0, {}, {}}, {QDate(2026, 3, 16), 0, {}, {}}};
    const int a = Repo().Issue(SavedDraft(paid), S("anna")).Id;
    const int b = SavedDraft();

    TInvoiceListItems items = Repo().List({});
    ASSERT_EQ(items.size(), 2);
    // The later invoice is listed first.
    EXPECT_EQ(items[0].Id, b);
    EXPECT_EQ(items[0].Outstanding, Money());
    // No payment was registered for this invoice: its paid status alone makes the full 246 count
    // as paid.
    EXPECT_EQ(items[1].Paid, M("246"));
    EXPECT_EQ(items[1].Outstanding, Money());
    EXPECT_EQ(items[1].DueDate, QDate(2026, 3, 16));
    EXPECT_EQ(items[1].BuyerName, S("Hurtownia Elektronika Sp. z o.o."));

    TInvoiceReceivedPayment payment;
    payment.InvoiceId = a;
    payment.Amount = M("10");
    payment.PaymentDate = QDate(2026, 3, 6);
    payment.Description = QString(256, u'x');
    Repo().RegisterPayment(payment, S("anna"));
    EXPECT_GT(payment.Id, 0);
    // 246 due less 256 paid gives -10: an overpayment is accepted and shown as a negative amount.
    EXPECT_EQ(Repo().List({}).at(1).Outstanding, M("-10"));
    EXPECT_EQ(Repo().PaidAmount(a), M("256"));
    // The paid status dated 2 March counts as one payment, the 10 of 6 March as the other.
    EXPECT_EQ(Repo().GetPaymentsInPeriod(QDate(2026, 3, 1), QDate(2026, 3, 31)).size(), 2);

    TInvoiceListFilter filter;
    // The end date is included: the invoice of 2 March is found and the later draft is not.
    filter.DateTo = QDate(2026, 3, 2);
    EXPECT_EQ(Repo().List(filter).size(), 1);
    filter = {};
    // The search ignores case and matches inside the buyer's name, Hurtownia Elektronika.
    filter.Text = S("elektronika");
    EXPECT_EQ(Repo().List(filter).size(), 2);

    TInvoiceReceivedPayment draftPayment = payment;
    // Cleared so that the copy does not carry the id of the payment already registered.
    draftPayment.Id = 0;
    draftPayment.InvoiceId = b;
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().RegisterPayment(draftPayment, S("anna")); }),
              S("Zapłatę można zarejestrować tylko dla wystawionej faktury."));
    Repo().DeletePayment(payment.Id);
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().DeletePayment(payment.Id); }),
              S("Zapłata o identyfikatorze %1 nie istnieje w tej firmie.").arg(payment.Id));
}

// An unfinished invoice is kept in its own set of tables. The two parent rows are inserted by hand
// because StoreDraft fills an existing working copy and refuses an unknown one.
TEST_F(InvoiceRepositoryTest, DraftWorkingCopyRoundTrip)
{
    Conn().ExecDirect(S("INSERT INTO dokument_roboczy (typ_dokumentu, id_firma, uzytkownik, rozpoczeto, "
                        "zmieniono) VALUES ('FAKTURA', %1, 'anna', '2026-03-05 00:00:00.000', "
                        "'2026-03-05 00:00:00.000')").arg(FCompanyId));
    const int draftId = Text(Conn(), S("SELECT MAX(id) FROM dokument_roboczy")).toInt();
    Conn().ExecDirect(S("INSERT INTO faktura_rob (id_dokument_roboczy) VALUES (%1)").arg(draftId));
    const int header = Text(Conn(), S("SELECT MAX(id) FROM faktura_rob")).toInt();
    TInvoice inv = Draft();
    TInvoiceParty buyer = Buyer();
    buyer.Contacts = {TPartyContact{S("k@firma.pl"), {}}};
    inv.SetParty(ipkBuyer, buyer);
    Repo().Calculate(inv);
    Repo().StoreDraft(draftId, header, inv);
    Repo().StoreDraft(draftId, header, inv); // replaces the rows, contacts included
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_podmiot_kontakt_rob")), S("1"));
    const TInvoice back = Repo().LoadDraft(draftId, header);
    // The ids come back as 0, for the invoice and for its line: a working copy has not yet become
    // an invoice.
    EXPECT_EQ(back.Id, 0);
    ASSERT_EQ(back.Lines.size(), 1);
    EXPECT_EQ(back.Lines[0].Id, 0);
    EXPECT_EQ(back.PartyOf(ipkBuyer).Contacts.size(), 1);
    EXPECT_EQ(back.TotalGross, M("246"));
    // One above the highest id, so certain not to exist.
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().StoreDraft(draftId + 1, header, inv); }),
              S("Wersja robocza faktury %1 nie istnieje.").arg(draftId + 1));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura")), S("0"));
}

// What a read of an invoice brings, written out: the batched read of a period
// must give every invoice exactly what reading it alone gives.
QString InvoiceShape(const TInvoice& inv)
{
    // Everything is joined in reading order, so a changed order shows up as a difference just as a
    // changed value does.
    QStringList out{QString::number(inv.Id), inv.Number, inv.IssueDate.toString(Qt::ISODate)};
    for (const TInvoiceLine& l : inv.Lines)
        out << S("line ") + QString::number(l.LineNo) + u' ' + l.Name + u' ' + l.VatRate;
    for (const auto& p : inv.Parties) {
        out << S("party ") + p.Party.Name;
        for (const TPartyContact& c : p.Party.Contacts)
            out << S("contact ") + c.Email + u'/' + c.Phone;
    }
    for (const auto& s : inv.Summary)
        out << S("sum ") + s.Net.ToString() + u' ' + s.Vat.ToString();
    // Terms are compared by count alone, and the flags are printed as 0 or 1, which the searches
    // for "ksef 1" and "outside 1" below depend on.
    out << S("terms ") + QString::number(inv.PaymentTerms.size()) << S("ksef ") + QString::number(inv.Ksef.Exists)
        << S("outside ") + QString::number(inv.Ksef.OutsideKsef);
    return out.join(u'|');
}

// The invoices have different numbers of lines and contacts and different KSeF marks, so a child
// row attached to the wrong invoice in the batched read changes at least one shape.
TEST_F(InvoiceRepositoryTest, IssuedInvoicesOfAPeriodReadAsEachAlone)
{
    TInvoice first = Draft(QDate(2026, 3, 2));
    TInvoiceParty buyer = Buyer("Kontakt Sp. z o.o.", "5260250995");
    buyer.Contacts = {TPartyContact{S("k@firma.pl"), {}}, TPartyContact{{}, S("600100200")}};
    first.SetParty(ipkBuyer, buyer);
    first.Lines.append(SaleLine(2, "Części", 3, 12.5, "8"));
    const int a = IssuedInvoice(first);
    // A draft among the issued ones, with a line and a buyer of its own: not issued, none of its rows read.
    TInvoice draft = Draft(QDate(2026, 3, 3));
    draft.SetParty(ipkBuyer, Buyer("Szkic Sp. z o.o.", "5213017228"));
    draft.Lines.append(SaleLine(2, "Szkic", 1, 99, "23"));
    SavedDraft(draft);
    const int b = IssuedInvoice(Draft(QDate(2026, 3, 4)));
    const int c = IssuedInvoice(Draft(QDate(2026, 3, 5)));
    // 5 January 2026. With the draft above it must be missing from the result, which leaves three.
    IssuedInvoice(Draft(QDate(2026, 3, 5).addMonths(-2))); // before the period
    Conn().ExecDirect(S("INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, plik_xml, skrot_pliku) VALUES "
                        "(%1, 'TEST', 1, 'x', 'h')").arg(b));
    Conn().ExecDirect(S("INSERT INTO faktura_poza_ksef (id_faktura, data_oznaczenia) VALUES (%1, '2026-03-05 10:00:00.000')").arg(c));

    const QList<TInvoice> issued = Repo().GetIssuedInvoices(QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_EQ(issued.size(), 3);
    QStringList batched, alone;
    for (const TInvoice& inv : issued)
        batched << InvoiceShape(inv);
    for (int id : {a, b, c})
        alone << InvoiceShape(Repo().Load(id));
    // The ids were listed by issue date, so this also checks the order of the batched read.
    EXPECT_EQ(batched, alone);
    // These three guard against both reads losing the same data and still agreeing.
    EXPECT_TRUE(batched[0].contains(S("contact /600100200")));
    EXPECT_TRUE(batched[1].contains(S("ksef 1")));
    EXPECT_TRUE(batched[2].contains(S("outside 1")));
    EXPECT_TRUE(Repo().GetIssuedInvoices(QDate(2026, 4, 1), QDate(2026, 4, 30)).isEmpty());
}

// The read for the books: the same invoices and child rows, of a party only
// its kind, contractor, name, tax identifier and address lines, no contacts,
// of the header only what the books look at.
TEST_F(InvoiceRepositoryTest, IssuedInvoicesForTheBooksReadTheirPartiesNarrow)
{
    // The fields outside the narrow read are filled in as well; if they were blank here, finding
    // them empty later would prove nothing.
    TInvoice inv = Draft(QDate(2026, 3, 2));
    TInvoiceParty buyer = Buyer("Kontakt Sp. z o.o.", "5260250995");
    buyer.TaxIdCountry = S("PL");
    buyer.Address.CountryCode = S("PL");
    buyer.Address.Line1 = S("ul. Długa 5");
    buyer.Address.Line2 = S("30-001 Kraków");
    buyer.Eori = S("PL526025099500000");
    buyer.CustomerNo = S("K-17");
    buyer.HasCorrespondenceAddress = true;
    buyer.CorrespondenceAddress.Line1 = S("skr. poczt. 12");
    buyer.Contacts = {TPartyContact{S("k@firma.pl"), S("600100200")}};
    inv.SetParty(ipkBuyer, buyer);
    inv.Lines.append(SaleLine(2, "Części", 3, 12.5, "8"));
    inv.IssuePlace = S("Kraków");
    inv.Notes = S("Uwagi do faktury");
    inv.Footer = S("Stopka");
    // The sale falls in February and the issue in March. The invoice is found in the March read,
    // so the period goes by issue date.
    inv.SaleDate = QDate(2026, 2, 27);
    const int id = IssuedInvoice(inv);

    using TRead = TInvoiceRepository::TIssuedRead;
    const QList<TInvoice> whole = Repo().GetIssuedInvoices(QDate(2026, 3, 1), QDate(2026, 3, 31));
    const QList<TInvoice> books = Repo().GetIssuedInvoices(QDate(2026, 3, 1), QDate(2026, 3, 31), TRead::ForBooks);
    ASSERT_EQ(whole.size(), 1);
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].Id, id);
    // An assertion that ends the test, because the loop below indexes both lists.
    ASSERT_EQ(books[0].Parties.size(), whole[0].Parties.size());
    for (qsizetype i = 0; i < whole[0].Parties.size(); ++i) {
        const TInvoicePartyEntry& w = whole[0].Parties[i];
        const TInvoicePartyEntry& b = books[0].Parties[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.Kind, w.Kind);
        EXPECT_EQ(b.Party.ContractorId, w.Party.ContractorId);
        EXPECT_EQ(b.Party.Name, w.Party.Name);
        EXPECT_EQ(b.Party.TaxIdType, w.Party.TaxIdType);
        EXPECT_EQ(b.Party.TaxIdCountry, w.Party.TaxIdCountry);
        EXPECT_EQ(b.Party.TaxId, w.Party.TaxId);
        EXPECT_EQ(b.Party.Address.Line1, w.Party.Address.Line1);
        EXPECT_EQ(b.Party.Address.Line2, w.Party.Address.Line2);
        EXPECT_TRUE(b.Party.Contacts.isEmpty());
    }
    const TInvoiceParty wholeBuyer = whole[0].PartyOf(ipkBuyer);
    const TInvoiceParty booksBuyer = books[0].PartyOf(ipkBuyer);
    // Shows that the whole read does return these fields, so their absence below comes from the
    // narrow read and not from a failed save.
    EXPECT_EQ(wholeBuyer.Eori, S("PL526025099500000"));
    EXPECT_EQ(wholeBuyer.Contacts.size(), 1);
    EXPECT_EQ(booksBuyer.Address.Line1, S("ul. Długa 5"));
    EXPECT_TRUE(booksBuyer.Eori.isEmpty());
    EXPECT_TRUE(booksBuyer.CustomerNo.isEmpty());
    // Of the header what the books look at, the rest left empty.
    const TInvoice& w = whole[0];
    const TInvoice& b = books[0];
    EXPECT_EQ(b.CompanyId, w.CompanyId);
    EXPECT_EQ(b.Kind, w.Kind);
    EXPECT_EQ(b.State, w.State);
    EXPECT_EQ(b.Number, w.Number);
    EXPECT_EQ(b.ContractorId, w.ContractorId);
    EXPECT_EQ(b.IssueDate, w.IssueDate);
    // Checked against a fixed date too, since two empty dates would also be equal.
    EXPECT_EQ(b.SaleDate, QDate(2026, 2, 27));
    EXPECT_EQ(b.SaleDate, w.SaleDate);
    EXPECT_EQ(b.PeriodFrom, w.PeriodFrom);
    EXPECT_EQ(b.PeriodTo, w.PeriodTo);
    EXPECT_EQ(b.CurrencyCode, w.CurrencyCode);
    EXPECT_EQ(b.ExchangeRate, w.ExchangeRate);
    EXPECT_EQ(b.TotalNet, w.TotalNet);
    EXPECT_EQ(b.TotalVat, w.TotalVat);
    EXPECT_EQ(b.TotalGross, w.TotalGross);
    EXPECT_EQ(b.AmountDue, w.AmountDue);
    EXPECT_EQ(b.ReceiptInvoice, w.ReceiptInvoice);
    EXPECT_EQ(b.RelatedParties, w.RelatedParties);
    EXPECT_EQ(b.PaymentStatus, w.PaymentStatus);
    EXPECT_EQ(b.PaymentDate, w.PaymentDate);
    EXPECT_EQ(b.PaymentForm, w.PaymentForm);
    EXPECT_EQ(b.External, w.External);
    EXPECT_EQ(b.ExternalFromKsef, w.ExternalFromKsef);
    EXPECT_EQ(b.ExternalKsefNumber, w.ExternalKsefNumber);
    EXPECT_EQ(w.IssuePlace, S("Kraków"));
    EXPECT_EQ(w.Notes, S("Uwagi do faktury"));
    EXPECT_TRUE(b.IssuePlace.isEmpty());
    EXPECT_TRUE(b.Notes.isEmpty());
    EXPECT_TRUE(b.Footer.isEmpty());
    // Every child row is the whole read's.
    TInvoice trimmed = whole[0];
    // Contacts are part of the shape and the narrow read has none, so the parties are made the
    // same first. What is left to compare is the lines, sums, term count and KSeF marks.
    trimmed.Parties = books[0].Parties;
    EXPECT_EQ(InvoiceShape(books[0]), InvoiceShape(trimmed));
    EXPECT_TRUE(InvoiceShape(books[0]).contains(S("line 2 Części 8")));
}

} // namespace
} // namespace vendaro::test
