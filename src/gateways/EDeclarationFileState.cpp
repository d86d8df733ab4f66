/*
 * Derives a return file's state from its stored reference number, status code and environment,
 * once in C++ and once as SQL conditions. The two forms have to change together, or a query would
 * pick files that IsInProgress or IsReported judges otherwise. StateText tests for not sent,
 * accepted and rejected in that order, so verification is what remains.
 */
#include "gateways/EDeclarationFileState.h"

namespace vendaro {

bool IsEDeclarationRejectedStatus(int status)
{
    return status == 100 || status == 101 || status == 300 || status >= 400;
}

bool TEDeclarationFileState::IsSent() const { return !ReferenceNumber.isEmpty(); }

bool TEDeclarationFileState::IsAccepted() const { return IsSent() && StatusCode == 200; }

bool TEDeclarationFileState::IsRejected() const { return IsSent() && IsEDeclarationRejectedStatus(StatusCode); }

bool TEDeclarationFileState::IsInProgress() const { return IsSent() && !IsAccepted() && !IsRejected(); }

bool TEDeclarationFileState::IsReported() const { return IsAccepted() && Environment == edeProduction; }

QString TEDeclarationFileState::StateText(const QString& duplicateSubject) const
{
    if (!IsSent())
        return QStringLiteral("Niewysłany");
    if (IsAccepted())
        return Environment == edeTest ? QStringLiteral("Przyjęty (UPO) - bramka testowa")
                                      : QStringLiteral("Przyjęty (UPO)");
    // The hint is empty unless the status is 411 and the file is no correction.
    if (IsRejected())
        return QStringLiteral("Odrzucony: ") + StatusDescription
               + TEDeclarationGateway::DuplicateHint(StatusCode, Correction, duplicateSubject);
    if (StatusDescription.isEmpty())
        return QStringLiteral("W trakcie weryfikacji");
    return QStringLiteral("W trakcie weryfikacji: ") + StatusDescription;
}

QString EDeclarationPendingCondition()
{
    // Mirrors IsInProgress, narrowed to production: 301 passes both status tests, while 411 fails
    // the second.
    return QStringLiteral("srodowisko = 'PROD' AND numer_referencyjny IS NOT NULL AND kod_statusu NOT IN (100, 101, "
                          "200, 300) AND kod_statusu < 400");
}

QString EDeclarationReportedCondition()
{
    return QStringLiteral("srodowisko = 'PROD' AND kod_statusu = 200 AND numer_referencyjny IS NOT NULL");
}

} // namespace vendaro
