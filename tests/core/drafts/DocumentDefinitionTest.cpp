/*
 * Checks the rules a document definition enforces while it is being built, without a database. A
 * definition owns a header table, child tables hang below it through AddChild, and each table
 * pairs a real table with a working one. The tests make one wrong call after another on the same
 * tree, so they also show that a refused call leaves the tree usable. The last test covers the
 * texts and small rules of the draft records and exceptions.
 */
#include "DraftTestDocument.h"

using namespace vendaro;
using namespace vendaro::test;

namespace {

TEST(DocumentDefinition, NamesMustBePlainIdentifiers)
{
    struct TCase {
        QString Name;
        bool Accepted;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("_a1"), true},        {QStringLiteral("Faktura_2"), true},
        {QStringLiteral("1abc"), false},      {QStringLiteral("a-b"), false},
        {QStringLiteral("zażółć"), false},    {QStringLiteral("a b"), false},
        {QStringLiteral("x;DROP"), false},    {QStringLiteral("\"x\""), false},
        {QString(), false},
    };
    for (const TCase& c : cases) {
        // Msg gives the text of the exception the lambda throws, or "(nic)" when it throws
        // nothing. Accepted names are therefore expected to give "(nic)".
        const QString message = Msg([&] { TDocumentDefinition d(QStringLiteral("T"), c.Name); });
        if (c.Accepted)
            EXPECT_EQ(message, QStringLiteral("(nic)")) << c.Name.toStdString();
        else
            EXPECT_EQ(message, QStringLiteral("Tabela dokumentu \"%1\": niepoprawna nazwa (litery łacińskie, cyfry, "
                                              "podkreślenie).")
                                   .arg(c.Name))
                << c.Name.toStdString();
    }
}

TEST(DocumentDefinition, RefusesWhatATableDefinitionCannotHold)
{
    TDocumentDefinition d(QStringLiteral("T"), QStringLiteral("naglowek"));
    // Without a third argument the working table is named after the real one with "_rob" added.
    EXPECT_EQ(d.Header().DraftTable(), QStringLiteral("naglowek_rob"));
    // The given working name is trimmed and compared without regard to case, so " A " counts as
    // the table "a" itself.
    EXPECT_EQ(Msg([] { TDocumentDefinition x(QStringLiteral("T"), QStringLiteral("a"), QStringLiteral(" A ")); }),
              QStringLiteral("Tabela robocza musi mieć inną nazwę niż tabela dokumentu (a)."));
    // A null parent makes the table a header, and a header may not name a parent column.
    EXPECT_EQ(Msg([] { TDraftTableDef x(nullptr, QStringLiteral("a"), QStringLiteral("id_a")); }),
              QStringLiteral("Nagłówek dokumentu nie ma kolumny wiersza nadrzędnego."));
    // The reserved bookkeeping column is recognised in capitals too.
    EXPECT_EQ(Msg([&] { d.Header().AddChild(QStringLiteral("pozycja"), QStringLiteral("ID_ZRODLOWY")); }),
              QStringLiteral("Kolumna ID_ZRODLOWY nie może wskazywać wiersza nadrzędnego."));
    EXPECT_EQ(Msg([&] { d.Header().AddChild(QStringLiteral("pozycja"), QStringLiteral("id-naglowka")); }),
              QStringLiteral("Kolumna wiersza nadrzędnego \"id-naglowka\": niepoprawna nazwa (litery łacińskie, "
                             "cyfry, podkreślenie)."));
    // Both refused AddChild calls must leave no half-added child behind.
    EXPECT_EQ(d.Header().ChildCount(), 0);
}

TEST(DocumentDefinition, TablesAppearOnceInTheTree)
{
    // The header's real table is deliberately called b_rob. A later child "b" would get b_rob as
    // its default working name, which makes real and working names collide.
    TDocumentDefinition d(QStringLiteral("T"), QStringLiteral("b_rob"), QStringLiteral("b_robocza"));
    // The reference is used again after more tables have been added and its address is compared
    // below, so adding a sibling must not move existing children.
    TDraftTableDef& lines = d.Header().AddChild(QStringLiteral("poz"), QStringLiteral("id_b"));
    // The real table of a new child is a table already in the tree.
    EXPECT_EQ(Msg([&] { lines.AddChild(QStringLiteral("POZ_ROB"), QStringLiteral("id_poz")); }),
              QStringLiteral("Tabela POZ_ROB jest już w definicji dokumentu."));
    // Its default working name collides with the header's real table.
    EXPECT_EQ(Msg([&] { lines.AddChild(QStringLiteral("b"), QStringLiteral("id_poz")); }),
              QStringLiteral("Tabela b_rob jest już w definicji dokumentu."));
    EXPECT_EQ(lines.ChildCount(), 0);
    lines.AddChild(QStringLiteral("opis"), QStringLiteral("id_poz"));
    d.Header().AddChild(QStringLiteral("platnosc"), QStringLiteral("id_b"));

    // The walk goes depth first, a parent before its children. Going level by level would put
    // platnosc before opis.
    std::vector<const TDraftTableDef*> all;
    d.Header().CollectTables(all);
    QStringList order;
    for (const TDraftTableDef* t : all)
        order << t->SourceTable();
    EXPECT_EQ(order.join(u','), QStringLiteral("b_rob,poz,opis,platnosc"));
    // Find looks by the real name and ignores case, FindByDraftTable looks by the working name. An
    // unknown name gives a null pointer, while a bad child index throws.
    EXPECT_EQ(d.Header().Find(u"OPIS")->Parent(), &lines);
    EXPECT_EQ(d.Header().FindByDraftTable(u"opis_rob")->SourceTable(), QStringLiteral("opis"));
    EXPECT_EQ(lines.GetChild(0).Root(), &d.Header());
    EXPECT_EQ(d.Header().Find(u"brak"), nullptr);
    EXPECT_EQ(Msg([&] { lines.GetChild(1); }), QStringLiteral("Indeks listy poza zakresem (1)."));
}

