// The store of JPK_VAT files on a real SQLite file: the states a file goes
// through, the previous declaration of monthly and quarterly payers, files
// of the previous program, the upload recorded as it begins, and every
// refusal leaving the row as it was.
#include "base/Clock.h"
#include "core/users/User.h"
#include "gateways/JpkGatewayClient.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "tax/jpkvat/JpkVatSubmission.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Gives each test its own store over a temporary database holding one company, with the clock
// stopped and two users who differ in their administrator flag. File, Accepted and Read build rows
// through the store's own calls, so a test starts from a state the store itself produced.
class JpkVatSubmissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time stands still at 20 April 2026, 10:15, so CreatedAt, SentAt and OpenedAt can be
        // compared with Clock::Now() for equality instead of within a tolerance.
        Clock::SetFixed(QDateTime(QDate(2026, 4, 20), QTime(10, 15)));
        Store = std::make_unique<TJpkVatSubmissionRepository>(&Db.Connection());
        Store->CreateSchema();
        CompanyId = AddCompany(Db.Connection(), "Kowalski", "5260250995");
        Admin.Login = S("admin");
        Admin.IsAdmin = true;
        Clerk.Login = S("anna");
    }
    void TearDown() override
    {
        // The store works through a pointer to the connection inside Db, so it is released first;
        // Db is destroyed with the fixture, after TearDown.
        Store.reset();
        // The fixed time is static state that outlives the fixture. Without the reset, later tests
        // in the same process would still see 20 April 2026.
        Clock::Reset();
    }

    // Stores an unsent file and returns the record as Add left it. Tests rely on the Id and
    // CreatedAt in that copy, and this helper sets neither itself.
    TJpkVatSubmission File(int year, int month, TJpkVatVariant variant = jvMonthly, bool declaration = true)
    {
        TJpkVatSubmission s;
        s.CompanyId = CompanyId;
        s.Year = year;
        s.Month = month;
        s.Variant = variant;
        // The month is padded to two digits, so March 2026 gives JPK_V7M_2026-03.xml. The refusals
        // of a second upload quote this name, so a change here breaks their expected texts.
        s.FileName = QStringLiteral("JPK_V7M_%1-%2.xml").arg(year).arg(month, 2, 10, QChar(u'0'));
        s.Xml = S("<JPK/>");
        s.Sha256 = S("x");
        s.HasDeclaration = declaration;
        s.Payable = M("0");
        // The previous-declaration test expects this same 150 back from PreviousCarryForward, so
        // the two must change together.
        s.CarryForward = M("150");
        s.CreatedBy = S("anna");
        Store->Add(s);
        return s;
    }
    // A file sent and accepted in the environment.
    TJpkVatSubmission Accepted(int year, int month, TJpkVatVariant variant = jvMonthly, bool declaration = true,
                               TJpkEnvironment environment = jgeProduction)
    {
        TJpkVatSubmission s = File(year, month, variant, declaration);
        // The reference is built from the row's id, for example ref-7 for id 7. Two accepted files
        // of one month therefore have different references, which the lookup by reference needs.
        Store->MarkSent(s.Id, environment, jamAuthData, S("ref-") + QString::number(s.Id), S("anna"));
        TJpkStatus status;
        status.Code = 200;
        status.Description = S("Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO");
        status.Upo = S("<Potwierdzenie/>");
        // The status has to come after MarkSent, because the store refuses a status for a file
        // that was not sent.
        Store->UpdateStatus(s.Id, status);
        // Until here s holds the record as it was before sending. Reading it again brings in the
        // reference, the status and the UPO.
        EXPECT_TRUE(Store->FindById(s.Id, s));
        return s;
    }
    TJpkVatSubmission Read(int id)
    {
        TJpkVatSubmission s;
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. A missing row is reported and the test goes on.
        EXPECT_TRUE(Store->FindById(id, s));
        return s;
    }

    // Declared before Store, so it is destroyed after it: members go in reverse order, and the
    // store's connection pointer stays valid even if TearDown did not run.
    TTempDatabase Db;
    std::unique_ptr<TJpkVatSubmissionRepository> Store;
    int CompanyId = 0;
    // The two users are not stored by this fixture. The store gets the whole user and decides by
    // it, as the refusal for the clerk shows.
    TUser Admin;
    TUser Clerk;
};

