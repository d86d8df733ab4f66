/*
 * Two helpers that react to typing. The search box restarts a timer on a text change; when it
 * fires, or at once on Enter or SetText, Apply passes the trimmed text to the tables of the
 * attached views, which rebuild their rows. A view added later receives the current text straight
 * away. The combo helper hooks the popup list of a combo's completer and moves the highlight to
 * the first match, queued after typing or showing, so that Enter has an item to take.
 */
#include "ui/grid/AppGridSearch.h"

#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridTable.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

namespace vendaro {

// ---------------------------------------------------------------------------
// Search box

TAppGridSearch::TAppGridSearch(QWidget* owner, TAppGroup* group, const QList<QTableView*>& views, int editWidth)
    : QObject(owner)
{
    if (!group)
        throw EArgumentNilError(QStringLiteral("Pole wyszukiwania wymaga grupy układu okna."));
    setObjectName(QStringLiteral("_appGridSearch"));
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(300);
    connect(FTimer, &QTimer::timeout, this, &TAppGridSearch::Apply);

    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QStringLiteral("edtSearch"));
    SetDesignFixedWidth(edit, editWidth);
    edit->setClearButtonEnabled(true);
    edit->setToolTip(QStringLiteral("Fragment tekstu z dowolnej widocznej kolumny listy (bez wielkości liter); "
                                    "Enter - od razu, Esc - wyczyszczenie"));
    connect(edit, &QLineEdit::textChanged, FTimer, [this] {
        // Each change starts the wait anew: with keys at 0, 200 and 400 ms the text is applied
        // once, at 700 ms.
        FTimer->stop();
        FTimer->start();
    });
    edit->installEventFilter(this);
    // Otherwise a timeout still pending after the edit is destroyed would run Apply with an empty
    // Text and lift the filter.
    connect(edit, &QObject::destroyed, FTimer, &QTimer::stop);
    FEdit = edit;

    auto* caption = new QLabel(QStringLiteral("Szukaj:"), owner);
    caption->setTextFormat(Qt::PlainText);
    caption->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    group->AddControl(edit, caption, ahLeft, group->Direction() == ldHorizontal);

    for (QTableView* view : views)
        AddView(view);
}

TAppGridSearch::~TAppGridSearch() = default;

QString TAppGridSearch::Text() const { return FEdit ? FEdit->text().trimmed() : QString(); }

void TAppGridSearch::SetText(const QString& text)
{
    if (FEdit)
        FEdit->setText(text);
    // Changing the text has started the timer; Apply stops it, so the same text is not applied
    // again 300 ms later.
    Apply();
}

void TAppGridSearch::AddView(QTableView* view)
{
    if (!view)
        return;
    for (const QPointer<QTableView>& known : FViews)
        if (known == view)
            return;
    FViews << view;
    connect(view, &QObject::destroyed, this, [this](QObject* gone) {
        // The QPointer to a view is already null when destroyed is emitted, so it is the null test
        // that finds the entry.
        FViews.removeIf([gone](const QPointer<QTableView>& v) { return !v || v.data() == gone; });
    });
    const QString text = Text();
    // Ensure builds a table on a view that has no model yet, so with an empty text the view is
    // left as it is.
    if (!text.isEmpty())
        if (TAppGridTable* table = TAppGridTable::Ensure(view))
            table->SetFindText(text);
}

QList<QTableView*> TAppGridSearch::Views() const
{
    QList<QTableView*> result;
    for (const QPointer<QTableView>& view : FViews)
        if (view)
            result << view.data();
    return result;
}

void TAppGridSearch::Apply()
{
    FTimer->stop();
    const QString text = Text();
    // Ensure gives null for a view that shows a model of its own, and such a view is skipped. An
    // unchanged text costs no rebuild.
    for (QTableView* view : Views())
        if (TAppGridTable* table = TAppGridTable::Ensure(view); table && table->FindText() != text)
            table->SetFindText(text);
}

