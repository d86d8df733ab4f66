#pragma once
// A token or other secret kept encrypted in memory under a key that belongs to
// the running process; revealed only into short-lived copies that the caller wipes.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EKsefSecretError, Exception);

class TKsefSecret {
public:
    static TKsefSecret FromString(const QString& text);
    static TKsefSecret FromUtf8(const QByteArray& bytes);
    // Overwrites every byte with zero and empties the array.
    static void Wipe(QByteArray& bytes);

    bool IsEmpty() const { return FLength == 0; }
    int Utf8Length() const { return FLength; }
    QByteArray RevealUtf8() const;
    QString Reveal() const;
    bool SameAs(const TKsefSecret& other) const;
    QByteArray ProtectedData() const { return FData; }

private:
    QByteArray FData;
    int FLength = 0;
};

} // namespace vendaro
