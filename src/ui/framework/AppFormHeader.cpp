/*
 * Turns the header a form already has into one compact line, finding its parts by object name and,
 * failing that, by their place around the logo. ApplyFormHeader runs the whole sequence, while
 * SetHeaderSubtitle handles a single new subtitle text; both clean the text with
 * StripHeaderCompanyText and let IsRedundantSubtitle decide whether it shows. The layout steps
 * compare before they write, so the result tells whether something really changed.
 * FormHeaderCompanyText is read at each call, so labels filled before it changes keep their text
 * until they are processed again.
 */
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace vendaro {

QString FormHeaderCompanyText;

namespace {

bool IsSubtitleSeparator(QChar c)
{
    // 0x2013 is the en dash, treated like the plain hyphen.
    return c == u',' || c == u'-' || c == u':' || c == u';' || c == QChar(0x2013);
}

QBoxLayout* BoxLayoutOf(QWidget* group) { return group ? qobject_cast<QBoxLayout*>(group->layout()) : nullptr; }

// True only when the alignment really changed; a group without a box layout, or an item outside
// it, is left alone.
bool SetItemAlignment(QWidget* group, QWidget* item, Qt::Alignment alignment)
{
    QBoxLayout* layout = BoxLayoutOf(group);
    if (!layout)
        return false;
    const int index = layout->indexOf(item);
    if (index < 0 || layout->itemAt(index)->alignment() == alignment)
        return false;
    layout->setAlignment(item, alignment);
    return true;
}

// Without a label named lblTitle, the title is the first label directly inside one of the logo's
// sibling widgets; siblings that are labels themselves are passed over.
QLabel* FindTitle(QWidget* form, QWidget* logo)
{
    if (auto* title = form->findChild<QLabel*>(QStringLiteral("lblTitle")))
        return title;
    QWidget* group = logo->parentWidget();
    if (!group)
        return nullptr;
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == logo || qobject_cast<QLabel*>(child))
            continue;
        if (auto* label = child->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            return label;
    }
    return nullptr;
}

// Failing the name, the first direct label other than the title counts, so the title must be found
// first.
QLabel* FindSubtitle(QWidget* group, QLabel* title)
{
    if (auto* subtitle = group->findChild<QLabel*>(QStringLiteral("lblSubtitle"), Qt::FindDirectChildrenOnly))
        return subtitle;
    for (QLabel* label : group->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label != title)
            return label;
    return nullptr;
}

} // namespace

