#pragma once
// The annual PIT return from data to filed document: the checks, the XML of
// the year's form validated against the schema store and stored with its
// digest; then one of the three sends to the e-Declarations gateway
// (authorisation data, a qualified signature made here, or a file signed
// elsewhere) and the later status and UPO. Every state change goes through the
// return store. Used on the main thread; each gateway call is synchronous.
#include "base/Exceptions.h"
#include "gateways/EDeclarationGateway.h"
#include "tax/pitreturns/PitReturnRepository.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

class TXmlSchemaValidator;

VENDARO_EXCEPTION(EPitReturnServiceError, Exception);

// The identity of a return read from its XML.
struct TPitReturnXmlHeader {
    QString Form;
    int Year = 0;
    bool Correction = false;
    QString Nip;

    bool operator==(const TPitReturnXmlHeader&) const = default;
};

// The official PIT forms the program carries, registered as built-in schema
// entries when their files are in the program's schema folder.
void RegisterPitReturnSchemas();
// The same for the solidarity levy's DSF-1.
void RegisterSolidarityLevySchemas();

// The text holds the XML Signature namespace.
bool HasXmlSignature(const QString& text);
// Base64 of the SHA-256 of the text's UTF-8 bytes, without a byte-order mark.
QString ReturnFileSha256(const QString& xml);
// The trimmed text of the first element of that name holding plain text, with
// any prefix and attributes; empty when there is none. No entity is decoded.
QString ReturnElementText(const QString& xml, const QString& name);

// The authorisation data proposed for the owner: NIP (digits), names and
// birth date, and the revenue of the annual settlement of the year two years
// before `sendDate`'s (0 when it cannot be computed); empty for a missing owner.
TJpkAuthData ProposedAuthData(TPitReturnRepository& returns, int ownerId, const QDate& sendDate);

class TPitReturnService {
public:
    // EArgumentNilError without a repository; the validator and the transport may be null.
    TPitReturnService(TPitReturnRepository* returns, TXmlSchemaValidator* validator,
                      IEDeclarationTransportPtr transport = nullptr);

    TPitReturnRepository* Returns() const { return FReturns; }
    TXmlSchemaValidator* Validator() const { return FValidator; }

    // EPitReturnServiceError for an XML of no PIT-36, PIT-36L or PIT-28.
    static TPitReturnXmlHeader ParseHeader(const QString& xml);

    // Checks, builds, validates and stores a new file; the file as stored.
    TPitReturnFile Generate(const TPitReturnData& data, const QString& login);

    TPitReturnFile SendWithAuthData(int fileId, TEDeclarationEnvironment environment, const TJpkAuthData& authData,
                                    const QString& login);
    TPitReturnFile SendWithSignature(int fileId, TEDeclarationEnvironment environment, const IKsefSignerPtr& signer,
                                     const QString& login);
    TPitReturnFile SendExternallySigned(int fileId, TEDeclarationEnvironment environment, const QString& signedXml,
                                        const QString& login);
    TPitReturnFile RefreshStatus(int fileId);

    // The owner's NIP, names and birth date, and the revenue of the year two
    // years before the send date's (today for an invalid date); 0 when that
    // settlement cannot be computed; empty data for a missing owner.
    TJpkAuthData DefaultAuthData(int ownerId, const QDate& sendDate);

private:
    TPitReturnFile LoadFile(int fileId);
    void CheckBeforeSend(const TPitReturnFile& file, TEDeclarationEnvironment environment);
    TPitReturnFile StoreSend(const TPitReturnFile& file, TEDeclarationEnvironment environment,
                             const TEDeclarationResult& result, const QString& login);

    TPitReturnRepository* FReturns;
    TXmlSchemaValidator* FValidator;
    IEDeclarationTransportPtr FTransport;
};

// Records a send the gateway accepted. When `mark` raises, it is tried once
// more; when that fails too, the reference number goes to the program log at
// error level and the result is the store's message followed by the number
// (the caller raises it), so the filed document can still be followed.
// Empty when the mark was stored.
QString MarkAcceptedSend(const TEDeclarationResult& result, const QString& fileName,
                         const std::function<void()>& mark);

} // namespace vendaro
