/*
 * Builds form windows in code: a header with logo and titles, a body, and a footer with a status
 * line and buttons. The builders create a control as a child of the form and hand it to a
 * TAppGroup, which places it in form rows, a horizontal row or tabs. Captions, modal results and
 * action flags are kept as dynamic properties on the widgets, where the visibility, enabling and
 * closing code finds them again. Showing the window scales it, applies the header and then fits
 * and centres it, unless an installed hook does that. Closing goes through CanClose, and a theme
 * change recolours the info labels.
 */
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/framework/AppWindowState.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>

namespace vendaro {


namespace {

// These properties hold the caption label as a QObject pointer, the modal result as an int, and
// whether the button was given its own click action.
const char* const CaptionProperty = "_appCaption";
const char* const ModalResultProperty = "_appModalResult";
const char* const HasActionProperty = "_appHasAction";

// Gives null for a null control and for one placed without a caption.
QLabel* CaptionOf(const QWidget* control)
{
    return control ? qobject_cast<QLabel*>(control->property(CaptionProperty).value<QObject*>()) : nullptr;
}

// The search starts at the parent, so for a group it finds the enclosing group, and it passes
// through the helper rows that AddControl puts around right-aligned and centred controls.
TAppGroup* GroupOf(const QWidget* control)
{
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* group = qobject_cast<TAppGroup*>(w))
            return group;
    return nullptr;
}

// Gives the text as it is drawn, without the shortcut marks: "&Zapisz" becomes "Zapisz" and "A &&
// B" becomes "A & B". A lone "&" at the very end is kept.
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

void SetHorizontalPolicy(QWidget* control, QSizePolicy::Policy policy)
{
    QSizePolicy sp = control->sizePolicy();
    sp.setHorizontalPolicy(policy);
    control->setSizePolicy(sp);
}

} // namespace

// --- TAppGroup -----------------------------------------------------------------

TAppGroup::TAppGroup(QWidget* parent, const QString& caption, TLayoutDirection direction, bool panel)
    : QWidget(parent), FDirection(direction), FCaption(caption)
{
    QWidget* container = this;
    // A panel has no frame, and neither has a tabbed group without a caption. FFrame stays null
    // for these, which the margins below depend on.
    const bool framed = !panel && !(direction == ldTabbed && caption.isEmpty());
    if (framed) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        FFrame = new QGroupBox(caption, this);
        outer->addWidget(FFrame);
        container = FFrame;
    }
    QLayout* layout = nullptr;
    switch (direction) {
    case ldVertical:
        FForm = new QFormLayout(container);
        // Fields grow unless their horizontal policy is Fixed; AddControl sets that policy to
        // choose between the two.
        FForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        FForm->setRowWrapPolicy(QFormLayout::DontWrapRows);
        FForm->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FForm->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
        FForm->setHorizontalSpacing(10);
        FForm->setVerticalSpacing(6);
        layout = FForm;
        break;
    case ldHorizontal:
        FBox = new QHBoxLayout(container);
        FBox->setSpacing(8);
        layout = FBox;
        break;
    case ldTabbed: {
        auto* box = new QVBoxLayout(container);
        FTabs = new QTabWidget(container);
        box->addWidget(FTabs);
        layout = box;
        break;
    }
    }
    // Without a frame the contents line up with the surrounding group; inside a frame the style's
    // margins remain.
    if (!FFrame)
        layout->setContentsMargins(0, 0, 0, 0);
}

