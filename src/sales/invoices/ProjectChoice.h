#pragma once
// A project that a document may be linked to, as the projects module offers
// it to sales invoices and cost documents. Until that module exists nobody
// fills the lists, and documents have no projects.
#include <QList>
#include <QString>

namespace vendaro {

struct TProjectChoice {
    int Id = 0;
    QString Code;
    QString Name;
    bool Active = true;    // active and not closed
    bool Internal = false; // not re-invoiced to a client
    bool Closed = false;

    // Active is kept only for a project that is not closed.
    static TProjectChoice Make(int id, const QString& code, const QString& name, bool closed, bool internal,
                               bool active);
    // "code - name", or the name alone, with " (zamknięty)" for a closed project.
    QString Caption() const;
    bool operator==(const TProjectChoice&) const = default;
};
using TProjectChoices = QList<TProjectChoice>;

} // namespace vendaro
