// The actions of the bank statement window: importing a statement file, and
// on the chosen operation settling with one invoice, skipping, undoing, the
// white-list checks and the ZAW-NR filing with its print.
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankStatementReader.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "finance/statements/BankZawNrPrint.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "windows/statements/BankStatementForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSet>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Wyciąg bankowy");

// Judges a result by its wording, with upper and lower case told apart. If the phrase changes in
// the text of the check, the status line silently stops marking such results as warnings.
bool IsWhiteListWarning(const QString& text) { return text.contains(QStringLiteral("SPOZA WYKAZU")); }

} // namespace

// Connects the buttons to methods that do the work and can also be called without a click. The
// buttons must exist by now, as they are used as signal senders.
void TfrmBankStatement::WireActions()
{
    // The file dialog sits behind a member that is read at each click, so it can be replaced after
    // this call; a function set earlier is overwritten here. A cancelled dialog returns an empty
    // name, and nothing is imported.
    ChooseStatementFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Wyciąg bankowy (MT940 / CSV)"), QString(),
                                            QStringLiteral("Wyciąg MT940 albo CSV (*.sta *.mt940 *.940 *.txt *.csv);;"
                                                           "Wszystkie pliki (*)"));
    };
    connect(FLoadButton, &QPushButton::clicked, this, [this] {
        const QString fileName = ChooseStatementFile ? ChooseStatementFile() : QString();
        if (!fileName.isEmpty())
            ImportFile(fileName);
    });
    // -1 stands for the invoice chosen in the candidate box.
    connect(FSettleButton, &QPushButton::clicked, this, [this] { SettleSelected(-1); });
    connect(FSkipButton, &QPushButton::clicked, this, [this] { SkipSelected(); });
    connect(FUndoButton, &QPushButton::clicked, this, [this] { AskAndUndo(); });
    connect(FWhiteListButton, &QPushButton::clicked, this, [this] {
        // The check comes before Reload so that the list is read with the new verdicts, and the
        // text is set last so that it stays in the status line.
        const QString text = CheckWhiteList(true);
        Reload(0);
        SetStatus(text, IsWhiteListWarning(text));
    });
    connect(FZawNrButton, &QPushButton::clicked, this, [this] {
        const int i = SelectedIndex();
        if (i < 0)
            return;
        // One button works both ways: a recorded filing day is withdrawn after a question, and
        // without one the filing is recorded. The null date makes MarkZawNr take the day from the
        // date editor.
        if (FOperations[i].WhiteList.ZawNrDate.isValid()) {
            if (AskConfirmation(QStringLiteral("Cofnąć oznaczenie złożenia ZAW-NR dla tej operacji?"), kTitle, false,
                                QStringLiteral("Cofnij")))
                UndoZawNr();
        } else {
            MarkZawNr(QDate());
        }
    });
    connect(FZawNrPrintButton, &QPushButton::clicked, this, [this] {
        TPrintDocument document;
        if (ZawNrDocument(document))
            TPrintReport::ShowDocument(document, this);
    });
}

