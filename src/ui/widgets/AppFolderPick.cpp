/*
 * Puts a button beside a line edit and runs the modal dialogs that let the user choose a folder or
 * an existing file for it. AddPickButton swaps the edit for a row holding both, and a TPickAction
 * ties the two together: it follows the edit's enabled state through an event filter and writes a
 * chosen path back. The dialog functions work on plain strings, so they can also be called without
 * a field.
 */
#include "ui/widgets/AppFolderPick.h"

#include "ui/framework/AppWidgetTree.h"
#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vendaro {

// The button is the parent and so owns the action. When the edit is destroyed first, the QPointer
// is already null at the destroyed signal, so Update then disables action and button.
TPickAction::TPickAction(QToolButton* button, QLineEdit* edit, const QString& title, const QString& filter)
    : QAction(button), FButton(button), FEdit(edit), FTitle(title), FFilter(filter)
{
    setText(QStringLiteral("Wybierz..."));
    setIconText(QStringLiteral("Wybierz..."));
    setToolTip(title);
    setIcon(AppIconIcon(aiFolder));
    connect(this, &QAction::triggered, this, &TPickAction::Execute);
    if (edit) {
        edit->installEventFilter(this);
        connect(edit, &QObject::destroyed, this, [this] { Update(); });
    }
}

void TPickAction::Update()
{
    const bool enabled = FEdit && FEdit->isEnabled();
    if (isEnabled() != enabled)
        setEnabled(enabled);
    if (FButton && FButton->isEnabled() != enabled)
        FButton->setEnabled(enabled);
}

void TPickAction::Execute()
{
    if (!FEdit || !FEdit->isEnabled())
        return;
    const QString chosen =
        FFilter.isEmpty() ? PickFolder(FTitle, FEdit->text()) : PickFileToOpen(FTitle, FEdit->text(), FFilter);
    if (!chosen.isEmpty())
        FEdit->setText(chosen);
}

bool TPickAction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEdit && event->type() == QEvent::EnabledChange)
        Update();
    return false;
}

QToolButton* AddPickButton(QLineEdit* edit, const QString& title, const QString& filter)
{
    QLayout* layout = HoldingLayout(edit);
    if (!edit || !layout || !InAppGroup(edit))
        throw EArgumentError(QStringLiteral("Przycisk wyboru wymaga pola w grupie układu okna."));
    QWidget* parent = edit->parentWidget();
    auto* row = new QWidget(parent);
    row->setObjectName(edit->objectName().isEmpty() ? QStringLiteral("grpPick")
                                                    : edit->objectName() + QStringLiteral("Pick"));
    QSizePolicy policy = edit->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    row->setSizePolicy(policy);
    // Read before the move: putting the edit into the row's layout changes its parent, which hides
    // it, so its former state has to be restored afterwards.
    const bool wasHidden = edit->isHidden();
    // replaceWidget hands back the old layout item, which now belongs to the caller; the edit
    // itself lives on.
    delete layout->replaceWidget(edit, row);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(edit, 1, Qt::AlignVCenter);
    auto* button = new QToolButton(row);
    button->setObjectName(QStringLiteral("btnPick"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* action = new TPickAction(button, edit, title, filter);
    button->setDefaultAction(action);
    SetDesignFixedSize(button, 105, 25);
    SetDesignIconSize(button, 16);
    box->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    edit->setVisible(!wasHidden);
    if (parent->isVisible() && !wasHidden)
        row->show();
    QWidget::setTabOrder(edit, button);
    // The event filter reports only later changes, so an edit that is disabled already needs this
    // first Update.
    action->Update();
    return button;
}

QString PickStartFolder(const QString& text)
{
    QString folder = text.trimmed();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        // A file path falls back to its folder: for "/home/a/offer.pdf" the last slash is at 7,
        // which leaves "/home/a". Both kinds of slash count, and a text with neither gives an
        // empty folder.
        const int slash = int(std::max(folder.lastIndexOf(u'/'), folder.lastIndexOf(u'\\')));
        folder = slash >= 0 ? folder.left(slash) : QString();
    }
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    return folder;
}

QStringList PickNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Stepping by two takes whole pairs: "PDF|*.pdf|Images|*.png;*.jpg" gives "PDF (*.pdf)" and
    // "Images (*.png *.jpg)", as Qt separates masks by spaces. An empty filter splits into one
    // part and gives no pair.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return filters;
}

QString PickFolder(const QString& title, const QString& initial)
{
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString start = PickStartFolder(initial);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString PickFileToOpen(const QString& title, const QString& initial, const QString& filter)
{
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = PickNameFilters(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    const QString start = PickStartFolder(initial);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    // Only a file that exists is preselected; the folder is set first because just the bare name
    // is passed.
    const QFileInfo file(initial.trimmed());
    if (!initial.trimmed().isEmpty() && file.isFile())
        dialog.selectFile(file.fileName());
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace vendaro
