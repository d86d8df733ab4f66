#pragma once
// Small fixtures of the annual-return tests: an owner with a full address,
// advances, and readers of the positions of a written return.
#include "core/schemas/XmlSchemaValidator.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <ostream>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list)
        *out << " \"" << text.toStdString() << '"';
    *out << " }";
}

namespace vendaro::test::pitreturn {

inline Money Amount(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
inline QString U8(const char* text) { return QString::fromUtf8(text); }

// Anna Nowak, Kraków, tax office 1206; no business figures yet.
inline TPitReturnData Owner(TTaxForm form, int year = 2025)
{
    TPitReturnData d;
    d.Rates = TPitRates::Defaults2026();
    d.Settlement.Year = year;
    d.Settlement.TaxForm = form;
    d.TaxOfficeCode = QStringLiteral("1206");
    d.Nip = QStringLiteral("526-025-09-95");
    d.FirstName = U8("Anna Maria");
    d.LastName = QStringLiteral("Nowak");
    d.BirthDate = QDate(1980, 5, 17);
    d.Address = TPitReturnAddress::FromLines(U8("ul. Długa 5/12"), U8("31-147 Kraków"));
    d.Address.Voivodeship = U8("MAŁOPOLSKIE");
    d.Address.County = U8("Kraków");
    d.Address.Commune = U8("Kraków");
    return d;
}

// The owner's `Podmiot1` with the address of residence, as the forms write it.
inline QString OwnerSubject(const char* birthPosition)
{
    return QStringLiteral("  <Podmiot1 rola=\"Podatnik\">\r\n"
                          "    <OsobaFizyczna>\r\n"
                          "      <NIP>5260250995</NIP>\r\n"
                          "      <ImiePierwsze>Anna</ImiePierwsze>\r\n"
                          "      <Nazwisko>Nowak</Nazwisko>\r\n"
                          "      <DataUrodzenia poz=\"") +
           QString::fromLatin1(birthPosition) +
           QStringLiteral("\">1980-05-17</DataUrodzenia>\r\n"
                          "    </OsobaFizyczna>\r\n"
                          "    <AdresZamieszkania rodzajAdresu=\"RAD\">\r\n"
                          "      <AdresPol>\r\n"
                          "        <KodKraju>PL</KodKraju>\r\n"
                          "        <Wojewodztwo>MAŁOPOLSKIE</Wojewodztwo>\r\n"
                          "        <Powiat>Kraków</Powiat>\r\n"
                          "        <Gmina>Kraków</Gmina>\r\n"
                          "        <Ulica>Długa</Ulica>\r\n"
                          "        <NrDomu>5</NrDomu>\r\n"
                          "        <NrLokalu>12</NrLokalu>\r\n"
                          "        <Miejscowosc>Kraków</Miejscowosc>\r\n"
                          "        <KodPocztowy>31-147</KodPocztowy>\r\n"
                          "      </AdresPol>\r\n"
                          "    </AdresZamieszkania>\r\n"
                          "  </Podmiot1>\r\n");
}

inline TPitAdvance Advance(int year, int month, bool quarterly, const char* due, const char* paid)
{
    TPitAdvance a;
    a.Year = year;
    a.PeriodMonth = month;
    a.Quarterly = quarterly;
    a.Advance = Amount(due);
    a.PaidAmount = Amount(paid);
    return a;
}

inline TLedgerRateAmount Rate(const char* rate, const char* amount)
{
    return TLedgerRateAmount::Make(Amount(rate), Amount(amount));
}

// The text of the first element of that name, "(brak)" when there is none.
inline QString Value(const QString& xml, const QString& name)
{
    const QRegularExpression re(QStringLiteral("<") + QRegularExpression::escape(name) +
                                QStringLiteral("(?: [^>]*)?>([^<]*)</") + QRegularExpression::escape(name) +
                                QStringLiteral(">"));
    const auto m = re.match(xml);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(brak)");
}

inline bool Has(const QString& xml, const QString& name)
{
    return xml.contains(QStringLiteral("<") + name + u'>') || xml.contains(QStringLiteral("<") + name + u' ');
}

// The names of the leaf elements in document order.
inline QStringList Leaves(const QString& xml)
{
    static const QRegularExpression re(QStringLiteral("<([A-Za-z_][\\w:.-]*)(?: [^>]*)?>[^<\\r\\n]*</\\1>"));
    QStringList names;
    for (auto it = re.globalMatch(xml); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// libxml2 reads the text as one well-formed document.
inline bool WellFormed(const QString& xml)
{
    const QByteArray utf8 = xml.toUtf8();
    xmlDocPtr doc = xmlReadMemory(utf8.constData(), int(utf8.size()), "pit.xml", nullptr, XML_PARSE_NONET);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

// Each document against its official schema file with its imports, where
// that file is in the tree; the number of documents validated.
inline int ValidateWhereShipped(const QList<std::pair<QString, QString>>& fileAndXml)
{
    int validated = 0;
    for (const auto& [file, xml] : fileAndXml) {
        if (!TXmlSchemaValidator::IsFileAvailable(file, nullptr))
            continue;
        QTemporaryDir cache;
        const auto result = TXmlSchemaValidator::ValidateFile(xml, file, nullptr, cache.path(), true);
        EXPECT_TRUE(result.IsValid()) << file.toStdString() << ": " << result.ErrorList().join(u'\n').toStdString();
        ++validated;
    }
    return validated;
}

// One attachment written alone inside `Zalaczniki`, with the namespace
// prefixes declared so that the text is a document of its own.
template <typename F>
QString Attachment(F write)
{
    TPitXmlWriter w;
    w.Open(QStringLiteral("Zalaczniki"),
           QStringLiteral(" xmlns:etd=\"e\" xmlns:zb36=\"b\" xmlns:zb36x=\"bx\" xmlns:zo3x=\"o\" xmlns:zo36lx=\"ol\""
                          " xmlns:zo28=\"o28\" xmlns:zbr36=\"br\" xmlns:zbr36x=\"brx\" xmlns:zip36=\"ip\""
                          " xmlns:zip36x=\"ipx\" xmlns:z28b=\"b28\""));
    write(w);
    w.Close();
    return w.Text();
}

} // namespace vendaro::test::pitreturn
