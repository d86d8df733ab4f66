/*
 * Checks the parser that finds named parameters in SQL and rewrites them as numbered and as plain
 * question marks. One parse yields the distinct names, both rewritten texts, the order of the
 * places and the first keyword. Parsed results can be kept and handed out again, so the last test
 * compares repeated parses of the same text while several threads add others.
 */
#include "platform/db/SqlPlaceholders.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vendaro;

namespace {

TEST(SqlPlaceholders, FindsNamesOutsideLiteralsAndComments)
{
    struct Case {
        const char* Sql;
        QStringList Names;
        const char* Numbered;
    };
    // Numbers follow first appearance and ignore case: :x, :X and a later :x are all ?1, and :y is
    // ?2. A doubled quote does not end a literal, a::int is a cast and not a parameter, and
    // :data_od must not be taken for the start of :data_od2.
    const Case cases[] = {
        {"SELECT * FROM t WHERE a = :a AND b = :b", {"a", "b"}, "SELECT * FROM t WHERE a = ?1 AND b = ?2"},
        {"SELECT ':nie' FROM t WHERE x = :tak", {"tak"}, "SELECT ':nie' FROM t WHERE x = ?1"},
        {"SELECT 'it''s :nie' WHERE x = :x", {"x"}, "SELECT 'it''s :nie' WHERE x = ?1"},
        {"SELECT \":kolumna\" FROM [a:b] WHERE `c:d` = :v", {"v"}, "SELECT \":kolumna\" FROM [a:b] WHERE `c:d` = ?1"},
        {"SELECT 1 -- :komentarz\nWHERE a = :a", {"a"}, "SELECT 1 -- :komentarz\nWHERE a = ?1"},
        {"SELECT /* :blok\n :dalej */ :a", {"a"}, "SELECT /* :blok\n :dalej */ ?1"},
        {"UPDATE t SET a = :x, b = :X WHERE c = :y OR d = :x", {"x", "y"},
         "UPDATE t SET a = ?1, b = ?1 WHERE c = ?2 OR d = ?1"},
        {"SELECT a::int, '10:30', 5 FROM t WHERE id = :id", {"id"}, "SELECT a::int, '10:30', 5 FROM t WHERE id = ?1"},
        {"SELECT :data_od, :data_od2", {"data_od", "data_od2"}, "SELECT ?1, ?2"},
        {"SELECT 1", {}, "SELECT 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        const TSqlPlaceholders p = ParseSqlPlaceholders(QString::fromUtf8(c.Sql));
        EXPECT_EQ(p.Names, c.Names);
        EXPECT_EQ(p.Numbered, QString::fromUtf8(c.Numbered));
    }
}

TEST(SqlPlaceholders, PositionalTextRepeatsANameAtEachPlace)
{
    const TSqlPlaceholders p = ParseSqlPlaceholders(QStringLiteral("SELECT :a, :b, :a"));
    EXPECT_EQ(p.Positional, QStringLiteral("SELECT ?, ?, ?"));
    // One entry for each question mark, holding the index of its name: places one and three take
    // value 0, a, and place two takes value 1, b.
    EXPECT_EQ(p.Positions, (std::vector<int>{0, 1, 0}));
    // Lookup ignores case and accepts a leading colon; an unknown name gives -1.
    EXPECT_EQ(p.IndexOf(u"A"), 0);
    EXPECT_EQ(p.IndexOf(u":b"), 1);
    EXPECT_EQ(p.IndexOf(u"c"), -1);
}

TEST(SqlPlaceholders, FirstKeywordSkipsCommentsAndBlanks)
{
    EXPECT_EQ(FirstSqlKeyword(QStringLiteral("  -- x\n /* y */ create table t (a int)")), QStringLiteral("CREATE"));
    // An opening bracket is skipped too, so a bracketed query is still recognised as a SELECT.
    EXPECT_EQ(FirstSqlKeyword(QStringLiteral("(SELECT 1)")), QStringLiteral("SELECT"));
}

TEST(SqlPlaceholders, KeptTextsAnswerAsParsedOnesAlsoAcrossThreads)
{
    // A long text is parsed each time, a short one kept: both read the same.
    QString longSql = QStringLiteral("SELECT :a");
    // Starts at 9 characters and grows by 4 a pass, ending at 5001 with still only one distinct
    // name.
    while (longSql.size() < 5000)
        longSql += QStringLiteral(", :a");
    longSql += QStringLiteral(" FROM t WHERE x = ':nie' AND y = :b");
    for (const QString& sql : {longSql, QStringLiteral("  insert INTO t (a, b) VALUES (:a, :b)")}) {
        const TSqlPlaceholders first = ParseSqlPlaceholders(sql);
        EXPECT_EQ(first.Names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(first.Keyword, FirstSqlKeyword(sql));
        std::vector<std::thread> threads;
        // Each thread adds only to its own element and the sums are read after the joins, so no
        // lock is needed.
        std::vector<int> same(4, 0);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    const TSqlPlaceholders again = ParseSqlPlaceholders(sql);
                    same[size_t(t)] += again.Numbered == first.Numbered && again.Positional == first.Positional
                                       && again.Positions == first.Positions && again.Sql == sql;
                    // Other texts fill the store meanwhile.
                    ParseSqlPlaceholders(QStringLiteral("SELECT :p%1").arg(t * 1000 + i));
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(same, std::vector<int>(4, 200));
    }
}

} // namespace
