#pragma once
// Field readers and the header reader shared by the units of the invoice repository.
#include "sales/invoices/Invoice.h"

#include <QStringView>

namespace vendaro {

class TDbQuery;
class TDbField;

namespace invoicesql {
QString FieldText(const TDbQuery& q, QStringView name);
int FieldInteger(const TDbQuery& q, QStringView name);
bool FieldFlag(const TDbQuery& q, QStringView name);
QDate FieldDate(const TDbQuery& q, QStringView name);
QDateTime FieldDateTime(const TDbQuery& q, QStringView name);
double FieldFloat(const TDbQuery& q, QStringView name);
// NULL reads as 0; otherwise rounded to grosze, halves away from zero.
Money FieldCurrency(const TDbQuery& q, QStringView name);
Money CurrencyOf(const TDbField& field);
QDate DateOf(const TDbField& field);
// NULL when blank after trimming, else the text as given.
void SetText(TDbQuery& q, QStringView name, const QString& value, bool longText = false);
} // namespace invoicesql

void ReadInvoiceHeader(const TDbQuery& q, TInvoice& invoice);

} // namespace vendaro