TEST(DocumentDefinition, ReferencesAndVersionColumn)
{
    TDocumentDefinition d(QStringLiteral("T"), QStringLiteral("dok"));
    TDraftTableDef& lines = d.Header().AddChild(QStringLiteral("poz"), QStringLiteral("id_dok"));
    // Neither the parent column nor the row's own id may be a reference, whatever the case of the
    // letters, since the draft code fills both itself.
    EXPECT_EQ(Msg([&] { lines.AddReference(QStringLiteral("ID_DOK"), QStringLiteral("dok")); }),
              QStringLiteral("Kolumna ID_DOK nie może być odwołaniem wewnętrznym."));
    EXPECT_EQ(Msg([&] { lines.AddReference(QStringLiteral("id"), QStringLiteral("poz")); }),
              QStringLiteral("Kolumna id nie może być odwołaniem wewnętrznym."));
    lines.AddReference(QStringLiteral("id_poz_glownej"), QStringLiteral("poz"));
    // Uniqueness goes by the column alone: naming another target table does not make it a second
    // reference.
    EXPECT_EQ(Msg([&] { lines.AddReference(QStringLiteral("ID_POZ_GLOWNEJ"), QStringLiteral("dok")); }),
              QStringLiteral("Odwołanie poz.ID_POZ_GLOWNEJ jest już w definicji dokumentu."));
    EXPECT_EQ(Msg([&] { lines.AddReference(QStringLiteral("x"), QStringLiteral("9")); }),
              QStringLiteral("Tabela odwołania \"9\": niepoprawna nazwa (litery łacińskie, cyfry, podkreślenie)."));
    // Of the five calls one was valid, so the four refused ones stored nothing.
    ASSERT_EQ(lines.References().size(), 1u);

    EXPECT_EQ(Msg([&] { d.SetVersionField(QStringLiteral("id")); }),
              QStringLiteral("Kolumna id nie może być kolumną wersji."));
    d.SetVersionField(QStringLiteral(" wersja "));
    EXPECT_EQ(d.VersionField(), QStringLiteral("wersja"));
    // A blank name is no error but removes the version column set just before.
    d.SetVersionField(QStringLiteral("   "));
    EXPECT_TRUE(d.VersionField().isEmpty());
}

TEST(DocumentDefinition, DocumentTypeIsOneToThirtyCharacters)
{
    // The limit applies after trimming: a space and 30 letters are 31 characters, yet they pass.
    EXPECT_EQ(TDocumentDefinition(QStringLiteral(" ") + QString(30, u'X'), QStringLiteral("a")).DocumentType(),
              QString(30, u'X'));
    EXPECT_EQ(Msg([] { TDocumentDefinition d(QString(31, u'X'), QStringLiteral("a")); }),
              QStringLiteral("Typ dokumentu \"%1\" dłuższy niż 30 znaków.").arg(QString(31, u'X')));
    EXPECT_EQ(Msg([] { TDocumentDefinition d(QStringLiteral("  "), QStringLiteral("a")); }),
              QStringLiteral("Podaj typ dokumentu."));
}

TEST(DocumentDefinition, RecordsAndExceptionTexts)
{
    TDocumentDraftInfo info;
    info.UserName = QStringLiteral("Anna");
    info.Started = QDateTime(QDate(2026, 10, 15), QTime(9, 5, 7));
    // An empty station is shown as "-", and the seconds of 09:05:07 are dropped. With no document
    // id set, the record counts as a new document.
    EXPECT_EQ(info.OwnerText(), QStringLiteral("Anna (stanowisko -) od 15.10.2026 09:05"));
    EXPECT_TRUE(info.IsNew());

    // The second argument tells whether the draft is the user's own, and it selects between the
    // two message texts.
    const EDocumentDraftLocked own(info, true);
    EXPECT_EQ(own.Message(), QStringLiteral("Dokument ma niezakończoną edycję rozpoczętą 15.10.2026 09:05 na "
                                            "stanowisku -. Przywróć ją albo odrzuć."));
    info.Station = QStringLiteral("STAN-A");
    const EDocumentDraftLocked other(info, false);
    EXPECT_EQ(other.Message(), QStringLiteral("Dokument edytuje użytkownik Anna (stanowisko STAN-A) od 15.10.2026 09:05."));
    EXPECT_FALSE(other.SameUser());

    // Each error is trimmed before joining, so the trailing line break of the second one leaves no
    // empty line in the message.
    const EDocumentDraftValidation v({QStringLiteral("  Brak numeru."), QStringLiteral("Brak daty.\n")});
    EXPECT_EQ(v.Message(), QStringLiteral("Dokument zawiera błędy:\nBrak numeru.\nBrak daty."));
    EXPECT_EQ(v.Errors().size(), 2);

    TDocumentDraftOwner owner;
    owner.Station = QStringLiteral("  ") + QString(120, u'S');
    // Trimming comes before the cut to 100. Cutting the 122 characters first would leave only 98
    // letters.
    EXPECT_EQ(owner.StationName(), QString(100, u'S'));
    // A blank station falls back to some other name; the test fixes only that it is not empty.
    owner.Station = QStringLiteral(" ");
    EXPECT_FALSE(owner.StationName().isEmpty());
}

} // namespace