// Links the caption to the control and then places both by the kind of layout this group has. The
// vertical centring counts only in a horizontal group.
void TAppGroup::AddControl(QWidget* control, QLabel* caption, TLayoutAlignHorz alignHorz, bool centerVertically)
{
    if (caption) {
        caption->setBuddy(control);
        control->setProperty(CaptionProperty, QVariant::fromValue(static_cast<QObject*>(caption)));
    }
    // A client-aligned control takes the spare width and the others keep their preferred width. A
    // control whose minimum and maximum width are equal already has a fixed width, so its policy
    // is left alone.
    if (alignHorz == ahClient)
        SetHorizontalPolicy(control, QSizePolicy::Expanding);
    else if (control->minimumWidth() != control->maximumWidth())
        SetHorizontalPolicy(control, QSizePolicy::Fixed);
    if (FForm) {
        QWidget* field = control;
        // A form row has no alignment of its own for this, so the control goes into a helper
        // widget with stretches beside it. The control's parent is then the helper and not the
        // group, which SetControlVisible has to allow for.
        if (alignHorz == ahRight || alignHorz == ahCenter) {
            auto* row = new QWidget(this);
            auto* box = new QHBoxLayout(row);
            box->setContentsMargins(0, 0, 0, 0);
            box->addStretch(1);
            box->addWidget(control);
            if (alignHorz == ahCenter)
                box->addStretch(1);
            field = row;
        }
        // Without a caption the control spans both the label and the field column.
        if (caption)
            FForm->addRow(caption, field);
        else
            FForm->addRow(field);
    } else if (FBox) {
        const Qt::Alignment vertical = centerVertically ? Qt::AlignVCenter : Qt::AlignTop;
        // The first right-aligned item gets a spacer before it, which pushes it and whatever is
        // added later to the right edge. No spacer is needed when a widget already stretches, as
        // the status label does in the footer.
        if (alignHorz == ahRight && !FHasRightItem) {
            FHasRightItem = true;
            bool stretching = false;
            for (int i = 0; i < FBox->count(); ++i)
                if (QWidget* w = FBox->itemAt(i)->widget(); w && FBox->stretch(i) > 0)
                    stretching = true;
            if (!stretching)
                FBox->addStretch(1);
        }
        if (caption)
            FBox->addWidget(caption, 0, vertical);
        FBox->addWidget(control, alignHorz == ahClient ? 1 : 0, vertical);
    } else if (FTabs) {
        FTabs->addTab(control, caption ? caption->text() : QString());
        delete caption;
    }
}

void TAppGroup::AddGroup(TAppGroup* group)
{
    // A nested group spans the whole form row, shares the spare width of a horizontal row, or
    // becomes a tab page titled with its caption.
    if (FForm)
        FForm->addRow(group);
    else if (FBox)
        FBox->addWidget(group, 1, Qt::AlignTop);
    else if (FTabs)
        FTabs->addTab(group, group->Caption());
}

void TAppGroup::SetControlVisible(QWidget* control, bool visible)
{
    QLabel* caption = CaptionOf(control);
    // In a form the whole row is hidden, so that its spacing goes as well. The row is looked up by
    // the caption when there is one, because the caption sits directly in the layout even if the
    // control is wrapped.
    if (FForm) {
        QWidget* key = caption ? static_cast<QWidget*>(caption) : control;
        int row = -1;
        QFormLayout::ItemRole role;
        FForm->getWidgetPosition(key, &row, &role);
        // A control not found in the layout may sit in a helper row, so its parent is looked up
        // instead. The group and its frame are excluded because they are not items of this layout.
        if (row < 0 && control->parentWidget() != this && control->parentWidget() != FFrame)
            FForm->getWidgetPosition(control->parentWidget(), &row, &role);
        if (row >= 0) {
            FForm->setRowVisible(row, visible);
            // Hiding the row of a wrapped control hides just the helper, so the control gets the
            // state itself and isHidden() answers correctly for it.
            control->setVisible(visible);
            return;
        }
    }
    control->setVisible(visible);
    if (caption)
        caption->setVisible(visible);
}

