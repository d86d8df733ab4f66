/*
 * Builds the editor of one bank file layout and moves the data between a TTransferFileFormat and
 * its controls. Initialize copies the given format into the controls, and GetFormat goes the other
 * way and is what checking, previewing and saving work on. FFormat holds the last stored state and
 * changes on a successful save, so typing alone never touches it. FActiveTemplate remembers which
 * of the three template memos had the focus last, because that memo receives the inserted
 * mnemonics. Validation errors come back as text, from which LocateError works out the memo and
 * the caret position.
 */
#include "windows/transfers/TransferFormatForm.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "finance/transfers/TransferService.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/transfers/CompanyAccountForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextCursor>

#include <memory>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Format pliku przelewów");

// The text of a template without the line breaks at its end.
QString TrimTrailingBreaks(QString text)
{
    // The emptiness test must come first, since back() may not be called on an empty string.
    // Breaks inside the text stay: "A\r\nB\r\n\n" becomes "A\r\nB", and a text of breaks alone
    // becomes empty.
    while (!text.isEmpty() && (text.back() == u'\r' || text.back() == u'\n'))
        text.chop(1);
    return text;
}

// A fixed-pitch font without wrapping keeps one template row on one screen row, so columns line up
// as they will in the file. The style hint lets Qt pick another monospace font where the named one
// is not installed.
void PrepareTemplateMemo(QPlainTextEdit* memo)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
    font.setStyleHint(QFont::Monospace);
    memo->setFont(font);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

} // namespace

