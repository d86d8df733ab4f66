#pragma once
// A bank file layout the user can edit: name, encoding, line break, extension
// and three templates (header, one per transfer, footer) of the transfer
// template language. Rendering a whole file, its bytes in the five encodings,
// the proposed file name, the sample data a format is checked over, and the two
// formats delivered with the program.
#include "finance/transfers/TransferTemplate.h"

#include <QByteArray>

namespace vendaro {

// Stored as the ordinal in `przelew_format.kodowanie`.
enum TTransferEncoding { teUtf8, teUtf8Bom, teWindows1250, teCp852, teAscii };
// Stored as the ordinal in `przelew_format.koniec_linii`.
enum TTransferLineBreak { tlbCrLf, tlbLf };

struct TTransferFileFormat {
    int Id = 0;
    QString Name;
    QString Description;
    TTransferEncoding Encoding = teWindows1250;
    TTransferLineBreak LineBreak = tlbCrLf;
    QString FileExtension; // without the dot, lower case
    QString HeaderTemplate;
    QString LineTemplate;
    QString FooterTemplate;
    bool BuiltIn = false;
    bool Active = true;

    // Windows-1250, CR LF, "txt", active, not built in.
    static TTransferFileFormat MakeNew();
    // A user's copy: id 0, the new name, not built in, active.
    static TTransferFileFormat CopyAsNew(const TTransferFileFormat& format, const QString& newName);
    // On the normalised copy; false with the first failure's message.
    bool Validate(QString& message) const;
    bool operator==(const TTransferFileFormat&) const = default;
};

using TTransferFileFormats = QList<TTransferFileFormat>;

TTransferFileFormat NormalizeTransferFileFormat(const TTransferFileFormat& format);
// The template rendered over the sample data (the line template once per
// sample transfer); false with the format error's message.
bool CheckTransferTemplate(const QString& templateText, bool lineFlag, QString& message);
// Header, a line per transfer, footer, each part ended by the format's line break.
QString RenderTransferFile(const TTransferFileFormat& format, const TTransferExportData& data);
QByteArray EncodeTransferText(TTransferEncoding encoding, const QString& text);
QByteArray BuildTransferFile(const TTransferFileFormat& format, const TTransferExportData& data);
// "przelewy_20261014.pli", "przelewy_20261014_3.pli" for number 3.
QString DefaultTransferFileName(const TTransferFileFormat& format, const QDate& date, int number);

// The NRB of a bank number (8 digits) and an account (16 digits).
QString MakeSampleNrb(const QString& bankNumber, const QString& account);
const TTransferExportData& SampleTransferExportData();
// "Elixir-O (PLI)", then "CSV (Excel, średnik)".
const TTransferFileFormats& BuiltInTransferFormats();

// Names trimmed, letter case ignored; -1 when absent.
int IndexOfTransferFormatName(const TTransferFileFormats& formats, const QString& name);
int IndexOfTransferFormatId(const TTransferFileFormats& formats, int id);

int TransferEncodingToCode(TTransferEncoding encoding);
int TransferLineBreakToCode(TTransferLineBreak lineBreak);
// A code outside the table raises EArgumentOutOfRangeError.
TTransferEncoding TransferEncodingFromCode(int code);
TTransferLineBreak TransferLineBreakFromCode(int code);
QString TransferEncodingText(TTransferEncoding encoding);
QString TransferLineBreakText(TTransferLineBreak lineBreak);
QString TransferLineBreakChars(TTransferLineBreak lineBreak);

} // namespace vendaro
