#pragma once
// What every stored annual return file holds beside its own figures (the PIT
// return's form, tax and balance, the levy's amounts): owner and year, the
// text with its digests, and the course of its sending with the state that the
// e-Declarations rule derives from it.
#include "gateways/EDeclarationFileState.h"

#include <QDateTime>
#include <QString>

namespace vendaro {

struct TReturnFile {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    int Year = 0;
    bool Correction = false;
    QString FileName;
    QString Xml; // the unsigned XML as generated
    QString Sha256; // Base64 of the SHA-256 of the XML's UTF-8 bytes
    QString SchemaCode; // the schema that validated it
    QString SchemaSha256;
    TEDeclarationEnvironment Environment = edeTest;
    QString ReferenceNumber; // empty until sent
    int StatusCode = 0;
    QString StatusDescription;
    QString Upo;
    QDateTime CreatedAt;
    QString CreatedBy;
    QDateTime SentAt;
    QString SentBy;
    QDateTime StatusAt;

    TEDeclarationFileState State() const
    {
        return {ReferenceNumber, StatusCode, StatusDescription, Environment, Correction};
    }
    bool IsSent() const { return State().IsSent(); }
    bool IsAccepted() const { return State().IsAccepted(); }
    bool IsRejected() const { return State().IsRejected(); }
    bool IsInProgress() const { return State().IsInProgress(); }
    // Accepted by the production gateway: the return counts as filed.
    bool IsReported() const { return State().IsReported(); }
};

} // namespace vendaro
