#include "ksef/client/KsefDer.h"

#include "base/Format.h"

namespace vendaro {

namespace {

[[noreturn]] void Fail(const char16_t* reason)
{
    throw EKsefDer(QStringLiteral("Nieprawidłowe dane ASN.1 (DER): ") + QString::fromUtf16(reason));
}

} // namespace

TKsefDerReader TKsefDerReader::Create(const QByteArray& data)
{
    TKsefDerReader r;
    r.FData = data;
    r.FPos = 0;
    r.FLimit = int(data.size());
    return r;
}

quint8 TKsefDerReader::PeekTag() const
{
    return AtEnd() ? 0 : quint8(FData.at(FPos));
}

void TKsefDerReader::ReadHeader(quint8& tag, int& length)
{
    if (FLimit - FPos < 2)
        Fail(u"nieoczekiwany koniec danych.");
    tag = quint8(FData.at(FPos));
    if ((tag & 0x1F) == 0x1F)
        Fail(u"nieobsługiwany znacznik wielobajtowy.");
    const quint8 first = quint8(FData.at(FPos + 1));
    FPos += 2;
    if (first < 0x80) {
        length = first;
    } else {
        const int count = first & 0x7F;
        if (count == 0 || count > 4)
            Fail(u"nieobsługiwana długość elementu.");
        if (FLimit - FPos < count)
            Fail(u"nieoczekiwany koniec danych.");
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | quint8(FData.at(FPos + i));
        FPos += count;
        if (value > 0x7FFFFFFFull)
            Fail(u"za długi element.");
        length = int(value);
    }
    if (length > FLimit - FPos)
        Fail(u"element dłuższy niż dane.");
}

QByteArray TKsefDerReader::ReadRaw()
{
    const int start = FPos;
    quint8 tag = 0;
    int length = 0;
    ReadHeader(tag, length);
    FPos += length;
    return FData.mid(start, FPos - start);
}

QByteArray TKsefDerReader::ReadContent(quint8 tag)
{
    const int start = FPos;
    quint8 found = 0;
    int length = 0;
    ReadHeader(found, length);
    if (found != tag) {
        FPos = start;
        throw EKsefDer(Format(QStringLiteral("Nieprawidłowe dane ASN.1 (DER): oczekiwano znacznika %.2x, jest %.2x."),
                              unsigned(tag), unsigned(found)));
    }
    const QByteArray content = FData.mid(FPos, length);
    FPos += length;
    return content;
}

TKsefDerReader TKsefDerReader::ReadConstructed(quint8 tag)
{
    return Create(ReadContent(tag));
}

TKsefDerReader TKsefDerReader::ReadSequence()
{
    return ReadConstructed(0x30);
}

QByteArray TKsefDerReader::ReadInteger()
{
    const QByteArray content = ReadContent(0x02);
    if (content.isEmpty())
        Fail(u"pusta liczba całkowita.");
    if (quint8(content.at(0)) & 0x80)
        Fail(u"oczekiwano liczby nieujemnej.");
    return TrimLeadingZeros(content);
}

qint64 TKsefDerReader::ReadSmallInteger()
{
    const QByteArray value = ReadInteger();
    if (value.size() > 7)
        Fail(u"za duża liczba całkowita.");
    qint64 result = 0;
    for (char c : value)
        result = (result << 8) | quint8(c);
    return result;
}

QString TKsefDerReader::ReadOid()
{
    return OidToText(ReadContent(0x06));
}

QByteArray TKsefDerReader::ReadOctetString()
{
    return ReadContent(0x04);
}

QByteArray TKsefDerReader::ReadBitString()
{
    const QByteArray content = ReadContent(0x03);
    if (content.isEmpty() || content.at(0) != 0)
        Fail(u"ciąg bitów z nieużywanymi bitami.");
    return content.mid(1);
}

bool TKsefDerReader::TryRead(quint8 tag, QByteArray& content)
{
    content.clear();
    if (AtEnd() || PeekTag() != tag)
        return false;
    content = ReadContent(tag);
    return true;
}

void TKsefDerReader::Skip()
{
    ReadRaw();
}

QByteArray TrimLeadingZeros(const QByteArray& value)
{
    if (value.isEmpty())
        return QByteArray(1, '\0');
    qsizetype i = 0;
    while (i < value.size() - 1 && value.at(i) == 0)
        ++i;
    return value.mid(i);
}

QByteArray FixedLengthBytes(const QByteArray& value, int length)
{
    QByteArray trimmed = TrimLeadingZeros(value);
    if (trimmed.size() == 1 && trimmed.at(0) == 0)
        trimmed.clear();
    if (trimmed.size() > length)
        throw EKsefDer(Format(QStringLiteral("Liczba nie mieści się w %d bajtach."), length));
    QByteArray out(length, '\0');
    std::copy(trimmed.begin(), trimmed.end(), out.end() - trimmed.size());
    return out;
}

QString OidToText(const QByteArray& content)
{
    if (content.isEmpty())
        Fail(u"pusty identyfikator OID.");
    QStringList arcs;
    quint64 acc = 0;
    bool first = true;
    bool open = false;
    for (char ch : content) {
        const quint8 b = quint8(ch);
        if (acc > 0x1FFFFFFFFFFFFFFull)
            Fail(u"za duży element identyfikatora OID.");
        acc = (acc << 7) | (b & 0x7F);
        open = (b & 0x80) != 0;
        if (open)
            continue;
        if (first) {
            if (acc < 40)
                arcs << QStringLiteral("0") << QString::number(acc);
            else if (acc < 80)
                arcs << QStringLiteral("1") << QString::number(acc - 40);
            else
                arcs << QStringLiteral("2") << QString::number(acc - 80);
            first = false;
        } else {
            arcs << QString::number(acc);
        }
        acc = 0;
    }
    if (open)
        Fail(u"niedokończony identyfikator OID.");
    return arcs.join(u'.');
}

} // namespace vendaro
