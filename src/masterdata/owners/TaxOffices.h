#pragma once
// The dictionary of tax offices: the 4-digit codes of the Ministry of Finance
// code list (simple type TKodUS of its XSD). The program carries one version
// among its built-in schemas; a newer version in the schema store replaces it
// once loaded. Owners, tax settings, JPK files and declarations show and check
// office codes through these functions. The dictionary is a process-wide value
// loaded and read on the main thread.
#include "core/schemas/XmlSchema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

class TXmlSchemaRepository;

// One office of the code list.
struct TTaxOffice {
    QString Code;
    QString Name;

    // "code - short name"; the code alone without a name.
    QString Caption() const;
    // The name in display form (TaxOfficeNameText).
    QString ShortName() const;
};

using TTaxOfficeList = QList<TTaxOffice>;

// The file of the built-in code list, inside the program's schema folder.
inline const QString kBuiltInTaxOfficeSchema = QStringLiteral("common/KodyUrzedowSkarbowych_v8-0E.xsd");

// Adds the built-in code list to the program's built-in schemas, so that the
// start stores it with the others. A missing schema folder is written to the log.
void RegisterBuiltInTaxOfficeSchema();

// The dictionary in use: the one loaded from the schema store when it is not
// empty, else the built-in one (built once from the newest built-in code list).
// Raises EXmlSchemaError "Brak wbudowanego słownika kodów urzędów skarbowych w
// programie." when the program carries none.
TTaxOfficeList TaxOffices();
// The index of the first office whose code equals the trimmed code; -1 when none.
int TaxOfficeIndex(const TTaxOfficeList& offices, const QString& code);
// The offices of the TKodUS type of an XSD text, without empty or repeated
// codes, sorted by code. Raises EXmlSchemaError when the type is missing or empty.
TTaxOfficeList ReadTaxOfficeCodeList(const QString& xsdText);
// The index of the newest code list (KodyUrzedowSkarbowych_vN with the highest
// N, a later entry winning a tie); -1 when there is none.
int NewestTaxOfficeCodeList(const TXmlSchemaFiles& files);

// Loads the dictionary from the newest stored code list; false (and the stored
// dictionary emptied) when the store has none. A missing repository raises
// EArgumentError; any other failure empties the stored dictionary and passes on.
bool LoadTaxOfficesFromSchemas(const TXmlSchemaRepository* repository);
// The start's and the schema update's load: the outcome is written to the log;
// a failure leaves the built-in dictionary in use.
void LoadTaxOffices(const TXmlSchemaRepository* repository);
// Where the dictionary in use comes from.
QString TaxOfficeListSource();

// "URZĄD SKARBOWY W BOLESŁAWCU" -> "Urząd Skarbowy w Bolesławcu".
QString TaxOfficeNameText(const QString& name);
// The display name of the office with that code; empty when unknown.
QString TaxOfficeName(const QString& code);
// The same short display name, under the name the tax-transfer builders use.
QString TaxOfficeShortNameByCode(const QString& code);
// Empty for a blank code, the office's caption for a known code, else the trimmed code.
QString TaxOfficeDisplayText(const QString& code);
// The code part of a display text ("1471 - ..." -> "1471").
QString TaxOfficeCodeOf(const QString& text);
// Replaces the items by the captions of every office, in dictionary order.
void FillTaxOfficeItems(QStringList& items);
// The warning for a four-digit code that the dictionary lacks; empty otherwise
// (also when no dictionary can be had at all).
QString TaxOfficeCodeWarning(const QString& code);

// The store's id of the code list loaded into the dictionary; 0 when none.
int LoadedTaxOfficeSchemaId();
// Whether the store holds a newer code list than the one loaded (a cheap look
// at the store's keys, for a reload after a schema update).
bool TaxOfficesOutdated(const TXmlSchemaRepository* repository);
// Forgets the dictionary loaded from the store: the built-in one is used again.
void ForgetLoadedTaxOffices();
// Tests: forgets the loaded and the built-in dictionaries.
void ResetTaxOffices();

} // namespace vendaro