void TAppGroup::SetControlStretch(QWidget* control, int stretch)
{
    // A positive stretch lets the control take spare height in that proportion; 0 puts it back to
    // its preferred height.
    QSizePolicy sp = control->sizePolicy();
    sp.setVerticalPolicy(stretch > 0 ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    sp.setVerticalStretch(stretch);
    control->setSizePolicy(sp);
}

// --- TAppCodeForm --------------------------------------------------------------

TAppCodeForm::TAppCodeForm(QWidget* owner, const QString& title, const QString& subtitle)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint)
{
    // Comes before the labels below ask for the theme's colours.
    InitializeAppTheme();
    setWindowTitle(title);
    SetDesignFontSize(this, 9);
    resize(640, 480);

    FRoot = new QVBoxLayout(this);
    FRoot->setObjectName(QStringLiteral("lcMain"));
    FRoot->setContentsMargins(12, 10, 12, 10);
    FRoot->setSpacing(10);

    FHeader = new TAppGroup(this, QString(), ldHorizontal, true);
    FHeader->setObjectName(QStringLiteral("grpHeader"));
    FHeader->BoxLayout()->setSpacing(10);
    FLogo = new QLabel(this);
    FLogo->setObjectName(QStringLiteral("imgLogo"));
    FLogo->setPixmap(QPixmap::fromImage(LoadAppLogo()));
    FLogo->setScaledContents(true);
    FLogo->setFocusPolicy(Qt::NoFocus);
    SetDesignFixedSize(FLogo, 52, 52);
    SetLabelCopyEnabled(FLogo, false);
    FHeader->AddControl(FLogo, nullptr, ahLeft, true);
    auto* titleBlock = new QWidget(FHeader);
    titleBlock->setObjectName(QStringLiteral("grpHeaderText"));
    auto* titleLayout = new QVBoxLayout(titleBlock);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    FTitle = new QLabel(title, titleBlock);
    FTitle->setObjectName(QStringLiteral("lblTitle"));
    FTitle->setTextFormat(Qt::PlainText);
    SetDesignFontSize(FTitle, 18);
    // The font is read after the size was set, so the bold copy does not bring back an earlier
    // size.
    QFont titleFont = FTitle->font();
    titleFont.setBold(true);
    FTitle->setFont(titleFont);
    // An empty subtitle is replaced by the program's title.
    FSubtitle = new QLabel(subtitle.isEmpty() ? AppTitle() : subtitle, titleBlock);
    FSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    FSubtitle->setTextFormat(Qt::PlainText);
    titleLayout->addWidget(FTitle);
    titleLayout->addWidget(FSubtitle);
    FHeader->BoxLayout()->addWidget(titleBlock, 1, Qt::AlignVCenter);
    FRoot->addWidget(FHeader);

    FBody = new TAppGroup(this, QString(), ldVertical, true);
    FBody->setObjectName(QStringLiteral("grpBody"));
    // The body has the only stretch in the root layout, so extra window height goes to it and not
    // to the header or footer.
    FRoot->addWidget(FBody, 1);

    FFooter = new TAppGroup(this, QString(), ldHorizontal, true);
    FFooter->setObjectName(QStringLiteral("grpFooter"));
    FStatus = new TAppElidedLabel(this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    FStatus->setTextFormat(Qt::PlainText);
    // A long message wraps onto more lines (see SetStatus): the window grows
    // in height, never in width, because the label's width does not count in
    // the layout.
    FStatus->setWordWrap(false);
    FStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetTextColor(FStatus, ThemeTextColor());
    FInfoLabels.append(FStatus);
    FFooter->AddControl(FStatus, nullptr, ahClient, true);
    // AddControl has just made the label Expanding, so this policy must be set after it. Ignored
    // is what keeps a long message from widening the window.
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FStatus->setSizePolicy(statusPolicy);
    FRoot->addWidget(FFooter);

    AddThemeListener(this, &TAppCodeForm::ThemeChanged);
}

TAppCodeForm::~TAppCodeForm()
{
    // Matches the registration in the constructor; without it a theme change would call into a
    // destroyed form.
    RemoveThemeListener(this, &TAppCodeForm::ThemeChanged);
    // A window closed earlier is no longer visible here, so this saves the state of one destroyed
    // while still open.
    if (isWindow() && isVisible())
        SaveWindowState(this);
}

QString TAppCodeForm::TitleText() const { return FTitle->text(); }
QString TAppCodeForm::SubtitleText() const { return FSubtitle->text(); }
QString TAppCodeForm::StatusText() const { return FStatus->text(); }

TAppGroup* TAppCodeForm::AddGroup(TAppGroup* parent, const QString& caption, TLayoutDirection direction)
{
    // A page of a tabbed group shows its caption on the tab, not in a frame.
    const bool page = parent && parent->Direction() == ldTabbed;
    // The group starts as a child of the form. With a null parent it is in no layout yet, and the
    // caller has to place it.
    auto* group = new TAppGroup(this, caption, direction, page);
    if (parent)
        parent->AddGroup(group);
    return group;
}

TAppGroup* TAppCodeForm::AddPanel(TAppGroup* parent, TLayoutDirection direction)
{
    auto* group = new TAppGroup(this, QString(), direction, true);
    if (parent)
        parent->AddGroup(group);
    return group;
}

// With a null parent the control stays an unplaced child of the form. An empty caption creates no
// label, so in a vertical group the control takes the full row. In a horizontal group the control
// and its caption are centred on the line.
void TAppCodeForm::PlaceItem(TAppGroup* parent, QWidget* control, const QString& caption, TLayoutAlignHorz alignHorz)
{
    if (!parent || !control)
        return;
    QLabel* label = nullptr;
    if (!caption.isEmpty()) {
        label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
    }
    parent->AddControl(control, label, alignHorz, parent->Direction() == ldHorizontal);
}

QLineEdit* TAppCodeForm::AddText(TAppGroup* parent, const QString& caption, int maxLength, int width)
{
    auto* edit = new QLineEdit(this);
    // A length of 0 keeps the line edit's own default limit.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (width > 0)
        SetDesignFixedWidth(edit, width);
    // A given width fixes the field and places it on the left; without one the field fills the
    // available width.
    PlaceItem(parent, edit, caption, width > 0 ? ahLeft : ahClient);
    return edit;
}

QPlainTextEdit* TAppCodeForm::AddMemo(TAppGroup* parent, const QString& caption, int height)
{
    auto* memo = new QPlainTextEdit(this);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next control instead of typing a tab character.
    memo->setTabChangesFocus(true);
    memo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Equal minimum and maximum heights fix the memo's height while its width stays free to grow.
    SetDesignMinimumHeight(memo, height);
    SetDesignMaximumHeight(memo, height);
    PlaceItem(parent, memo, caption, ahClient);
    return memo;
}

TAppDateEdit* TAppCodeForm::AddDate(TAppGroup* parent, const QString& caption)
{
    auto* edit = new TAppDateEdit(this);
    SetDesignFixedWidth(edit, 120);
    PlaceItem(parent, edit, caption, ahLeft);
    return edit;
}

TAppDateTimeEdit* TAppCodeForm::AddDateTime(TAppGroup* parent, const QString& caption)
{
    auto* edit = new TAppDateTimeEdit(this);
    SetDesignFixedWidth(edit, 160);
    PlaceItem(parent, edit, caption, ahLeft);
    return edit;
}

TAppNumberEdit* TAppCodeForm::AddNumber(TAppGroup* parent, const QString& caption, int decimals, int width)
{
    auto* edit = new TAppNumberEdit(decimals, this);
    if (width > 0)
        SetDesignFixedWidth(edit, width);
    // Left-aligned even without a width: the field then keeps its preferred width and does not
    // fill the row as a text field would.
    PlaceItem(parent, edit, caption, ahLeft);
    return edit;
}

QComboBox* TAppCodeForm::AddCombo(TAppGroup* parent, const QString& caption, const QStringList& items, int width)
{
    auto* combo = new QComboBox(this);
    combo->setEditable(false);
    combo->setMaxVisibleItems(20);
    combo->addItems(items);
    if (width > 0)
        SetDesignFixedWidth(combo, width);
    PlaceItem(parent, combo, caption, width > 0 ? ahLeft : ahClient);
    return combo;
}

namespace {

// The drop-down and the typing list of a search box are as wide as their
// longest item (up to half the screen), and what is longer still ends in "…"
// rather than losing its middle: names and their NIP both stay readable.
void FitSearchComboLists(QComboBox* combo)
{
    // Measures the items again on each call, adding room for the scroll bar, the frames and 16 px.
    // With a 17 px scroll bar and a 1 px frame that is 17 + 4 + 16 = 37, so a longest item of 300
    // px gives a list of 337 px. On a screen 1920 px wide the result stops at 960.
    const auto fit = [combo] {
        int widest = 0;
        const QFontMetrics metrics(combo->view()->font());
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
        const QScreen* screen = combo->screen();
        const int limit = screen ? screen->availableGeometry().width() / 2 : 800;
        const int extra = combo->view()->verticalScrollBar()->sizeHint().width() + 4 * combo->view()->frameWidth() + 16;
        const int width = std::min(widest + extra, limit);
        combo->view()->setMinimumWidth(width);
        if (QAbstractItemView* popup = combo->completer() ? combo->completer()->popup() : nullptr)
            popup->setMinimumWidth(width);
    };
    combo->view()->setTextElideMode(Qt::ElideRight);
    if (QAbstractItemView* popup = combo->completer() ? combo->completer()->popup() : nullptr)
        popup->setTextElideMode(Qt::ElideRight);
    // The lists follow changes in the model the combo has now; after another model is set, this
    // function has to be called again. The combo is the context object, so the connections end
    // with it.
    QAbstractItemModel* model = combo->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, fit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, fit);
    fit();
}

} // namespace