TfrmTransferFormat::TfrmTransferFormat(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmTransferFormat"));
    setWindowTitle(kTitle);
    resize(1180, 760);

    TAppGroup* columns = AddPanel("pnlColumns", Body(), ldHorizontal);
    TAppGroup* left = AddPanel("pnlLeft", columns);
    TAppGroup* right = AddPanel("pnlRight", columns);

    TAppGroup* general = AddGroup("grpFormat", left, QStringLiteral("Format pliku"));
    edName = AddText("edName", general, QStringLiteral("Nazwa:"), 100);
    edDescription = AddText("edDescription", general, QStringLiteral("Opis:"), 250);
    TAppGroup* row = AddPanel("pnlFormatRow", general, ldHorizontal);
    QStringList encodings;
    // The order of this list matters: Initialize uses the encoding's code as the combo index and
    // GetFormat turns the index back into a code. Reordering the entries would make the window
    // show and save a different encoding.
    for (TTransferEncoding encoding : {teUtf8, teUtf8Bom, teWindows1250, teCp852, teAscii})
        encodings << TransferEncodingText(encoding);
    cbEncoding = AddCombo("cbEncoding", row, QStringLiteral("Kodowanie:"), encodings, 170);
    // As with the encodings, the position of an entry is the code of the line break.
    cbLineBreak = AddCombo("cbLineBreak", row, QStringLiteral("Koniec linii:"),
                           {QStringLiteral("CR LF (Windows)"), QStringLiteral("LF (Unix)")}, 130);
    edExtension = AddText("edExtension", row, QStringLiteral("Rozszerzenie:"), 10, 70);
    edExtension->setToolTip(QStringLiteral("Rozszerzenie pliku bez kropki, np. pli, csv, txt"));
    // The extension is typed in lower case.
    connect(edExtension, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited is emitted for the user's input but not for setText, so this handler does not
        // call itself. setText moves the caret to the end, hence the saved position: typing "P"
        // before "li" gives "pli" with the caret still at 1.
        const QString lower = text.toLower();
        if (lower != text) {
            const int position = edExtension->cursorPosition();
            edExtension->setText(lower);
            edExtension->setCursorPosition(position);
        }
    });
    chkActive = AddCheck("chkActive", row, QStringLiteral("Aktywny"));

    TAppGroup* templates =
        AddGroup("grpTemplates", left, QStringLiteral("Szablony (mnemoniki {NAZWA|MODYFIKATOR:argument})"));
    memHeader = AddMemo("memHeader", templates, QStringLiteral("Nagłówek:"), 60);
    memHeader->setToolTip(QStringLiteral("Wiersze na początku pliku (opcjonalnie) - tylko mnemoniki pliku"));
    memLine = AddMemo("memLine", templates, QStringLiteral("Pozycja:"), 90);
    memLine->setToolTip(QStringLiteral("Wiersze dla każdego przelewu - mnemoniki pliku i pozycji"));
    memFooter = AddMemo("memFooter", templates, QStringLiteral("Stopka:"), 60);
    memFooter->setToolTip(QStringLiteral("Wiersze na końcu pliku (opcjonalnie) - tylko mnemoniki pliku"));
    TAppGroup* buttons = AddPanel("pnlTemplateButtons", templates, ldHorizontal);
    btnCheck = AddButton("btnCheck", buttons, QStringLiteral("Sprawdź"), aiVerify, [this] { Check(); });
    btnPreview = AddButton("btnPreview", buttons, QStringLiteral("Podgląd"), aiSearch, [this] { Preview(); }, 130);

    TAppGroup* previewGroup = AddGroup("grpPreview", left, QStringLiteral("Podgląd pliku"));
    memPreview = AddMemo("memPreview", previewGroup, QString(), 120);
    memPreview->setReadOnly(true);
    // The filter reports focus changes, which is how the insert target follows the user. The
    // preview memo is watched too, but SetActiveTemplate ignores it, so clicking into the preview
    // does not change the target.
    for (QPlainTextEdit* memo : {memHeader, memLine, memFooter, memPreview}) {
        PrepareTemplateMemo(memo);
        memo->installEventFilter(this);
    }

    TAppGroup* mnemonicGroup = AddGroup("grpMnemonics", right, QStringLiteral("Mnemoniki"));
    FMnemonicView = AddGrid("grdMnemonics", mnemonicGroup, 260);
    GridPrepareView(FMnemonicView);
    FMnemonicView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The catalogue of mnemonics is fixed: its columns are filled once, below.
    TGridBinding<TTransferMnemonic> mnemonicColumns;
    mnemonicColumns.Add(QStringLiteral("Mnemonik"), gvtString, 150, [](const TTransferMnemonic& m) { return m.Tag(); });
    mnemonicColumns.Add(QStringLiteral("Gdzie"), gvtString, 60, [](const TTransferMnemonic& m) { return m.ScopeText(); });
    mnemonicColumns.Add(QStringLiteral("Typ"), gvtString, 50, [](const TTransferMnemonic& m) { return m.KindText(); });
    mnemonicColumns.Add(QStringLiteral("Opis"), &TTransferMnemonic::Description, 220);
    mnemonicColumns.CreateColumns(FMnemonicView);
    ApplyPlainTransferList(FMnemonicView);
    FMnemonicView->installEventFilter(this);
    connect(FMnemonicView, &QAbstractItemView::doubleClicked, this, [this] { InsertFocusedMnemonic(); });
    btnInsert = AddButton("btnInsert", mnemonicGroup, QStringLiteral("Wstaw"), aiAdd, [this] { InsertFocusedMnemonic(); });

    TAppGroup* modifierGroup =
        AddGroup("grpModifiers", right, QStringLiteral("Modyfikatory (kolejno od lewej, np. {TYTUL|BEZ_PL|MAX:35})"));
    FModifierView = AddGrid("grdModifiers", modifierGroup, 200);
    GridSetupRemarks(FModifierView, 130);
    // GridSetupRemarks has already made the columns; here they only get captions that suit
    // modifiers.
    if (TAppGridTable* table = TAppGridTable::Find(FModifierView)) {
        const QList<TAppGridColumn*> columns = table->Columns();
        if (columns.size() >= 2) {
            columns[0]->SetCaption(QStringLiteral("Modyfikator"));
            columns[1]->SetCaption(QStringLiteral("Opis"));
        }
    }

    // The window closes only after a successful save. Otherwise it stays open with the text as
    // typed and, after a failed check or write, the reason in the status line.
    btnSave = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    btnSave->setDefault(true);
    btnCancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    // Without this, Anuluj would take over the role of default button from Zapisz when it gets the
    // focus.
    btnCancel->setAutoDefault(false);

    // The catalogue and the modifier help.
    FMnemonics = TransferMnemonics();
    // The rows are filled in the order of FMnemonics, and SelectedMnemonic relies on that when it
    // uses the focused row as an index into the list.
    mnemonicColumns.FillList(FMnemonicView, FMnemonics);
    TAppGridTable* mnemonics = TAppGridTable::Find(FMnemonicView);
    if (!FMnemonics.isEmpty())
        mnemonics->FocusRecord(0);
    QStringList syntaxes;
    QStringList descriptions;
    for (const TTransferModifierInfo& modifier : TransferModifiers()) {
        syntaxes << modifier.Syntax;
        descriptions << modifier.Description;
    }
    GridFillRemarks(FModifierView, syntaxes, descriptions);

    // InsertMnemonic uses this pointer without a null test, so it needs a target before any memo
    // has had the focus.
    FActiveTemplate = memLine;
    SetStatus(QString());
}