// Needs no database: StateText works on the record's own fields, so this is a plain TEST without
// the fixture.
TEST(JpkVatSubmissionRecord, StateTextOfEachState)
{
    struct TCase {
        const char* Reference;
        int Code;
        const char* Description;
        bool External;
        bool Opened;
        const char* Text;
    };
    // An empty reference decides first and gives "Niewysłany". With a reference, codes 100 and 120
    // mean in progress, 200 accepted, and 300 and 404 refused. A description follows the colon
    // when there is one, so code 120 with an empty description ends without a colon.
    const TCase cases[] = {
        {"", 0, "", false, false, "Niewysłany"},
        {"r1", 120, "", false, false, "W trakcie weryfikacji"},
        {"r1", 100, "Trwa weryfikacja", false, false, "W trakcie weryfikacji: Trwa weryfikacja"},
        {"r1", 200, "UPO", false, false, "Przyjęty (UPO)"},
        {"r1", 200, "UPO", true, false, "Przyjęty (UPO) - poprzedni program"},
        {"r1", 200, "UPO", false, true, "Przyjęty (UPO) - otwarty do korekty"},
        {"r1", 300, "Brak dokumentu", false, false, "Odrzucony: Brak dokumentu"},
        {"r1", 404, "Błąd weryfikacji", false, false, "Odrzucony: Błąd weryfikacji"},
    };
    for (const TCase& c : cases) {
        TJpkVatSubmission s;
        s.ReferenceNumber = S(c.Reference);
        s.StatusCode = c.Code;
        s.StatusDescription = S(c.Description);
        s.External = c.External;
        s.CorrectionOpen = c.Opened;
        // The code printed on failure does not name the row by itself, since three rows have 200;
        // the two compared texts tell them apart.
        EXPECT_EQ(s.StateText(), S(c.Text)) << c.Code;
    }
    TJpkVatSubmission s;
    s.Year = 2026;
    s.Month = 3;
    // The month comes first and has two digits: month 3 of 2026 reads 03.2026.
    EXPECT_EQ(s.PeriodText(), S("03.2026"));
}

TEST(JpkVatSubmissionRecord, AuthMethodCodesAndTexts)
{
    EXPECT_EQ(JpkVatAuthMethodFromCode(0), jamNone);
    EXPECT_EQ(JpkVatAuthMethodFromCode(3), jamExternalSignature);
    EXPECT_EQ(JpkVatAuthMethodCode(jamQualifiedSignature), 2);
    // Code 4 lies just past the highest code accepted above. An unknown code raises instead of
    // falling back to jamNone, which would make a sent file look as if it had no method.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { JpkVatAuthMethodFromCode(4); }),
              S("Nieznany sposób uwierzytelnienia JPK: 4."));
    EXPECT_EQ(JpkVatAuthMethodText(jamAuthData), S("Dane autoryzujące (kwota przychodu)"));
    // An empty and a null QString compare equal, so this checks that there is no text, not which
    // of the two comes back.
    EXPECT_EQ(JpkVatAuthMethodText(jamNone), QString());
}

