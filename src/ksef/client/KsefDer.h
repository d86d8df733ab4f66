#pragma once
// A small forward-only reader of DER-encoded ASN.1 (definite lengths, one-byte
// tags) for taking private keys and their encryption parameters apart.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EKsefDer, Exception);

class TKsefDerReader {
public:
    static TKsefDerReader Create(const QByteArray& data);

    bool AtEnd() const { return FPos >= FLimit; }
    quint8 PeekTag() const;
    QByteArray ReadRaw();
    QByteArray ReadContent(quint8 tag);
    TKsefDerReader ReadConstructed(quint8 tag);
    TKsefDerReader ReadSequence();
    QByteArray ReadInteger();
    qint64 ReadSmallInteger();
    QString ReadOid();
    QByteArray ReadOctetString();
    QByteArray ReadBitString();
    bool TryRead(quint8 tag, QByteArray& content);
    void Skip();
    int Position() const { return FPos; }

private:
    // Reads tag and length; leaves FPos at the content.
    void ReadHeader(quint8& tag, int& length);

    QByteArray FData;
    int FPos = 0;
    int FLimit = 0;
};

QByteArray TrimLeadingZeros(const QByteArray& value);
QByteArray FixedLengthBytes(const QByteArray& value, int length);
QString OidToText(const QByteArray& content);

} // namespace vendaro