QString StripHeaderCompanyText(const QString& text)
{
    const QString company = FormHeaderCompanyText.trimmed();
    if (company.isEmpty())
        return text;
    int start = text.indexOf(company);
    if (start < 0)
        return text;
    int length = int(company.size());
    const QString prefix = QStringLiteral("Firma: ");
    // The prefix counts only directly before the company. For "Firma: Abc - zlecenia" and company
    // "Abc", start goes from 7 to 0 and length from 3 to 10, which leaves "- zlecenia".
    if (start >= prefix.size() && text.mid(start - prefix.size(), prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
        start -= int(prefix.size());
        length += int(prefix.size());
    }
    QString result = QString(text).remove(start, length).trimmed();
    // Separators go one at a time with trimming between them, so "- : zlecenia" shrinks to
    // "zlecenia".
    while (!result.isEmpty() && IsSubtitleSeparator(result.front()))
        result = result.mid(1).trimmed();
    while (!result.isEmpty() && IsSubtitleSeparator(result.back()))
        result = result.left(result.size() - 1).trimmed();
    if (!result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

bool IsRedundantSubtitle(const QString& text)
{
    const QString clean = StripHeaderCompanyText(text).trimmed();
    return clean.isEmpty() || clean.compare(AppTitle(), Qt::CaseInsensitive) == 0 ||
           clean.compare(QStringLiteral("Halvo Software"), Qt::CaseInsensitive) == 0;
}

int LabelTextWidth(const QWidget* control)
{
    const auto* label = qobject_cast<const QLabel*>(control);
    if (!label)
        return 0;
    return label->fontMetrics().horizontalAdvance(label->text()) + ScaleRounded(8, FormScalePercent(label));
}

int LabelFontDescent(const QWidget* control)
{
    const auto* label = qobject_cast<const QLabel*>(control);
    return label ? label->fontMetrics().descent() : 0;
}

bool FitTitleLabelWidth(QLabel* title)
{
    if (!title)
        return false;
    // The label is as wide as its size hint (text plus margins); the right
    // margin makes it the text width plus 8 scaled pixels, and it follows
    // later text changes by itself.
    const int gap = ScaleRounded(8, FormScalePercent(title));
    const QMargins margins = title->contentsMargins();
    bool changed = false;
    if (margins.left() != 0 || margins.right() != gap) {
        title->setContentsMargins(0, margins.top(), gap, margins.bottom());
        changed = true;
    }
    // QLabel's own margin and indent would widen the size hint beyond the text and the right gap.
    if (title->margin() != 0 || title->indent() != 0) {
        title->setMargin(0);
        title->setIndent(0);
        changed = true;
    }
    if (title->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed) {
        title->setSizePolicy(QSizePolicy::Fixed, title->sizePolicy().verticalPolicy());
        changed = true;
    }
    return changed;
}

void SetHeaderSubtitle(QLabel* subtitle, const QString& text)
{
    if (!subtitle)
        return;
    const QString clean = StripHeaderCompanyText(text);
    if (subtitle->text() != clean)
        subtitle->setText(clean);
    subtitle->setVisible(!IsRedundantSubtitle(clean));
}

bool ApplyFormHeader(QWidget* form)
{
    if (!form || form == AppMainWindow())
        return false;
    QWidget* logo = form->findChild<QWidget*>(QStringLiteral("liLogo"));
    if (!logo)
        logo = form->findChild<QWidget*>(QStringLiteral("imgLogo"));
    if (!logo || !logo->parentWidget())
        return false;
    bool changed = false;
    if (!logo->isHidden()) {
        logo->hide();
        changed = true;
    }
    QLabel* title = FindTitle(form, logo);
    // Without a title only the logo was handled, and the result still reports that.
    if (!title || !title->parentWidget())
        return changed;
    QWidget* group = title->parentWidget();
    QLabel* subtitle = FindSubtitle(group, title);

    // At 200 % the cap is 26 points, and dividing the scale out again passes 13 to
    // SetDesignFontSize. The 0.01 keeps rounding noise from counting as a larger font.
    const int cap = std::max(8, MulDivRound(13, FormScalePercent(form), 100));
    if (title->font().pointSizeF() > cap + 0.01) {
        SetDesignFontSize(title, std::max(8.0, cap * 100.0 / FormScalePercent(form)));
        changed = true;
    }
    if (QBoxLayout* layout = BoxLayoutOf(group); layout && layout->direction() != QBoxLayout::LeftToRight) {
        layout->setDirection(QBoxLayout::LeftToRight);
        changed = true;
    }
    const bool fitted = FitTitleLabelWidth(title);
    if (SetItemAlignment(group, title, Qt::AlignLeft | Qt::AlignBottom))
        changed = true;
    else
        changed = changed || fitted;
    if (subtitle) {
        if (SetItemAlignment(group, subtitle, Qt::AlignBottom))
            changed = true;
        if (subtitle->sizePolicy().horizontalPolicy() != QSizePolicy::Expanding) {
            subtitle->setSizePolicy(QSizePolicy::Expanding, subtitle->sizePolicy().verticalPolicy());
            changed = true;
        }
        if (QBoxLayout* layout = BoxLayoutOf(group)) {
            const int index = layout->indexOf(subtitle);
            if (index >= 0 && layout->stretch(index) != 1) {
                layout->setStretch(index, 1);
                changed = true;
            }
        }
        // Both labels rest on the bottom edge, so the font with the deeper descent has the higher
        // baseline. With descents of 5 and 3 the subtitle gets a bottom margin of 2 and the
        // baselines meet.
        const int offset = std::max(0, LabelFontDescent(title) - LabelFontDescent(subtitle));
        const QMargins margins = subtitle->contentsMargins();
        if (margins.bottom() != offset) {
            subtitle->setContentsMargins(margins.left(), margins.top(), margins.right(), offset);
            changed = true;
        }
        const QString clean = StripHeaderCompanyText(subtitle->text());
        if (clean != subtitle->text()) {
            subtitle->setText(clean);
            changed = true;
        }
        const bool visible = !IsRedundantSubtitle(subtitle->text());
        // isHidden reads the label's own flag, so this also works before the form is on screen.
        // Equal values mean the flag is the opposite of what is wanted.
        if (subtitle->isHidden() == visible) {
            subtitle->setVisible(visible);
            changed = true;
        }
    }
    return changed;
}

} // namespace vendaro
