// The purchase repository on a real SQLite file: saving with the version and
// duplicate checks, deletion and the setters with their refusals, the reports
// to the corrections module, and the reading side.
#include "PurchaseRepositoryTestSupport.h"

#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseLinks.h"

#include <QCryptographicHash>

namespace vendaro::test {

namespace {

const QString kConflict = S("Faktura zakupu została zmieniona w międzyczasie (inne okno lub stanowisko) - zmian nie "
                            "zapisano. Wczytaj ją ponownie.");
// The stored spelling is upper case: the duplicate test saves this number lower-cased and expects
// exactly this text in the column afterwards.
const QString kKsef = S("5261040828-20260302-0A1B2C3D4E5F-AB");

// Shared fixture of the repository tests. Each test starts from unsaved records, passes them
// through Saved and then compares what the repository returns with the columns read by plain SQL
// through Value, so a fault that cancels out between writing and reading still shows. Hooks are
// installed by free functions, not on a repository object, which is why the fixture has to take
// them out again after each test.
class PurchaseRepositoryTest : public PurchaseDbTest {
protected:
    // The tests install lambdas that capture their locals by reference. Left in place, they would
    // be called by the next test's saves with those locals gone, so they are cleared before the
    // base class takes down the rest.
    void TearDown() override
    {
        ClearPurchaseCorrectionHooks();
        ClearProjectLinks();
        ClearPurchaseSavedHook();
        ClearPurchaseXmlLineReader();
        PurchaseDbTest::TearDown();
    }
    // An approved invoice moved back to the state in which Delete and SetRejected accept it.
    // Nothing is saved here; the caller may still change the record before passing it to Saved.
    TPurchaseInvoice ToCheck(const char* number, const char* taxId = "5261040828")
    {
        TPurchaseInvoice inv = Approved(number, taxId);
        inv.State = pstToCheck;
        return inv;
    }
    // Keeps the order of the list, so a comparison with the result checks the sorting as well as
    // the selection. An empty list gives an empty text.
    QString Ids(const TPurchaseInvoices& list)
    {
        QStringList ids;
        for (const TPurchaseInvoice& inv : list)
            ids << QString::number(inv.Id);
        return ids.join(u' ');
    }
};

TEST_F(PurchaseRepositoryTest, ASaveGivesIdAndVersionAndAStaleCopyOnAnotherConnectionConflicts)
{
    // The spaces around the number are there to be trimmed: the record that comes back from the
    // save must hold the stored form, not the typed one.
    TPurchaseInvoice inv = Saved(Approved("  FV 1/03/2026 "));
    EXPECT_GT(inv.Id, 0);
    EXPECT_EQ(inv.Version, 0);
    EXPECT_EQ(inv.Number, S("FV 1/03/2026"));
    EXPECT_EQ(inv.CreatedBy, S("jkowalski"));
    EXPECT_EQ(inv.CreatedAt, Clock::Now());
    EXPECT_EQ(inv.TotalGross, M("123"));
    // Stored as amounts only: lines come back generated from them.
    ASSERT_EQ(inv.Lines.size(), 1);
    EXPECT_TRUE(inv.Lines[0].FromAmounts);
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja")), S("0"));

    // Taken while the version is still 0. The next save moves the row to version 1, so this copy
    // stands for a window that read the invoice before the change.
    TPurchaseInvoice stale = inv;
    inv.Description = S("pierwsza zmiana");
    Repo().Save(inv, S("jkowalski"));
    EXPECT_EQ(inv.Version, 1);

    std::unique_ptr<TDbConnection> second = FDb.OpenAnother();
    TPurchaseRepository other(*second, FCompanyId);
    stale.Description = S("druga zmiana");
    // The refused save must not touch the caller's record, neither its version nor the typed
    // description, so that the user's input can still be shown after the message.
    const TPurchaseInvoice before = stale;
    EXPECT_EQ(Raised<EPurchaseConflict>([&] { other.Save(stale, S("anowak")); }), kConflict);
    EXPECT_EQ(stale, before);
    // Text, version and user are read together: a refused save that had written just one of them
    // would show here. Version 1 comes from the first change alone.
    EXPECT_EQ(Value(Conn(), S("SELECT opis || ' ' || wersja || ' ' || zmienil FROM faktura_zakupu")),
              S("pierwsza zmiana 1 jkowalski"));
}

TEST_F(PurchaseRepositoryTest, AFailedSaveLeavesTheCallersRecordAsItWas)
{
    // An empty number is refused before anything is stored. Comparing the whole record afterwards
    // also proves that no id or creation data was left in it by the attempt.
    TPurchaseInvoice inv = Approved("");
    const TPurchaseInvoice before = inv;
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Save(inv, S("jkowalski")); }), S("Podaj numer faktury zakupu."));
    EXPECT_EQ(inv, before);

    TPurchaseInvoice stored = Saved(Approved("FV 2"));
    TPurchaseInvoice changed = stored;
    changed.Number = S("FV 3");
    // The stored version is 0, so 7 is higher, not lower. The save wants an exact match; testing
    // merely for an older version would let this record through.
    changed.Version = 7; // as if read long ago
    const TPurchaseInvoice copy = changed;
    EXPECT_THROW(Repo().Save(changed, S("jkowalski")), EPurchaseConflict);
    EXPECT_EQ(changed, copy);
}

