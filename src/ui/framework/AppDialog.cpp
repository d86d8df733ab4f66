/*
 * Shows the program's modal messages and questions and returns which button ended them. The Show
 * functions and AskConfirmation fill a TAppDialogOptions and pass it to ShowAppDialog, which makes
 * a TfrmAppDialog, lets Prepare load the options into its controls, runs it and normalizes the
 * result. The options hold the rules for missing values (title, captions, icons, buttons), so the
 * dialog asks them instead of deciding itself. The message sits in a label, or in a scrolling memo
 * once it is too high for the screen, and MeasureMessage chooses between the two.
 */
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace vendaro {

namespace {

// Shared by title, message label and memo, so the memo can take the label's place without changing
// the dialog's width.
constexpr int MessageDesignWidth = 380;
// This order is both the left-to-right order in the footer and the order in which a substitute
// default button is sought.
constexpr std::array<TAppDialogButton, 4> AllButtons{dbYes, dbNo, dbOk, dbCancel};

// Gives the caption as the button draws it, without mnemonic marks, for measuring: "&Tak" becomes
// "Tak" and "A && B" becomes "A & B". An ampersand at the very end has nothing to mark and stays.
QString PlainCaption(const QString& caption)
{
    QString result;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        result.append(caption[i]);
    }
    return result;
}

QString DefaultCaption(TAppDialogButton button)
{
    switch (button) {
    case dbYes: return QStringLiteral("Tak");
    case dbNo: return QStringLiteral("Nie");
    case dbOk: return QStringLiteral("OK");
    case dbCancel: return QStringLiteral("Anuluj");
    }
    return {};
}

TAppIcon DefaultButtonIcon(TAppDialogButton button)
{
    switch (button) {
    case dbYes: return aiOk;
    case dbNo: return aiNo;
    case dbOk: return aiOk;
    case dbCancel: return aiCancel;
    }
    return aiOk;
}

QColor KindColor(TAppDialogKind kind)
{
    switch (kind) {
    case dkSuccess: return ThemeSuccessColor();
    case dkWarning: return ThemeWarningColor();
    case dkError: return ThemeErrorColor();
    case dkInformation:
    case dkConfirmation: break;
    }
    return ThemeTextColor();
}

// An open modal window comes first, so that a message raised from it belongs to it and not to the
// main window behind. A hidden main window is passed over, and the dialog then has no parent.
QWidget* DialogParent()
{
    if (QWidget* active = QApplication::activeModalWidget())
        return active;
    if (QWidget* main = AppMainWindow(); main && main->isVisible())
        return main;
    return nullptr;
}

} // namespace

// --- options -----------------------------------------------------------------

TAppDialogOptions TAppDialogOptions::Create(TAppDialogKind kind, const QString& message, const QString& title)
{
    TAppDialogOptions options;
    options.Kind = kind;
    options.Message = message;
    options.Title = title;
    if (kind == dkConfirmation) {
        options.Buttons = {dbYes, dbNo};
        options.DefaultButton = dbYes;
    } else {
        options.Buttons = {dbOk};
        options.DefaultButton = dbOk;
    }
    return options;
}

void TAppDialogOptions::SetIcon(TAppDialogButton button, TAppIcon icon)
{
    Icons[button] = icon;
    // Marks the icon as chosen, since ButtonIcon could not tell a chosen icon from an untouched
    // entry of Icons by its value.
    CustomIcons.Include(button);
}

TAppDialogButtons TAppDialogOptions::EffectiveButtons() const
{
    // An empty set still gives OK, so the dialog has a button to close it with.
    return Buttons.IsEmpty() ? TAppDialogButtons{dbOk} : Buttons;
}

TAppDialogButton TAppDialogOptions::EffectiveDefaultButton() const
{
    // A default button that is not shown is replaced by the first shown one: with No and Cancel
    // shown and dbOk as default, the answer is dbNo.
    const TAppDialogButtons shown = EffectiveButtons();
    if (shown.Contains(DefaultButton))
        return DefaultButton;
    for (const TAppDialogButton button : AllButtons)
        if (shown.Contains(button))
            return button;
    return dbOk;
}