TEST_F(JpkVatSubmissionTest, AFileIsStoredWithItsDeclarationOrWithNulls)
{
    const TJpkVatSubmission with = File(2026, 3);
    EXPECT_GT(with.Id, 0);
    // Holds exactly because the clock is stopped; File does not fill CreatedAt.
    EXPECT_EQ(with.CreatedAt, Clock::Now());
    const TJpkVatSubmission read = Read(with.Id);
    EXPECT_TRUE(read.HasDeclaration);
    EXPECT_EQ(read.Payable, M("0"));
    EXPECT_EQ(read.CarryForward, M("150"));
    EXPECT_EQ(read.StateText(), S("Niewysłany"));
    EXPECT_EQ(read.AuthMethod, jamNone);
    // File sets Payable to 0 here too, so the NULL read from the column below follows from
    // HasDeclaration being false, not from a missing amount.
    const TJpkVatSubmission without = File(2026, 4, jvQuarterly, false);
    EXPECT_FALSE(Read(without.Id).HasDeclaration);
    // The column is read directly because a record with a zero amount would not show whether the
    // row holds 0 or NULL.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT kwota_do_zaplaty FROM rejestr_vat_jpk WHERE id = %1").arg(without.Id)),
              S("(null)"));
    // No method is stored as NULL rather than as code 0, although code 0 also reads as jamNone.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT sposob_uwierzytelnienia FROM rejestr_vat_jpk WHERE id = %1").arg(with.Id)),
              S("(null)"));

    // Starting from a record the store already accepted leaves the file name as the one thing that
    // can be refused.
    TJpkVatSubmission bad = with;
    bad.FileName = S("zła nazwa.xml");
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->Add(bad); }),
              S("Nazwa pliku JPK \"zła nazwa.xml\" jest niedozwolona."));
    // The valid name is put back first; otherwise the name would still be wrong and the check of
    // the content could not be told apart.
    bad = with;
    bad.Xml = S("  ");
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->Add(bad); }), S("Plik JPK_VAT jest pusty."));
}

// Files b and c share a period and, with the clock stopped, a CreatedAt as well. The one added
// later must still come first, so the order cannot rest on the time alone.
TEST_F(JpkVatSubmissionTest, ListsAreNewestFirstAndYearZeroTakesEveryYear)
{
    const int a = File(2025, 12).Id;
    const int b = File(2026, 1).Id;
    const int c = File(2026, 1).Id;
    const TJpkVatSubmissions all = Store->GetSubmissions(CompanyId, 0);
    // ASSERT stops the test here on a wrong size, since the lines below index into the list.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].Id, c);
    EXPECT_EQ(all[2].Id, a);
    EXPECT_EQ(Store->GetSubmissions(CompanyId, 2026).size(), 2);
    EXPECT_EQ(Store->GetPeriodSubmissions(CompanyId, 2026, 1).first().Id, c);
    EXPECT_EQ(IndexOfSubmission(all, b), 1);
    // An id that is not in the list gives -1, so callers must check the result before using it as
    // an index.
    EXPECT_EQ(IndexOfSubmission(all, 999), -1);
}

TEST_F(JpkVatSubmissionTest, ThePreviousDeclarationOfMonthlyAndQuarterlyPayers)
{
    // December 2025 is monthly and March 2026 quarterly, so the cases below also cover a payer who
    // changed from one variant to the other.
    Accepted(2025, 12);
    Accepted(2026, 3, jvQuarterly);
    Accepted(2026, 7, jvQuarterly, false); // a quarter's first month: no declaration part
    struct TCase {
        int Year;
        int Month;
        TJpkVatVariant Variant;
        int FoundMonth; // 0: none
    };
    // The variant asked for decides how far back to look. Monthly takes the month before: January
    // 2026 finds December 2025. Quarterly takes the last month of the quarter before: May and June
    // find March, and March finds December. August monthly reaches July, whose file has no
    // declaration, so nothing is found.
    const TCase cases[] = {
        {2026, 1, jvMonthly, 12}, {2026, 5, jvQuarterly, 3},  {2026, 6, jvQuarterly, 3},
        {2026, 3, jvQuarterly, 12}, {2026, 8, jvMonthly, 0}, {2026, 4, jvMonthly, 3},
    };
    for (const TCase& c : cases) {
        // A fresh record for each case, so a month left from the case before cannot pass for a
        // result; 0 is expected when nothing is found.
        TJpkVatSubmission previous;
        const bool found = Store->FindPreviousDeclaration(CompanyId, c.Year, c.Month, c.Variant, previous);
        EXPECT_EQ(found, c.FoundMonth != 0) << c.Month;
        EXPECT_EQ(previous.Month, c.FoundMonth) << c.Month;
        // With no previous declaration the amount is zero money, not an error, so a first
        // declaration needs no special case.
        EXPECT_EQ(Store->PreviousCarryForward(CompanyId, c.Year, c.Month, c.Variant),
                  c.FoundMonth ? M("150") : Money())
            << c.Month;
    }
}

