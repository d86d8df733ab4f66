#pragma once
// What the tests of the JPK files share: the Warsaw zone, golden files
// compared byte for byte, the check against the program's copy of an official
// schema, and the lines of a file that hold an element.
#include "base/Clock.h"
#include "base/Money.h"
#include "core/schemas/SchemaTestData.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {

inline QString U(const char* text) { return QString::fromUtf8(text); }
inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The zone of the tests: Warsaw, whatever the machine's zone; the old one back at the end.
class TWarsawZone {
public:
    TWarsawZone() : FOld(qgetenv("TZ")), FHadOld(qEnvironmentVariableIsSet("TZ")) { qputenv("TZ", "Europe/Warsaw"); }
    ~TWarsawZone()
    {
        if (FHadOld)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
    }

private:
    QByteArray FOld;
    bool FHadOld;
};

inline QString JpkGoldenPath(const QString& name) { return QStringLiteral(VENDARO_TEST_DATA_DIR "/jpk/") + name; }

// The text equals the golden file byte for byte (UTF-8, no byte-order mark).
// With VENDARO_WRITE_GOLDEN=1 the file is written instead, for a first look by hand.
inline void ExpectGolden(const QString& text, const QString& name)
{
    const QByteArray bytes = text.toUtf8();
    if (qEnvironmentVariableIntValue("VENDARO_WRITE_GOLDEN") == 1) {
        QFile out(JpkGoldenPath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return;
    }
    QFile golden(JpkGoldenPath(name));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    EXPECT_EQ(bytes.toStdString(), golden.readAll().toStdString()) << name.toStdString();
}

// The problems of the text against the program's copy of an official schema
// and the files it imports; empty when valid.
inline QString SchemaProblems(const QString& xml, const QStringList& paths)
{
    TXmlSchemaFiles set;
    for (const QString& path : paths)
        set << SchemaFromFile(path);
    TTempDir cache;
    const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(xml, set, cache.Path(), true);
    return r.ErrorList().join(u'\n');
}

// The lines of the text that hold the element, trimmed.
inline QStringList LinesWith(const QString& text, const QString& element)
{
    QStringList out;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (line.contains(u'<' + element + u'>') || line.contains(u'<' + element + u' '))
            out << line.trimmed();
    return out;
}

} // namespace vendaro::test