TfrmTransferFormat::~TfrmTransferFormat() = default;

// The caller's format is overwritten only after mrOk. By then Save has put the stored version into
// FFormat, which is what FileFormat returns.
bool TfrmTransferFormat::Execute(TTransferService* service, TTransferFileFormat& format, bool readOnly, int companyId,
                                 const QList<int>& ids, QWidget* owner)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTransferFormat>(owner);
    form->Initialize(service, format, readOnly, companyId, ids);
    if (RunModal(*form) != mrOk)
        return false;
    format = form->FileFormat();
    return true;
}

void TfrmTransferFormat::Initialize(TTransferService* service, const TTransferFileFormat& format, bool readOnly,
                                    int companyId, const QList<int>& ids)
{
    FService = service;
    FFormat = format;
    FCompanyId = companyId;
    FIds = ids;
    // A built-in format is locked even when the caller asks for an editable window.
    FReadOnly = readOnly || format.BuiltIn;

    edName->setText(format.Name);
    edDescription->setText(format.Description);
    cbEncoding->setCurrentIndex(TransferEncodingToCode(format.Encoding));
    cbLineBreak->setCurrentIndex(TransferLineBreakToCode(format.LineBreak));
    edExtension->setText(format.FileExtension);
    // A new format, recognised by the id 0, starts as active whatever its own flag says.
    chkActive->setChecked(format.Active || format.Id == 0);
    memHeader->setPlainText(format.HeaderTemplate);
    memLine->setPlainText(format.LineTemplate);
    memFooter->setPlainText(format.FooterTemplate);
    memPreview->clear();

    QString subtitle;
    if (format.BuiltIn)
        subtitle = QStringLiteral("Format wbudowany - tylko podgląd (do zmian utwórz kopię)");
    else if (format.Id != 0)
        subtitle = QStringLiteral("Zmiana formatu pliku");
    else
        subtitle = QStringLiteral("Nowy format pliku");
    SetTitle(kTitle, subtitle);
    setWindowTitle(kTitle);

    // Check and preview are left out of this list on purpose of use: neither changes the format,
    // so both also work in a read-only window.
    for (QWidget* control : std::initializer_list<QWidget*>{edName, edDescription, cbEncoding, cbLineBreak,
                                                            edExtension, chkActive, btnInsert, btnSave})
        SetControlEnabled(control, !FReadOnly);
    // The memos become read-only rather than disabled, so long templates can still be scrolled,
    // selected and copied.
    for (QPlainTextEdit* memo : {memHeader, memLine, memFooter})
        memo->setReadOnly(FReadOnly);

    // An empty id list means a preview over sample data. With three ids the button reads "Podgląd
    // (3)".
    if (FIds.isEmpty()) {
        btnPreview->setText(QStringLiteral("Podgląd"));
        btnPreview->setToolTip(
            QStringLiteral("Treść pliku dla danych przykładowych (przelew zwykły, MPP i podatkowy)"));
    } else {
        btnPreview->setText(Format("Podgląd (%d)", int(FIds.size())));
        btnPreview->setToolTip(QStringLiteral("Treść pliku dla zaznaczonych przelewów"));
    }

    FActiveTemplate = memLine;
    SetStatus(QString());
    if (format.BuiltIn)
        SetStatus(QStringLiteral("Format wbudowany nie podlega zmianom - możesz go skopiować na liście formatów."));
}

