#include "finance/statements/BankStatementMaps.h"

#include "core/db/DbParams.h"

namespace vendaro {

const TRowMap<TBankOperation>& OperationMap()
{
    static const TRowMap<TBankOperation> map = [] {
        TRowMap<TBankOperation> m;
        m.Text<&TBankOperation::Key>(QStringLiteral("klucz"), cfNullable)
            .Day<&TBankOperation::ValueDate>(QStringLiteral("data_waluty"))
            .Day<&TBankOperation::BookingDate>(QStringLiteral("data_ksiegowania"))
            .Amount<&TBankOperation::Amount>(QStringLiteral("kwota"), 2)
            .Boolean<&TBankOperation::Reversal>(QStringLiteral("storno"))
            .Text<&TBankOperation::Code>(QStringLiteral("kod"), cfNullable)
            .Text<&TBankOperation::TransactionType>(QStringLiteral("typ"), cfNullable)
            .Text<&TBankOperation::Reference>(QStringLiteral("referencja"), cfNullable)
            .Text<&TBankOperation::BankReference>(QStringLiteral("referencja_banku"), cfNullable)
            .Text<&TBankOperation::Title>(QStringLiteral("tytul"), cfNullable)
            .Text<&TBankOperation::CounterpartyName>(QStringLiteral("kontrahent"), cfNullable)
            .Text<&TBankOperation::CounterpartyAddress>(QStringLiteral("adres"), cfNullable)
            .Text<&TBankOperation::CounterpartyAccount>(QStringLiteral("rachunek_kontrahenta"), cfNullable)
            .Memo<&TBankOperation::Details>(QStringLiteral("szczegoly"), cfNullable)
            .Boolean<&TBankOperation::SplitPayment>(QStringLiteral("mpp"))
            .Amount<&TBankOperation::SplitVat>(QStringLiteral("mpp_vat"), 2)
            .Text<&TBankOperation::SplitTaxId>(QStringLiteral("mpp_nip"), cfNullable)
            .Text<&TBankOperation::SplitInvoice>(QStringLiteral("mpp_faktura"), cfNullable)
            .Amount<&TBankOperation::ForeignAmount>(QStringLiteral("kwota_waluta"), 2, cfNullable)
            .Text<&TBankOperation::ForeignCurrency>(QStringLiteral("waluta_platnosci"), cfNullable);
        return m;
    }();
    return map;
}

const TRowMap<TStoredBankOperation>& StoredMap()
{
    static const TRowMap<TStoredBankOperation> map = [] {
        TRowMap<TStoredBankOperation> m;
        m.Key<&TStoredBankOperation::Id>(QStringLiteral("id"))
            .Integer<&TStoredBankOperation::StatementId>(QStringLiteral("id_wyciag"))
            .Text<&TStoredBankOperation::Account>(QStringLiteral("rachunek"))
            .Text<&TStoredBankOperation::CurrencyCode>(QStringLiteral("waluta"))
            .Integer<&TStoredBankOperation::DocumentId>(QStringLiteral("id_dokumentu"))
            .Integer<&TStoredBankOperation::PaymentId>(QStringLiteral("id_zaplaty"))
            .Text<&TStoredBankOperation::DocumentText>(QStringLiteral("dokument"))
            .Text<&TStoredBankOperation::SettledBy>(QStringLiteral("rozliczyl"))
            .DateTime<&TStoredBankOperation::SettledAt>(QStringLiteral("data_rozliczenia"))
            .Text<&TStoredBankOperation::StatementNumber>(QStringLiteral("wyciag_numer"))
            .Day<&TStoredBankOperation::StatementDateFrom>(QStringLiteral("wyciag_data_od"))
            .Day<&TStoredBankOperation::StatementDateTo>(QStringLiteral("wyciag_data_do"))
            .Text<&TStoredBankOperation::CollectiveId>(QStringLiteral("identyfikator_zbiorczy"))
            .Integer<&TStoredBankOperation::DocumentCount>(QStringLiteral("liczba_dokumentow"))
            .Amount<&TStoredBankOperation::CollectiveAmount>(QStringLiteral("kwota_dokumentow"), 2)
            .Integer<&TStoredBankOperation::SurplusCount>(QStringLiteral("liczba_nadwyzki"))
            .Amount<&TStoredBankOperation::SurplusAmount>(QStringLiteral("kwota_nadwyzki"), 2);
        return m;
    }();
    return map;
}

const TRowMap<TBankWhiteListInfo>& WhiteListMap()
{
    static const TRowMap<TBankWhiteListInfo> map = [] {
        TRowMap<TBankWhiteListInfo> m;
        m.Text<&TBankWhiteListInfo::TaxId>(QStringLiteral("bl_nip"), cfNullable)
            .Amount<&TBankWhiteListInfo::Value>(QStringLiteral("bl_wartosc"), 2)
            .DateTime<&TBankWhiteListInfo::CheckedAt>(QStringLiteral("bl_data_sprawdzenia"))
            .Text<&TBankWhiteListInfo::Evidence>(QStringLiteral("bl_dowod"), cfNullable)
            .Text<&TBankWhiteListInfo::Message>(QStringLiteral("bl_opis"), cfNullable)
            .Text<&TBankWhiteListInfo::CheckedBy>(QStringLiteral("bl_sprawdzil"), cfNullable)
            .Day<&TBankWhiteListInfo::ZawNrDate>(QStringLiteral("zaw_nr_data"))
            .Text<&TBankWhiteListInfo::ZawNrBy>(QStringLiteral("zaw_nr_zlozyl"), cfNullable);
        return m;
    }();
    return map;
}

const TRowMap<TBankOperationLink>& LinkMap()
{
    static const TRowMap<TBankOperationLink> map = [] {
        TRowMap<TBankOperationLink> m;
        m.Integer<&TBankOperationLink::OperationId>(QStringLiteral("id_wyciag_operacja"))
            .Integer<&TBankOperationLink::DocumentId>(QStringLiteral("id_dokumentu"))
            .Integer<&TBankOperationLink::PaymentId>(QStringLiteral("id_zaplaty"), cfNullable)
            .Amount<&TBankOperationLink::Amount>(QStringLiteral("kwota"), 2)
            .Text<&TBankOperationLink::DocumentText>(QStringLiteral("dokument"), cfNullable)
            .Text<&TBankOperationLink::KsefNumber>(QStringLiteral("numer_ksef"), cfNullable)
            .Text<&TBankOperationLink::CollectiveId>(QStringLiteral("identyfikator_zbiorczy"), cfNullable)
            .Day<&TBankOperationLink::SurplusDate>(QStringLiteral("data_nadwyzki"))
            .Text<&TBankOperationLink::SettledBy>(QStringLiteral("rozliczyl"), cfNullable)
            .DateTime<&TBankOperationLink::SettledAt>(QStringLiteral("data_rozliczenia"));
        return m;
    }();
    return map;
}

const TRowMap<TBankStatement>& StatementMap()
{
    static const TRowMap<TBankStatement> map = [] {
        TRowMap<TBankStatement> m;
        m.Text<&TBankStatement::Account>(QStringLiteral("rachunek"), cfNullable)
            .Text<&TBankStatement::Reference>(QStringLiteral("referencja"), cfNullable)
            .Text<&TBankStatement::Number>(QStringLiteral("numer"), cfNullable)
            .Text<&TBankStatement::CurrencyCode>(QStringLiteral("waluta"), cfNullable)
            .Day<&TBankStatement::OpeningDate>(QStringLiteral("data_od"))
            .Amount<&TBankStatement::OpeningBalance>(QStringLiteral("saldo_poczatkowe"), 2)
            .Day<&TBankStatement::ClosingDate>(QStringLiteral("data_do"))
            .Amount<&TBankStatement::ClosingBalance>(QStringLiteral("saldo_koncowe"), 2);
        return m;
    }();
    return map;
}

QString Cut(const QString& text, int width) { return TrimControl(text).left(width); }

} // namespace vendaro