TEST_F(JpkVatSubmissionTest, FindAcceptedIgnoresTestFilesAndTakesTheNewer)
{
    // Accepted with code 200 and a UPO, yet in the test environment: the environment alone must
    // keep it from counting.
    Accepted(2026, 2, jvMonthly, true, jgeTest);
    TJpkVatSubmission found;
    EXPECT_FALSE(Store->FindAccepted(CompanyId, 2026, 2, found));
    EXPECT_EQ(found.Id, 0);
    Accepted(2026, 2);
    const int newer = Accepted(2026, 2).Id;
    ASSERT_TRUE(Store->FindAccepted(CompanyId, 2026, 2, found));
    EXPECT_EQ(found.Id, newer);
    // The reference is trimmed before the search, so one pasted with spaces around it still finds
    // the row.
    ASSERT_TRUE(Store->FindByReference(CompanyId, 2026, 2, S("  ref-") + QString::number(newer) + S(" "), found));
    EXPECT_EQ(found.Id, newer);
}

TEST_F(JpkVatSubmissionTest, AFileOfThePreviousProgramGetsACleanName)
{
    TJpkVatSubmission s;
    s.CompanyId = CompanyId;
    s.Year = 2025;
    s.Month = 11;
    s.FileName = S("plik z UPO.xml");
    s.Xml = S("<JPK/>");
    // Spaces, a hyphen, a slash and a colon are mixed in to show that the stored reference and the
    // file name are treated differently.
    s.ReferenceNumber = S(" a1b2-c3d4 e5f6/g7h8:i9j0k1l2m3 ");
    s.StatusCode = 200;
    s.StatusDescription = QString(600, u'x');
    s.Upo = S("<Potwierdzenie/>");
    Store->AddExternal(s);
    // The given name is replaced by one built from the period and the reference. The reference
    // loses its separators and is cut to 20 characters, so the trailing k1l2m3 is gone.
    EXPECT_EQ(s.FileName, S("JPK_V7M_2025-11_a1b2c3d4e5f6g7h8i9j0.xml"));
    const TJpkVatSubmission read = Read(s.Id);
    EXPECT_TRUE(read.External);
    // The stored reference loses its outer spaces only; the separators inside stay, as it has to
    // match the number that was issued.
    EXPECT_EQ(read.ReferenceNumber, S("a1b2-c3d4 e5f6/g7h8:i9j0k1l2m3"));
    // The 600 characters given are cut to 512 instead of being refused.
    EXPECT_EQ(read.StatusDescription.size(), 512);
    EXPECT_EQ(read.StateText(), S("Przyjęty (UPO) - poprzedni program"));
    // Refused even though the status is the same code 200 the row already has: being external
    // decides, not the content of the status.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->UpdateStatus(s.Id, TJpkStatus{200, {}, {}, {}, {}}); }),
              S("Plik złożono w poprzednim programie - stan i UPO pochodzą z tamtego programu."));
    // An external file counts as a production file: its period may be opened.
    Store->OpenForCorrection(s.Id, Admin, S("Korekta faktury"));
    EXPECT_TRUE(Read(s.Id).CorrectionOpen);

    struct TCase {
        const char* Reference;
        int Code;
        const char* Upo;
        const char* Message;
    };
    // The last two rows share a message because being accepted takes both code 200 and a UPO that
    // is not blank; either one missing is enough to refuse.
    const TCase refused[] = {
        {" ", 200, "<U/>", "Plik złożony w poprzednim programie wymaga numeru referencyjnego."},
        {"r", 120, "<U/>", "Z poprzedniego programu przenosi się tylko plik przyjęty (UPO)."},
        {"r", 200, " ", "Z poprzedniego programu przenosi się tylko plik przyjęty (UPO)."},
    };
    for (const TCase& c : refused) {
        // Each case starts from the external record stored above, so only the three fields set
        // below can cause the refusal.
        TJpkVatSubmission e = s;
        e.ReferenceNumber = S(c.Reference);
        e.StatusCode = c.Code;
        e.Upo = S(c.Upo);
        EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->AddExternal(e); }), S(c.Message));
    }
}

