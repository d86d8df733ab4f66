/*
 * Holds the description of a document kind as a tree of tables, checking every table and column
 * name as it enters, because the names later become SQL text. The tree grows from the header down
 * through AddChild, which searches from the root so that no name is used twice; the Find methods
 * and CollectTables then walk it downwards. TDocumentDefinition wraps the tree and gives its
 * overridable operations neutral defaults, apart from CommitDocument, which hands the write to the
 * drafts service. The draft exceptions compose their user messages here too.
 */
#include "core/drafts/DocumentDefinition.h"
#include "base/Format.h"
#include "core/drafts/DocumentDrafts.h"

#include <QSysInfo>

namespace vendaro {

namespace {

// These limits equal the widths of typ_dokumentu (30) and stanowisko (100) in the registry table
// dokument_roboczy, so the two sides must change together.
constexpr int kMaxDocumentType = 30;
constexpr int kMaxOwnerText = 100;

// Compares plain ranges because QChar::isLetter would also accept letters such as "ł".
bool IsLatinLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

QString DashIfEmpty(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

} // namespace

bool IsDraftIdentifier(QStringView name)
{
    if (name.isEmpty())
        return false;
    // A digit counts only from the second character on: "poz2" passes, "2poz" does not.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool ok = IsLatinLetter(c) || c == u'_' || (i > 0 && c >= u'0' && c <= u'9');
        if (!ok)
            return false;
    }
    return true;
}

void CheckDraftName(const QString& label, const QString& name)
{
    if (!IsDraftIdentifier(name))
        throw EDocumentDraftError(
            Format("%s \"%s\": niepoprawna nazwa (litery łacińskie, cyfry, podkreślenie).", label, name));
}

bool SameDraftName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// CreateDraftTable writes these columns into a working table itself, so a document's own column of
// the same name would clash with them.
bool IsReservedDraftColumn(QStringView name)
{
    return SameDraftName(name, u"id") || SameDraftName(name, u"id_dokument_roboczy")
        || SameDraftName(name, u"id_zrodlowy") || SameDraftName(name, u"id_nadrzedny_roboczy");
}

QString DraftDateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    return value.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// ---- TDraftTableDef -------------------------------------------------------

TDraftTableDef::TDraftTableDef(TDraftTableDef* parent, const QString& sourceTable, const QString& parentField,
                               const QString& draftTable)
    : FParent(parent), FSourceTable(sourceTable)
{
    // The real name is checked before the working name is derived from it. Only the working name
    // is trimmed, so blanks around the real name are refused: "faktura" with a blank working name
    // gives "faktura_rob".
    CheckDraftName(QStringLiteral("Tabela dokumentu"), sourceTable);
    FDraftTable = draftTable.trimmed();
    if (FDraftTable.isEmpty())
        FDraftTable = sourceTable + QStringLiteral("_rob");
    CheckDraftName(QStringLiteral("Tabela robocza"), FDraftTable);
    if (SameDraftName(FDraftTable, FSourceTable))
        throw EDocumentDraftError(
            Format("Tabela robocza musi mieć inną nazwę niż tabela dokumentu (%s).", FSourceTable));
    // After this block FParentField is empty exactly for the header, which AddReference relies on.
    // A child with an empty parent column fails in CheckDraftName, since an empty text is no
    // identifier.
    if (parent) {
        CheckDraftName(QStringLiteral("Kolumna wiersza nadrzędnego"), parentField);
        if (IsReservedDraftColumn(parentField))
            throw EDocumentDraftError(Format("Kolumna %s nie może wskazywać wiersza nadrzędnego.", parentField));
        FParentField = parentField;
    } else if (!parentField.isEmpty()) {
        throw EDocumentDraftError(QStringLiteral("Nagłówek dokumentu nie ma kolumny wiersza nadrzędnego."));
    }
}

TDraftTableDef::~TDraftTableDef() = default;

TDraftTableDef& TDraftTableDef::GetChild(int index) const
{
    // The test comes before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= ChildCount())
        throw EArgumentError(Format("Indeks listy poza zakresem (%d).", index));
    return *FChildren[size_t(index)];
}

// Each table takes up two names, real and working. With "faktura" and "faktura_rob" in the tree, a
// child whose real table is "FAKTURA_ROB" is refused as well.
bool TDraftTableDef::NameInTree(QStringView name) const
{
    std::vector<const TDraftTableDef*> all;
    Root()->CollectTables(all);
    for (const TDraftTableDef* t : all)
        if (SameDraftName(t->SourceTable(), name) || SameDraftName(t->DraftTable(), name))
            return true;
    return false;
}

TDraftTableDef& TDraftTableDef::AddChild(const QString& sourceTable, const QString& parentField,
                                         const QString& draftTable)
{
    if (NameInTree(sourceTable))
        throw EDocumentDraftError(Format("Tabela %s jest już w definicji dokumentu.", sourceTable));
    // The child is built before the second test because its constructor works out the default
    // working name. It is not in FChildren yet, so NameInTree does not find the child itself, and
    // a refusal destroys it and leaves the tree unchanged.
    auto child = std::make_unique<TDraftTableDef>(this, sourceTable, parentField, draftTable);
    if (NameInTree(child->DraftTable()))
        throw EDocumentDraftError(Format("Tabela %s jest już w definicji dokumentu.", child->DraftTable()));
    FChildren.push_back(std::move(child));
    // The reference stays valid when more children are added: the vector moves its pointers, not
    // the tables.
    return *FChildren.back();
}

// The target is checked for its form only and not looked up, so a reference may name a table added
// later, or this table itself.
void TDraftTableDef::AddReference(const QString& field, const QString& targetSourceTable)
{
    CheckDraftName(QStringLiteral("Kolumna odwołania"), field);
    CheckDraftName(QStringLiteral("Tabela odwołania"), targetSourceTable);
    if (IsReservedDraftColumn(field) || (!FParentField.isEmpty() && SameDraftName(field, FParentField)))
        throw EDocumentDraftError(Format("Kolumna %s nie może być odwołaniem wewnętrznym.", field));
    for (const TDraftReference& r : FReferences)
        if (SameDraftName(r.Field, field))
            throw EDocumentDraftError(
                Format("Odwołanie %s.%s jest już w definicji dokumentu.", FSourceTable, field));
    FReferences.push_back({field, targetSourceTable});
}

// Searches depth first. AddChild keeps names unique, so the first match is the only one; the tree
// still owns the table returned.
const TDraftTableDef* TDraftTableDef::Find(QStringView sourceTable) const
{
    if (SameDraftName(FSourceTable, sourceTable))
        return this;
    for (const auto& child : FChildren)
        if (const TDraftTableDef* found = child->Find(sourceTable))
            return found;
    return nullptr;
}

const TDraftTableDef* TDraftTableDef::FindByDraftTable(QStringView draftTable) const
{
    if (SameDraftName(FDraftTable, draftTable))
        return this;
    for (const auto& child : FChildren)
        if (const TDraftTableDef* found = child->FindByDraftTable(draftTable))
            return found;
    return nullptr;
}

const TDraftTableDef* TDraftTableDef::Root() const
{
    const TDraftTableDef* t = this;
    while (t->FParent)
        t = t->FParent;
    return t;
}

void TDraftTableDef::CollectTables(std::vector<const TDraftTableDef*>& list) const
{
    // The list is not cleared first; the recursion depends on that, since every level appends to
    // the same one.
    list.push_back(this);
    for (const auto& child : FChildren)
        child->CollectTables(list);
}

// ---- owner and registry records ------------------------------------------

QString TDocumentDraftOwner::StationName() const
{
    // A Station of blanks counts as empty. COMPUTERNAME is set by Windows; where it is missing,
    // Qt's host name is used.
    QString name = Station.trimmed();
    if (name.isEmpty())
        name = qEnvironmentVariable("COMPUTERNAME").trimmed();
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    return name.left(kMaxOwnerText);
}

QString TDocumentDraftInfo::OwnerText() const
{
    return Format("%s (stanowisko %s) od %s", DashIfEmpty(UserName), DashIfEmpty(Station), DraftDateTimeText(Started));
}

// ---- exceptions -----------------------------------------------------------

namespace {

// The caller decides `sameUser`; it is not worked out from `info`. Only the user's own draft can
// be resumed or discarded, so only that text offers it.
QString LockedMessage(const TDocumentDraftInfo& info, bool sameUser)
{
    if (sameUser)
        return Format("Dokument ma niezakończoną edycję rozpoczętą %s na stanowisku %s. Przywróć ją albo odrzuć.",
                      DraftDateTimeText(info.Started), DashIfEmpty(info.Station));
    return Format("Dokument edytuje użytkownik %s.", info.OwnerText());
}

QString ValidationMessage(const QStringList& errors)
{
    // Trims blanks and line breaks at the two ends only: "", " A" and "B " become "A" and "B" on
    // two lines, while empty lines in between stay. If all lines are blank, begin meets end and
    // just the heading remains.
    QString lines = errors.join(u'\n');
    qsizetype begin = 0;
    qsizetype end = lines.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (begin < end && blank(lines[begin]))
        ++begin;
    while (end > begin && blank(lines[end - 1]))
        --end;
    return QStringLiteral("Dokument zawiera błędy:\n") + lines.mid(begin, end - begin);
}

} // namespace

EDocumentDraftLocked::EDocumentDraftLocked(const TDocumentDraftInfo& info, bool sameUser)
    : EDocumentDraftError(LockedMessage(info, sameUser)), FInfo(info), FSameUser(sameUser)
{
}

EDocumentDraftValidation::EDocumentDraftValidation(const QStringList& errors)
    : EDocumentDraftError(ValidationMessage(errors)), FErrors(errors)
{
}

// ---- TDocumentDefinition --------------------------------------------------

namespace {

// Runs in the constructor's initializer list, so a bad type raises before the header table is
// built. The length is measured after trimming: 30 characters pass, 31 do not.
QString CheckedDocumentType(const QString& documentType)
{
    const QString type = documentType.trimmed();
    if (type.isEmpty())
        throw EDocumentDraftError(QStringLiteral("Podaj typ dokumentu."));
    if (type.size() > kMaxDocumentType)
        throw EDocumentDraftError(Format("Typ dokumentu \"%s\" dłuższy niż %d znaków.", type, kMaxDocumentType));
    return type;
}

} // namespace

TDocumentDefinition::TDocumentDefinition(const QString& documentType, const QString& headerSourceTable,
                                         const QString& headerDraftTable)
    : FDocumentType(CheckedDocumentType(documentType)),
      FHeader(std::make_unique<TDraftTableDef>(nullptr, headerSourceTable, QString(), headerDraftTable))
{
}

TDocumentDefinition::~TDocumentDefinition() = default;

// A blank value clears the field. The checks come before the assignment, so a refused name leaves
// the previous one in force.
void TDocumentDefinition::SetVersionField(const QString& value)
{
    const QString field = value.trimmed();
    if (!field.isEmpty()) {
        CheckDraftName(QStringLiteral("Kolumna wersji"), field);
        if (IsReservedDraftColumn(field))
            throw EDocumentDraftError(Format("Kolumna %s nie może być kolumną wersji.", field));
    }
    FVersionField = field;
}

// The empty operations let a kind override only the steps it needs; Validate adding no line means
// that the commit may go on.
void TDocumentDefinition::InitializeNew(TDocumentDraftContext&) {}

void TDocumentDefinition::InitializeCopy(TDocumentDraftContext&) {}

void TDocumentDefinition::Validate(TDocumentDraftContext&, QStringList&) {}

void TDocumentDefinition::BeforeCommit(TDocumentDraftContext&) {}

bool TDocumentDefinition::CanEdit(TDbConnection&, int, QString& reason)
{
    // Clears any text the caller left in `reason`, so that it is not shown with a consent.
    reason.clear();
    return true;
}

// An override that writes the tables in its own way must still return the document's id.
int TDocumentDefinition::CommitDocument(TDocumentDraftContext& context)
{
    return context.Drafts().CommitTables(context.Info());
}

void TDocumentDefinition::AfterCommit(TDocumentDraftContext&) {}

void TDocumentDefinition::CheckRestore(TDocumentDraftContext&, QStringList&) {}

QString TDocumentDefinition::Caption(TDocumentDraftContext& context)
{
    if (context.IsNew())
        return Format("%s - nowy dokument", FDocumentType);
    return Format("%s - dokument %d", FDocumentType, context.DocumentId());
}

} // namespace vendaro
