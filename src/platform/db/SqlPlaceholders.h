#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace vendaro {

// The named placeholders (":name") of one SQL text. Placeholders inside string
// literals, quoted identifiers ("x", [x], `x`) and comments are not parameters;
// "::" is a cast, not a name.
struct TSqlPlaceholders {
    QString Sql;                // the text as given
    QStringList Names;          // distinct names, first occurrence first, as written
    std::vector<int> Positions; // per placeholder in the text: index into Names
    QString Numbered;           // the text with each placeholder as ?N (N = 1 + index into Names)
    QString Positional;         // the text with each placeholder as ?
    QString Keyword;            // FirstSqlKeyword of the text

    int IndexOf(QStringView name) const; // case ignored; -1 when absent
};

TSqlPlaceholders ParseSqlPlaceholders(const QString& sql);

// The first keyword of a statement, upper case, after blanks and comments.
QString FirstSqlKeyword(const QString& sql);

} // namespace vendaro