// Stores the file's operations, refreshes the list, checks the new payments against the white list
// and sums it all up in one status text. False means that nothing could be read or stored. A check
// that fails after the import adds its reason to the text, and the result stays true.
bool TfrmBankStatement::ImportFile(const QString& fileName)
{
    if (!FCanEdit)
        return false;
    QString format;
    TBankImportResult result;
    try {
        const TBankStatements statements = ReadStatementFile(fileName, format);
        result = FStatements->Import(statements, fileName, FUser);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    QString whiteList;
    // With nothing added, for example when the same file is imported again and all its operations
    // are recognised, the white-list check is skipped.
    if (result.Added == 0) {
        Reload(0);
    } else if (FWarningsOnly->isChecked()) {
        // That list is chosen by the verdicts: it is read after them.
        whiteList = CheckWhiteList(true);
        Reload(0);
    } else {
        // Here the order is reversed: CheckWhiteListOfListed takes the operations from the list in
        // memory, so the new ones must be loaded first.
        Reload(0);
        whiteList = CheckWhiteListOfListed();
    }
    QString text = format + QStringLiteral(": ") + result.Summary();
    // Counted after the reload, so that the newly imported operations are included.
    if (const int strong = StrongCount(); strong >= 1)
        text += Format(QStringLiteral(" Dopasowania pewne: %d - „Zatwierdź pewne” utworzy zapłaty."), strong);
    if (!whiteList.isEmpty())
        text += u' ' + whiteList;
    SetStatus(text, !result.Warnings.isEmpty() || IsWhiteListWarning(whiteList));
    return true;
}

// The candidate is a position in FCandidates, whose value is in turn a position in FDocuments; a
// negative value there means the collective match. With FCandidates holding -1, 4 and 7, candidate
// 0 settles the operation with all invoices of its match and candidate 2 with FDocuments[7].
bool TfrmBankStatement::SettleSelected(int candidate)
{
    const int i = SelectedIndex();
    if (!FCanEdit || i < 0)
        return false;
    if (candidate < 0)
        candidate = FCandidate->currentIndex();
    // An empty box gives -1 as its current index and ends here too, with a request to choose an
    // invoice.
    if (candidate < 0 || candidate >= FCandidates.size()) {
        SetStatus(QStringLiteral("Wybierz fakturę dla operacji."), true);
        return false;
    }
    // A copy, because the id is still needed for the reload after the settlement.
    const TStoredBankOperation o = FOperations[i];
    const int documentIndex = FCandidates[candidate];
    QString documentText;
    QString result;
    try {
        if (documentIndex < 0) {
            documentText = FMatches[i].Describe(FDocuments);
            result = FSettlement->SettleCollective(o, FDocuments, FMatches[i], FUser);
        } else {
            const TBankDocument document = FDocuments[documentIndex];
            documentText = document.Describe();
            result = FSettlement->Settle(o, document, FUser);
        }
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    FChanged = true;
    // Only this operation is checked, and before Reload, so that its row already shows the
    // verdict. A failed check comes back as text and doesn't undo the settlement.
    const QString whiteList = CheckWhiteListFor({o.Id});
    Reload(o.Id);
    QString text = QStringLiteral("Rozliczono: ") + documentText + u'.';
    if (!result.isEmpty())
        text += u' ' + result;
    if (!whiteList.isEmpty())
        text += u' ' + whiteList;
    SetStatus(text, IsWhiteListWarning(whiteList));
    return true;
}

// Asks only when undoing deletes something: the operation is settled and the payment or entry was
// created from it, not merely linked. A skipped or linked operation goes back to open without a
// question.
void TfrmBankStatement::AskAndUndo()
{
    const int i = SelectedIndex();
    if (i < 0)
        return;
    const TStoredBankOperation& o = FOperations[i];
    if (o.State == bosSettled && !o.Linked) {
        QString question;
        // An operation with document links may have paid several invoices, so the question gives
        // their number and list; otherwise it names the single entry that will be removed.
        if (o.HasDocumentLinks()) {
            question = Format(QStringLiteral("Cofnąć rozliczenie operacji %s i usunąć utworzone z niej zapłaty faktur "
                                             "(%d): %s?"),
                              FormatAmountPl(o.Operation.Amount), o.DocumentCount, o.DocumentText);
            if (o.SurplusCount >= 1)
                question += QStringLiteral(" Cofnięte zostaną także rozliczenia nadwyżki.");
        } else {
            question = Format(QStringLiteral("Cofnąć rozliczenie operacji %s i usunąć utworzony z niej zapis (%s)?"),
                              FormatAmountPl(o.Operation.Amount), o.DocumentText);
        }
        if (!AskConfirmation(question, kTitle, false, QStringLiteral("Usuń")))
            return;
    }
    UndoSelected();
}

// Undoes without asking, for a settled as well as a skipped operation; an open one is refused. The
// copy keeps the state from before the undo, which the message is built from after the reload.
bool TfrmBankStatement::UndoSelected()
{
    const int i = SelectedIndex();
    if (!FCanEdit || i < 0 || FOperations[i].State == bosOpen)
        return false;
    const TStoredBankOperation o = FOperations[i];
    QString result;
    try {
        result = FSettlement->Undo(o);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // The same condition as for the question in AskAndUndo; the two must stay in step. FChanged is
    // set only if payments or entries were removed, not when a skip or a link is taken back.
    const bool removed = o.State == bosSettled && !o.Linked;
    if (removed)
        FChanged = true;
    Reload(o.Id);
    QString text;
    if (!removed) {
        text = QStringLiteral("Operacja do rozliczenia.");
    } else if (o.HasDocumentLinks()) {
        text = Format(QStringLiteral("Usunięto zapłaty faktur (%d) - operacja do rozliczenia."), o.DocumentCount);
    } else if (o.DocumentKind == bdkSale || o.DocumentKind == bdkPurchase) {
        text = QStringLiteral("Usunięto zapłatę - operacja do rozliczenia.");
    } else {
        // Only A to Z are lowered: "Zapis KPiR" reads "zapis kpir".
        QString caption = BankDocumentKindCaption(o.DocumentKind);
        // Adding 32 turns K (75) into k (107). Polish capitals such as Ł lie outside the range and
        // stay as they are.
        for (QChar& c : caption)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        text = QStringLiteral("Usunięto ") + caption + QStringLiteral(" - operacja do rozliczenia.");
    }
    if (!result.isEmpty())
        text += u' ' + result;
    SetStatus(text);
    return true;
}

// A missing selection gives a negative index, which IsOpen has to refuse, since FOperations is
// read right after it. FChanged is left alone, as skipping creates no payment.
bool TfrmBankStatement::SkipSelected()
{
    const int i = SelectedIndex();
    if (!FCanEdit || !IsOpen(i))
        return false;
    try {
        FStatements->MarkSkipped(FOperations[i].Id, FUser, QString());
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    Reload(0);
    SetStatus(QStringLiteral("Operację pominięto (bez faktury)."));
    return true;
}

// Turns a failure into text, so callers can append the result to a message without handling
// errors. With always false, a run that counted 0 checked and 0 unchecked gives an empty text,
// while 0 checked and 1 unchecked is still reported.
QString TfrmBankStatement::RunCheck(const TStoredBankOperations& operations, bool onlyPending, bool always)
{
    try {
        const TBankWhiteListRun run = FChecker->Check(operations, FUser, onlyPending);
        return always || run.Checked + run.Unchecked > 0 ? BankWhiteListRunText(run) : QString();
    } catch (const Exception& e) {
        return QStringLiteral("Biała lista: ") + e.Message();
    }
}

// Checks operations read afresh from the repository and leaves the list on screen as it is, so the
// caller reloads it. An empty text means that no check was made, for lack of the editing right or
// of a checker.
QString TfrmBankStatement::CheckWhiteList(bool onlyPending)
{
    if (!FCanEdit || !FChecker)
        return QString();
    TStoredBankOperations operations;
    try {
        // The check over pending operations reads only those it may check.
        operations = onlyPending ? FStatements->WhiteListPending() : FStatements->Operations(false);
    } catch (const Exception& e) {
        return QStringLiteral("Biała lista: ") + e.Message();
    }
    // Always reported, so that a click on the button gets an answer even when there was nothing to
    // check.
    return RunCheck(operations, onlyPending, true);
}

// Gives the same result as a full check followed by a reload, but works on FOperations, which must
// have been read just before. Only the ids of the pending operations are fetched, and the verdicts
// are copied into the rows afterwards.
QString TfrmBankStatement::CheckWhiteListOfListed()
{
    if (!FCanEdit || !FChecker)
        return QString();
    // The list just read holds the new operations; reading them again for the
    // check and once more for the verdicts doubled the wait after an import.
    QList<int> pendingIds;
    try {
        pendingIds = FStatements->WhiteListPendingIds();
    } catch (const Exception& e) {
        return QStringLiteral("Biała lista: ") + e.Message();
    }
    const QSet<int> pending(pendingIds.cbegin(), pendingIds.cend());
    TStoredBankOperations taken;
    for (const TStoredBankOperation& o : FOperations)
        if (pending.contains(o.Id))
            taken << o;
    // Some pending operations are not in the list, say 5 pending and only 4 listed. Checking the
    // listed ones alone would leave out the fifth, so the slower full check and reload take over.
    if (taken.size() != pending.size()) {
        const QString text = CheckWhiteList(true);
        Reload(0);
        return text;
    }
    const QString text = RunCheck(taken, true, true);
    if (taken.isEmpty())
        return text;
    // The verdicts as stored, also when the run stopped part way.
    QList<int> ids;
    ids.reserve(taken.size());
    for (const TStoredBankOperation& o : taken)
        ids << o.Id;
    const QHash<int, TBankWhiteListInfo> infos = FStatements->WhiteListInfos(ids);
    // Rows without a fetched verdict keep the one they have.
    for (TStoredBankOperation& o : FOperations) {
        const auto info = infos.constFind(o.Id);
        if (info != infos.constEnd())
            o.WhiteList = *info;
    }
    // The number of the focused row is read from the grid before the rows are shown anew, and
    // handed over with the call.
    ShowOperations(GridFocusedInteger(FView, FColumns->Number(0)));
    return text;
}

// Reads each operation again by its id, because the list still holds it as it was before the
// settlement. Only settled expenses are checked; when none qualifies the text is empty and the
// settlement message stays short.
QString TfrmBankStatement::CheckWhiteListFor(const QList<int>& ids)
{
    if (!FCanEdit || !FChecker)
        return QString();
    TStoredBankOperations taken;
    try {
        for (int id : ids) {
            TStoredBankOperation o;
            if (!FStatements->FindById(id, o) || o.State != bosSettled || !TBankWhiteListChecker::IsExpense(o))
                continue;
            // These three verdicts are definite and are not asked for again; an operation with any
            // other status is checked.
            const TBankWhiteListStatus status = o.WhiteList.Status;
            if (status == bwsListed || status == bwsNotListed || status == bwsNotActive)
                continue;
            taken << o;
        }
    } catch (const Exception& e) {
        return QStringLiteral("Biała lista: ") + e.Message();
    }
    // The selection was made above, so the run isn't limited to pending operations, and it stays
    // silent when it counted none.
    return taken.isEmpty() ? QString() : RunCheck(taken, false, false);
}

// Records the filing day for an operation whose account was not on the list; other verdicts are
// refused without a message. The day must lie between the operation's effective date and today,
// both included.
bool TfrmBankStatement::MarkZawNr(const QDate& date)
{
    const int i = SelectedIndex();
    if (!FCanEdit || i < 0 || FOperations[i].WhiteList.Status != bwsNotListed)
        return false;
    const TStoredBankOperation o = FOperations[i];
    const QDate day = date.isValid() ? date : FZawNrDate->Date();
    if (!day.isValid()) {
        SetStatus(QStringLiteral("Podaj dzień złożenia ZAW-NR."), true);
        return false;
    }
    if (day > Today()) {
        SetStatus(QStringLiteral("Dzień złożenia ZAW-NR nie może być w przyszłości."), true);
        return false;
    }
    // For a transfer on the 10th, a filing on the 9th is refused and one on the 10th is accepted.
    if (day < o.Operation.EffectiveDate()) {
        SetStatus(QStringLiteral("ZAW-NR składa się po przelewie - dzień złożenia przed dniem operacji."), true);
        return false;
    }
    try {
        FStatements->SetZawNr(o.Id, day, FUser);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    Reload(o.Id);
    // A late filing is stored all the same and only marked as a warning. With a deadline on the
    // 17th, the 17th is in time and the 18th is late.
    const QDate deadline = o.ZawNrDeadline();
    const bool late = day > deadline;
    QString text = Format(QStringLiteral("Zapisano złożenie ZAW-NR %s."), DateText(day));
    if (late)
        text += Format(QStringLiteral(" Po terminie (%s) - zawiadomienie nie usuwa sankcji."), DateText(deadline));
    SetStatus(text, late);
    return true;
}

// A null date clears the filing. Only the recorded day is required, not the verdict, so a day can
// be withdrawn whatever the status says now.
bool TfrmBankStatement::UndoZawNr()
{
    const int i = SelectedIndex();
    if (!FCanEdit || i < 0 || !FOperations[i].WhiteList.ZawNrDate.isValid())
        return false;
    const int id = FOperations[i].Id;
    try {
        FStatements->SetZawNr(id, QDate(), FUser);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    Reload(id);
    SetStatus(QStringLiteral("Cofnięto oznaczenie złożenia ZAW-NR."));
    return true;
}

bool TfrmBankStatement::ZawNrDocument(TPrintDocument& document)
{
    // Emptied first, so that after a false result the caller holds no content from an earlier
    // call. The editing right isn't needed, as nothing is stored.
    document = TPrintDocument();
    const int i = SelectedIndex();
    if (i < 0 || FOperations[i].WhiteList.Status != bwsNotListed)
        return false;
    document = BankZawNrPrintDocument(FOperations[i], FPayer);
    return true;
}

} // namespace vendaro
