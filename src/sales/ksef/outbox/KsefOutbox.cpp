/*
 * Keeps messages short: seven numbers show as the first five plus " i 2 innych", an empty list as
 * empty text.
 */
#include "sales/ksef/outbox/KsefOutbox.h"

#include "base/Format.h"

namespace vendaro {

QString ShortNumberList(const QStringList& numbers)
{
    QString text = numbers.mid(0, 5).join(QStringLiteral(", "));
    if (numbers.size() > 5)
        text += Format(QStringLiteral(" i %d innych"), int(numbers.size()) - 5);
    return text;
}

} // namespace vendaro
