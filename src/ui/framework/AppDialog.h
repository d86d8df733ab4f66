#pragma once
// The program's one message and question dialog, used in place of the
// system message box: information, success, warning, error and confirmation,
// with a coloured title, an icon, custom button captions, details the user can
// unfold, a scrolling box for long messages, and Ctrl+C that copies it all.
// It runs through RunModal (AppModal.h), so tests answer it.
#include "ui/framework/AppIcons.h"

#include <QDialog>
#include <QString>
#include <array>
#include <initializer_list>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vendaro {

// Delphi-style modal results, shared by the program dialog and the window base.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrClose = 8 };

enum TAppDialogKind { dkInformation, dkSuccess, dkWarning, dkError, dkConfirmation };
enum TAppDialogButton { dbYes, dbNo, dbOk, dbCancel };

// A set of dialog buttons.
class TAppDialogButtons {
public:
    TAppDialogButtons() = default;
    TAppDialogButtons(std::initializer_list<TAppDialogButton> buttons)
    {
        for (const TAppDialogButton b : buttons)
            Include(b);
    }
    bool Contains(TAppDialogButton button) const { return FBits & (1u << button); }
    void Include(TAppDialogButton button) { FBits |= 1u << button; }
    void Exclude(TAppDialogButton button) { FBits &= ~(1u << button); }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TAppDialogButtons&) const = default;

private:
    unsigned FBits = 0;
};

using TAppDialogCaptions = std::array<QString, 4>;
using TAppDialogIcons = std::array<TAppIcon, 4>;

struct TAppDialogOptions {
    TAppDialogKind Kind = dkInformation;
    QString Title;     // blank: the kind's default title
    QString Message;
    QString Details;   // blank: no details button
    TAppDialogButtons Buttons;  // empty: OK alone
    TAppDialogButton DefaultButton = dbOk;
    TAppDialogCaptions Captions;  // blank entries: default captions
    TAppDialogIcons Icons{aiOk, aiNo, aiOk, aiCancel};
    TAppDialogButtons CustomIcons;

    // A confirmation gets Yes and No with Yes as default; any other kind OK.
    static TAppDialogOptions Create(TAppDialogKind kind, const QString& message, const QString& title = QString());
    void SetIcon(TAppDialogButton button, TAppIcon icon);

    TAppDialogButtons EffectiveButtons() const;
    TAppDialogButton EffectiveDefaultButton() const;
    // The button that answers Escape and the window's close box.
    TAppDialogButton CancelButton() const;
    QString EffectiveTitle() const;
    QString ButtonCaption(TAppDialogButton button) const;
    TAppIcon ButtonIcon(TAppDialogButton button) const;
    // The result itself when it is a shown button's, else CancelButton's.
    int NormalizeResult(int modalResult) const;
};

// The modal result of a dialog button.
int ModalResultOf(TAppDialogButton button);
QString DefaultTitle(TAppDialogKind kind);
TAppIcon KindIcon(TAppDialogKind kind);

class TfrmAppDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAppDialog(QWidget* parent = nullptr);
    ~TfrmAppDialog() override;

    void Prepare(const TAppDialogOptions& options);
    const TAppDialogOptions& Options() const { return FOptions; }

    QPushButton* ButtonControl(TAppDialogButton button) const;
    bool IsButtonVisible(TAppDialogButton button) const;
    QPushButton* DetailsButton() const { return FDetailsButton; }
    QLabel* TitleLabel() const { return FTitle; }
    QLabel* MessageLabel() const { return FMessage; }
    QPlainTextEdit* MessageMemo() const { return FMessageMemo; }
    QPlainTextEdit* DetailsMemo() const { return FDetails; }
    int MaxMessageHeight() const;
    bool MessageScrolls() const;
    bool DetailsVisible() const;
    void SetDetailsVisible(bool visible);
    QString ClipboardText() const;
    // Sets the message text (the idle countdown changes it every second).
    void SetMessage(const QString& message);
    // Clicks the button: the dialog ends with its result.
    void Answer(TAppDialogButton button);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColors();
    void MeasureMessage(int width);
    void FitButtonWidth(QPushButton* button, const QStringList& captions);
    void CopyToClipboard();

    TAppDialogOptions FOptions;
    QLabel* FIcon = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FMessage = nullptr;
    QPlainTextEdit* FMessageMemo = nullptr;
    QPlainTextEdit* FDetails = nullptr;
    QPushButton* FDetailsButton = nullptr;
    std::array<QPushButton*, 4> FButtons{};
};

int ShowAppDialog(const TAppDialogOptions& options);
void ShowInfo(const QString& message, const QString& title = QString());
void ShowSuccess(const QString& message, const QString& title = QString());
void ShowWarning(const QString& message, const QString& title = QString(), const QString& details = QString());
void ShowError(const QString& message, const QString& title = QString(), const QString& details = QString());
// True when the user chose Yes; No is the default unless defaultYes.
bool AskConfirmation(const QString& message, const QString& title = QString(), bool defaultYes = false,
                     const QString& yesCaption = QString());

} // namespace vendaro