TEST_F(PurchaseRepositoryTest, OwnLinesWithPartsAndAccountsComeBackAsStored)
{
    TPurchaseInvoice inv = ToCheck("FV 5");
    // The amounts are cleared so that the invoice is described by its own lines. With amounts
    // alone no line rows would be stored, as the first test shows.
    inv.Amounts.clear();
    TPurchaseLine lease = Line("Rata leasingu 03/2026", "1000");
    // The parts add up to the line: 750 + 250 = 1000. The last argument of the second part is the
    // insured value, which is stored beside the amount and is not included in that sum.
    lease.Parts = {TPurchaseLinePart::Make(plpCapital, M("750")), TPurchaseLinePart::Make(plpAc, M("250"), M("80000"))};
    // The text has 68 characters. The leading space is trimmed and the rest is cut to 50: the 7
    // characters of "402-01 " followed by 43 nines. The space inside stays, since trimming comes
    // before the nines are reached.
    lease.AccountNumber = S(" 402-01 ") + QString(60, u'9');
    TPurchaseLine fuel = Line("Paliwo", "200");
    // The deduction percent is stored together with this flag. The two lines without it have NULL
    // in the column, which the query below shows as "- 50 -".
    fuel.OwnSettlement = true;
    fuel.VatDeductionPercent = 50;
    TPurchaseLine goods = Line("Towar", "300", pluGoods);
    // The value -1 must survive the round trip as it is; turned into 0 or NULL it would lose its
    // difference from a line that has no project set.
    goods.ProjectId = -1;
    inv.Lines = {lease, fuel, goods};
    inv = Saved(inv);

    const TPurchaseInvoice loaded = Repo().Load(inv.Id);
    // Saved has already returned the trimmed and shortened account number. Equality with a fresh
    // load therefore means that the record in memory after a save is the one in the database.
    EXPECT_EQ(loaded, inv);
    ASSERT_EQ(loaded.Lines.size(), 3);
    EXPECT_FALSE(loaded.Lines[0].FromAmounts);
    EXPECT_EQ(loaded.Lines[0].AccountNumber, (S("402-01 ") + QString(60, u'9')).left(50));
    ASSERT_EQ(loaded.Lines[0].Parts.size(), 2);
    EXPECT_EQ(loaded.Lines[0].Parts[1].InsuredValue, M("80000"));
    EXPECT_EQ(loaded.Lines[1].VatDeductionPercent, 50);
    EXPECT_EQ(loaded.Lines[2].ProjectId, -1);
    // The two lines without an account hold NULL, not an empty text.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE konto_ksiegowe IS NULL")), S("2"));
    EXPECT_EQ(Value(Conn(), S("SELECT GROUP_CONCAT(COALESCE(odliczenie_vat, '-'), ' ') FROM (SELECT odliczenie_vat FROM "
                              "faktura_zakupu_pozycja ORDER BY kolejnosc)")),
              S("- 50 -"));
    // The amounts cleared above are built again from the lines during the save: three lines end in
    // one amount row.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_kwota")), S("1"));
}

TEST_F(PurchaseRepositoryTest, DuplicatesAreFoundByTheTaxKeyOrByNameWithoutATaxId)
{
    // Saved in the state to check because an approved invoice cannot be rejected on the next line.
    TPurchaseInvoice first = Saved(ToCheck("FV 7/2026", "1234567890"));
    Repo().SetRejected(first.Id, true, S("prywatne"), S("jkowalski")); // a rejected invoice still counts
    struct TCase {
        const char* Number;
        const char* TaxId;
        const char* Name;
        bool Duplicate;
    };
    // Tax ids are compared without prefix and separators, so "PL 123-456-78-90" equals 1234567890,
    // and a different supplier name then does not matter. The number is compared trimmed. The
    // third case has no tax id and so looks by name among invoices without one; the stored invoice
    // has a tax id and is not found.
    for (const TCase& c : std::vector<TCase>{
             {"FV 7/2026", "1234567890", "Hurtownia Elektronika Sp. z o.o.", true},
             {" FV 7/2026 ", "PL 123-456-78-90", "Inna nazwa", true},
             {"FV 7/2026", "", "Hurtownia Elektronika Sp. z o.o.", false}, // stored with a tax id
             {"FV 8/2026", "1234567890", "Hurtownia Elektronika Sp. z o.o.", false},
             {"FV 7/2026", "9876543210", "Hurtownia Elektronika Sp. z o.o.", false}}) {
        TPurchaseInvoice inv = ToCheck(c.Number, c.TaxId);
        inv.SupplierName = S(c.Name);
        // A fresh record for each case: when nothing is found it must stay untouched, which the id
        // 0 below checks.
        TPurchaseInvoice existing;
        EXPECT_EQ(Repo().FindDuplicate(inv, existing), c.Duplicate) << c.Number << ' ' << c.TaxId;
        EXPECT_EQ(existing.Id, c.Duplicate ? first.Id : 0);
    }
    // The save runs the same check itself, so a caller that skips FindDuplicate is stopped too.
    // The message describes the invoice already stored, with its supplier and issue date.
    EXPECT_EQ(Raised<EPurchaseError>([&] { Saved(ToCheck("FV 7/2026", "PL1234567890")); }),
              S("Faktura FV 7/2026 od Hurtownia Elektronika Sp. z o.o. jest już zapisana (z 02.03.2026)."));

    // Without a tax id on either side the names decide, exactly.
    Saved(ToCheck("R 1", ""));
    TPurchaseInvoice same = ToCheck("R 1", "");
    TPurchaseInvoice existing;
    EXPECT_TRUE(Repo().FindDuplicate(same, existing));
    // Just the case differs, and that is enough to make it another supplier. FindByNumberAndName
    // is looser and ignores case and punctuation.
    same.SupplierName = S("HURTOWNIA ELEKTRONIKA SP. Z O.O.");
    EXPECT_FALSE(Repo().FindDuplicate(same, existing));

    // The same KSeF number under another invoice number.
    TPurchaseInvoice ksef = ToCheck("K 1");
    ksef.KsefMarker = jkmKsefNumber;
    // Saved in lower case to show that the number is brought to upper case on the way in; the
    // search below could otherwise miss the same document.
    ksef.KsefNumber = kKsef.toLower();
    ksef = Saved(ksef);
    EXPECT_EQ(Value(Conn(), S("SELECT numer_ksef FROM faktura_zakupu WHERE id = ") + QString::number(ksef.Id)), kKsef);
    // The invoice number differs from K 1, so neither the tax key nor the name can give the match:
    // the KSeF number alone decides.
    TPurchaseInvoice again = ToCheck("K 2");
    again.KsefMarker = jkmKsefNumber;
    again.KsefNumber = kKsef;
    EXPECT_TRUE(Repo().FindDuplicate(again, existing));
    EXPECT_EQ(existing.Id, ksef.Id);
    // The invoice itself is no duplicate of itself.
    EXPECT_FALSE(Repo().FindDuplicate(ksef, existing));
}