QComboBox* TAppCodeForm::AddSearchCombo(TAppGroup* parent, const QString& caption, const QStringList& items, int width)
{
    QComboBox* combo = AddCombo(parent, caption, items, width);
    // Typing filters the list to the items that contain the text; the value
    // is always one of the items.
    combo->setEditable(true);
    // Making the combo editable created its line edit and completer, so that step must stay ahead
    // of the lines below. NoInsert keeps Enter from adding the typed text as a new item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->completer()->setFilterMode(Qt::MatchContains);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // MatchFixedString compares the whole text without regard to case: typing "abc" chooses an
    // item "ABC". Text that is no item, such as "ab", is replaced by the current item, or by
    // nothing when no item is current.
    connect(combo->lineEdit(), &QLineEdit::editingFinished, combo, [combo] {
        const int index = combo->findText(combo->currentText(), Qt::MatchFixedString);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else
            combo->setEditText(combo->itemText(combo->currentIndex()));
        combo->lineEdit()->setCursorPosition(0);
    });
    // A chosen item longer than the box shows its beginning, not its end,
    // also when it was picked from a list (which leaves the cursor at the end
    // after this signal).
    connect(combo, &QComboBox::currentIndexChanged, combo, [combo] {
        // While the user is typing, the cursor must not jump to the start.
        if (!combo->lineEdit()->hasFocus())
            combo->lineEdit()->setCursorPosition(0);
    });
    const auto showBeginning = [combo] {
        // Queued, so that it runs after the combo has finished handling the choice and moved the
        // cursor itself. The call is dropped if the combo is gone by then.
        QMetaObject::invokeMethod(combo, [combo] { combo->lineEdit()->setCursorPosition(0); }, Qt::QueuedConnection);
    };
    connect(combo, &QComboBox::activated, combo, showBeginning);
    connect(combo->completer(), qOverload<const QString&>(&QCompleter::activated), combo, showBeginning);
    FitSearchComboLists(combo);
    // The hook comes last and so gets a combo that is already fully set up.
    if (const auto hook = Provider<SearchComboProvider>())
        hook(combo);
    return combo;
}

