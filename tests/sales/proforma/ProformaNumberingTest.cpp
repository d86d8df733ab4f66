// Pro forma numbers: the settings as program parameters, the counter rows per
// period, previews that write nothing, and two stations on one file.
#include "sales/proforma/ProformaTestSupport.h"

#include "base/Format.h"
#include "core/db/ProgramParameters.h"
#include "platform/db/DbTypes.h"

#include <thread>

namespace vendaro::test {
namespace {

using ProformaNumberingTest = ProformaDbTest;

// Lists the counter rows in creation order as year-month-day=last number. Parts a period does not
// use are 0, so May 2026 under monthly numbering reads 2026-5-0. GROUP_CONCAT over an empty table
// gives NULL, which Text shows as "(null)".
QString Counters(TDbConnection& c)
{
    return Text(c, S("SELECT GROUP_CONCAT(rok || '-' || miesiac || '-' || dzien || '=' || ostatni_numer, ',') "
                     "FROM (SELECT * FROM faktura_proforma_licznik ORDER BY id)"));
}

TEST_F(ProformaNumberingTest, WithoutParametersTheDefaultsHold)
{
    // Reading the settings must work even when the parameter table does not exist.
    Conn().ExecDirect(S("DROP TABLE IF EXISTS parametr_programu"));
    const TProformaNumbering n = Proformas().Numbering();
    EXPECT_EQ(n.Pattern, S("PF/{NR}/{MM}/{RRRR}"));
    EXPECT_EQ(n.Period, npMonthly);
    EXPECT_TRUE(n.SameAs(TProformaNumbering::Default()));
}

TEST_F(ProformaNumberingTest, UnknownPeriodCodesAndBlankPatternsReadAsTheDefaults)
{
    // A yearly period is stored first so that the monthly result below can come only from the
    // fallback and not from the saved value.
    Proformas().SaveNumbering({S("PF/{NR}/{RRRR}"), npYearly});
    TProgramParameters params(&Conn());
    for (int code : {0, 5}) {
        params.SetInteger(ProformaPeriodParamKey(FCompanyId), code);
        EXPECT_EQ(Proformas().Numbering().Period, npMonthly) << code;
    }
    params.SetString(ProformaPatternParamKey(FCompanyId), S("   "));
    EXPECT_EQ(Proformas().Numbering().Pattern, S("PF/{NR}/{MM}/{RRRR}"));
    // The company id is part of the key, so each company has its own settings.
    EXPECT_EQ(ProformaPatternParamKey(7), S("proforma.7.wzorzec"));
    EXPECT_EQ(ProformaPeriodParamKey(7), S("proforma.7.okres_numeracji"));
}

TEST_F(ProformaNumberingTest, TheFirstOfAPeriodCreatesItsCounterAndAMonthRestarts)
{
    TInvoice first = Proforma(QDate(2026, 5, 7));
    Proformas().Save(first, S("anna"));
    EXPECT_EQ(first.Number, S("PF/1/05/2026"));
    EXPECT_EQ(Text(Conn(), Format(S("SELECT numer_w_okresie FROM faktura_proforma WHERE id = %d"), first.Id)), S("1"));
    // The first save of a period inserts the counter row; later saves in the same period update
    // it.
    EXPECT_EQ(Counters(Conn()), S("2026-5-0=1"));
    EXPECT_EQ(Text(Conn(), S("SELECT id_firma FROM faktura_proforma_licznik")), QString::number(FCompanyId));
    TInvoice second = Proforma(QDate(2026, 5, 20));
    Proformas().Save(second, S("anna"));
    EXPECT_EQ(second.Number, S("PF/2/05/2026"));
    EXPECT_EQ(second.NumberInSeries, 2);
    TInvoice june = Proforma(QDate(2026, 6, 1));
    Proformas().Save(june, S("anna"));
    EXPECT_EQ(june.Number, S("PF/1/06/2026"));
    EXPECT_EQ(Counters(Conn()), S("2026-5-0=2,2026-6-0=1"));
    // Deleting never gives a number back.
    Proformas().Delete(second.Id);
    // The preview follows the counter, which stays at 2, and not the highest number still in the
    // table, which is now 1.
    EXPECT_EQ(Proformas().PreviewNumber(QDate(2026, 5, 31)), S("PF/3/05/2026"));
}

TEST_F(ProformaNumberingTest, PatternsAreCheckedStrictlyOnlyWhenChanged)
{
    // Outer blanks are trimmed before storing. {NR:4} pads the number to four digits and {RR} is
    // the two-digit year, hence PF/0001/26.
    Proformas().SaveNumbering({S("  PF/{NR:4}/{RR} "), npYearly});
    EXPECT_EQ(Proformas().Numbering().Pattern, S("PF/{NR:4}/{RR}"));
    EXPECT_EQ(Proformas().PreviewNumber(QDate(2026, 3, 5)), S("PF/0001/26"));
    // The pattern is the same but the period is not, so this counts as a change and gets the
    // strict check: without {MM}, numbers would repeat from month to month.
    const QString refused = Raised<EProformaError>([&] { Proformas().SaveNumbering({S("PF/{NR:4}/{RR}"), npMonthly}); });
    EXPECT_TRUE(refused.contains(S("{MM}"))) << refused.toStdString();
    EXPECT_EQ(Proformas().Numbering().Period, npYearly);

    // Stored settings that break a period rule may be saved again unchanged.
    TProgramParameters(&Conn()).SetInteger(ProformaPeriodParamKey(FCompanyId), 1);
    // "(nic)" is what Raised returns when nothing is thrown. The period was written straight into
    // the parameters, so this save equals the stored settings and skips the strict check.
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().SaveNumbering({S("PF/{NR:4}/{RR}"), npMonthly}); }), S("(nic)"));

    // Placeholders are recognised in lower case too.
    Proformas().SaveNumbering({S("PF/{nr}/{mm}/{rrrr}"), npMonthly});
    TInvoice p = Proforma(QDate(2026, 5, 7));
    Proformas().Save(p, S("anna"));
    EXPECT_EQ(p.Number, S("PF/1/05/2026"));
}

