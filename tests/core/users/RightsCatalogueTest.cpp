/*
 * Checks the permission levels, the registry of program functions and the lists of grants per
 * function. Levels are bits of a set, and the tests fix the bit values together with the captions
 * and keys that belong to them. A registration first cleans the code, then refuses or stores the
 * entry; later lookups and the offered levels are answered from what was stored. The registry is
 * shared by the whole test program, so the tests that use it run on a fixture that empties it
 * before and after. Grant lists are plain values and need no such reset.
 */
#include "core/users/AppFunctionCatalogue.h"
#include "core/users/User.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

class RightsCatalogue : public ::testing::Test {
protected:
    // Clearing on both sides matters: this call drops entries left by other suites in the same
    // process, and the one in TearDown keeps these entries from reaching them.
    void SetUp() override { ClearAppFunctions(); }
    void TearDown() override { ClearAppFunctions(); }
};

TEST(PermissionLevels, CaptionsKeysAndTexts)
{
    const QStringList captions{"Podgląd", "Dodawanie", "Edycja", "Kasowanie", "Wydruk", "Wysyłka", "Pobieranie"};
    const QStringList keys{"podglad", "dodawanie", "edycja", "kasowanie", "wydruk", "wysylanie", "pobieranie"};
    // The expected lists are indexed by the numeric value of the level, so their order is the
    // order of the enum.
    for (int level = 0; level < UserPermissionCount; ++level) {
        EXPECT_EQ(PermissionCaption(TUserPermission(level)), captions[level]);
        EXPECT_EQ(PermissionKey(TUserPermission(level)), keys[level]);
    }
    // -1 and 7 lie just outside the levels 0..6; they are answered with an empty string, not with
    // an error.
    for (int outside : {-1, 7, 8}) {
        EXPECT_EQ(PermissionCaption(TUserPermission(outside)), QString());
        EXPECT_EQ(PermissionKey(TUserPermission(outside)), QString());
    }
    EXPECT_EQ(PermissionDeniedMessage(upDelete),
              QStringLiteral("Brak uprawnienia „Kasowanie” do tej funkcji - nadaje je administrator w oknie "
                             "użytkownika (zakładka „Uprawnienia”) albo w roli."));
    // An empty set has its own word. A filled one is listed in level order, not in the order
    // given: {upSend, upView} starts with view.
    EXPECT_EQ(PermissionsText({}), QStringLiteral("brak"));
    EXPECT_EQ(PermissionsText({upSend, upView}), QStringLiteral("podgląd, wysyłka"));
}

TEST(PermissionLevels, SetsAndConstants)
{
    // One bit per level: view to print give 1 + 2 + 4 + 8 + 16 = 31, send and receive give 32 + 64
    // = 96, and together they make 127.
    EXPECT_EQ(BasicPermissions.Bits(), 31);
    EXPECT_EQ(TransferPermissions.Bits(), 96);
    EXPECT_EQ(AllPermissions.Bits(), 127);
    EXPECT_EQ(NormalizePermissions({}), TUserPermissions());
    EXPECT_TRUE(IsEmptyPermissions(NormalizePermissions({})));
    // A granted level brings view with it, so {upEdit} gains upView, while the empty set stays
    // empty.
    EXPECT_EQ(NormalizePermissions({upEdit}), (TUserPermissions{upView, upEdit}));
    EXPECT_FALSE(AllPermissions.Contains(TUserPermission(7)));
    // Bit 7 of 0xFF belongs to no level and is dropped, so 255 becomes 127.
    EXPECT_EQ(TUserPermissions::FromBits(0xFF).Bits(), 127);
}

TEST_F(RightsCatalogue, RegistrationNormalisesTheEntry)
{
    // The code is trimmed and upper-cased before it is stored. A missing caption falls back to
    // that code, but a missing group stays empty.
    RegisterAppFunction(QStringLiteral("  ksef_inbox\t"), QString(), QString(), {upEdit});
    TAppFunction entry;
    ASSERT_TRUE(FindAppFunction(QStringLiteral("KSEF_INBOX"), entry));
    EXPECT_EQ(entry.Code, QStringLiteral("KSEF_INBOX"));
    EXPECT_EQ(entry.Caption, QStringLiteral("KSEF_INBOX"));
    EXPECT_EQ(entry.Group, QString());
    EXPECT_EQ(entry.Available, (TUserPermissions{upView, upEdit}));
    EXPECT_TRUE(IsAppFunctionRegistered(QStringLiteral("ksef_inbox")));

    // Polish letters are not upper-cased and do not match their upper-case form.
    RegisterAppFunction(QStringLiteral("zażółć"), QStringLiteral("Test"), QStringLiteral("G"), BasicPermissions);
    EXPECT_TRUE(IsAppFunctionRegistered(QStringLiteral("ZAżółć")));
    EXPECT_FALSE(IsAppFunctionRegistered(QStringLiteral("ZAŻÓŁĆ")));

    // The entry still holds the data of the earlier lookup. A miss clears it, so a caller that
    // ignores the result does not go on with another function's data.
    EXPECT_FALSE(FindAppFunction(QStringLiteral("NONE"), entry));
    EXPECT_TRUE(entry.Code.isEmpty());
}