TAppDialogButton TAppDialogOptions::CancelButton() const
{
    // The button that closing without a choice stands for, the most cautious first: No in a Yes/No
    // question, OK in a plain message.
    const TAppDialogButtons shown = EffectiveButtons();
    for (const TAppDialogButton button : {dbCancel, dbNo, dbOk, dbYes})
        if (shown.Contains(button))
            return button;
    return dbOk;
}

QString TAppDialogOptions::EffectiveTitle() const
{
    return Title.trimmed().isEmpty() ? DefaultTitle(Kind) : Title;
}

QString TAppDialogOptions::ButtonCaption(TAppDialogButton button) const
{
    return Captions[button].trimmed().isEmpty() ? DefaultCaption(button) : Captions[button];
}

TAppIcon TAppDialogOptions::ButtonIcon(TAppDialogButton button) const
{
    return CustomIcons.Contains(button) ? Icons[button] : DefaultButtonIcon(button);
}

int TAppDialogOptions::NormalizeResult(int modalResult) const
{
    // Callers get only the result of a button that was shown. If a Yes/No dialog ends with
    // mrCancel, no shown button carries it, and the cancel button's mrNo is returned.
    const TAppDialogButtons shown = EffectiveButtons();
    for (const TAppDialogButton button : AllButtons)
        if (shown.Contains(button) && ModalResultOf(button) == modalResult)
            return modalResult;
    return ModalResultOf(CancelButton());
}

int ModalResultOf(TAppDialogButton button)
{
    switch (button) {
    case dbYes: return mrYes;
    case dbNo: return mrNo;
    case dbOk: return mrOk;
    case dbCancel: return mrCancel;
    }
    return mrOk;
}

QString DefaultTitle(TAppDialogKind kind)
{
    switch (kind) {
    case dkInformation: return QStringLiteral("Informacja");
    case dkSuccess: return QStringLiteral("Gotowe");
    case dkWarning: return QStringLiteral("Uwaga");
    case dkError: return QStringLiteral("Błąd");
    case dkConfirmation: return QStringLiteral("Potwierdzenie");
    }
    return {};
}

TAppIcon KindIcon(TAppDialogKind kind)
{
    switch (kind) {
    case dkInformation: return aiInfo;
    case dkSuccess: return aiSuccess;
    case dkWarning: return aiWarning;
    case dkError: return aiError;
    case dkConfirmation: return aiQuestion;
    }
    return aiInfo;
}

// --- the dialog --------------------------------------------------------------

