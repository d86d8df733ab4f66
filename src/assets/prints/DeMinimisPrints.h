#pragma once
// The printouts of the de minimis register: the request for a certificate of
// a one-off write-off aid (or the information sheet on any other aid) and the
// register of all aid of the company, and the information form an
// applicant hands in with a request. The callers hand in the values; nothing
// here reads the database.
#include "assets/DeMinimis.h"
#include "core/print/PrintDocument.h"

#include <optional>

namespace vendaro {

struct TCompany;

// The small texts the de minimis printouts share.
// "0.####" with a decimal comma, then "%".
QString DeMinimisPercentText(Money value);
// "4,3125": four decimals with a comma.
QString EuroRateText(double rate);
// The two address lines joined by ", ", one stray comma at either end removed.
QString DeMinimisAddressText(const TCompany& company);
// The text, or 54 full stops when it is blank.
QString ValueOrDots(const QString& text);
// "[X] tak   [ ] nie", "[ ] tak   [X] nie"; both empty without an answer.
QString YesNoText(std::optional<bool> answer);
// "[X] text" or "[ ] text".
QString BoxText(bool ticked, const QString& text);

// The request (one-off write-off aid) or the information sheet (other aid);
// `taxOffice` completes "Naczelnik ...", dots when empty.
TPrintDocument DeMinimisRequestDocument(const TCompany& company, const TDeMinimisAid& aid, const TDeMinimisAids& aids,
                                        const QString& taxOffice);
// Every aid of the list, cancelled ones too, with the sum used in the three years up to `stateDate`.
TPrintDocument DeMinimisRegisterDocument(const TCompany& company, const TDeMinimisAids& aids, const QDate& stateDate);

// The information form with its sections A to E; `formDate` is printed in section E.
TPrintDocument DeMinimisInformationFormDocument(const TCompany& company, const TDeMinimisApplicant& applicant,
                                                const TDeMinimisAid& aid, const TDeMinimisAids& aids,
                                                const QDate& formDate);

} // namespace vendaro