QCheckBox* TAppCodeForm::AddCheck(TAppGroup* parent, const QString& caption)
{
    auto* check = new QCheckBox(caption, this);
    // The text belongs to the check box itself, so no caption label is made for it.
    PlaceItem(parent, check, QString(), ahLeft);
    return check;
}

QLabel* TAppCodeForm::AddLabel(TAppGroup* parent, const QString& text, bool info)
{
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(info);
    // An info label takes the theme's text colour and is remembered, so that ThemeChanged can
    // colour it again. Other labels keep the palette's colour.
    if (info) {
        SetTextColor(label, ThemeTextColor());
        FInfoLabels.append(label);
    }
    PlaceItem(parent, label, QString(), ahClient);
    return label;
}

TAppElidedLabel* TAppCodeForm::AddSummaryLabel(TAppGroup* parent)
{
    auto* label = new TAppElidedLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetTextColor(label, ThemeTextColor());
    SetDesignFixedSize(label, 120, 21);
    FInfoLabels.append(label);
    // Without a parent the label is still coloured and remembered, and the caller places it.
    if (parent)
        parent->AddControl(label, nullptr, ahLeft, true);
    return label;
}

QPushButton* TAppCodeForm::AddButton(TAppGroup* parent, const QString& caption, TAppIcon icon, TClick onClick, int width)
{
    auto* button = new QPushButton(caption, this);
    SetDesignFixedHeight(button, 32);
    AssignAppIcon(button, icon, 16);
    // The shortcut marks are not drawn, so they are left out of the measuring; the 56 leaves room
    // for the icon and the padding. A caption 60 px wide gives a button at least 116 wide.
    const int designWidth = width >= 1 ? width : button->fontMetrics().horizontalAdvance(PlainCaption(caption)) + 56;
    SetDesignMinimumWidth(button, designWidth);
    SetHorizontalPolicy(button, QSizePolicy::Fixed);
    button->setProperty(HasActionProperty, bool(onClick));
    // The form is the context object, so the action is no longer called once the form is
    // destroyed.
    if (onClick)
        connect(button, &QPushButton::clicked, this, [onClick] { onClick(); });
    if (parent)
        parent->AddControl(button, nullptr, ahLeft, parent->Direction() == ldHorizontal);
    return button;
}

TAppGridView* TAppCodeForm::AddGrid(TAppGroup* parent, int height)
{
    auto* grid = new TAppGridView(this);
    grid->SetDesignHeight(height);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setDefaultSectionSize(24);
    // Runs after the defaults above, so the hook can override them.
    if (const auto hook = Provider<GridPrepareProvider>())
        hook(grid);
    if (parent) {
        parent->AddControl(grid, nullptr, ahClient, false);
        // Lets the grid take the spare height of its group, with its design height as the starting
        // point.
        parent->SetControlStretch(grid, 1);
    }
    return grid;
}