TEST_F(JpkVatSubmissionTest, SendingStatusAndUpo)
{
    const TJpkVatSubmission s = File(2026, 3);
    Store->MarkSent(s.Id, jgeProduction, jamQualifiedSignature, S(" ref-1 "), S("anna"));
    TJpkVatSubmission read = Read(s.Id);
    EXPECT_EQ(read.ReferenceNumber, S("ref-1"));
    // MarkSent itself sets 120, the in-progress code, before any status has been fetched.
    EXPECT_EQ(read.StatusCode, 120);
    EXPECT_EQ(read.AuthMethod, jamQualifiedSignature);
    EXPECT_EQ(read.SentBy, S("anna"));
    EXPECT_EQ(read.SentAt, Clock::Now());
    EXPECT_TRUE(read.IsInProgress());
    // A second upload under another reference would lose the first one's number, so it is refused
    // and the message names the reference already stored.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->MarkSent(s.Id, jgeProduction, jamAuthData, S("ref-2"), S("x")); }),
              S("Plik JPK_V7M_2026-03.xml został już wysłany (numer referencyjny ref-1)."));
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->Delete(s.Id); }),
              S("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));

    TJpkStatus accepted{200, S("Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO"), {}, S("<UPO/>"), {}};
    Store->UpdateStatus(s.Id, accepted);
    Store->UpdateStatus(s.Id, TJpkStatus{200, S("ponownie"), {}, {}, {}}); // a status without UPO keeps it
    read = Read(s.Id);
    EXPECT_EQ(read.Upo, S("<UPO/>"));
    EXPECT_EQ(read.StatusDescription, S("ponownie"));
    // The month's lock follows from the stored file: a production file with code 200 makes it
    // accepted, with no separate call to lock the period.
    EXPECT_EQ(TVatRegisterRepository(&Db.Connection()).PeriodLock(CompanyId, 2026, 3), vplAccepted);

    const TJpkVatSubmission unsent = File(2026, 4);
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->UpdateStatus(unsent.Id, accepted); }),
              S("Plik nie został wysłany - brak stanu do sprawdzenia."));
    // A reference of spaces counts as missing, so the file stays unsent and can still be deleted
    // below.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->MarkSent(unsent.Id, jgeProduction, jamAuthData, S(" "), S("x")); }),
              S("Brak numeru referencyjnego wysyłki."));
    // An unknown id raises here, while Delete and ClearSending pass over one silently.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->MarkSent(9999, jgeProduction, jamAuthData, S("r"), S("x")); }),
              S("Plik JPK_VAT o identyfikatorze 9999 nie istnieje."));
    Store->Delete(unsent.Id);
    Store->Delete(unsent.Id); // a missing id: nothing
    EXPECT_TRUE(Store->GetPeriodSubmissions(CompanyId, 2026, 4).isEmpty());
}