TEST_F(PurchaseRepositoryTest, DeleteRefusesInOrderThenTakesEverythingWithIt)
{
    // Each refusal below gets an invoice of its own that meets one ground for it. A single invoice
    // meeting several would stop at the first check and leave the others untested.
    const TPurchaseInvoice approved = Saved(Approved("FV 1"));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Delete(approved.Id); }),
              S("Faktura FV 1 jest zatwierdzona - otwórz ją i zmień stan na „do sprawdzenia” (faktura może być w "
                "ewidencji VAT i KPiR), zanim ją usuniesz."));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Delete(approved.Id + 100); }),
              S("Faktura zakupu o identyfikatorze %1 nie istnieje.").arg(approved.Id + 100));

    TPurchaseInvoice paid = Saved(ToCheck("FV 2"));
    // Payment and refund cancel out: 100 - 100 = 0. The delete is still refused, because it asks
    // whether payment rows exist and not whether a balance is left.
    TPurchasePayment payment{0, paid.Id, QDate(2026, 3, 5), M("100")};
    TPurchasePayment refund{0, paid.Id, QDate(2026, 3, 6), M("-100")};
    Repo().AddPayment(payment, S("jkowalski"));
    Repo().AddPayment(refund, S("jkowalski"));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Delete(paid.Id); }),
              S("Faktura ma zapisane zapłaty - usuń je przed usunięciem faktury."));

    TPurchaseInvoice registered = Saved(ToCheck("FV 3"));
    // The VAT register table is not part of the fixture's schema, so the test creates it with just
    // the columns it needs. Creating it this late also means that the refusals above were reached
    // without it.
    Conn().ExecDirect(S("CREATE TABLE rejestr_vat (id INTEGER PRIMARY KEY, id_faktura_zakupu INTEGER)"));
    Conn().ExecDirect(S("INSERT INTO rejestr_vat (id_faktura_zakupu) VALUES (%1)").arg(registered.Id));
    EXPECT_TRUE(Repo().IsInVatRegister(registered.Id));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Delete(registered.Id); }),
              S("Faktura jest ujęta w ewidencji VAT - usuń jej wpisy w oknie JPK_VAT (albo wczytaj zakupy ponownie po "
                "zmianie faktury) przed usunięciem faktury."));

    TPurchaseInvoice reinvoiced = Saved(ToCheck("FV 4"));
    // An empty text means that the purchase was not reinvoiced. The provider stays installed until
    // TearDown, so it must answer for this one id; otherwise the deletes further down would be
    // refused for this reason instead of their own.
    SetProjectReinvoiceProvider([&](TProjectCostSource source, int id) {
        return source == pcsPurchase && id == reinvoiced.Id ? S("RP/1/2026") : QString();
    });
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Delete(reinvoiced.Id); }),
              ProjectReinvoiceBlockMessage(pcsPurchase, reinvoiced.Id, S("faktura zakupu"), S("nie można jej usunąć")));

    TPurchaseInvoice asset = ToCheck("FV 5");
    // An invoice stored as amounts has no line rows, and SetLineFixedAsset needs a stored position
    // to write to.
    asset.Amounts.clear();
    asset.Lines = {Line("Laptop", "5000", pluFixedAsset)};
    asset = Saved(asset);
    // Positions count from 1, so this is the first line; 42 is the id of the asset card. The link
    // alone is enough to block the delete.
    Repo().SetLineFixedAsset(asset.Id, 1, 42, S("jkowalski"));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Delete(asset.Id); }),
              S("Z faktury utworzono kartę środka trwałego / WNiP - usuń najpierw kartę (albo odłącz ją od faktury) "
                "przed usunięciem faktury."));

    // A purchase to check with lines, parts, its file and an attachment goes whole.
    TPurchaseInvoice full = ToCheck("FV 6");
    full.Amounts.clear();
    TPurchaseLine lease = Line("Rata", "100");
    lease.Parts = {TPurchaseLinePart::Make(plpCapital, M("100"))};
    full.Lines = {lease};
    full = Saved(full);
    Repo().SaveXml(full.Id, S("<Faktura/>"), S("KSeF"));
    Repo().AddAttachment(full.Id, S("skan.pdf"), {}, QByteArray("%PDF"), S("jkowalski"));
    Repo().Delete(full.Id);
    // Limited to this invoice because the line of FV 5 is still in the table. The three counts
    // that follow take the whole table, since no other invoice here has parts, a file or an
    // attachment.
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_faktura_zakupu = %1").arg(full.Id)),
              S("0"));
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja_skladnik")), S("0"));
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_plik")), S("0"));
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_zalacznik")), S("0"));
}

TEST_F(PurchaseRepositoryTest, RejectingAndTheLineSettersRefuseWhatTheyMust)
{
    const TPurchaseInvoice approved = Saved(Approved("FV 1"));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().SetRejected(approved.Id, true, S("x"), S("jkowalski")); }),
              S("Faktura FV 1 jest zatwierdzona - otwórz ją i zmień stan na „do sprawdzenia” (faktura może być w "
                "ewidencji VAT i KPiR), zanim ją odrzucisz."));

    TPurchaseInvoice inv = ToCheck("FV 2");
    inv.Amounts.clear();
    inv.Lines = {Line("Papier", "10"), Line("Toner", "20")};
    inv = Saved(inv);
    Repo().SetRejected(inv.Id, true, S("  wydatek prywatny  "), S("anowak"));
    // The reason is stored trimmed, and the rejection counts as a change of its own: the version
    // goes from 0 to 1 and the user is recorded.
    EXPECT_EQ(Value(Conn(), S("SELECT odrzucona || ' ' || powod_odrzucenia || ' ' || wersja || ' ' || zmienil FROM "
                              "faktura_zakupu WHERE id = %1").arg(inv.Id)),
              S("1 wydatek prywatny 1 anowak"));
    Repo().SetRejected(inv.Id, false, S("ignored"), S("anowak"));
    // Restoring clears the stored reason and drops the one passed in. Value shows a NULL as
    // "(null)".
    EXPECT_EQ(Value(Conn(), S("SELECT powod_odrzucenia FROM faktura_zakupu WHERE id = %1").arg(inv.Id)), S("(null)"));

    // Positions and products: a missing position rolls the whole change back.
    EXPECT_NO_THROW(Repo().SetLineProducts(99999, {}, {}, S("anowak"))); // nothing, not even the existence check
    // Positions and products are two lists paired by index, so a different length is an error of
    // the caller. It is raised as EArgumentError and not as a message for the user.
    EXPECT_THROW(Repo().SetLineProducts(inv.Id, {1, 2}, {5}, S("anowak")), EArgumentError);
    // Position 1 exists and 5 does not. Whatever was written for the first pair must be undone,
    // which the count of 0 linked lines confirms.
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().SetLineProducts(inv.Id, {1, 5}, {7, 8}, S("anowak")); }),
              S("Faktura nie ma zapisanej pozycji 5."));
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_towar IS NOT NULL")), S("0"));
    // The positions are given out of order on purpose: position 2 gets product 8 and position 1
    // gets 7. Lines[1], the second line, must therefore carry 8.
    Repo().SetLineProducts(inv.Id, {2, 1}, {8, 7}, S("anowak"));
    EXPECT_EQ(Repo().ProductLineCount(7), 1);
    EXPECT_EQ(Repo().Load(inv.Id).Lines[1].ProductId, 8);
    // 0 after the insert, then one more for each change that went through: 1, 2, 3. The two
    // refused calls to SetLineProducts add nothing.
    EXPECT_EQ(Repo().Load(inv.Id).Version, 3); // saved, rejected, restored, products linked
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().SetLineFixedAsset(inv.Id, 3, 1, S("anowak")); }),
              S("Faktura nie ma zapisanej pozycji 3."));
}

