/*
 * Date editors here hold "empty" as a value: they sit at their minimum, 30.12.1899, which Qt shows
 * as a single space, so there is no separate flag to keep in step. Key presses are looked at
 * before the base class gets them, either to empty the field or to put today in place of the
 * minimum before a digit lands. The amount editor keeps a rounded Money beside its text; typing
 * changes the text alone, and the value follows when editing finishes or the focus leaves.
 */
#include "ui/framework/AppEditors.h"
#include "base/Clock.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOption>

namespace vendaro {

namespace {
// The value that stands for "no date"; it shows as an empty editor.
const QDate EmptyDate(1899, 12, 30);
} // namespace

TAppDateEdit::TAppDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    setMinimumDate(EmptyDate);
    // Qt shows this text whenever the date equals the minimum. An empty string would turn that off
    // and 30.12.1899 would appear, hence one space.
    setSpecialValueText(QStringLiteral(" "));
    setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    // Without this the editor would start at Qt's own default date instead of empty.
    setDate(EmptyDate);
    calendarWidget()->installEventFilter(this);
    lineEdit()->installEventFilter(this);
}

QDate TAppDateEdit::Date() const { return IsEmpty() ? QDate() : date(); }

// 30.12.1899 and all earlier dates end up as empty, as does an invalid date.
void TAppDateEdit::SetDate(const QDate& value) { setDate(value.isValid() && value > EmptyDate ? value : EmptyDate); }

bool TAppDateEdit::IsEmpty() const { return date() <= EmptyDate; }

void TAppDateEdit::Clear() { setDate(EmptyDate); }

void TAppDateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // On an empty editor these keys are used up here too, so the base class does not edit the lone
    // space.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) &&
        (IsEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        Clear();
        event->accept();
        return;
    }
    if (IsEmpty() && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Typing into an empty editor starts from today.
        setDate(Clock::Today());
        setCurrentSection(QDateTimeEdit::DaySection);
    }
    QDateEdit::keyPressEvent(event);
}

QDateTimeEdit::Section TAppDateEdit::SectionAtCursor() const
{
    // The parts of "dd.MM.yyyy" end at the dots; a cursor on a dot belongs to
    // the part before it.
    const int position = lineEdit()->cursorPosition();
    // In "18.05.2024" the dots are at 2 and 5: cursor 0 to 2 gives the day, 3 to 5 the month, 6
    // and beyond the year.
    const int firstDot = text().indexOf(u'.');
    const int secondDot = text().indexOf(u'.', firstDot + 1);
    if (firstDot < 0 || position <= firstDot)
        return DaySection;
    if (secondDot < 0 || position <= secondDot)
        return MonthSection;
    return YearSection;
}

bool TAppDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The calendar of an empty editor would otherwise open at December 1899.
    if (watched == calendarWidget() && event->type() == QEvent::Show && IsEmpty())
        calendarWidget()->setSelectedDate(Clock::Today());
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click into the day, the month or the year selects that part, so
        // that what is typed next replaces it ("15" over "18" gives 15). The
        // line's own handling of the click comes first: it may clear a selection.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // By now the line has placed its cursor. Text the user selected by dragging or a
                // double click is left as it is.
                if (!IsEmpty() && !lineEdit()->hasSelectedText())
                    setSelectedSection(SectionAtCursor());
            },
            Qt::QueuedConnection);
    }
    return QDateEdit::eventFilter(watched, event);
}

TAppDateTimeEdit::TAppDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    setCalendarPopup(true);
    setMinimumDateTime(QDateTime(EmptyDate, QTime(0, 0)));
    setSpecialValueText(QStringLiteral(" "));
    setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    setTimeSpec(Qt::LocalTime);
    Clear();
    calendarWidget()->installEventFilter(this);
}

QDateTime TAppDateTimeEdit::Value() const { return IsEmpty() ? QDateTime() : dateTime(); }

void TAppDateTimeEdit::SetValue(const QDateTime& value)
{
    // Tests the date alone, so a value on 30.12.1899 empties the editor whatever its time.
    if (value.isValid() && value.date() > EmptyDate)
        setDateTime(value);
    else
        Clear();
}