TAppGridSearch* TAppGridSearch::Find(const QObject* owner)
{
    return owner ? owner->findChild<TAppGridSearch*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool TAppGridSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FEdit || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Apply();
        // Swallowed, so that Enter does not also press the window's default button.
        return true;
    }
    // With an empty edit Esc is passed on, so it can still close a dialog. The untrimmed text is
    // tested, so blanks alone are cleared too.
    if (key->key() == Qt::Key_Escape && !FEdit->text().isEmpty()) {
        SetText(QString());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Search combo

namespace {

bool FiltersWhileTyping(const QComboBox* combo)
{
    return combo && combo->isEditable() && combo->completer() &&
           combo->completer()->filterMode() == Qt::MatchContains;
}

} // namespace

TAppSearchCombo::TAppSearchCombo(QComboBox* combo) : QObject(combo), FCombo(combo)
{
    setObjectName(QStringLiteral("_appSearchCombo"));
}

TAppSearchCombo* TAppSearchCombo::Find(const QComboBox* combo)
{
    return combo ? combo->findChild<TAppSearchCombo*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TAppSearchCombo::Attach(QComboBox* combo)
{
    if (!FiltersWhileTyping(combo))
        return;
    TAppSearchCombo* search = Find(combo);
    if (!search)
        search = new TAppSearchCombo(combo);
    // Runs for a combo that is already attached as well, because its completer may have a
    // different popup by now.
    search->Hook();
}

void TAppSearchCombo::AttachAll(QWidget* window)
{
    if (!window)
        return;
    for (QComboBox* combo : window->findChildren<QComboBox*>())
        Attach(combo);
}

void TAppSearchCombo::Hook()
{
    QWidget* popup = FCombo->completer() ? FCombo->completer()->popup() : nullptr;
    if (!popup || popup == FPopup)
        return;
    FPopup = popup;
    // Installed after the completer's own filter, so it sees keys first.
    popup->installEventFilter(this);
    // Queued, so the completer has filtered its list for the new text before the first row is
    // chosen.
    if (QLineEdit* edit = FCombo->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this] { SelectFirst(false); }, Qt::QueuedConnection);
}

QLineEdit* TAppSearchCombo::SearchEdit() const { return FCombo->lineEdit(); }

bool TAppSearchCombo::SelectFirst(bool onlyWhenHidden)
{
    QCompleter* completer = FCombo ? FCombo->completer() : nullptr;
    QAbstractItemView* popup = completer ? completer->popup() : nullptr;
    if (!popup || !popup->isVisible() || !popup->model())
        return false;
    if (completer->completionPrefix().isEmpty() || popup->model()->rowCount() == 0)
        return false;
    const QModelIndex current = popup->currentIndex();
    // A row the user has reached with the arrow keys stays chosen.
    if (onlyWhenHidden && current.isValid())
        return false;
    const QModelIndex first = popup->model()->index(0, completer->completionColumn());
    if (current != first) {
        // Quietly: the completer would otherwise put the item's text into
        // the edit while the user is still typing. Enter takes the item.
        QItemSelectionModel* selection = popup->selectionModel();
        {
            const QSignalBlocker block(selection);
            selection->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        }
        // The blocked selection model told the view nothing, so the new highlight has to be
        // painted by request.
        popup->viewport()->update();
    }
    return true;
}

int TAppSearchCombo::HighlightedIndex() const
{
    QCompleter* completer = FCombo ? FCombo->completer() : nullptr;
    QAbstractItemView* popup = completer ? completer->popup() : nullptr;
    if (!popup || !popup->isVisible())
        return FCombo ? FCombo->view()->currentIndex().row() : -1;
    const QModelIndex current = popup->currentIndex();
    if (!current.isValid())
        return -1;
    // Popup rows count filtered items alone: if items 4 and 9 pass the filter, the second row maps
    // back to 9.
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(completer->completionModel()))
        return proxy->mapToSource(current).row();
    return FCombo->findText(current.data().toString(), Qt::MatchFixedString);
}

bool TAppSearchCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FPopup)
        return false;
    if (event->type() == QEvent::Show) {
        // Queued, so that the popup has finished showing when SelectFirst tests it.
        QMetaObject::invokeMethod(this, [this] { SelectFirst(false); }, Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            SelectFirst(true);
    }
    // Nothing is consumed: the completer must still receive Enter to take the row highlighted just
    // above.
    return false;
}

} // namespace vendaro
