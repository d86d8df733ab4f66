#pragma once
// The small template language of transfer files: literal text with mnemonics
// in braces ({KWOTA|FORMAT:GR}) standing for values of the file or of the
// current transfer, each passed through modifiers left to right. "{{" and "}}"
// write a brace. Every error is an ETransferFormatError; errors inside a
// mnemonic name the position of its "{" ("Znak 12: ...").
#include "finance/transfers/Transfer.h"

namespace vendaro {

VENDARO_EXCEPTION(ETransferFormatError, Exception);

// Where a mnemonic may be used: any template, or the line template only.
enum TTransferMnemonicScope { msFile, msLine };
enum TTransferValueKind { vkText, vkAmount, vkDate, vkInteger };

struct TTransferMnemonic {
    QString Name;
    TTransferMnemonicScope Scope = msFile;
    TTransferValueKind Kind = vkText;
    QString Description;

    QString ScopeText() const; // "plik", "pozycja"
    QString KindText() const;  // "tekst", "kwota", "data", "liczba"
    QString Tag() const { return u'{' + Name + u'}'; }
};

using TTransferMnemonics = QList<TTransferMnemonic>;

struct TTransferModifierInfo {
    QString Syntax;
    QString Description;
};

using TTransferModifierInfos = QList<TTransferModifierInfo>;

// A resolved value; only the member of its kind is meaningful.
struct TMnemonicValue {
    TTransferValueKind Kind = vkText;
    QString Text;
    Money Amount;
    QDateTime Date;
    qint64 Number = 0;
};

// Everything one file is rendered from.
struct TTransferExportData {
    TTransferPayer Payer;
    TTransfers Transfers;
    QDateTime FileDate;
    int ExportId = 0;
};

// The template rendered; `lineFlag` is set for the line template, whose
// transfer is `transferIndex` (zero-based; -1 for the header and the footer).
// Every line break of the template is written as `lineBreak`.
QString RenderTransferTemplate(const QString& templateText, bool lineFlag, const TTransferExportData& data,
                               int transferIndex, const QString& lineBreak);
// The text between the braces evaluated (without the position prefix).
QString EvaluateMnemonic(const QString& expression, bool lineFlag, const TTransferExportData& data,
                         int transferIndex);
// The value of a catalogue name (upper case). Line values come from the
// normalised transfer.
TMnemonicValue ResolveMnemonicValue(const QString& name, const TTransferExportData& data, int transferIndex);
QString FormatMnemonicValue(const TMnemonicValue& value, const QString& pattern, bool hasFormat);
// RRRR, RR, MM, DD, GG, MI, SS in any letter case; other characters copied.
QString FormatTransferDate(const QDateTime& date, const QString& pattern);
QString ApplyModifier(const QString& text, const QString& modifier);
// Word-wrapped lines of at most `width` characters (below 1: 35); blank lines dropped.
TTransferTexts WrapTransferText(const QString& text, int width);
// Joined by CR LF, none after the last.
QString JoinTransferTexts(const TTransferTexts& texts);

const TTransferMnemonics& TransferMnemonics();
const TTransferModifierInfos& TransferModifiers();
// The entry whose name equals the trimmed name, letter case ignored; nullptr when absent.
const TTransferMnemonic* FindTransferMnemonic(const QString& name);

} // namespace vendaro