bool TAppDateTimeEdit::IsEmpty() const { return dateTime() <= minimumDateTime(); }

void TAppDateTimeEdit::Clear() { setDateTime(minimumDateTime()); }

void TAppDateTimeEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace)
        && (IsEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        Clear();
        event->accept();
        return;
    }
    if (IsEmpty() && key >= Qt::Key_0 && key <= Qt::Key_9) {
        setDateTime(QDateTime(Clock::Today(), QTime(0, 0)));
        setCurrentSection(QDateTimeEdit::DaySection);
    }
    QDateTimeEdit::keyPressEvent(event);
}

bool TAppDateTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == calendarWidget() && event->type() == QEvent::Show && IsEmpty())
        calendarWidget()->setSelectedDate(Clock::Today());
    return QDateTimeEdit::eventFilter(watched, event);
}

// The number of decimals is held within 0 to 4; a call with 6 gives 4.
TAppNumberEdit::TAppNumberEdit(int decimals, QWidget* parent) : QLineEdit(parent), FDecimals(std::clamp(decimals, 0, 4))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Spaces are let through so that a grouped amount such as "1 234,56" can be edited. The
    // pattern is looser than an amount: a lone "-" passes it, and ParseTypedAmount has the last
    // word in Commit.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?[0-9 \\x{00A0}]*([,.][0-9]*)?$")), this));
    connect(this, &QLineEdit::editingFinished, this, &TAppNumberEdit::Commit);
    SetValue(Money());
}

QString TAppNumberEdit::DisplayFormat() const
{
    const QString zeros(FDecimals, u'0');
    return QStringLiteral(",0.") + zeros + QStringLiteral(";-,0.") + zeros;
}

void TAppNumberEdit::SetValue(Money value)
{
    // Rounding comes before storing, so value and text agree: with two decimals 2.345 becomes 2.35
    // and -2.345 becomes -2.35. ValueChanged is not emitted here, only in Commit.
    FValue = RoundTo(value, FDecimals, TRoundingMode::HalfAwayFromZero);
    setText(FormatAmountPl(FValue, FDecimals));
}

bool TAppNumberEdit::IsValid() const
{
    return text().trimmed().isEmpty() || ParseTypedAmount(text(), TTypedAmountRules{FDecimals, TExcessPlaces::RoundHalfAwayFromZero}).has_value();
}

void TAppNumberEdit::focusOutEvent(QFocusEvent* event)
{
    // The value is brought up to date before QLineEdit handles the loss of focus. The
    // editingFinished it may then send runs Commit once more, and an unchanged value emits
    // nothing.
    Commit();
    QLineEdit::focusOutEvent(event);
}

void TAppNumberEdit::Commit()
{
    const QString typed = text().trimmed();
    const std::optional<Money> parsed = typed.isEmpty() ? std::optional<Money>(Money()) : ParseTypedAmount(typed, TTypedAmountRules{FDecimals, TExcessPlaces::RoundHalfAwayFromZero});
    if (!parsed)
        return;  // the text stays as typed; the window reports it
    const Money old = FValue;
    // The text is rewritten even when the amount is the same, so "1234,5" turns into the full
    // form; the signal needs a changed value.
    SetValue(*parsed);
    if (FValue != old)
        emit ValueChanged();
}

TAppGridView::TAppGridView(QWidget* parent) : QTableView(parent) {}

QSize TAppGridView::sizeHint() const
{
    return QSize(QTableView::sizeHint().width(), ScaleRounded(FDesignHeight, FormScalePercent(this)));
}

QSize TAppElidedLabel::minimumSizeHint() const
{
    // A plain label asks for the width of its whole text. The cap of three average characters lets
    // a layout squeeze it until the ellipsis shows, while a shorter text keeps its own smaller
    // width.
    const QSize hint = QLabel::minimumSizeHint();
    return QSize(std::min(hint.width(), fontMetrics().averageCharWidth() * 3), hint.height());
}

void TAppElidedLabel::paintEvent(QPaintEvent* event)
{
    if (wordWrap()) {  // a wrapping label shows its whole text on more lines
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), option.palette, isEnabled(), shown, foregroundRole());
}

} // namespace vendaro
