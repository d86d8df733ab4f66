#pragma once
// Which version of an official form applies to a period, and whether this
// program can write it. The versions come from the session's schema store
// (published by the schemas area) or, before a session has one, from the
// schemas the program carries.
#include "core/schemas/XmlSchema.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace vendaro {

enum TFormPeriodKind { fpkDay, fpkMonth, fpkYear };
enum TFormVersionStatus { fvsCurrent, fvsNoForm, fvsNewerForm, fvsExpired };

struct TFormVersionCheck {
    QString Structure;
    QDate Date;
    TFormPeriodKind PeriodKind = fpkDay;
    TFormVersionStatus Status = fvsNoForm;
    // The version that applies (empty when none does).
    QString Code;
    QString FileName;
    QDate ValidFrom;
    QDate ValidTo;
    // The last version whose period ended before the date, for an expired form.
    QString ExpiredCode;
    QDate ExpiredTo;
    // The start of the earliest version, for a date before every version.
    QDate FirstValidFrom;

    bool CanGenerate() const { return Status == fvsCurrent; }
    bool CanSend() const { return Status == fvsCurrent; }
    // Empty for a current form; otherwise why it cannot be written.
    QString Message() const;
    // "Wysyłka wstrzymana. " and the message; empty when sending is allowed.
    QString SendBlockedMessage() const;
};

// The period as the messages name it: "dd.MM.yyyy", "MM.yyyy" or "yyyy r.".
QString FormPeriodText(const QDate& date, TFormPeriodKind kind);

// The check against the given versions (entries of any structure; those of
// `structure` count). `supported` holds codes or file names (letter case
// ignored); a list without a non-empty entry raises EArgumentError.
TFormVersionCheck FormVersionCheckIn(const TXmlSchemaFiles& versions, const QString& structure, const QDate& date,
                                     const QStringList& supported, TFormPeriodKind kind);
// The same against the session's store, else the built-in schemas.
TFormVersionCheck FormVersionCheckFor(const QString& structure, const QDate& date, const QStringList& supported,
                                      TFormPeriodKind kind);
// The year's form: the check on 1 January of the year with the period kind year.
TFormVersionCheck FormVersionCheckForYear(const QString& structure, int year, const QStringList& supported);

} // namespace vendaro