TEST_F(RightsCatalogue, SecondRegistrationReplacesInPlace)
{
    RegisterAppFunction(QStringLiteral("A"), QStringLiteral("Pierwsza"), QStringLiteral("G1"), BasicPermissions);
    RegisterAppFunction(QStringLiteral("B"), QStringLiteral("Druga"), QStringLiteral("G1"), BasicPermissions);
    // "a " is cleaned to "A", so this call overwrites the first entry where it stands: the count
    // stays 2 and B keeps its place behind it.
    RegisterAppFunction(QStringLiteral("a "), QStringLiteral(" Nowa "), QStringLiteral(" G2 "), AllPermissions);
    const TAppFunctionArray all = AppFunctions();
    ASSERT_EQ(all.Count(), 2);
    EXPECT_EQ(all[0].Code, QStringLiteral("A"));
    EXPECT_EQ(all[0].Caption, QStringLiteral("Nowa"));
    EXPECT_EQ(all[0].Group, QStringLiteral("G2"));
    EXPECT_EQ(all[0].Available, AllPermissions);
    EXPECT_EQ(all[1].Code, QStringLiteral("B"));
}

TEST_F(RightsCatalogue, RefusedKeys)
{
    struct TCase {
        QString Key;
        QString Message;
    };
    const QString key51(51, u'K');
    const std::vector<TCase> cases{
        {QStringLiteral("  "), QStringLiteral("Kod funkcji programu nie może być pusty.")},
        {key51, QStringLiteral("Kod funkcji programu \"") + key51 + QStringLiteral("\" jest dłuższy niż 50 znaków.")},
        {QStringLiteral("AB CD"), QStringLiteral("Kod funkcji programu \"AB CD\" nie może zawierać spacji.")},
        {QStringLiteral("AB\tCD"), QStringLiteral("Kod funkcji programu \"AB\tCD\" nie może zawierać spacji.")},
    };
    for (const TCase& c : cases) {
        // Reaching ADD_FAILURE means that no exception came; unlike FAIL, it lets the remaining
        // cases run.
        try {
            RegisterAppFunction(c.Key, QStringLiteral("X"), QStringLiteral("G"), BasicPermissions);
            ADD_FAILURE() << c.Key.toStdString();
        } catch (const EArgumentError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // A refused registration leaves nothing behind. The limit is inclusive: 51 characters were
    // refused above, 50 are accepted below.
    EXPECT_TRUE(AppFunctions().isEmpty());
    RegisterAppFunction(QString(50, u'K'), QStringLiteral("X"), QStringLiteral("G"), BasicPermissions);
    EXPECT_EQ(AppFunctions().Count(), 1);
}

TEST_F(RightsCatalogue, UnknownKeysOfferTheBasicLevels)
{
    // A code that was not registered still offers view to print, but sending and receiving have to
    // be declared by a registration.
    EXPECT_EQ(AvailablePermissions(QStringLiteral("NEVER")), BasicPermissions);
    EXPECT_FALSE(AvailablePermissions(QStringLiteral("NEVER")).Contains(upSend));
    EXPECT_FALSE(AvailablePermissions(QStringLiteral("NEVER")).Contains(upReceive));
}

TEST_F(RightsCatalogue, ProgramContent)
{
    RegisterAppFunctionCatalogue();
    const TAppFunctionArray all = AppFunctions();
    // The count and the positions 0, 21, 22 and 49 are fixed here, so adding or removing a
    // catalogue entry means updating these numbers.
    ASSERT_EQ(all.Count(), 50);
    EXPECT_EQ(all.first().Code, QStringLiteral("CONTRACTORS"));
    EXPECT_EQ(all[21].Code, QStringLiteral("CORRECTIONS"));
    EXPECT_EQ(all[22].Code, QStringLiteral("PROJECTS"));
    EXPECT_EQ(all.last().Code, QStringLiteral("KR_JPK"));

    TAppFunction entry;
    ASSERT_TRUE(FindAppFunction(QStringLiteral("PAYROLLS"), entry));
    EXPECT_EQ(entry.Group, QStringLiteral("Kadry i płace"));
    EXPECT_EQ(entry.Caption, QStringLiteral("Płace - listy płac"));
    ASSERT_TRUE(FindAppFunction(QStringLiteral("KSEF_INBOX"), entry));
    EXPECT_EQ(entry.Available, BasicPermissions | upReceive);
    ASSERT_TRUE(FindAppFunction(QStringLiteral("BDO_SETTINGS"), entry));
    EXPECT_EQ(entry.Available, AllPermissions);
    ASSERT_TRUE(FindAppFunction(QStringLiteral("DOCUMENTS"), entry));
    EXPECT_EQ(entry.Group, QStringLiteral("Zakupy"));
    EXPECT_EQ(entry.Available, (TUserPermissions{upView, upAdd, upEdit, upDelete}));
    ASSERT_TRUE(FindAppFunction(QStringLiteral("KR_REPORTS"), entry));
    EXPECT_EQ(entry.Available, (TUserPermissions{upView, upPrint}));

    // Starting again changes nothing; an entry replaced by a module keeps its content.
    RegisterAppFunction(QStringLiteral("CONTRACTORS"), QStringLiteral("Zmieniony"), QStringLiteral("X"), {upView});
    RegisterAppFunctionCatalogue();
    EXPECT_EQ(AppFunctions().Count(), 50);
    ASSERT_TRUE(FindAppFunction(QStringLiteral("CONTRACTORS"), entry));
    EXPECT_EQ(entry.Caption, QStringLiteral("Zmieniony"));

    // The business trip entries come from a call of their own that adds three codes, 50 + 3 = 53;
    // repeating it adds nothing.
    RegisterBusinessTripAppFunctions();
    RegisterBusinessTripAppFunctions();
    EXPECT_EQ(AppFunctions().Count(), 53);
    ASSERT_TRUE(FindAppFunction(QStringLiteral("DELEGACJE_USTAWIENIA"), entry));
    EXPECT_EQ(entry.Group, QStringLiteral("Delegacje"));
}

TEST(FunctionPermissionArray, SetGetAndIndexErrors)
{
    TFunctionPermissionArray list;
    // SetPermissions cleans the code and adds view on the way in. Get cleans its argument too, and
    // returns an empty set for a function that has no row.
    list.SetPermissions(QStringLiteral(" invoices "), {upAdd});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].FunctionCode, QStringLiteral("INVOICES"));
    EXPECT_EQ(list.Get(QStringLiteral("Invoices")), (TUserPermissions{upView, upAdd}));
    EXPECT_EQ(list.Get(QStringLiteral("LEDGER")), TUserPermissions());
    // An empty set does not become a row: for an absent function nothing is added, and for a
    // present one the row is removed.
    list.SetPermissions(QStringLiteral("LEDGER"), {});
    EXPECT_EQ(list.Count(), 1);
    list.SetPermissions(QStringLiteral("INVOICES"), {});
    EXPECT_EQ(list.Count(), 0);

    list.Add({QStringLiteral("A"), {upView}});
    try {
        // Put replaces an existing row and does not extend the list. The message gives the range
        // as 0..Count - 1, which is 0..0 for one row and 0..-1 for the empty array below.
        list.Put(1, {});
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Indeks 1 poza zakresem tablicy uprawnień (0..0)."));
    }
    EXPECT_THROW(list.Delete(-1), ERangeError);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);

    TAppFunctionArray functions;
    try {
        functions.Put(0, {});
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Indeks 0 poza zakresem tablicy funkcji (0..-1)."));
    }
}

TEST(FunctionPermissionArray, NormalizeMergesDuplicates)
{
    TFunctionPermissionArray list;
    // Add, unlike SetPermissions, keeps a row as given, so duplicates and blanks can exist until
    // Normalize. Of these four rows the two for INVOICES merge into add and print plus the implied
    // view; the row without a code and the row without levels are dropped.
    list.Add({QStringLiteral(" INVOICES"), {upAdd}});
    list.Add({QStringLiteral("INVOICES"), {upPrint}});
    list.Add({QString(), {upView}});
    list.Add({QStringLiteral("LEDGER"), {}});
    const TFunctionPermissionArray normalized = list.Normalize();
    ASSERT_EQ(normalized.Count(), 1);
    EXPECT_EQ(normalized[0].FunctionCode, QStringLiteral("INVOICES"));
    EXPECT_EQ(normalized[0].Permissions, (TUserPermissions{upView, upAdd, upPrint}));
}

} // namespace