TEST_F(PurchaseRepositoryTest, ARaisingCorrectionsHookLeavesTheSaveAndItsNote)
{
    int calls = 0;
    bool raise = true;
    // The counter goes up before the throw, so calls also includes attempts that failed. The first
    // three hooks stay empty because this test is about the report after a change.
    SetPurchaseCorrectionHooks({}, {}, {}, [&](TDbConnection&, const TPurchaseInvoice&, const QString&) -> QStringList {
        ++calls;
        if (raise)
            throw EPurchaseError(S("awaria modułu korekt"));
        return {S("  Korekta JPK_V7 za 03.2026  "), S("   ")};
    });
    // The contractor check hears of every save; what it raises is swallowed.
    QList<bool> saves;
    // Throws on every call, so each save below also proves that this failure does not reach the
    // caller.
    SetPurchaseSavedHook([&](const TPurchaseInvoice& saved, bool isNew) {
        EXPECT_GT(saved.Id, 0);
        saves << isNew;
        throw EPurchaseError(S("kontrola kontrahenta"));
    });
    TPurchaseInvoice inv = Saved(Approved("FV 9"));
    EXPECT_EQ(calls, 0); // a new invoice is nothing to correct
    // The receipt date of an approved invoice belongs to the ledger data, so changing it makes the
    // save report to the corrections module.
    inv.ReceiptDate = QDate(2026, 3, 4);
    TPurchaseLogTail log;
    Repo().Save(inv, S("jkowalski"));
    EXPECT_EQ(calls, 1);
    // The new date is stored although the hook raised. The failure turns into a note and a log
    // entry; it does not undo the save or raise in it.
    EXPECT_EQ(Value(Conn(), S("SELECT data_wplywu FROM faktura_zakupu")), S("2026-03-04 00:00:00.000"));
    EXPECT_EQ(Repo().CorrectionNotes(), QStringList{S("Nie sprawdzono korekt do zrobienia: awaria modułu korekt")});
    EXPECT_TRUE(log.Text().contains(S("Zmiana zatwierdzonego dokumentu zakupu FV 9 - błąd haka korekt: awaria modułu "
                                      "korekt")))
        << log.Text().toStdString();

    // Notes are kept trimmed, blank ones dropped; a change outside the ledger data is not reported.
    raise = false;
    // Notes are outside the ledger data, so the hook is not called. The save still empties the
    // correction notes; otherwise the message of the previous save would be shown again as if it
    // belonged to this one.
    inv.Notes = S("tylko uwagi");
    Repo().Save(inv, S("jkowalski"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Repo().CorrectionNotes().isEmpty());
    inv.ReceiptDate = QDate(2026, 3, 5);
    Repo().Save(inv, S("jkowalski"));
    EXPECT_EQ(Repo().CorrectionNotes(), QStringList{S("Korekta JPK_V7 za 03.2026")});
    // Switches off the report to the corrections module only. The date changes again and calls
    // stays at 2, while the saved hook still hears of the save.
    Repo().SetNotifyChanges(false);
    inv.ReceiptDate = QDate(2026, 3, 6);
    Repo().Save(inv, S("jkowalski"));
    EXPECT_EQ(calls, 2);
    // One entry per save: the insert, the one with the raising hook, the notes, and two more
    // receipt dates. Five in all, with just the first marked as new.
    EXPECT_EQ(saves, (QList<bool>{true, false, false, false, false}));
}

TEST_F(PurchaseRepositoryTest, ABatchOfPaymentsReportsEachInvoiceOnceAfterwards)
{
    const TPurchaseInvoice a = Saved(Approved("FV A"));
    const TPurchaseInvoice b = Saved(Approved("FV B"));
    QList<int> reported;
    SetPurchaseCorrectionHooks({}, {}, {}, [&](TDbConnection& c, const TPurchaseInvoice& inv, const QString&) {
        // The report must come after the commit: the hook gets the same connection, and inside the
        // open transaction it would see changes that could still be rolled back.
        EXPECT_FALSE(c.InTransaction());
        reported << inv.Id;
        return QStringList();
    });
    // The order is b, a, b. Each invoice is reported once, at the place of its first payment,
    // which gives b, a. The two payments of b cancel out, and b is reported all the same.
    TPurchasePayments payments{{0, b.Id, QDate(2026, 3, 3), M("50")},
                               {0, a.Id, QDate(2026, 3, 4), M("50")},
                               {0, b.Id, QDate(2026, 3, 5), M("-50")}};
    Repo().AddPayments(payments, S("jkowalski"));
    EXPECT_EQ(reported, (QList<int>{b.Id, a.Id}));
    EXPECT_GT(payments[2].Id, payments[0].Id);
    EXPECT_EQ(Repo().GetPayments(b.Id).size(), 2);

    // A refused payment takes back the whole batch.
    TPurchasePayments refused{{0, a.Id, QDate(2026, 3, 6), M("10")}, {0, a.Id, QDate(2026, 3, 7), Money()}};
    // The first payment is valid and the second has a zero amount, so the batch fails after a good
    // entry. Neither may stay: a keeps its single earlier payment, and the id in the caller's list
    // is 0 again.
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().AddPayments(refused, S("jkowalski")); }),
              S("Podaj kwotę zapłaty (ujemna - zwrot od dostawcy)."));
    EXPECT_EQ(Repo().GetPayments(a.Id).size(), 1);
    EXPECT_EQ(refused[0].Id, 0);
    TPurchasePayment undated{0, a.Id, QDate(), M("1")};
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().AddPayment(undated, S("x")); }), S("Podaj datę zapłaty."));

    // The list carries the paid sum; a payment of another company does not exist here.
    TPurchaseListFilter all;
    const TPurchaseInvoices list = Repo().List(all);
    EXPECT_EQ(list[IndexOfPurchaseInvoice(list, a.Id)].PaidAmount, M("50"));
    // Refunds count with their sign: 50 - 50 = 0.
    EXPECT_EQ(list[IndexOfPurchaseInvoice(list, b.Id)].PaidAmount, Money());
    // The same connection with another company. The payment is reported as missing and not as
    // forbidden, so nothing is given away about other companies' data.
    TPurchaseRepository other(Conn(), FOtherCompanyId);
    EXPECT_EQ(Raised<EPurchaseError>([&] { other.DeletePayment(payments[0].Id); }),
              S("Zapłata o identyfikatorze %1 nie istnieje.").arg(payments[0].Id));
    reported.clear();
    Repo().DeletePayment(payments[0].Id, S("jkowalski"));
    EXPECT_EQ(reported, QList<int>{b.Id});
    // Both ends of the period are included: the payment of a on 4 March and the refund of b on 5
    // March. The one from 3 March has just been deleted.
    EXPECT_EQ(Repo().GetPaymentsInPeriod(QDate(2026, 3, 4), QDate(2026, 3, 5)).size(), 2);
}