TEST_F(ProformaNumberingTest, ValidationTexts)
{
    // The prefix PF/{NR}/ has 8 characters, and 92 more reach the limit of exactly 100.
    const QString hundred = S("PF/{NR}/") + QString(92, u'X');
    ASSERT_EQ(hundred.size(), 100);
    EXPECT_EQ(TProformaNumbering({hundred, npContinuous}).Validate(true), QString());
    EXPECT_EQ(TProformaNumbering({hundred + S("X"), npContinuous}).Validate(false),
              S("Wzorzec numeru pro formy może mieć najwyżej 100 znaków."));
    EXPECT_EQ(TProformaNumbering({S("  "), npMonthly}).Validate(false),
              S("Podaj wzorzec numeru pro formy, np. PF/{NR}/{MM}/{RRRR}."));
    // A missing {NR} is refused even by the loose check. A missing {MM} under monthly numbering,
    // as in the next two lines, fails only the strict one.
    EXPECT_FALSE(TProformaNumbering({S("PF/{MM}"), npMonthly}).Validate(false).isEmpty());
    EXPECT_EQ(TProformaNumbering({S("PF/{NR}"), npMonthly}).Validate(false), QString());
    EXPECT_FALSE(TProformaNumbering({S("PF/{NR}"), npMonthly}).Validate(true).isEmpty());
    // The comparison ignores outer blanks but not letter case.
    EXPECT_TRUE(TProformaNumbering({S(" A "), npDaily}).SameAs({S("A"), npDaily}));
    EXPECT_FALSE(TProformaNumbering({S("a"), npDaily}).SameAs({S("A"), npDaily}));
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().SaveNumbering({S("PF/{NR}/") + QString(93, u'X'), npContinuous}); }),
              S("Wzorzec numeru pro formy może mieć najwyżej 100 znaków."));
}

