/*
 * Checks how a company's record is filled from the public registries CEIDG and REGON, with a fake
 * service in place of the network. A lookup asks CEIDG first and turns to REGON when CEIDG cannot
 * be used, fails or has no entry; what it finds is merged into the company, and a message tells
 * the user what happened. Each test scripts the fake's answers, runs the lookup and compares the
 * message, the merged fields and in places the list of questions asked. The merge rules and the
 * comparison of suspensions are also called directly, without a service.
 */
#include "masterdata/company/CompanyRegistry.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// A registry service with scripted answers; it records which registries were asked.
class TFakeRegistryService : public IOnlineRegistryService {
public:
    // Scripted as usable by default; false makes the lookup go to REGON without asking CEIDG.
    bool Token = true;
    TCeidgEntry Ceidg;
    // A text in one of the error fields makes the matching call throw it in place of its answer.
    // The partners' lookup has no such field.
    QString CeidgError;
    TNipLookup Regon;
    QString RegonError;
    QDate StartDate;
    QString StartDateError;
    QList<TCeidgEntry> Partners;
    // The lookups by NIP in the order they came. CanUseCeidg and RegonStartDate leave no trace
    // here.
    QStringList Asked;

    bool CanUseCeidg() const override { return Token; }
    TCeidgEntry LookupCeidg(const QString& nip) override
    {
        // Noted before a scripted error is thrown, so a failed question is on the list as well.
        Asked << S("CEIDG ") + nip;
        if (!CeidgError.isEmpty())
            throw ERegistryServiceError(CeidgError);
        return Ceidg;
    }
    TNipLookup LookupNip(const QString& nip, const TNipRegistries& registries, const QDate& date) override
    {
        Asked << S("REGON ") + nip;
        // The fake itself checks how it is called: the company lookup may want REGON alone and
        // passes no date.
        EXPECT_EQ(registries, TNipRegistries{nrRegon});
        EXPECT_FALSE(date.isValid());
        if (!RegonError.isEmpty())
            throw ERegistryServiceError(RegonError);
        return Regon;
    }
    QDate RegonStartDate(const TRegonEntity&) override
    {
        if (!StartDateError.isEmpty())
            throw ERegistryServiceError(StartDateError);
        // Stays an invalid date unless a test sets it, which stands for a registry that gives no
        // start date.
        return StartDate;
    }
    QList<TCeidgEntry> LookupCeidgPartners(const QString& nipSc) override
    {
        Asked << S("SC ") + nipSc;
        return Partners;
    }
};

// A non-zero id marks a record already saved, for which suspensions are compared. Name and address
// are left empty, so what they hold after a lookup came from the registry.
TCompany Company(TCompanyKind kind = ckBusiness)
{
    TCompany c;
    c.Clear(kind);
    c.Id = 5;
    c.Nip = S("1234563218");
    c.ShortName = S("Sklep");
    return c;
}

TCeidgEntry ActiveEntry()
{
    TCeidgEntry e;
    e.Found = true;
    e.Name = S("Sklep Jan Nowak");
    e.FirstName = S("Jan");
    e.LastName = S("Nowak");
    e.Regon = S("123456785");
    e.Status = S("AKTYWNY");
    e.StartDate = QDate(2015, 4, 1);
    e.Address.Street = S("Długa");
    e.Address.BuildingNo = S("5");
    e.Address.PostalCode = S("20-001");
    e.Address.City = S("Lublin");
    e.Address.Voivodeship = S("lubelskie");
    e.Phone = S("(81) 123-45.67/8");
    e.Email = S(" Biuro@Sklep.PL ");
    return e;
}

// Number, street and city differ from those of ActiveEntry, so a merged record shows which
// registry it came from.
TNipLookup RegonFound(const char* name)
{
    TNipLookup lookup;
    lookup.Registries = {nrRegon};
    lookup.RegonChecked = true;
    TRegonEntity entity;
    entity.Name = S(name);
    entity.Regon = S("987654321");
    entity.Address.Street = S("Polna");
    entity.Address.BuildingNo = S("1");
    entity.Address.City = S("Radom");
    lookup.RegonEntities = {entity};
    return lookup;
}