TfrmAppDialog::TfrmAppDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    InitializeAppTheme();
    // The destructor removes the listener with the same object and method; both calls must stay
    // paired, or a theme change would reach a destroyed dialog.
    AddThemeListener(this, &TfrmAppDialog::ApplyColors);
    SetDesignFontSize(this, 9);
    const QString title = AppTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Halvo Software") : title);

    auto* main = new QVBoxLayout(this);
    main->setObjectName(QStringLiteral("lcMain"));
    // The layout keeps the window at its size hint, so opening the details or swapping label and
    // memo resizes the dialog without further code, and the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->setContentsMargins(16, 16, 16, 12);
    main->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setObjectName(QStringLiteral("grpHeader"));
    header->setSpacing(14);
    FIcon = new QLabel(this);
    FIcon->setObjectName(QStringLiteral("imgIcon"));
    SetLabelCopyEnabled(FIcon, false);
    header->addWidget(FIcon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setObjectName(QStringLiteral("grpHeaderText"));
    text->setSpacing(6);
    FTitle = new QLabel(this);
    FTitle->setObjectName(QStringLiteral("lblTitle"));
    // Without this a QLabel guesses the format, and text that looks like HTML would be rendered
    // instead of shown as written.
    FTitle->setTextFormat(Qt::PlainText);
    FTitle->setWordWrap(true);
    SetDesignFontSize(FTitle, 14);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    SetDesignFixedWidth(FTitle, MessageDesignWidth);
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("lblMessage"));
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetDesignFixedWidth(FMessage, MessageDesignWidth);
    FMessageMemo = new QPlainTextEdit(this);
    FMessageMemo->setObjectName(QStringLiteral("memMessage"));
    FMessageMemo->setReadOnly(true);
    // Tab moves on to the next control, so the keyboard user can leave the memo for the buttons.
    FMessageMemo->setTabChangesFocus(true);
    FMessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetDesignFixedWidth(FMessageMemo, MessageDesignWidth);
    FMessageMemo->hide();
    // The memo handles Ctrl+C itself and the dialog's keyPressEvent would not see it; eventFilter
    // gets the key first.
    FMessageMemo->installEventFilter(this);
    text->addWidget(FTitle);
    text->addWidget(FMessage);
    text->addWidget(FMessageMemo);
    text->addStretch();
    header->addLayout(text, 1);
    main->addLayout(header);

    FDetails = new QPlainTextEdit(this);
    FDetails->setObjectName(QStringLiteral("memDetails"));
    FDetails->setReadOnly(true);
    FDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The width equals the header row above: icon 48, gap 14 and message 380 make 442.
    SetDesignFixedSize(FDetails, 442, 140);
    FDetails->hide();
    main->addWidget(FDetails);

    auto* footer = new QHBoxLayout;
    footer->setObjectName(QStringLiteral("grpFooter"));
    footer->setSpacing(8);
    FDetailsButton = new QPushButton(QStringLiteral("Pokaż szczegóły"), this);
    FDetailsButton->setObjectName(QStringLiteral("btnDetails"));
    FDetailsButton->setAutoDefault(false);
    AssignAppIcon(FDetailsButton, aiInfo, 16);
    SetDesignFixedHeight(FDetailsButton, 32);
    FDetailsButton->hide();
    connect(FDetailsButton, &QPushButton::clicked, this, [this] { SetDetailsVisible(!DetailsVisible()); });
    footer->addWidget(FDetailsButton);
    footer->addStretch(1);
    // Indexed by the button's enum value, so the names must stand in the order of
    // TAppDialogButton.
    const char* names[] = {"btnYes", "btnNo", "btnOk", "btnCancel"};
    for (const TAppDialogButton button : AllButtons) {
        auto* control = new QPushButton(this);
        control->setObjectName(QString::fromLatin1(names[button]));
        SetDesignFixedHeight(control, 32);
        // Focus then does not turn a button into the default one, and Enter keeps to the button
        // chosen in Prepare.
        control->setAutoDefault(false);
        connect(control, &QPushButton::clicked, this, [this, button] { done(ModalResultOf(button)); });
        footer->addWidget(control, 0, Qt::AlignVCenter);
        FButtons[button] = control;
    }
    main->addLayout(footer);
    // The answers come first in the tab order, although the details button stands to their left.
    setTabOrder(FButtons[dbYes], FButtons[dbNo]);
    setTabOrder(FButtons[dbNo], FButtons[dbOk]);
    setTabOrder(FButtons[dbOk], FButtons[dbCancel]);
    setTabOrder(FButtons[dbCancel], FDetailsButton);
    setTabOrder(FDetailsButton, FDetails);

    // Gives the controls a consistent state before a caller passes its own options.
    Prepare(TAppDialogOptions::Create(dkInformation, QString()));
}

TfrmAppDialog::~TfrmAppDialog() { RemoveThemeListener(this, &TfrmAppDialog::ApplyColors); }

// Rewrites every control that depends on the options, so nothing of an earlier message remains.
// FOptions must be set first, because ApplyColors, MeasureMessage and SetDetailsVisible read it.
void TfrmAppDialog::Prepare(const TAppDialogOptions& options)
{
    FOptions = options;
    AssignAppIcon(FIcon, KindIcon(options.Kind), 48);
    FTitle->setText(options.EffectiveTitle());
    FMessage->setText(options.Message);
    FMessageMemo->setPlainText(options.Message);
    ApplyColors();
    // Before the first show the label has no width from the layout yet; 0 asks for the design
    // width, and showEvent measures again with the real one.
    MeasureMessage(0);
    const TAppDialogButtons shown = options.EffectiveButtons();
    const TAppDialogButton defaultButton = options.EffectiveDefaultButton();
    for (const TAppDialogButton button : AllButtons) {
        QPushButton* control = FButtons[button];
        control->setText(options.ButtonCaption(button));
        AssignAppIcon(control, options.ButtonIcon(button), 16);
        control->setDefault(button == defaultButton);
        control->setVisible(shown.Contains(button));
        // Measures the text set above, so it has to follow setText.
        FitButtonWidth(control, {control->text()});
    }
    FDetails->setPlainText(options.Details);
    FDetailsButton->setVisible(!options.Details.trimmed().isEmpty());
    // Sized for both captions, so the button keeps its width when the details open and close.
    FitButtonWidth(FDetailsButton, {QStringLiteral("Pokaż szczegóły"), QStringLiteral("Ukryj szczegóły")});
    SetDetailsVisible(false);
}

