// Bank files keep their records and fields whatever a name or a title holds:
// hostile texts through every built-in format, counting records and fields.
#include "finance/transfers/TransferFileFormat.h"
#include "TransferTestSupport.h"

namespace vendaro::test {
namespace {

// The fields of one record, split at `separator` outside double quotes ("" inside quotes is one quote).
QStringList Fields(const QString& record, QChar separator)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const QChar c = record[i];
        if (c == u'"') {
            if (quoted && i + 1 < record.size() && record[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

bool HasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

TEST(TransferHostileNames, EveryBuiltInFormatKeepsItsRecordsAndFields)
{
    const std::vector<QString> names = {
        S("Firma\rA"),
        S("Firma\nB"),
        S("Firma\r\n110,20261015,1,10501445,0,\"1\""), // a record of its own after the break
        QStringLiteral("Firma") + QChar(0) + S("D"),
        S("A|B|C|D|E|F|G|H|I|J|K|L"),                  // twelve lines of Elixir-O before
        S("Firma\u2028E\u2029F\u0085G"),
        S("Firma\x1b[31mH\x7f"),
        S("\"Cudzysłów\";,|\t koniec"),
    };
    struct TLayout {
        int Format;       // in BuiltInTransferFormats()
        QChar Separator;
        int Fields;
        int HeaderRecords;
    };
    const std::vector<TLayout> layouts = {{0, u',', 15, 0}, {1, u';', 11, 1}};
    for (const TLayout& layout : layouts) {
        const TTransferFileFormat& format = BuiltInTransferFormats().at(layout.Format);
        SCOPED_TRACE(format.Name.toStdString());
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            TTransferExportData data = SampleTransferExportData();
            data.Payer.Name = name;
            data.Transfers[0].RecipientName = name;
            data.Transfers[0].Title = name;
            data.Transfers[1].RecipientAddress1 = name;
            data.Transfers[1].Title = name;
            data.Transfers[2].RecipientName = name;
            const QString text = RenderTransferFile(format, data);
            ASSERT_TRUE(text.endsWith(S("\r\n")));
            const QStringList records = text.chopped(2).split(S("\r\n"));
            ASSERT_EQ(records.size(), layout.HeaderRecords + data.Transfers.size());
            for (const QString& record : records) {
                EXPECT_FALSE(HasControlCharacter(record)) << record.toStdString();
                const QStringList fields = Fields(record, layout.Separator);
                EXPECT_EQ(fields.size(), layout.Fields) << record.toStdString();
                if (layout.Format != 0)
                    continue;
                // Elixir-O: name and address fields of at most 4 lines of 35, joined by "|".
                for (int i : {7, 8}) {
                    const QStringList lines = fields.value(i).split(u'|');
                    EXPECT_LE(lines.size(), 4) << fields.value(i).toStdString();
                    for (const QString& line : lines)
                        EXPECT_LE(line.size(), 35) << line.toStdString();
                }
            }
            // The bytes written keep the record count too (no NUL or break appears in encoding).
            const QByteArray bytes = BuildTransferFile(format, data);
            EXPECT_FALSE(bytes.contains('\0'));
            EXPECT_EQ(bytes.count('\n'), records.size());
            EXPECT_EQ(bytes.count('\r'), records.size());
        }
    }
}

TEST(TransferHostileNames, ThePipeOfANameBecomesAHyphenWhereItSeparatesLines)
{
    const TTransferFileFormat& elixir = BuiltInTransferFormats().at(0);
    TTransferExportData data = SampleTransferExportData();
    data.Transfers = {data.Transfers.at(0)};
    data.Transfers[0].RecipientName = S("Kowalski | Syn");
    const QStringList fields = Fields(RenderTransferFile(elixir, data).chopped(2), u',');
    EXPECT_EQ(fields.value(8), S("Kowalski - Syn|ul. Długa 5|30-001 Kraków"));
    // A template whose separator is another text keeps the pipe and guards its own separator.
    EXPECT_EQ(ApplyModifier(S("A|B/C"), S("LINIE:35:/")), S("A|B-C"));
    EXPECT_EQ(ApplyModifier(S("A-B|C"), S("PODZIEL:2:-")), S("A -B|-C"));
}

} // namespace
} // namespace vendaro::test