TEST_F(JpkVatSubmissionTest, AnUploadIsRecordedWhenItBegins)
{
    const TJpkVatSubmission s = File(2026, 3);
    // The reference is stored before the upload ends, so the row already counts as sent and has a
    // number to ask about.
    Store->MarkSending(s.Id, S("ref-9"), jgeProduction, jamAuthData, S("anna"));
    TJpkVatSubmission read = Read(s.Id);
    EXPECT_TRUE(read.IsSent());
    EXPECT_TRUE(read.IsSending());
    EXPECT_EQ(read.StateText(), S("W trakcie weryfikacji: Wysyłka w toku - sprawdź stan pliku."));
    // A program stopped here finds the month locked, never "Niewysłany".
    EXPECT_EQ(TVatRegisterRepository(&Db.Connection()).PeriodLock(CompanyId, 2026, 3), vplAwaitingUpo);
    // A started upload can be finished only under its own reference; ref-8 is refused because
    // ref-9 is stored.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->MarkSent(s.Id, jgeProduction, jamAuthData, S("ref-8"), S("x")); }),
              S("Plik JPK_V7M_2026-03.xml został już wysłany (numer referencyjny ref-9)."));
    // Moves the clock on so that the SentAt of the finished upload can be told from the moment the
    // upload began.
    Clock::Advance(60000);
    // The same reference as in MarkSending is accepted and completes the upload instead of
    // counting as a second one.
    Store->MarkSent(s.Id, jgeProduction, jamAuthData, S("ref-9"), S("anna"));
    read = Read(s.Id);
    EXPECT_FALSE(read.IsSending());
    EXPECT_EQ(read.SentAt, Clock::Now());
    EXPECT_EQ(read.StatusCode, 120);
    Store->ClearSending(s.Id); // a finished upload stays sent
    EXPECT_TRUE(Read(s.Id).IsSent());

    // A failure the program sees puts the file back.
    const TJpkVatSubmission other = File(2026, 5);
    Store->MarkSending(other.Id, S("ref-10"), jgeTest, jamExternalSignature, S("anna"));
    // Undoes MarkSending as a whole: the reference, the status code and the method all go back, so
    // the file reads as unsent and may be sent again.
    Store->ClearSending(other.Id);
    read = Read(other.Id);
    EXPECT_FALSE(read.IsSent());
    EXPECT_EQ(read.StatusCode, 0);
    EXPECT_EQ(read.AuthMethod, jamNone);
    EXPECT_EQ(read.StateText(), S("Niewysłany"));
    Store->ClearSending(12345); // nothing for a missing row
}

TEST_F(JpkVatSubmissionTest, OpeningAPeriodForCorrection)
{
    const TJpkVatSubmission accepted = Accepted(2026, 2);
    // Has a UPO but from the test environment, so it gives no period to open, just like the unsent
    // file.
    const TJpkVatSubmission test = Accepted(2026, 3, jvMonthly, true, jgeTest);
    const TJpkVatSubmission unsent = File(2026, 4);
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->OpenForCorrection(accepted.Id, Clerk, S("Korekta")); }),
              S("Otwarcie okresu do korekty wymaga uprawnień administratora."));
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->OpenForCorrection(test.Id, Admin, S("Korekta")); }),
              S("Do korekty otwiera się okres z przyjętym plikiem JPK_VAT (UPO)."));
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->OpenForCorrection(unsent.Id, Admin, S("Korekta")); }),
              S("Do korekty otwiera się okres z przyjętym plikiem JPK_VAT (UPO)."));
    // Whitespace is no reason. This call is otherwise valid, so the reason alone is refused.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->OpenForCorrection(accepted.Id, Admin, S("  ")); }),
              S("Podaj powód otwarcia okresu do korekty."));
    // Checked after the refusals to show that a refused call leaves the row unchanged.
    EXPECT_FALSE(Read(accepted.Id).CorrectionOpen);
    Store->OpenForCorrection(accepted.Id, Admin, S(" ") + QString(600, u'p'));
    const TJpkVatSubmission read = Read(accepted.Id);
    EXPECT_TRUE(read.CorrectionOpen);
    // The leading space is trimmed and the 600 letters are cut to 512.
    EXPECT_EQ(read.OpenReason.size(), 512);
    EXPECT_EQ(read.OpenedBy, S("admin"));
    EXPECT_EQ(read.OpenedAt, Clock::Now());
    // Opening for correction lifts the lock although the accepted file and its UPO stay in place.
    EXPECT_EQ(TVatRegisterRepository(&Db.Connection()).PeriodLock(CompanyId, 2026, 2), vplOpen);
    // A second opening is refused, so the first reason, user and time are not overwritten.
    EXPECT_EQ(Raised<EJpkVatSubmissionError>([&] { Store->OpenForCorrection(accepted.Id, Admin, S("Znowu")); }),
              S("Okres 02.2026 jest już otwarty do korekty."));
}

} // namespace
} // namespace vendaro::test