QPushButton* TfrmAppDialog::ButtonControl(TAppDialogButton button) const { return FButtons[button]; }

// Tests the button's own hidden flag, because isVisible would be false for every button until the
// dialog itself is on screen.
bool TfrmAppDialog::IsButtonVisible(TAppDialogButton button) const { return !FButtons[button]->isHidden(); }

int TfrmAppDialog::MaxMessageHeight() const
{
    const QWidget* anchor = AppMainWindow() ? AppMainWindow() : static_cast<const QWidget*>(this);
    const int percent = FormScalePercent(this);
    // A message may take 55 percent of the work area's height, but no less than 120 scaled pixels:
    // a height of 1040 gives 572, while 200 gives 110 and at 100 percent scale is raised to 120.
    const int share = WorkAreaOf(anchor).height() * 55 / 100;
    return std::max(share, ScaleRounded(120, percent));
}

bool TfrmAppDialog::MessageScrolls() const { return !FMessageMemo->isHidden(); }

bool TfrmAppDialog::DetailsVisible() const { return !FDetails->isHidden(); }

void TfrmAppDialog::SetDetailsVisible(bool visible)
{
    // Blank details never open, whatever the caller asks, which matches the hidden details button.
    const bool show = visible && !FOptions.Details.trimmed().isEmpty();
    FDetails->setVisible(show);
    FDetailsButton->setText(show ? QStringLiteral("Ukryj szczegóły") : QStringLiteral("Pokaż szczegóły"));
}

QString TfrmAppDialog::ClipboardText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = windowTitle() + crlf + crlf + FOptions.EffectiveTitle() + crlf + FOptions.Message;
    if (!FOptions.Details.trimmed().isEmpty())
        text += crlf + crlf + QStringLiteral("Szczegóły:") + crlf + FOptions.Details;
    return text;
}

void TfrmAppDialog::SetMessage(const QString& message)
{
    FOptions.Message = message;
    // Label and memo both get the text, since either may be the one on show.
    FMessage->setText(message);
    FMessageMemo->setPlainText(message);
}

void TfrmAppDialog::Answer(TAppDialogButton button)
{
    // Goes through click, so an answer given by code takes the same path as the user's; a hidden
    // or disabled button is ignored.
    if (QPushButton* control = FButtons[button]; control && !control->isHidden() && control->isEnabled())
        control->click();
}

// Escape and the window's close button end up here in a QDialog, so they give the cancel button's
// result, such as mrNo for a Yes/No question, instead of the plain rejected code.
void TfrmAppDialog::reject() { done(ModalResultOf(FOptions.CancelButton())); }

void TfrmAppDialog::ApplyColors()
{
    SetTextColor(FMessage, ThemeTextColor());
    SetTextColor(FTitle, KindColor(FOptions.Kind));
}

void TfrmAppDialog::MeasureMessage(int width)
{
    const int percent = FormScalePercent(this);
    const int margin = ScaleRounded(6, percent);
    // At 100 percent scale a width of 0 gives 380 - 6 = 374 for the text, and a label 380 wide
    // gives 380 - 12 = 368. The result is at least 1, so the wrapping has a usable rectangle.
    const int textWidth = std::max(1, width < 1 ? ScaleRounded(MessageDesignWidth, percent) - margin : width - 2 * margin);
    const QFontMetrics metrics(FMessage->font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, FOptions.Message);
    // An empty message still gets the height of one line.
    const int needed = margin + std::max(bounds.height(), metrics.boundingRect(QStringLiteral("Ag")).height());
    const int maximum = MaxMessageHeight();
    // Exactly one of the two stays visible: the memo at the maximum height with its scroll bar, or
    // the label at least as high as its text.
    if (needed > maximum) {
        FMessage->hide();
        FMessageMemo->setFixedHeight(maximum);
        FMessageMemo->show();
    } else {
        FMessageMemo->hide();
        FMessage->setMinimumHeight(needed);
        FMessage->show();
    }
}