void TfrmTransferFormat::SetStatus(const QString& text, bool isError) { SetAccountWindowStatus(*this, text, isError); }

// Sets the same text and error flag again, so that the status colour is taken from the new theme.
void TfrmTransferFormat::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetStatus(StatusText(), StatusIsError());
}

// The name field is disabled in a read-only window and could not take the focus, while the line
// template can. The cast gives both branches of the conditional a common pointer type.
QWidget* TfrmTransferFormat::InitialFocusControl() const { return FReadOnly ? static_cast<QWidget*>(memLine) : edName; }

// Starts from a copy of FFormat, so values without a control here, such as Id and BuiltIn, pass
// through unchanged. A save depends on this to update the same format instead of adding another.
TTransferFileFormat TfrmTransferFormat::GetFormat() const
{
    TTransferFileFormat format = FFormat;
    format.Name = edName->text();
    format.Description = edDescription->text();
    // A combo without a selection has the index -1, which max turns into code 0, the first entry.
    format.Encoding = TransferEncodingFromCode(std::max(0, cbEncoding->currentIndex()));
    format.LineBreak = TransferLineBreakFromCode(std::max(0, cbLineBreak->currentIndex()));
    format.FileExtension = edExtension->text();
    format.Active = chkActive->isChecked();
    format.HeaderTemplate = TrimTrailingBreaks(memHeader->toPlainText());
    format.LineTemplate = TrimTrailingBreaks(memLine->toPlainText());
    format.FooterTemplate = TrimTrailingBreaks(memFooter->toPlainText());
    return NormalizeTransferFileFormat(format);
}

// Receives whatever control got the focus, including null. A control that is not a template leaves
// the target as it was, so moving to the catalogue or to a button does not lose it.
void TfrmTransferFormat::SetActiveTemplate(QWidget* control)
{
    if (control == memHeader || control == memLine || control == memFooter)
        FActiveTemplate = static_cast<QPlainTextEdit*>(control);
}

// The result is cleared first, so a caller that gets false holds an empty mnemonic and not an
// earlier one.
bool TfrmTransferFormat::SelectedMnemonic(TTransferMnemonic& mnemonic) const
{
    mnemonic = {};
    const int index = GridFocusedRow(FMnemonicView);
    if (index < 0 || index >= FMnemonics.size())
        return false;
    mnemonic = FMnemonics[index];
    return true;
}

void TfrmTransferFormat::InsertFocusedMnemonic()
{
    TTransferMnemonic mnemonic;
    if (!SelectedMnemonic(mnemonic)) {
        SetStatus(QStringLiteral("Zaznacz mnemonik na liście."), true);
        return;
    }
    InsertMnemonic(mnemonic.Name);
}

bool TfrmTransferFormat::InsertMnemonic(const QString& name)
{
    if (FReadOnly)
        return false;
    const TTransferMnemonic* mnemonic = FindTransferMnemonic(name);
    if (!mnemonic) {
        SetStatus(Format("Nieznany mnemonik %s.", name), true);
        return false;
    }
    // Mnemonics of a single transfer have no meaning in the header or footer. With the header as
    // target such a mnemonic is refused and nothing is inserted, while one of another scope is
    // accepted in all three templates.
    if (mnemonic->Scope == msLine && FActiveTemplate != memLine) {
        SetStatus(Format("Mnemonik %s dotyczy przelewu - można go użyć tylko w szablonie pozycji.", mnemonic->Tag()),
                  true);
        return false;
    }
    // insertText replaces the selected text, if there is any, and can be undone by the user. Focus
    // then returns to the memo, so typing can go on behind the inserted tag.
    FActiveTemplate->textCursor().insertText(mnemonic->Tag());
    FocusControl(FActiveTemplate);
    SetStatus(QStringLiteral("Wstawiono ") + mnemonic->Tag() + QStringLiteral(" - ") + mnemonic->Description);
    return true;
}