TEST_F(PurchaseRepositoryTest, AttachmentsUpToTenMegabytes)
{
    const TPurchaseInvoice inv = Saved(ToCheck("FV 1"));
    // Exactly the largest size allowed. The zero byte at the start and 0xFF at the end would be
    // cut off or changed if the content passed through text at some point on its way to the
    // database and back.
    QByteArray data(int(kPurchaseAttachmentMaxBytes), 'x');
    data[0] = '\0';
    data[data.size() - 1] = '\xff';
    const TPurchaseAttachment a =
        Repo().AddAttachment(inv.Id, S("C:\\Dokumenty\\skan faktury.pdf"), S(" opis "), data, S(" jkowalski "));
    EXPECT_EQ(a.FileName, S("skan faktury.pdf"));
    EXPECT_EQ(a.Size, 10485760);
    EXPECT_EQ(a.Description, S("opis"));
    EXPECT_EQ(Repo().AttachmentData(a.Id), data);
    // One byte over the limit is refused. The size in the message is rounded to one decimal, so
    // 10485761 bytes still read as 10,0 MB.
    data.append('y');
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().AddAttachment(inv.Id, S("/home/jan/duzy.pdf"), {}, data, S("x")); }),
              S("Plik duzy.pdf ma 10,0 MB - załącznik może mieć najwyżej 10 MB."));
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().AddAttachment(inv.Id, S("pusty.pdf"), {}, {}, S("x")); }),
              S("Plik pusty.pdf jest pusty."));
    // Cutting off the folder leaves a single space, which is trimmed to nothing. The name is
    // therefore checked after the path is removed, not before.
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().AddAttachment(inv.Id, S("C:\\folder\\ "), {}, "a", S("x")); }),
              S("Podaj nazwę pliku załącznika."));
    // The three refused files left no row behind, and the list returns the same record that
    // AddAttachment gave.
    EXPECT_EQ(Repo().GetAttachments(inv.Id), TPurchaseAttachments{a});
    // A line break or other control character of a name is never stored.
    const TPurchaseAttachment broken =
        Repo().AddAttachment(inv.Id, S("/tmp/skan\r\nfaktury\u0085.pdf\n"), {}, "a", S("x"));
    // Each control character becomes one space: CR and LF give two, U+0085 gives one, and the
    // space made from the final line break is trimmed away.
    EXPECT_EQ(broken.FileName, S("skan  faktury .pdf"));
    Repo().DeleteAttachment(broken.Id);

    TPurchaseRepository other(Conn(), FOtherCompanyId);
    const QString missing = S("Załącznik o identyfikatorze %1 nie istnieje.").arg(a.Id);
    EXPECT_EQ(Raised<EPurchaseError>([&] { other.AttachmentData(a.Id); }), missing);
    EXPECT_EQ(Raised<EPurchaseError>([&] { other.DeleteAttachment(a.Id); }), missing);
    Repo().DeleteAttachment(a.Id);
    EXPECT_TRUE(Repo().GetAttachments(inv.Id).isEmpty());
}

TEST_F(PurchaseRepositoryTest, TheStoredFileIsReplacedWholeWithItsDigest)
{
    const TPurchaseInvoice inv = Saved(ToCheck("FV 1"));
    // An invoice without a file gives an empty text. An exception is kept for an invoice that does
    // not exist for this company, as at the end of this test.
    EXPECT_EQ(Repo().LoadXml(inv.Id), QString());
    Repo().SaveXml(inv.Id, S("<Faktura>pierwsza</Faktura>"), S("import"));
    // Line breaks and Polish letters must come back unchanged, because the digest is taken over
    // the exact UTF-8 bytes of the text.
    const QString xml = S("<?xml version=\"1.0\"?>\n<Faktura>zażółć</Faktura>\n");
    Repo().SaveXml(inv.Id, xml, S("KSeF"));
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_plik")), S("1"));
    EXPECT_EQ(Repo().LoadXml(inv.Id), xml);
    // The digest is the SHA-256 of the second text in Base64, and the source is the second one
    // too. Left over from the first save, either would describe a file that is no longer there.
    EXPECT_EQ(Value(Conn(), S("SELECT skrot_pliku || ' ' || zrodlo FROM faktura_zakupu_plik")),
              QString::fromLatin1(QCryptographicHash::hash(xml.toUtf8(), QCryptographicHash::Sha256).toBase64())
                  + S(" KSeF"));
    EXPECT_TRUE(Repo().Load(inv.Id).HasXml);
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().SaveXml(inv.Id, S(" \n "), S("KSeF")); }), S("Plik faktury jest pusty."));
    TPurchaseRepository other(Conn(), FOtherCompanyId);
    EXPECT_EQ(Raised<EPurchaseError>([&] { other.LoadXml(inv.Id); }),
              S("Faktura zakupu o identyfikatorze %1 nie istnieje.").arg(inv.Id));
}

TEST_F(PurchaseRepositoryTest, TheStoredFilesLinesReplaceAmountsOnlyWhenTheSumsAgree)
{
    TPurchaseInvoice inv = ToCheck("FV 1");
    inv.Amounts = {NewPurchaseAmount(S("23"), M("100"), M("23"), false),
                   NewPurchaseAmount(S("8"), M("50"), M("4"), false)};
    inv = Saved(inv);
    Repo().SaveXml(inv.Id, S("<Faktura/>"), S("KSeF"));
    // Without the reader of the KSeF inbox the lines come from the amounts.
    EXPECT_TRUE(Repo().Load(inv.Id).Lines.first().FromAmounts);

    // The reader below captures this by reference, so changing it later changes what the next Load
    // gets from the file, without saving anything.
    Money netB = M("50");
    SetPurchaseXmlLineReader([&](const QString& xml, const TPurchaseInvoice& purchase) {
        EXPECT_EQ(xml, S("<Faktura/>"));
        EXPECT_EQ(purchase.Id, inv.Id);
        TPurchaseLine b = NewPurchaseLine(S("Książki"), S("8"), netB, M("4"), pluGoods);
        // Set wrongly on purpose: lines read from the file are not generated from amounts, so Load
        // must clear the flag whatever the reader returns.
        b.FromAmounts = true;
        return TPurchaseLines{NewPurchaseLine(S("Kabel"), S("23"), M("100"), M("23"), pluGoods), b};
    });
    const TPurchaseInvoice fromFile = Repo().Load(inv.Id);
    ASSERT_EQ(fromFile.Lines.size(), 2);
    EXPECT_EQ(fromFile.Lines[0].Name, S("Kabel"));
    EXPECT_FALSE(fromFile.Lines[1].FromAmounts);
    // The 8% rate now has 50.01 in the file against 50 in the amounts. One grosz is enough to drop
    // the file's lines altogether, including the 23% line that still agrees; the result is never a
    // mixture.
    netB = M("50.01");
    EXPECT_TRUE(Repo().Load(inv.Id).Lines.first().FromAmounts);
}