TEST(CompanyRegistry, CeidgFoundSkipsRegonAndReportsEverything)
{
    TFakeRegistryService service;
    service.Ceidg = ActiveEntry();
    // CEIDG reports a suspension that has ended, while the program's period below has no end. That
    // difference must come out in the message.
    service.Ceidg.SuspensionDate = QDate(2024, 1, 10);
    service.Ceidg.ResumptionDate = QDate(2024, 2, 10);
    service.Ceidg.Status = S("AKTYWNY");
    TCompany company = Company();
    QString message;
    // Stands in for reading the company's stored periods, and checks that it is asked for the id
    // of the company being looked up.
    const TCompanySuspensionsFunc periods = [](int id) {
        EXPECT_EQ(id, 5);
        TBusinessSuspension p;
        p.SuspendedFrom = QDate(2024, 1, 10);
        return TBusinessSuspensions{p};  // still open in the program
    };
    ASSERT_TRUE(TCompanyRegistry::LookupCompany(&service, company, message, periods));
    EXPECT_EQ(service.Asked, QStringList{S("CEIDG 1234563218")});
    // The message is put together in a fixed order: state and start date, the contact fields
    // filled in, the remark on suspensions, and last the request to check and save.
    EXPECT_EQ(message,
              S("CEIDG: działalność aktywna, rozpoczęcie 01.04.2015. Uzupełniono z CEIDG: telefon, e-mail. "
                "Zawieszenie działalności - sprawdź: CEIDG: zawieszenie od 10.01.2024 do 10.02.2024, a w programie "
                "zawieszenie trwa (okno „Zawieszenie działalności”). Sprawdź dane i zapisz („Zapisz”)."));
    EXPECT_EQ(company.Phone, S("8112345678"));
    EXPECT_EQ(company.Email, S("biuro@sklep.pl"));
    EXPECT_EQ(company.ShortName, S("Sklep"));  // a filled short name stays
    EXPECT_EQ(company.Name, S("Sklep Jan Nowak"));
    EXPECT_EQ(company.AddressLine1, S("Długa 5"));
    EXPECT_EQ(company.AddressLine2, S("20-001 Lublin"));
    EXPECT_EQ(company.Voivodeship, S("lubelskie"));
    EXPECT_EQ(company.StartDate, QDate(2015, 4, 1));
    EXPECT_EQ(company.Nip, S("1234563218"));

    // A record not saved yet gets no suspension remarks.
    TCompany fresh = Company();
    fresh.Id = 0;
    // The same service and the same periods as before, so the missing remark is due to the id 0
    // alone.
    TCompanyRegistry::LookupCompany(&service, fresh, message, periods);
    EXPECT_FALSE(message.contains(S("Zawieszenie")));
}

