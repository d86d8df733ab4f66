/*
 * Builds project choices and their captions. Because Make combines both flags, a closed project
 * passed as active ends up with Active false.
 */
#include "sales/invoices/ProjectChoice.h"

namespace vendaro {

TProjectChoice TProjectChoice::Make(int id, const QString& code, const QString& name, bool closed, bool internal,
                                    bool active)
{
    TProjectChoice choice;
    choice.Id = id;
    choice.Code = code;
    choice.Name = name;
    choice.Closed = closed;
    choice.Internal = internal;
    choice.Active = active && !closed;
    return choice;
}

QString TProjectChoice::Caption() const
{
    // A code of blanks alone counts as missing, which avoids a caption starting with a bare dash.
    QString text = Code.trimmed().isEmpty() ? Name : Code + QStringLiteral(" - ") + Name;
    if (Closed)
        text += QStringLiteral(" (zamknięty)");
    return text;
}

} // namespace vendaro