TEST_F(PurchaseRepositoryTest, TheListFilters)
{
    const int a = Saved(Approved("FV 1", "1111111111", QDate(2026, 3, 1))).Id;
    const int b = Saved(Approved("FV 2", "2222222222", QDate(2026, 3, 5))).Id;
    TPurchaseInvoice toCheck = ToCheck("KOREKTA 3", "3333333333");
    const int c = Saved(toCheck).Id;
    TPurchaseInvoice rejected = ToCheck("FV 4", "4444444444");
    rejected = Saved(rejected);
    Repo().SetRejected(rejected.Id, true, S("prywatne"), S("x"));
    // A time of day is put into the issue date by SQL. With DateTo set to 5 March this invoice
    // must still be found, so the filter has to cover the whole last day.
    Conn().ExecDirect(S("UPDATE faktura_zakupu SET data_wystawienia = '2026-03-05 15:30:00.000' WHERE id = %1").arg(b));
    TPurchaseRepository other(Conn(), FOtherCompanyId);
    // The same number in another company. No expected list contains it, so each case below also
    // checks the limit to one company.
    TPurchaseInvoice foreign = Approved("FV 1");
    foreign.CompanyId = FOtherCompanyId;
    Saved(foreign, &other);

    struct TCase {
        QDate From, To;
        const char* Text;
        int State;
        bool Rejected;
        QString Expected;
    };
    const QString all = S("%1 %2 %3").arg(b).arg(c).arg(a); // newest first, then highest id
    // An invalid date leaves that end of the period open. The text is trimmed, matches a part of
    // the tax id or the number, and ignores case. State code 1 selects purchases to check and 2
    // approved ones; the rejected invoice is also to check, yet code 1 leaves it out while
    // rejected ones are not asked for.
    for (const TCase& t : std::vector<TCase>{
             {{}, {}, "", 0, false, all},
             {{}, {}, "", 0, true, S("%1 %2 %3 %4").arg(b).arg(rejected.Id).arg(c).arg(a)},
             {QDate(2026, 3, 2), QDate(2026, 3, 5), "", 0, false, S("%1 %2").arg(b).arg(c)},
             {{}, QDate(2026, 3, 4), "", 0, false, S("%1 %2").arg(c).arg(a)},
             {{}, {}, "  2222  ", 0, false, QString::number(b)},
             {{}, {}, "korekta", 0, false, QString::number(c)},
             {{}, {}, "", 1, false, QString::number(c)},
             {{}, {}, "", 2, false, S("%1 %2").arg(b).arg(a)}}) {
        TPurchaseListFilter filter;
        filter.DateFrom = t.From;
        filter.DateTo = t.To;
        filter.Text = S(t.Text);
        filter.StateCode = t.State;
        filter.IncludeRejected = t.Rejected;
        EXPECT_EQ(Ids(Repo().List(filter)), t.Expected) << t.Text << ' ' << t.State;
    }
}

TEST_F(PurchaseRepositoryTest, TheListWindowsRowsAreTheHeadersShownMembers)
{
    const TPurchaseInvoice paid = Saved(Approved("FV 1", "1111111111", QDate(2026, 3, 1)));
    TPurchasePayment payment{0, paid.Id, QDate(2026, 3, 2), M("40.50")};
    Repo().AddPayment(payment, S("jkowalski"));
    const TPurchaseInvoice euro = Saved(ToCheck("FV 2", "2222222222"));
    // Written by SQL so that both reading paths get the same raw columns, without the checks and
    // changes a save would make.
    Conn().ExecDirect(S("UPDATE faktura_zakupu SET waluta = 'EUR', numer_ksef = '%1' WHERE id = %2").arg(kKsef).arg(euro.Id));
    const TPurchaseInvoice previous = Saved(Approved("FV 3", "3333333333", QDate(2026, 3, 5)));
    Repo().SetPreviousProgram(previous.Id, true, S("x"));
    const TPurchaseInvoice rejected = Saved(ToCheck("FV 4", "4444444444"));
    Repo().SetRejected(rejected.Id, true, S("prywatne"), S("x"));
    // An empty text is no KSeF number, as for the whole header.
    Conn().ExecDirect(S("UPDATE faktura_zakupu SET numer_ksef = '' WHERE id = %1").arg(rejected.Id));

    TPurchaseListFilter filter;
    filter.IncludeRejected = true;
    const TPurchaseInvoices headers = Repo().List(filter);
    TPurchaseListItems rows;
    // ListRows is called without a repository object: it takes the connection and the company and
    // hands over the rows one at a time. The callback returns true to get the next one.
    TPurchaseRepository::ListRows(Conn(), FCompanyId, filter, [&rows](TPurchaseListItem&& row) {
        rows << std::move(row);
        return true;
    });
    ASSERT_EQ(headers.size(), 4);
    ASSERT_EQ(rows.size(), headers.size());
    // List reads whole headers and ListRows a narrower set of columns. Comparing them index by
    // index holds both to the same filter, order and values, so a change to one of them must be
    // made in the other.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TPurchaseInvoice& h = headers[i];
        const TPurchaseListItem shown{h.Id, h.State, h.Rejected, h.PreviousProgram, h.Number, h.SupplierName,
                                      h.SupplierTaxId, h.IssueDate, !h.KsefNumber.isEmpty(), h.CurrencyCode, h.TotalNet,
                                      h.TotalVat, h.TotalGross, h.PaidAmount};
        EXPECT_EQ(rows[i], shown) << h.Number.toStdString();
        EXPECT_EQ(rows[i].StatusCaption(), h.StatusCaption());
    }
    // The result of the search is dereferenced without a check for the end, so it may be asked
    // just for ids that are known to be in rows.
    const auto row = [&rows](int id) { return *std::find_if(rows.begin(), rows.end(), [id](auto& r) { return r.Id == id; }); };
    EXPECT_EQ(row(paid.Id).PaidAmount, M("40.50"));
    EXPECT_EQ(row(euro.Id).CurrencyCode, S("EUR"));
    EXPECT_TRUE(row(euro.Id).HasKsefNumber);
    EXPECT_FALSE(row(paid.Id).HasKsefNumber);
    EXPECT_FALSE(row(rejected.Id).HasKsefNumber);
    EXPECT_EQ(row(previous.Id).StatusCaption(), S("z poprzedniego programu"));
    EXPECT_EQ(row(rejected.Id).StatusCaption(), S("odrzucona"));

    // The reader stops when told to.
    int read = 0;
    // Returns true for the first row and false for the second, which must be the last one read
    // although four match the filter.
    TPurchaseRepository::ListRows(Conn(), FCompanyId, filter, [&read](TPurchaseListItem&&) { return ++read < 2; });
    EXPECT_EQ(read, 2);
}