TEST(CompanyRegistry, LookupTable)
{
    struct TCase {
        const char* Name;
        // Prepares the fake before the lookup; what a script leaves out keeps the fake's defaults,
        // such as a CEIDG that is usable but has no entry.
        std::function<void(TFakeRegistryService&)> Script;
        // The expected result: true if some registry supplied data that went into the company.
        bool Merged;
        const char* Message;
    };
    // A failed CEIDG does not end the lookup, its text merely precedes REGON's. A failed start
    // date does not spoil a found company either and is noted in brackets. Without data the result
    // is false and the request to save is missing. The suspended entry has its phone and e-mail
    // cleared, so no list of filled fields appears in its text.
    const TCase cases[] = {
        {"no token", [](TFakeRegistryService& s) { s.Token = false; s.Regon = RegonFound("Firma SA"); s.StartDate = QDate(2001, 2, 3); },
         true, "CEIDG niedostępne (brak tokenu) - dane z REGON. REGON: Firma SA, rozpoczęcie działalności 03.02.2001. "
               "Sprawdź dane i zapisz („Zapisz”)."},
        {"CEIDG does not know it", [](TFakeRegistryService& s) { s.Regon = RegonFound("Spółka cywilna"); },
         true, "CEIDG: brak wpisu dla tego NIP (np. spółka) - dane z REGON. REGON: Spółka cywilna. "
               "Sprawdź dane i zapisz („Zapisz”)."},
        {"CEIDG fails, REGON start date fails", [](TFakeRegistryService& s) {
             s.CeidgError = S("Usługa CEIDG nie odpowiada.");
             s.Regon = RegonFound("Firma");
             s.StartDateError = S("Brak raportu.");
         },
         true, "CEIDG: Usługa CEIDG nie odpowiada. REGON: Firma (bez daty rozpoczęcia działalności: Brak raportu.). "
               "Sprawdź dane i zapisz („Zapisz”)."},
        {"nothing anywhere", [](TFakeRegistryService& s) { s.Regon.Registries = {nrRegon}; s.Regon.RegonChecked = true; },
         false, "CEIDG: brak wpisu dla tego NIP (np. spółka) - dane z REGON. REGON: nie znaleziono podmiotu."},
        {"REGON fails", [](TFakeRegistryService& s) { s.Token = false; s.RegonError = S("Błąd sesji."); },
         false, "CEIDG niedostępne (brak tokenu) - dane z REGON. REGON: Błąd sesji."},
        {"suspended in CEIDG", [](TFakeRegistryService& s) { s.Ceidg = ActiveEntry(); s.Ceidg.Status = S("ZAWIESZONY"); s.Ceidg.Phone.clear(); s.Ceidg.Email.clear(); },
         true, "CEIDG: działalność zawieszona, rozpoczęcie 01.04.2015 - sprawdź status działalności. "
               "Sprawdź dane i zapisz („Zapisz”)."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Service and company are new for each case, so no answer or merged field carries over to
        // the next.
        TFakeRegistryService service;
        c.Script(service);
        TCompany company = Company();
        QString message;
        EXPECT_EQ(TCompanyRegistry::LookupCompany(&service, company, message, {}), c.Merged);
        EXPECT_EQ(message, S(c.Message));
    }
    // REGON without a start date leaves the record's date alone.
    TFakeRegistryService service;
    service.Token = false;
    service.Regon = RegonFound("Firma");
    TCompany company = Company();
    // REGON gives no start date here. The date entered by hand must survive, while the REGON
    // number below is replaced, which proves that the merge did take place.
    company.StartDate = QDate(2010, 1, 1);
    QString message;
    TCompanyRegistry::LookupCompany(&service, company, message, {});
    EXPECT_EQ(company.StartDate, QDate(2010, 1, 1));
    EXPECT_EQ(company.Regon, S("987654321"));
    EXPECT_EQ(company.Phone, QString());  // REGON never touches the phone

    // Without a service there is no lookup function to offer, so a caller can test the result for
    // emptiness. LookupCompany called directly returns false and explains itself in the message,
    // without an exception.
    EXPECT_FALSE(TCompanyRegistry::MakeLookup(nullptr, {}));
    EXPECT_FALSE(TCompanyRegistry::LookupCompany(nullptr, company, message, {}));
    EXPECT_EQ(message, S("Pobieranie danych z rejestrów nie jest dostępne w tym programie."));
    auto lookup = TCompanyRegistry::MakeLookup(&service, {});
    ASSERT_TRUE(lookup);
    // The function made by MakeLookup carries the service with it and needs just the company and
    // the message.
    EXPECT_TRUE(lookup(company, message));
}

TEST(CompanyRegistry, CeidgMergeRules)
{
    TCeidgEntry entry = ActiveEntry();
    // The plus sign and 16 digits make 17 characters, one more than the 16 the phone column holds.
    // Such a number is dropped whole, as a cut one would be wrong.
    entry.Phone = S("+48 (81) 123-456-789/012");  // 17 characters once cleaned: ignored
    TCompany revenue = Company(ckRevenueRecords);
    revenue.Email = S("stary@adres.pl");
    revenue.ShortName.clear();
    // The result names the contact fields that were filled in. Nothing is listed here: the phone
    // was too long and the e-mail is not taken, since a revenue record is identified by it. The
    // empty short name gets the entry's name without being mentioned.
    EXPECT_EQ(TCompanyRegistry::MergeCeidgEntry(revenue, entry), QString());
    EXPECT_EQ(revenue.Phone, QString());
    EXPECT_EQ(revenue.Email, S("stary@adres.pl"));  // never taken for revenue records
    EXPECT_EQ(revenue.ShortName, S("Sklep Jan Nowak"));

    entry.Phone = S("81 123 45 67");
    // CEIDG may repeat the main address as the one for correspondence; the company gets a separate
    // one only if the two differ in more than letter case.
    entry.CorrespondenceAddress = entry.Address;
    entry.CorrespondenceAddress.Street = S("DŁUGA");  // equal ignoring case: not copied
    TCompany business = Company();
    EXPECT_EQ(TCompanyRegistry::MergeCeidgEntry(business, entry), S("telefon, e-mail"));
    EXPECT_TRUE(business.CorrAddressLine1.isEmpty());
    entry.CorrespondenceAddress.Street = S("Skrytka");
    // Starts from an unfilled company again, otherwise the fields merged above would no longer
    // count as changes.
    business = Company();
    business.Email = S("BIURO@sklep.pl");  // same e-mail ignoring case: not noted
    EXPECT_EQ(TCompanyRegistry::MergeCeidgEntry(business, entry), S("telefon, adres do korespondencji"));
    // The copied address kept building number 5, hence the number after the new street.
    EXPECT_EQ(business.CorrAddressLine1, S("Skrytka 5"));

    // Longer texts are cut to the column's size: 600 letters to 512, the commune to 36. Blanks go
    // first; cutting before trimming would leave 33 letters of the commune.
    entry.Name = QString(600, u'a');
    entry.Address.Commune = S("   ") + QString(40, u'g');
    TCompanyRegistry::MergeCeidgEntry(business, entry);
    EXPECT_EQ(business.Name.size(), 512);
    EXPECT_EQ(business.Commune.size(), 36);
}

TEST(CompanyRegistry, SuspensionRemarks)
{
    auto period = [](QDate from, QDate to = {}) {
        TBusinessSuspension p;
        p.SuspendedFrom = from;
        p.ResumedOn = to;
        return p;
    };
    // An invalid date stands for a date CEIDG does not give.
    auto entry = [](QDate s, QDate r, const char* status) {
        TCeidgEntry e;
        e.Found = true;
        e.SuspensionDate = s;
        e.ResumptionDate = r;
        e.Status = S(status);
        return e;
    };
    const QDate jan10(2024, 1, 10), feb10(2024, 2, 10), mar1(2024, 3, 1);
    struct TCase {
        const char* Name;
        TCeidgEntry Entry;
        TBusinessSuspensions Periods;
        const char* Text;
    };
    // The stored period is matched by its first day, then the ends are compared. A suspended
    // status, in any letter case, outweighs a resumption date, so the suspension counts as
    // lasting. Closed periods that CEIDG does not mention raise no remark, but an open one does,
    // also when it follows a suspension on which both sides agree. An empty text means that there
    // is nothing to check.
    const TCase cases[] = {
        {"no suspension, only closed periods", entry({}, {}, "AKTYWNY"), {period(jan10, feb10)}, ""},
        {"no suspension, open period", entry({}, {}, "AKTYWNY"), {period(jan10)},
         "Zawieszenie działalności - sprawdź: w programie zawieszenie od 10.01.2024 (trwa), a CEIDG nie podaje zawieszenia."},
        {"resumption given but status suspended: lasting", entry(jan10, feb10, "zawieszony"), {period(jan10, feb10)},
         "Zawieszenie działalności - sprawdź: CEIDG: zawieszenie od 10.01.2024 (trwa), a w programie wznowiono 10.02.2024 "
         "(okno „Zawieszenie działalności”)."},
        {"no period from that day", entry(jan10, {}, "ZAWIESZONY"), {},
         "Zawieszenie działalności - sprawdź: CEIDG podaje zawieszenie od 10.01.2024 (trwa) - w programie nie ma okresu "
         "od tego dnia (okno „Zawieszenie działalności”)."},
        {"different resumption", entry(jan10, mar1, "AKTYWNY"), {period(jan10, feb10)},
         "Zawieszenie działalności - sprawdź: CEIDG: wznowienie 01.03.2024, w programie 10.02.2024 (okno „Zawieszenie "
         "działalności”)."},
        {"agree, and a later period", entry(jan10, feb10, "AKTYWNY"), {period(jan10, feb10), period(mar1)},
         "Zawieszenie działalności - sprawdź: w programie zawieszenie od 01.03.2024 (trwa) - CEIDG go nie podaje "
         "(ostatnie zawieszenie w CEIDG od 10.01.2024 do 10.02.2024)."},
        {"agree", entry(jan10, feb10, "AKTYWNY"), {period(jan10, feb10)}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TCompanyRegistry::CompareSuspensions(c.Entry, c.Periods), S(c.Text));
    }
}

TEST(CompanyRegistry, Partners)
{
    TFakeRegistryService service;
    service.Partners = {ActiveEntry()};
    TCompany company = Company();
    // The partners of a civil partnership are looked up by the company's own NIP.
    EXPECT_EQ(TCompanyRegistry::LookupPartners(&service, company).size(), 1);
    EXPECT_EQ(service.Asked, QStringList{S("SC 1234563218")});
    // A NIP of blanks counts as missing and is refused with an explanation.
    company.Nip = S("  ");
    try {
        TCompanyRegistry::LookupPartners(&service, company);
        // Reached if nothing was thrown; without it the test would pass in silence.
        FAIL();
    } catch (const EOnlineRegistryError& e) {
        EXPECT_EQ(e.Message(),
                  S("Firma nie ma NIP-u - wspólników spółki cywilnej wyszukuje się w CEIDG po NIP spółki."));
    }
    EXPECT_THROW(TCompanyRegistry::LookupPartners(nullptr, company), EOnlineRegistryError);
}

}  // namespace