TEST_F(ProformaNumberingTest, AHandTypedNumberAheadIsSkippedAndPreviewsNeverMoveTheCounter)
{
    Saved(Proforma(QDate(2026, 5, 7)));
    const int second = Saved(Proforma(QDate(2026, 5, 7)));
    // Number 3 is now taken while the counter is still at 2. The next candidate, 3, is therefore
    // skipped and 4 is offered.
    Conn().ExecDirect(Format(S("UPDATE faktura_proforma SET numer = 'PF/3/05/2026' WHERE id = %d"), second));
    EXPECT_EQ(Proformas().PreviewNumber(QDate(2026, 5, 8)), S("PF/4/05/2026"));
    EXPECT_EQ(Proformas().PreviewNumber(QDate(2026, 5, 8)), S("PF/4/05/2026"));
    // Other settings can be previewed without being saved; the continuous period has no counter
    // row yet, so it starts at 1.
    EXPECT_EQ(Proformas().PreviewNumberFor({S("X/{NR}"), npContinuous}, QDate(2026, 5, 8)), S("X/1"));
    EXPECT_EQ(Counters(Conn()), S("2026-5-0=2"));
    TInvoice next = Proforma(QDate(2026, 5, 8));
    Proformas().Save(next, S("anna"));
    EXPECT_EQ(next.Number, S("PF/4/05/2026"));
    EXPECT_EQ(next.NumberInSeries, 4);
    // The counter jumps from 2 to 4, to the number really given, so the search does not meet the
    // taken 3 again.
    EXPECT_EQ(Counters(Conn()), S("2026-5-0=4"));
}

TEST_F(ProformaNumberingTest, AThousandTakenNumbersGiveUpAndRollTheCounterBack)
{
    Proformas().SaveNumbering({S("PF/{NR}"), npContinuous});
    // Inserts PF/1 to PF/1000 directly, without a counter row, so a save starts at 1 and finds
    // each of its thousand candidates taken.
    Conn().ExecDirect(Format(S("INSERT INTO faktura_proforma (id_firma, numer, numer_w_okresie, data_wystawienia) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                               "SELECT %d, 'PF/' || i, i, '2026-03-05 00:00:00.000' FROM n"),
                             FCompanyId));
    TInvoice p = Proforma();
    EXPECT_EQ(Raised<EProformaError>([&] { Proformas().Save(p, S("anna")); }),
              S("Nie udało się nadać numeru pro formy (wzorzec PF/{NR}) - zmień wzorzec numeracji."));
    EXPECT_EQ(p.Id, 0);
    // The counter row is part of the same transaction as the pro forma, so the failed save leaves
    // none behind.
    EXPECT_EQ(Counters(Conn()), S("(null)"));
    EXPECT_EQ(Proformas().PreviewNumber(QDate(2026, 3, 5)), S("PF/1001"));
}

// Opens one more connection to an existing file. The 30 second busy timeout lets a station wait
// for the other's write lock instead of failing at once.
std::unique_ptr<TDbConnection> OpenFile(const QString& path)
{
    TDbOpenParams p;
    p.Dialect = TDbDialect::SQLite;
    p.Database = path;
    p.CreateIfMissing = false;
    p.BusyTimeoutMs = 30000;
    auto c = std::make_unique<TDbConnection>();
    c->Open(p);
    return c;
}

TEST_F(ProformaNumberingTest, TwoStationsCreatingTheFirstOfAMonthGetOneAndTwo)
{
    const QString path = FDb.FilePath();
    const int company = FCompanyId;
    QStringList numbers[2];
    QString errors[2];
    // Runs on two threads. Each builds its own connection and repositories and writes only to its
    // own array slot, so no mutex is needed.
    auto station = [&](int index) {
        try {
            auto c = OpenFile(path);
            TInvoiceRepository invoices(c.get(), company);
            TProformaRepository proformas(&invoices);
            TInvoice p = NewInvoice(company, ikVat, QDate(2026, 7, 1));
            p.SetParty(ipkBuyer, Buyer());
            p.Lines.append(SaleLine(1, "Usługa", 1, 10));
            proformas.Save(p, S("stanowisko"));
            numbers[index] << p.Number;
        } catch (const std::exception& e) {
            // An exception leaving a thread function would end the whole process, so its text is
            // kept and checked after the joins.
            errors[index] = ExceptionText(e);
        }
    };
    std::thread a(station, 0);
    std::thread b(station, 1);
    // The results may be read only after both joins.
    a.join();
    b.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    QStringList all = numbers[0] + numbers[1];
    // Either station may win the race, so the numbers are sorted before comparing. A lost update
    // would show as a duplicate or an error.
    all.sort();
    EXPECT_EQ(all, (QStringList{S("PF/1/07/2026"), S("PF/2/07/2026")}));
    EXPECT_EQ(Counters(Conn()), S("2026-7-0=2"));
}

} // namespace
} // namespace vendaro::test