TEST_F(PurchaseRepositoryTest, TheVatPeriodSelectionCountsReceiptLongAfterIssue)
{
    // Issued thirteen months back, received in the month: its period is the month.
    TPurchaseInvoice late = Approved("FV stara", "1111111111", QDate(2025, 2, 10));
    late.ReceiptDate = QDate(2026, 3, 5);
    late = Saved(late);
    TPurchaseInvoice february = Approved("FV luty", "2222222222", QDate(2026, 2, 20));
    february.ReceiptDate = QDate(2026, 3, 2);
    february = Saved(february);
    // Issued in February and assigned to March by hand: the chosen year and month win over the
    // period that the dates would give.
    TPurchaseInvoice chosen = Approved("FV wybrany", "3333333333", QDate(2026, 2, 3));
    chosen.VatYear = 2026;
    chosen.VatMonth = 3;
    chosen = Saved(chosen);
    // The opposite case: issued in March but received on 1 April, so its period is April and the
    // March selection leaves it out.
    TPurchaseInvoice april = Approved("FV kwiecień", "4444444444", QDate(2026, 3, 25));
    april.ReceiptDate = QDate(2026, 4, 1);
    april = Saved(april);
    Saved(Approved("FV marzec", "5555555555", QDate(2026, 2, 3))); // its period is February
    TPurchaseInvoice toCheck = Approved("FV do sprawdzenia", "6666666666", QDate(2026, 3, 3));
    toCheck.State = pstToCheck;
    Saved(toCheck);

    // The order is by issue date: 10.02.2025, 3.02.2026, 20.02.2026. It differs from the order of
    // saving and from that of the receipt dates.
    EXPECT_EQ(Ids(Repo().GetForVatPeriod(2026, 3)), S("%1 %2 %3").arg(late.Id).arg(chosen.Id).arg(february.Id));
    // This selection goes by issue date, with both ends included, and not by the VAT period: the
    // April invoice, issued on 25 March, belongs to it.
    EXPECT_EQ(Ids(Repo().GetApproved(QDate(2026, 2, 20), QDate(2026, 3, 25), false)),
              S("%1 %2").arg(february.Id).arg(april.Id));
}

TEST_F(PurchaseRepositoryTest, LookupsByNumberNameAndLedgerDocument)
{
    TPurchaseInvoice first = Approved("FV1/2024", "1234567890", QDate(2024, 5, 10));
    first.SupplierName = S("ABC Sp. z o.o.");
    first = Saved(first);
    TPurchaseInvoice existing;
    // Dots and case in the name are ignored, so "abc sp z oo" finds "ABC Sp. z o.o.". A name made
    // of punctuation alone has nothing left to compare and finds nothing, as the last call shows.
    EXPECT_TRUE(Repo().FindByNumberAndName(S(" FV1/2024 "), S("abc sp z oo"), existing));
    EXPECT_EQ(existing.Id, first.Id);
    // The last argument excludes an invoice from the search, so that an invoice being edited does
    // not find itself.
    EXPECT_FALSE(Repo().FindByNumberAndName(S("FV1/2024"), S("abc sp z oo"), existing, first.Id));
    EXPECT_FALSE(Repo().FindByNumberAndName(S("FV1/2024"), S(" .-"), existing));

    TPurchaseInvoice found;
    // The number is compared without spaces and case: "fv 1/2024" finds "FV1/2024". The date of
    // the ledger entry may lie in the year after the invoice, but not two years later.
    EXPECT_TRUE(Repo().FindForLedgerDocument(S("fv 1/2024"), {}, {}, QDate(2025, 1, 15), found));
    EXPECT_EQ(found.Id, first.Id);
    EXPECT_FALSE(Repo().FindForLedgerDocument(S("fv 1/2024"), {}, {}, QDate(2026, 1, 15), found)); // two years on

    // Both numbers are now equal once spaces are ignored. Without a tax id the search finds
    // nothing rather than pick one, even though this invoice is spelled exactly as asked.
    const TPurchaseInvoice second = Saved(Approved("FV 1/2024", "9876543210", QDate(2024, 5, 20)));
    EXPECT_FALSE(Repo().FindForLedgerDocument(S("FV 1/2024"), {}, {}, QDate(2024, 5, 1), found));
    EXPECT_TRUE(Repo().FindForLedgerDocument(S("FV 1/2024"), {}, S("PL 123-456-78-90"), QDate(2024, 5, 1), found));
    EXPECT_EQ(found.Id, first.Id);
    EXPECT_TRUE(Repo().FindForLedgerDocument(S("FV 1/2024"), {}, S("9876543210"), QDate(2024, 5, 1), found));
    EXPECT_EQ(found.Id, second.Id);
    // An unknown KSeF number falls back to the number.
    EXPECT_TRUE(Repo().FindForLedgerDocument(S("FV 1/2024"), S("5261040828-20240520-0A1B2C3D4E5F-AB"), S("9876543210"),
                                             QDate(2024, 5, 1), found));
    EXPECT_EQ(found.Id, second.Id);
}

TEST_F(PurchaseRepositoryTest, AReinvoicedPurchaseKeepsItsProjectLinks)
{
    TPurchaseInvoice inv = Approved("FV 1");
    inv.ProjectId = 3;
    inv = Saved(inv);
    // Installed after the first save, once the id is known. From here on the purchase counts as
    // reinvoiced, and just its project links are locked: new notes are still accepted.
    SetProjectReinvoiceProvider([&](TProjectCostSource, int id) { return id == inv.Id ? S("RP/2/2026") : QString(); });
    inv.Notes = S("uwagi wolno zmienić");
    EXPECT_NO_THROW(Repo().Save(inv, S("jkowalski")));
    TPurchaseInvoice moved = inv;
    moved.ProjectId = 4;
    EXPECT_EQ(Raised<EPurchaseError>([&] { Repo().Save(moved, S("jkowalski")); }),
              ProjectReinvoiceBlockMessage(pcsPurchase, inv.Id, S("faktura FV 1"),
                                           S("nie można zmienić projektu ani narzutu")));
    EXPECT_EQ(moved.ProjectId, 4);
    // The refused change stays in the caller's record and does not reach the database.
    EXPECT_EQ(Repo().Load(inv.Id).ProjectId, 3);
}

