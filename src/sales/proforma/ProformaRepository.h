#pragma once
// The pro formas of one company: stored in their own tables, numbered apart
// from the invoices, moved between open, realised and cancelled, and realised
// into a draft sales invoice. Rides on the company's invoice repository for the
// connection, the calculation and the invoice side of a realisation.
#include "sales/proforma/Proforma.h"

#include <functional>

namespace vendaro {

class TDbConnection;
class TInvoiceRepository;

class TProformaRepository {
public:
    // Raises EArgumentNilError without an invoice repository (not owned).
    explicit TProformaRepository(TInvoiceRepository* invoices);

    TInvoiceRepository& Invoices() const { return *FInvoices; }
    TDbConnection& Connection() const;
    int CompanyId() const;

    // Brings the invoice module, which holds the pro forma tables, up to date.
    void CreateSchema();

    bool FindById(int id, TInvoice& proforma);
    TInvoice Load(int id);
    // Inserts (Id 0, numbered here) or updates an open pro forma under its
    // version; the stored record comes back in `proforma`.
    void Save(TInvoice& proforma, const QString& user);
    // Newest first; an invalid date is no bound, `to` is inclusive.
    TProformaListItems List(const QDate& from, const QDate& to);
    bool FindItem(int id, TProformaListItem& item);
    TProformaState EffectiveState(int id);
    void Cancel(int id, const QString& user);
    void Restore(int id, const QString& user);
    void Delete(int id);
    // The draft invoice of a realisation on `today`; nothing is stored.
    TInvoice ToInvoice(const TInvoice& proforma, const QDate& today);
    // Stores the draft invoice, links it and returns its id, in one transaction.
    int Realize(int id, const QString& user, const QDate& today);
    bool FindByInvoice(int invoiceId, int& proformaId);
    QString DefaultIssuePlace();
    // The list's statement: parameter :id_firma and those `where` adds.
    static QString ListSql(const QString& where = {});

    // Numbering.
    TProformaNumbering Numbering();
    void SaveNumbering(const TProformaNumbering& numbering);
    QString PreviewNumber(const QDate& date);
    QString PreviewNumberFor(const TProformaNumbering& numbering, const QDate& date);

private:
    void InTransaction(const std::function<void()>& work);
    // Takes the next free number of the date's period inside the caller's transaction.
    QString NextNumber(const QDate& date, int& numberInPeriod);
    bool NumberTaken(const QString& number);
    void ReadStateRow(int id, TProformaState& state, int& invoiceId, TInvoiceState& invoiceState);
    void WriteChildren(const TInvoice& proforma);
    void ReadChildren(TInvoice& proforma);
    void DeleteChildren(int id);
    void SetState(int id, const QString& user, const QString& assignments, int invoiceId = 0);

    TInvoiceRepository* FInvoices;
};

} // namespace vendaro