// Depends on the wording of the validation messages: they must start with the template's name and
// give the place as "Znak n". Changing those texts breaks the jump without any compile error. A
// message about something else moves neither the focus nor the insert target.
void TfrmTransferFormat::LocateError(const QString& message)
{
    QPlainTextEdit* memo = nullptr;
    if (message.startsWith(QStringLiteral("Nagłówek")))
        memo = memHeader;
    else if (message.startsWith(QStringLiteral("Pozycja")))
        memo = memLine;
    else if (message.startsWith(QStringLiteral("Stopka")))
        memo = memFooter;
    if (!memo)
        return;
    FActiveTemplate = memo;
    static const QRegularExpression place(QStringLiteral("Znak (\\d+)"));
    const QRegularExpressionMatch match = place.match(message);
    if (match.hasMatch()) {
        // The editor counts a line break as one character, as the message does.
        const int length = memo->document()->characterCount() - 1;
        // The message counts from 1 and the cursor from 0, so "Znak 5" gives position 4.
        // characterCount includes the final paragraph mark, so "ABC" has length 3 and "Znak 9" is
        // cut back to 3, the end of the text. A place outside the document would be rejected by
        // setPosition.
        const int position = std::clamp(match.captured(1).toInt() - 1, 0, std::max(0, length));
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
    }
    FocusControl(memo);
}

// Checks the content of the controls, not the stored format, and changes neither.
bool TfrmTransferFormat::Check()
{
    QString message;
    if (GetFormat().Validate(message)) {
        SetStatus(QStringLiteral("Format jest poprawny."));
        return true;
    }
    SetStatus(message, true);
    LocateError(message);
    return false;
}

bool TfrmTransferFormat::Preview()
{
    const TTransferFileFormat format = GetFormat();
    QString message;
    // An invalid format is not rendered. The old preview is cleared so that it does not stand
    // beside an error as if it belonged to the current templates.
    if (!format.Validate(message)) {
        memPreview->clear();
        SetStatus(message, true);
        LocateError(message);
        return false;
    }
    try {
        // Without a service the sample data is rendered directly. Rendering can throw even for a
        // valid format, which the handler below turns into a status message.
        const QString text = FService ? FService->Preview(format, FCompanyId, FIds)
                                      : RenderTransferFile(format, SampleTransferExportData());
        memPreview->setPlainText(text);
        const QString data = FIds.isEmpty() ? QStringLiteral(", dane przykładowe")
                                            : Format(", przelewów %d", int(FIds.size()));
        // Counting line feeds gives the same number for both kinds of line break: "a\r\nb\r\n" and
        // "a\nb\n" both count as 2.
        SetStatus(Format("Podgląd: %d wierszy, %s, %s%s.", int(text.count(u'\n')),
                         TransferEncodingText(format.Encoding), TransferLineBreakText(format.LineBreak), data));
        return true;
    } catch (const std::exception& e) {
        memPreview->clear();
        SetStatus(QStringLiteral("Nie można przygotować podglądu: ") + ExceptionText(e), true);
        return false;
    }
}

bool TfrmTransferFormat::Save()
{
    // Check comes last, so its message and caret jump appear only when saving is possible at all.
    // The other conditions return false without a message.
    if (!FService || !FService->Repository() || FReadOnly || !Check())
        return false;
    TTransferFileFormat format = GetFormat();
    try {
        FService->Repository()->SaveFormat(format);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie zapisano formatu: ") + ExceptionText(e), true);
        return false;
    }
    // Replaced only once SaveFormat has returned. After an exception FFormat still holds the
    // earlier state and the controls keep the user's text, so saving can be tried again.
    FFormat = format;
    SetStatus(QStringLiteral("Zapisano format: ") + format.Name + u'.');
    return true;
}

bool TfrmTransferFormat::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only noted here and goes on to its control. For the mnemonic grid the call has
    // no effect, which keeps the target while the user picks from the catalogue.
    if (event->type() == QEvent::FocusIn)
        SetActiveTemplate(qobject_cast<QWidget*>(watched));
    // A plain catalogue: no grouping (Enter and the other list keys stay the grid's own).
    if (HandleTransferListEvent(FMnemonicView, watched, event, nullptr, nullptr, nullptr))
        return true;
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