QPushButton* TAppCodeForm::AddFooterButton(const QString& caption, TAppIcon icon, TClick onClick, int modalResult)
{
    // Noted first, because onClick is moved away in the next statement.
    const bool hasAction = bool(onClick);
    // The null parent leaves the button unplaced, so that it can be added to the footer
    // right-aligned below.
    QPushButton* button = AddButton(nullptr, caption, icon, std::move(onClick), 120);
    button->setProperty(ModalResultProperty, modalResult);
    // Slots run in the order they were connected: the button's own action comes first, and the
    // result is set and the window closed after it.
    if (modalResult != mrNone)
        connect(button, &QPushButton::clicked, this, [this, button] { ModalResultClick(button); });
    button->setProperty(HasActionProperty, hasAction);
    FFooter->AddControl(button, nullptr, ahRight, true);
    // A compact footer that was hidden as empty has to appear for its new button.
    UpdateFooter();
    return button;
}

int TAppCodeForm::ButtonModalResult(const QWidget* button)
{
    // A button that was not made by AddFooterButton has no such property and gives 0.
    return button ? button->property(ModalResultProperty).toInt() : mrNone;
}

bool TAppCodeForm::ButtonHasAction(const QWidget* button)
{
    return button && button->property(HasActionProperty).toBool();
}

void TAppCodeForm::ModalResultClick(QPushButton* button)
{
    // Set before closing, because closeEvent turns a result that is still mrNone into mrCancel.
    setResult(ButtonModalResult(button));
    // A button with its own action closes only a window shown modally.
    if (!ButtonHasAction(button) || testAttribute(Qt::WA_ShowModal))
        close();
}

void TAppCodeForm::SetControlVisible(QWidget* control, bool visible)
{
    if (!control)
        return;
    // The group knows how the control was placed and hides its caption or whole form row with it;
    // a control outside any group is shown or hidden alone.
    if (TAppGroup* group = GroupOf(control))
        group->SetControlVisible(control, visible);
    else
        control->setVisible(visible);
    // Hiding the last visible button can leave a compact footer empty, and showing one brings the
    // footer back.
    if (control->parentWidget() == FFooter || GroupOf(control) == FFooter)
        UpdateFooter();
}

void TAppCodeForm::SetControlEnabled(QWidget* control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    // The caption is a separate label and would otherwise keep its enabled look.
    if (QLabel* caption = CaptionOf(control))
        caption->setEnabled(enabled);
}

void TAppCodeForm::SetStatus(const QString& text, bool isError)
{
    // Remembered so that ThemeChanged can repeat the message in the right colour.
    FStatusIsError = isError;
    // Wrapping only for a text wider than the line: a wrapping label makes
    // the layout size by height for width, which a short text does not need.
    const int room = FStatus->isVisible() ? FStatus->contentsRect().width() : width() / 2;
    FStatus->setWordWrap(!text.isEmpty() && FStatus->fontMetrics().horizontalAdvance(text) > std::max(1, room));
    FStatus->setText(text);
    // The tooltip keeps the whole message readable when the label has to shorten it.
    FStatus->setToolTip(text);
    SetTextColor(FStatus, isError ? ThemeErrorColor() : ThemeTextColor());
    UpdateFooter();
    if (FCompactFooter)
        if (const auto hook = Provider<CodeFormStatusProvider>())
            hook(this);
}

// Leaving compact mode shows the footer at once, because UpdateFooter does nothing in that mode.
void TAppCodeForm::CompactFooter(bool compact)
{
    FCompactFooter = compact;
    if (compact)
        UpdateFooter();
    else
        FFooter->setVisible(true);
}

void TAppCodeForm::ShowStatusInWindow(bool show)
{
    // Shown because it is long: it wraps, growing the line in height only.
    if (show && !FStatus->wordWrap())
        FStatus->setWordWrap(true);
    // Tested after the wrapping above, so a new long text still wraps when the status is already
    // shown in the window.
    if (FStatusInWindow == show)
        return;
    FStatusInWindow = show;
    UpdateFooter();
}

// In compact mode the footer is visible while it has something to show. The status text counts
// when no status provider is installed or when ShowStatusInWindow asked for it; other widgets
// count unless they were hidden themselves.
void TAppCodeForm::UpdateFooter()
{
    if (!FCompactFooter)
        return;
    bool visible = !FStatus->text().isEmpty() && (!Provider<CodeFormStatusProvider>() || FStatusInWindow);
    QBoxLayout* layout = FFooter->BoxLayout();
    // isHidden() is used because the children of a hidden footer are never isVisible(), and the
    // footer could then not come back for its buttons.
    for (int i = 0; !visible && i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget(); w && w != FStatus && !w->isHidden())
            visible = true;
    // The two are equal exactly when the footer is in the wrong state, so an unchanged footer
    // causes no new layout.
    if (FFooter->isHidden() == visible)
        FFooter->setVisible(visible);
}