TEST_F(PurchaseRepositoryTest, ProjectsVehiclesProductsAndCorrectionsOfASupplier)
{
    // Two vehicles, one to be used on an invoice header and the other on a single line, to show
    // that both places are searched.
    Conn().ExecDirect(S("INSERT INTO pojazd (id, id_firma, numer_rejestracyjny, marka, uzywany_od) VALUES "
                        "(1, %1, 'PO1', 'Skoda', '2026-01-01 00:00:00.000'), "
                        "(2, %1, 'PO2', 'Fiat', '2026-01-01 00:00:00.000')")
                          .arg(FCompanyId));
    TPurchaseInvoice fuel = Approved("FV 1");
    fuel.VehicleId = 1;
    fuel.ProjectId = 5;
    fuel = Saved(fuel);
    TPurchaseInvoice service = Approved("FV 2");
    service.Amounts.clear();
    TPurchaseLine own = Line("Serwis", "100");
    own.OwnSettlement = true;
    own.VatDeductionPercent = 100;
    own.VehicleId = 2;
    TPurchaseLine noProject = Line("Opłata", "10");
    noProject.ProjectId = -1;
    TPurchaseLine projectLine = Line("Wyjazd", "20");
    projectLine.ProjectId = 6;
    service.Lines = {own, noProject, projectLine};
    service = Saved(service);
    // Position 1 is the line "Serwis". The local record keeps its old version after this call, so
    // it could not be saved again without loading it.
    Repo().SetLineProducts(service.Id, {1}, {77}, S("x"));
    TPurchaseInvoice correction = Approved("KOR 1");
    correction.Kind = ikCorrection;
    correction.CorrectedNumber = S("FV 1");
    correction = Saved(correction);
    Saved(Approved("FV 3", "9876543210")); // another supplier

    // 0 asks for purchases with a project of whatever id: the first has it on the header, the
    // second on a line only. The value -1 on a line does not match a search for 6 or 7.
    EXPECT_EQ(Ids(Repo().GetWithProjects(0)), S("%1 %2").arg(fuel.Id).arg(service.Id));
    EXPECT_EQ(Ids(Repo().GetWithProjects(6)), QString::number(service.Id));
    EXPECT_EQ(Ids(Repo().GetWithProjects(7)), QString());

    TPurchaseInvoice next = Approved("FV 4");
    QList<int> vehicles = Repo().SupplierVehicleIds(next);
    // Sorted here because the test does not rely on the order in which the vehicles are returned.
    std::sort(vehicles.begin(), vehicles.end());
    EXPECT_EQ(vehicles, (QList<int>{1, 2}));
    next.SupplierTaxId.clear();
    EXPECT_TRUE(Repo().SupplierVehicleIds(next).isEmpty()); // by name, among those without a tax id: none
    // Just the line that has a product gives a link, made of its name, its empty code and the
    // product id.
    EXPECT_EQ(Repo().SupplierProductLinks(Approved("FV 5")),
              (TPurchaseProductLinks{{S("Serwis"), QString(), 77}}));

    TPurchaseInvoice original = Repo().Load(fuel.Id);
    EXPECT_EQ(Ids(Repo().GetCorrections(original)), QString::number(correction.Id));
}

TEST_F(PurchaseRepositoryTest, TheVatRulesComeFromTheSettingsInForceAndThePayments)
{
    TPurchaseInvoice inv = Saved(Approved("FV 1"));
    EXPECT_FALSE(Repo().VatRules(inv).Quarterly); // no settings table: monthly, no cash method
    Conn().ExecDirect(S("CREATE TABLE ustawienie_vat (id INTEGER PRIMARY KEY, id_firma INTEGER, data_od TIMESTAMP, "
                        "okres_vat SMALLINT, metoda_kasowa SMALLINT)"));
    // Each row applies from its date until the next one. An invoice of March 2026 takes the second
    // row, monthly with the cash method; the April row is not yet in force for it.
    Conn().ExecDirect(S("INSERT INTO ustawienie_vat (id_firma, data_od, okres_vat, metoda_kasowa) VALUES "
                        "(%1, '2025-01-01 00:00:00.000', 2, 0), (%1, '2026-03-01 00:00:00.000', 1, 1), "
                        "(%1, '2026-04-01 00:00:00.000', 2, 0)")
                          .arg(FCompanyId));
    TPurchasePayment refund{0, inv.Id, QDate(2026, 3, 3), M("-10")};
    TPurchasePayment paid{0, inv.Id, QDate(2026, 3, 8), M("50")};
    TPurchasePayment later{0, inv.Id, QDate(2026, 3, 20), M("73")};
    // Added neither by date nor by sign. The first payment date must be 8 March: the refund of 3
    // March does not count as a payment, and 20 March was merely entered first.
    for (TPurchasePayment* p : {&later, &refund, &paid})
        Repo().AddPayment(*p, S("x"));
    const TPurchaseVatRules rules = Repo().VatRules(inv);
    EXPECT_FALSE(rules.Quarterly);
    EXPECT_TRUE(rules.CashMethod);
    EXPECT_EQ(rules.FirstPaymentDate, QDate(2026, 3, 8));
    // Moved to February on the record alone, without a save. The rules follow the dates of the
    // record passed in, so the row from 2025 applies and the period is quarterly again.
    inv.IssueDate = inv.ReceiptDate = QDate(2026, 2, 10);
    EXPECT_TRUE(Repo().VatRules(inv).Quarterly);
}

TEST_F(PurchaseRepositoryTest, ConstructionRefusals)
{
    TDbConnection closed;
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TPurchaseRepository r(nullptr, 1); }),
              S("Repozytorium faktur zakupu wymaga połączenia z bazą danych."));
    // A connection that was never opened is refused like a missing one, with the same message, so
    // the mistake shows at construction and not at the first query.
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TPurchaseRepository r(closed, 1); }),
              S("Repozytorium faktur zakupu wymaga połączenia z bazą danych."));
    EXPECT_EQ(Raised<EPurchaseError>([&] { TPurchaseRepository r(Conn(), 0); }),
              S("Wybierz firmę, której faktury zakupu mają być prowadzone."));
    TTempDir dir;
    TDbConnection postgres;
    TDbOpenParams params;
    params.ProviderName = S("PostgreSQL");
    params.Database = dir.File(S("pg.db"));
    // The connection has to be open, or the check above would refuse it first with its own
    // message. The database system is judged by the provider name.
    postgres.Open(params);
    EXPECT_EQ(Raised<EPurchaseError>([&] { TPurchaseRepository r(postgres, 1); }),
              S("Dokumenty zakupu są obsługiwane w bazach SQL Server i SQLite (wybrano: PostgreSQL)."));
}

} // namespace

} // namespace vendaro::test
