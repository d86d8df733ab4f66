/*
 * Moves work to a pool thread and its result back, and builds status labels, empty-grid texts and
 * path fields with a picking button. StartWorker and QueueToMainThread are a pair: the work runs
 * away from the GUI and must pass anything meant for a widget through a queued step. The widget
 * helpers belong on the GUI thread and tie their extra objects to Qt's parent tree, which also
 * deletes them.
 */
#include "windows/admin/AdminBackground.h"
#include "ui/framework/AppControlName.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QThreadPool>

namespace vendaro::adminui {

namespace {

// Keeps the button's enabled state equal to its field's.
class TPickButtonLink : public QObject {
public:
    // The button owns the link, so FButton is valid while events arrive; after construction FField
    // is read only during the field's own events.
    TPickButtonLink(QLineEdit* field, QPushButton* button) : QObject(button), FField(field), FButton(button)
    {
        field->installEventFilter(this);
        button->setEnabled(field->isEnabled());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FField && event->type() == QEvent::EnabledChange)
            FButton->setEnabled(FField->isEnabled());
        return false;
    }

private:
    QLineEdit* FField;
    QPushButton* FButton;
};

} // namespace

void StartWorker(std::function<void()> work)
{
    // The global pool is shared, so the work may wait for a free thread. It has to catch its own
    // exceptions: one that leaves the pool thread ends the program.
    QThreadPool::globalInstance()->start(std::move(work));
}

void QueueToMainThread(std::function<void()> step)
{
    // Queued even when called on the main thread, so the step never runs inside this call. It is
    // tied to qApp and not to a widget, so a step that captures a widget must cope with its being
    // gone.
    QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection);
}

QLabel* NewStatusLabel(QWidget* parent)
{
    auto* label = Named("lblStatus", new QLabel(parent));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    SetTextColor(label, ThemeTextColor());
    return label;
}

void ShowStatusText(QLabel* label, const QString& text, const QColor& color)
{
    if (!label)
        return;
    label->setText(text);
    label->setToolTip(text.trimmed().isEmpty() ? QString() : text);
    SetTextColor(label, color);
}

namespace {
const char* const kEmptyLabelName = "lblGridEmpty";

void UpdateEmptyLabel(QTableView* grid)
{
    if (auto* label = grid->viewport()->findChild<QLabel*>(QLatin1String(kEmptyLabelName)))
        label->setVisible(!grid->model() || grid->model()->rowCount() == 0);
}
} // namespace

void SetGridEmptyText(QTableView* grid, const QString& text)
{
    QLabel* label = grid->viewport()->findChild<QLabel*>(QLatin1String(kEmptyLabelName));
    // The label is found by name in the viewport, so only the first call builds it; later calls
    // just change the text and refresh its visibility.
    if (!label) {
        label = new QLabel(grid->viewport());
        label->setObjectName(QLatin1String(kEmptyLabelName));
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setEnabled(false); // drawn in the palette's muted text colour
        auto* box = new QVBoxLayout(grid->viewport());
        box->addWidget(label);
        // Signals are connected on the first call alone, so the model has to be set on the grid
        // before it.
        if (QAbstractItemModel* model = grid->model()) {
            const auto update = [grid] { UpdateEmptyLabel(grid); };
            QObject::connect(model, &QAbstractItemModel::rowsInserted, label, update);
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, label, update);
            QObject::connect(model, &QAbstractItemModel::modelReset, label, update);
        }
    }
    label->setText(text);
    UpdateEmptyLabel(grid);
}

QString GridEmptyText(const QTableView* grid)
{
    const auto* label = grid->viewport()->findChild<QLabel*>(QLatin1String(kEmptyLabelName));
    // isHidden() instead of isVisible(): the text is also reported while the grid's window is not
    // shown yet.
    return label && !label->isHidden() ? label->text() : QString();
}

QPushButton* NewPickButton(QWidget* parent, QLineEdit* field, const QString& title, const QString& filter)
{
    auto* button = new QPushButton(QStringLiteral("Wybierz..."), parent);
    button->setToolTip(title);
    AssignAppIcon(button, aiFolder, 16);
    SetDesignFixedHeight(button, 28);
    QObject::connect(button, &QPushButton::clicked, field, [field, title, filter, parent] {
        QFileDialog dialog(parent ? parent->window() : nullptr, title);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        const QString current = field->text().trimmed();
        if (filter.isEmpty()) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            if (!current.isEmpty())
                dialog.setDirectory(current);
        } else {
            dialog.setFileMode(QFileDialog::ExistingFile);
            // Here the filter has Qt's own form: "PDF (*.pdf);;All (*)" gives two entries.
            dialog.setNameFilters(filter.split(QStringLiteral(";;")));
            if (!current.isEmpty()) {
                const QFileInfo info(current);
                // For "/data/a.bak" the dialog opens in "/data" with "a.bak" selected; a folder is
                // opened itself.
                dialog.setDirectory(info.isDir() ? current : info.absolutePath());
                if (!info.isDir())
                    dialog.selectFile(info.fileName());
            }
        }
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        field->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    });
    new TPickButtonLink(field, button);
    return button;
}

QWidget* NewFieldRow(QWidget* parent, QWidget* field, QWidget* button)
{
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    // Stretch 1 against 0 gives the spare width to the field; both widgets become children of the
    // row.
    box->addWidget(field, 1);
    box->addWidget(button, 0);
    return row;
}

} // namespace vendaro::adminui