void TAppCodeForm::SetTitle(const QString& title, const QString& subtitle)
{
    setWindowTitle(title);
    FTitle->setText(title);
    // An empty subtitle leaves the present one as it is.
    if (subtitle.isEmpty())
        return;
    const QString clean = StripHeaderCompanyText(subtitle);
    FSubtitle->setText(clean);
    // A useful subtitle is shown. A redundant one is hidden only if stripping changed it; when it
    // was passed in that form already, the visibility stays as it was.
    if (!IsRedundantSubtitle(clean))
        FSubtitle->setVisible(true);
    else if (clean != subtitle)
        FSubtitle->setVisible(false);
}

// Enlarges the window to what its layout needs, within the work area, and moves it back inside if
// it sticks out. Gives true only when the size was changed.
bool TAppCodeForm::FitToContent()
{
    // Memos and tab pages are laid out before measuring, because the size hints below depend on
    // them.
    StretchMemos(this);
    LayoutAllTabs(this);
    if (!isWindow())
        return false;
    FRoot->activate();
    QSize needed = FRoot->totalSizeHint();
    // Wrapped labels need less height in a wider window, so the height is asked for at the width
    // the window is going to have.
    if (FRoot->hasHeightForWidth())
        needed.setHeight(FRoot->totalHeightForWidth(std::max(width(), needed.width())));
    if (needed.width() < 1 || needed.height() < 1)
        return false;
    const QRect work = WorkAreaOf(this);
    // resize() sets the size without title bar and borders, so their share is taken off the work
    // area first.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize limit(work.width() - frame.width(), work.height() - frame.height());
    // The present size is a minimum, and the limit overrides it. A 640 x 480 window that needs 700
    // x 900 where the limit is 1350 x 689 becomes 700 x 689.
    const int w = std::min(std::max(needed.width(), width()), limit.width());
    const int h = std::min(std::max(needed.height(), height()), limit.height());
    if (w == width() && h == height())
        return false;
    resize(w, h);
    // The outer max wins when the window does not fit, so its left and top edges stay in view. A
    // frame 716 wide at x = 800 in a work area from 0 to 1366 moves to 650.
    const int left = std::max(work.left(), std::min(x(), work.left() + work.width() - frameGeometry().width()));
    const int top = std::max(work.top(), std::min(y(), work.top() + work.height() - frameGeometry().height()));
    move(left, top);
    return true;
}

