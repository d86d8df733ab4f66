#pragma once
// The printout an owner files to choose or change the form of income tax and
// the PIT cash method: the statement on the form, the notice to the head of
// the tax office, and a page with the deadlines and filing instructions that
// stays with the taxpayer. Built from the settings as typed, saved or not.
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/taxsettings/TaxSettings.h"

namespace vendaro {

// The installation setting with the address of the government business
// portal named in the filing instruction.
inline const QString kBusinessPortalAddressSetting = QStringLiteral("Instalacja/AdresBiznesGov");
inline const QString kDefaultBusinessPortalAddress = QStringLiteral("https://www.biznes.gov.pl");

// The setting, or the portal's public address when it is not set.
QString BusinessPortalAddress();

// Whether the year needs the notice of choosing or giving up the cash method.
bool NeedsCashMethodNotice(const TPitSettings& settings, const TPitSettings& previous, const TTaxContext& context);
// "Jan Kowalski"; the display name when both names are empty.
QString TaxpayerName(const TOwner& owner);
// The addressee of the statement: the office by its code, the bare code, or a dotted line.
QString TaxOfficeAddressee(const QString& code);
QString TaxFormChoiceText(TTaxForm form);
QString TaxFormResignationText(TTaxForm form);
// The pairs that open each part: place and date, taxpayer, identifiers, address, business, addressee.
void StatementHeader(TPrintSection& section, const TOwner& owner, const TCompany& company, bool partnership,
                     const QDate& printDate);
QString StatementText(const TPitSettings& settings, const TPitSettings& previous, const TCompany& company,
                      bool partnership);
QString CashMethodNoticeText(const TPitSettings& settings);

// Raises EPrintDocumentError when the year has nothing to file (tax card
// without a cash-method notice). An empty portal address takes the setting.
TPrintDocument BuildTaxFormStatement(const TPitSettings& settings, const TPitSettings& previous, const TOwner& owner,
                                     const TCompany& company, const TTaxContext& context,
                                     const QString& portalAddress = QString());

} // namespace vendaro