void TfrmAppDialog::FitButtonWidth(QPushButton* button, const QStringList& captions)
{
    const int percent = FormScalePercent(this);
    int widest = 0;
    for (const QString& caption : captions)
        widest = std::max(widest, button->fontMetrics().horizontalAdvance(PlainCaption(caption)));
    // At 100 percent scale a text 100 wide gives a button of 152, one of 40 is raised to 110 and
    // one of 300 is held at 320, the limit for long custom captions.
    const int width = std::clamp(widest + ScaleRounded(52, percent), ScaleRounded(110, percent), ScaleRounded(320, percent));
    button->setFixedWidth(width);
}

void TfrmAppDialog::showEvent(QShowEvent* event)
{
    // The layout has given the label its width by now, so the message is measured again before
    // MessageScrolls decides about the focus.
    QDialog::showEvent(event);
    if (FMessage->width() > 1)
        MeasureMessage(FMessage->width());
    // A scrolling message takes the focus so that the keyboard scrolls it at once; otherwise the
    // default button has it.
    QWidget* focus = MessageScrolls() ? static_cast<QWidget*>(FMessageMemo) : nullptr;
    if (!focus || focus->focusPolicy() == Qt::NoFocus)
        focus = FButtons[FOptions.EffectiveDefaultButton()];
    focus->setFocus(Qt::OtherFocusReason);
    if (FOptions.Kind == dkWarning || FOptions.Kind == dkError)
        QApplication::beep();
}

void TfrmAppDialog::CopyToClipboard()
{
    if (!TAppClipboard::TrySetText(ClipboardText()))
        QApplication::beep();
}

void TfrmAppDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        // Text in the details, or a selection in the message memo, keeps its own copying; anywhere
        // else Ctrl+C copies the whole dialog as text.
        if (!FDetails->hasFocus() && !(FMessageMemo->hasFocus() && FMessageMemo->textCursor().hasSelection())) {
            CopyToClipboard();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool TfrmAppDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FMessageMemo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier &&
            !FMessageMemo->textCursor().hasSelection()) {
            CopyToClipboard();
            // Stops the key here, since the memo would otherwise take it and copy nothing. With a
            // selection the event passes on, and the memo copies just that part.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAppDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Another font changes the wrapping and so the height. The event can arrive while the
    // constructor is still running, before the label exists, hence the null test.
    if (event->type() == QEvent::FontChange && FMessage && FMessage->width() > 1)
        MeasureMessage(FMessage->width());
}

// --- the functions -----------------------------------------------------------

int ShowAppDialog(const TAppDialogOptions& options)
{
    InitializeAppTheme();
    TfrmAppDialog dialog(DialogParent());
    dialog.Prepare(options);
    // The result belongs to a shown button, however the dialog was closed, so callers can compare
    // it with the buttons they asked for.
    return options.NormalizeResult(RunModal(dialog));
}

void ShowInfo(const QString& message, const QString& title)
{
    ShowAppDialog(TAppDialogOptions::Create(dkInformation, message, title));
}

void ShowSuccess(const QString& message, const QString& title)
{
    ShowAppDialog(TAppDialogOptions::Create(dkSuccess, message, title));
}

void ShowWarning(const QString& message, const QString& title, const QString& details)
{
    TAppDialogOptions options = TAppDialogOptions::Create(dkWarning, message, title);
    options.Details = details;
    ShowAppDialog(options);
}

void ShowError(const QString& message, const QString& title, const QString& details)
{
    TAppDialogOptions options = TAppDialogOptions::Create(dkError, message, title);
    options.Details = details;
    ShowAppDialog(options);
}

bool AskConfirmation(const QString& message, const QString& title, bool defaultYes, const QString& yesCaption)
{
    TAppDialogOptions options = TAppDialogOptions::Create(dkConfirmation, message, title);
    // Only sets which button Enter presses; Escape and closing the window mean No in both cases.
    options.DefaultButton = defaultYes ? dbYes : dbNo;
    if (!yesCaption.trimmed().isEmpty())
        options.Captions[dbYes] = yesCaption;
    // Only the Yes button gives true.
    return ShowAppDialog(options) == mrYes;
}

} // namespace vendaro