bool TAppCodeForm::FocusControl(QWidget* control)
{
    // isVisible() also needs the parents to be visible, so a control on a tab page that is not in
    // front is refused.
    if (!control || !control->isVisible() || !control->isEnabled() || control->focusPolicy() == Qt::NoFocus)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

void TAppCodeForm::ThemeChanged()
{
    for (QLabel* label : FInfoLabels)
        if (label != FStatus)
            SetTextColor(label, ThemeTextColor());
    SetStatus(FStatus->text(), FStatusIsError);
}

void TAppCodeForm::showEvent(QShowEvent* event)
{
    // Scaling and the header change the sizes, so both come before the fitting.
    ApplyWindowScale(this);
    ApplyFormHeader(this);
    // The hook fits the form only when it is installed, has a form handler and the form is a
    // scalable window; if one of these is missing, the form fits itself here.
    const bool fittedByHook = IsWindowScaleHookInstalled() && OnFormScaled && isWindow() && IsScalableForm(this);
    if (!fittedByHook) {
        // Without the show hook the window places itself: fitting moves it,
        // which must not count as placed by the program.
        const bool placed = event->spontaneous() || IsWindowPlaced(this);
        FitToContent();
        // A show event from the window system, such as restoring a minimised window, counts as
        // placed and does not centre the window again.
        if (!placed && isWindow())
            CenterNewWindow(this);
    }
    QDialog::showEvent(event);
    // When there is no usable initial control, the focus stays where Qt put it.
    FocusControl(InitialFocusControl());
}

void TAppCodeForm::closeEvent(QCloseEvent* event)
{
    // A refusal keeps the window open, whether the close came from a button or from the title bar.
    if (!CanClose()) {
        event->ignore();
        return;
    }
    // Closing by the title bar sets no result, so it counts as Cancel.
    if (result() == mrNone)
        setResult(mrCancel);
    // QDialog::closeEvent is passed over on purpose: it calls reject(), which here clicks a button
    // that would try to close the window again.
    QWidget::closeEvent(event);
}

// Clicks a button instead of hiding the dialog, so the button's action, its result and CanClose
// apply as with the mouse. A Cancel button is looked for first and may have its own action; a
// Close button with one is not used. If neither can be clicked, Escape does nothing.
void TAppCodeForm::reject()
{
    // Escape is the Cancel button; a window that only shows things (its one
    // way out is "Zamknij") closes with it too.
    for (const int result : {int(mrCancel), int(mrClose)})
        for (QPushButton* button : findChildren<QPushButton*>())
            if (ButtonModalResult(button) == result && button->isVisible() && button->isEnabled() &&
                (result == mrCancel || !ButtonHasAction(button))) {
                button->click();
                return;
            }
}

// --- builders with the control's object name ------------------------------------

TAppGroup* TAppCodeForm::AddGroup(const char* name, TAppGroup* parent, const QString& caption,
                                  TLayoutDirection direction)
{
    // The unnamed builder runs first, so the group is already placed when it gets its name; the
    // other named builders work in the same order.
    return Named(name, AddGroup(parent, caption, direction));
}

TAppGroup* TAppCodeForm::AddPanel(const char* name, TAppGroup* parent, TLayoutDirection direction)
{
    return Named(name, AddPanel(parent, direction));
}

QLineEdit* TAppCodeForm::AddText(const char* name, TAppGroup* parent, const QString& caption, int maxLength, int width)
{
    return Named(name, AddText(parent, caption, maxLength, width));
}

QPlainTextEdit* TAppCodeForm::AddMemo(const char* name, TAppGroup* parent, const QString& caption, int height)
{
    return Named(name, AddMemo(parent, caption, height));
}

TAppDateEdit* TAppCodeForm::AddDate(const char* name, TAppGroup* parent, const QString& caption)
{
    return Named(name, AddDate(parent, caption));
}

TAppDateTimeEdit* TAppCodeForm::AddDateTime(const char* name, TAppGroup* parent, const QString& caption)
{
    return Named(name, AddDateTime(parent, caption));
}

TAppNumberEdit* TAppCodeForm::AddNumber(const char* name, TAppGroup* parent, const QString& caption, int decimals,
                                        int width)
{
    return Named(name, AddNumber(parent, caption, decimals, width));
}

QComboBox* TAppCodeForm::AddCombo(const char* name, TAppGroup* parent, const QString& caption,
                                  const QStringList& items, int width)
{
    return Named(name, AddCombo(parent, caption, items, width));
}

QComboBox* TAppCodeForm::AddSearchCombo(const char* name, TAppGroup* parent, const QString& caption,
                                        const QStringList& items, int width)
{
    // The search box hook runs inside the inner call, before the name is passed to Named, so it
    // cannot rely on the name given here.
    return Named(name, AddSearchCombo(parent, caption, items, width));
}

QCheckBox* TAppCodeForm::AddCheck(const char* name, TAppGroup* parent, const QString& caption)
{
    return Named(name, AddCheck(parent, caption));
}

QLabel* TAppCodeForm::AddLabel(const char* name, TAppGroup* parent, const QString& text, bool info)
{
    return Named(name, AddLabel(parent, text, info));
}

TAppElidedLabel* TAppCodeForm::AddSummaryLabel(const char* name, TAppGroup* parent)
{
    return Named(name, AddSummaryLabel(parent));
}

QPushButton* TAppCodeForm::AddButton(const char* name, TAppGroup* parent, const QString& caption, TAppIcon icon,
                                     TClick onClick, int width)
{
    return Named(name, AddButton(parent, caption, icon, std::move(onClick), width));
}

TAppGridView* TAppCodeForm::AddGrid(const char* name, TAppGroup* parent, int height)
{
    // As with the search box, the grid hook has already run by the time the name is passed on.
    return Named(name, AddGrid(parent, height));
}

QPushButton* TAppCodeForm::AddFooterButton(const char* name, const QString& caption, TAppIcon icon, TClick onClick,
                                           int modalResult)
{
    // The action is moved on and not copied, so onClick must not be used after this call.
    return Named(name, AddFooterButton(caption, icon, std::move(onClick), modalResult));
}

} // namespace vendaro
