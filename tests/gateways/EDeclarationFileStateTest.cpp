// The state of a stored e-Declaration file: sent, accepted, rejected, in
// verification, filed, its text, and the SQL condition of the pending files
// checked against the same rule on a real SQLite table.
#include "gateways/EDeclarationFileState.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

TEDeclarationFileState State(const char* reference, int status, TEDeclarationEnvironment environment = edeProduction,
    const char* description = "", bool correction = false)
{
    // The braces fill the fields in their declared order, where the description comes before the
    // environment. The parameters have them the other way round, so that most rows can leave the
    // description out.
    return {U(reference), status, U(description), environment, correction};
}

TEST(EDeclarationFileStateTest, EachStatusHasItsStateAndText)
{
    // Reported is narrower than Accepted: status 200 from the test gateway is accepted, yet not
    // reported. Among sent files, 200 is accepted, 0 and 301 to 399 are in progress, and 100, 101,
    // 300 and the rows from 400 up are rejected.
    const struct {
        TEDeclarationFileState File;
        bool Sent, Accepted, Rejected, InProgress, Reported;
        const char* Text;
    } cases[] = {
        {State("", 0), false, false, false, false, false, "Niewysłany"},
        // A status without a reference number is no sending.
        {State("", 200), false, false, false, false, false, "Niewysłany"},
        {State("ref", 0), true, false, false, true, false, "W trakcie weryfikacji"},
        {State("ref", 301, edeProduction, "Dokument w trakcie przetwarzania"), true, false, false, true, false,
            "W trakcie weryfikacji: Dokument w trakcie przetwarzania"},
        {State("ref", 302), true, false, false, true, false, "W trakcie weryfikacji"},
        {State("ref", 399), true, false, false, true, false, "W trakcie weryfikacji"},
        {State("ref", 200), true, true, false, false, true, "Przyjęty (UPO)"},
        {State("ref", 200, edeTest), true, true, false, false, false, "Przyjęty (UPO) - bramka testowa"},
        {State("ref", 100, edeProduction, "Błąd"), true, false, true, false, false, "Odrzucony: Błąd"},
        {State("ref", 101, edeProduction, "Błąd"), true, false, true, false, false, "Odrzucony: Błąd"},
        {State("ref", 300, edeProduction, "Brak dokumentu"), true, false, true, false, false,
            "Odrzucony: Brak dokumentu"},
        {State("ref", 400, edeProduction, "Zły podpis"), true, false, true, false, false, "Odrzucony: Zły podpis"},
        {State("ref", 411, edeProduction, "Duplikat"), true, false, true, false, false,
            "Odrzucony: Duplikat - zeznanie za ten rok już złożono, wyślij korektę"},
        {State("ref", 411, edeProduction, "Duplikat", true), true, false, true, false, false, "Odrzucony: Duplikat"},
        {State("ref", 450, edeTest, "Odrzucony"), true, false, true, false, false, "Odrzucony: Odrzucony"},
    };
    for (const auto& c : cases) {
        // Several rows share a reference and status, such as the two with ref/411, so a failure
        // there is told apart by the expected text.
        const QString label = c.File.ReferenceNumber + u'/' + QString::number(c.File.StatusCode);
        EXPECT_EQ(c.File.IsSent(), c.Sent) << label.toStdString();
        EXPECT_EQ(c.File.IsAccepted(), c.Accepted) << label.toStdString();
        EXPECT_EQ(c.File.IsRejected(), c.Rejected) << label.toStdString();
        EXPECT_EQ(c.File.IsInProgress(), c.InProgress) << label.toStdString();
        EXPECT_EQ(c.File.IsReported(), c.Reported) << label.toStdString();
        // The document name passed here shows up only for status 411 on a file that is not a
        // correction; a rejected correction gets just the description.
        EXPECT_EQ(c.File.StateText(U("zeznanie za ten rok")), U(c.Text)) << label.toStdString();
    }
}

// The monitor's condition picks exactly the production files in verification.
TEST(EDeclarationFileStateTest, ThePendingConditionAgreesWithTheRule)
{
    test::TTempDatabase db;
    // The reference may be NULL but the status may not, so the SQL conditions have to cope with a
    // missing reference and can rely on a status.
    db.Connection().ExecDirect(U("CREATE TABLE plik (id INTEGER PRIMARY KEY, srodowisko VARCHAR(4), "
                                 "numer_referencyjny VARCHAR(100), kod_statusu INTEGER DEFAULT 0 NOT NULL)"));
    QList<TEDeclarationFileState> files;
    // Two environments, two references and ten statuses give 40 files. The nesting fixes their
    // positions: 0 to 9 are production without a reference, 10 to 19 production with one, and 20
    // to 39 repeat this for the test gateway.
    for (const TEDeclarationEnvironment environment : {edeProduction, edeTest})
        for (const char* reference : {"", "ref"})
            for (const int status : {0, 100, 101, 102, 200, 300, 301, 399, 400, 411})
                files << State(reference, status, environment);
    // The row id is the position in the list, so ids read back from SQL can be compared directly
    // with positions picked in C++.
    for (qsizetype i = 0; i < files.size(); ++i) {
        TDbQuery q(db.Connection(), U("INSERT INTO plik (id, srodowisko, numer_referencyjny, kod_statusu) VALUES "
                                      "(:id, :srodowisko, :numer, :kod)"));
        q.ParamByName(u"id").SetAsInteger(int(i));
        q.ParamByName(u"srodowisko").SetAsString(EDeclarationEnvironmentCode(files[i].Environment));
        // An unsent file is stored with NULL rather than an empty string, so it is the NULL case
        // that the SQL conditions are checked on here.
        if (files[i].ReferenceNumber.isEmpty())
            q.ParamByName(u"numer").SetNull(ftWideString);
        else
            q.ParamByName(u"numer").SetAsString(files[i].ReferenceNumber);
        q.ParamByName(u"kod").SetAsInteger(files[i].StatusCode);
        q.ExecSQL();
    }
    // QList equality depends on order, so the rows are sorted by id to match the ascending loop
    // that builds the expected lists.
    const auto selected = [&](const QString& condition) {
        QList<int> ids;
        TDbQuery q(db.Connection(), U("SELECT id FROM plik WHERE ") + condition + U(" ORDER BY id"));
        q.Open();
        for (; !q.Eof(); q.Next())
            ids << q.Field(0).AsInteger();
        return ids;
    };
    QList<int> pending, reported;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The environment is tested separately here because the pending condition wants production
        // only. IsReported already includes that test, so it stands alone below.
        if (files[i].IsInProgress() && files[i].Environment == edeProduction)
            pending << int(i);
        if (files[i].IsReported())
            reported << int(i);
    }
    // The fixed count keeps the comparison below from passing on two empty lists. The expected ids
    // are 10, 13, 16 and 17.
    EXPECT_EQ(pending.size(), 4); // statuses 0, 102, 301 and 399
    EXPECT_EQ(selected(EDeclarationPendingCondition()), pending);
    EXPECT_EQ(selected(EDeclarationReportedCondition()), reported);
    // Only production with a reference and status 200 qualifies, which is id 14.
    EXPECT_EQ(reported.size(), 1);
}

} // namespace
} // namespace vendaro
