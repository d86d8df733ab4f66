// Pictures of the invoice editor for a look under a real display
// (VENDARO_SNAPSHOT_DIR set): a new EUR invoice with three lines, a correction
// in view mode and the line window, at 100 % and 150 %.
#include "windows/sales/InvoiceEditorTestSupport.h"
#include "windows/sales/PendingDraftsForm.h"

#include "ui/framework/AppScale.h"

namespace vendaro::test {
namespace {

// The parameter is the window scale in percent, and each scale runs the whole scene again.
class InvoiceEditorScreens : public InvoiceEditorTest, public ::testing::WithParamInterface<int> {};

TEST_P(InvoiceEditorScreens, NewEuroInvoiceCorrectionViewAndLineWindow)
{
    const int scale = GetParam();
    // Set before any window is built, so that all of them are laid out at this scale.
    ChangeWindowScale(scale, false);
    const QString suffix = QStringLiteral("_%1").arg(scale);
    // Gives the same rate for any currency and day, so the pictures need no rate table.
    FillProvider<InvoiceRateLookupProvider>([](const QString&, const QDate&, TInvoiceRate& rate, QString&) {
        rate.Rate = 4.2875;
        rate.RateDate = QDate(2026, 3, 4);
        rate.TableNo = S("044/A/NBP/2026");
        return true;
    });
    std::unique_ptr<TfrmInvoice> form(Open(FDefinition->BeginNew(*FDrafts, ikVat)));
    form->SelectBuyer(IndexOfContractor(form->ContractorList(), FBuyerId));
    form->CurrencyCombo()->setCurrentIndex(form->CurrencyCombo()->findText(S("EUR")));
    const char* names[] = {"Konsultacje wdrożeniowe systemu księgowego", "Licencja roczna - moduł Faktury",
                           "Szkolenie zdalne (4 godziny)"};
    const double prices[] = {1250, 899.99, 320.5};
    const double quantities[] = {3, 1, 2.5};
    int n = 0;
    // Replaces the line window: each AddLine call takes the next entry of the arrays. n is
    // captured by reference and must not pass 2, as there are three entries; the third line, 2.5 x
    // 320.50 = 801.25, gets the 8 % rate.
    form->SetLineEditor([&](TInvoiceLine& line, TInvoiceCalculation) {
        line.Name = S(names[n]);
        line.NetPrice = prices[n];
        line.Quantity = quantities[n];
        line.VatRate = n == 2 ? S("8") : S("23");
        ++n;
        return true;
    });
    for (int i = 0; i < 3; ++i)
        form->AddLine();
    form->PaymentFormCombo()->setCurrentIndex(int(pfTransfer));
    form->show();
    EXPECT_TRUE(form->isVisible());
    SaveSnapshot(form.get(), S("invoice_new_eur") + suffix);
    // At 150 % the editor fits a 1600 px screen with room for the frame, so
    // no caption is squeezed.
    // The same with the number row of an invoice from the previous program.
    if (scale == 150) {
        EXPECT_LE(form->minimumSizeHint().width(), 1580);
        // The panel is shown only for the second width check and hidden again afterwards.
        QWidget* external = form->findChild<QWidget*>(S("pnExternal"));
        ASSERT_NE(external, nullptr);
        external->setVisible(true);
        EXPECT_LE(form->minimumSizeHint().width(), 1580);
        external->setVisible(false);
    }

    TfrmInvoiceLine line(nullptr, icNet, true);
    line.LoadLine(form->Invoice().Lines[0]);
    line.show();
    SaveSnapshot(&line, S("invoice_line") + suffix);
    line.hide();
    // Removes the EUR draft, so it does not turn up in the list of pending drafts at the end.
    FDrafts->Discard(form->DraftInfo().Id);
    form->hide();

    const int originalId =
        IssuedInvoice({SaleLine(1, "Usługa serwisowa", 2, 100), SaleLine(2, "Części zamienne", 4, 37.5, "8")});
    TInvoice correction = FRepository->NewCorrection(originalId);
    correction.CorrectionReason = S("Rabat potransakcyjny");
    // A correction holds each line before and after the change. Only the "after" line may be
    // edited: 2 x 100 becomes 2 x 90, a difference of -20 net.
    for (TInvoiceLine& l : correction.Lines)
        if (!l.Before && l.LineNo == 1)
            l.NetPrice = 90;
    FRepository->Save(correction, S("anna"));
    FRepository->Issue(correction.Id, S("anna"));
    std::unique_ptr<TfrmInvoice> view(TfrmInvoice::CreateView(nullptr, FRepository->Load(correction.Id), false));
    view->show();
    SaveSnapshot(view.get(), S("invoice_correction_view") + suffix);

    TfrmPendingDrafts pending(nullptr, &Conn(), Owner(1, "anna"));
    // The result is not needed; the call leaves a stored draft for the window to list, so it must
    // come before LoadDrafts.
    FDefinition->BeginNew(*FDrafts, ikVat);
    pending.LoadDrafts(0);
    pending.show();
    SaveSnapshot(&pending, S("pending_drafts") + suffix);
}

// The scale is also the suffix of the picture names, so the two runs do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Scales, InvoiceEditorScreens, ::testing::Values(100, 150));

} // namespace
} // namespace vendaro::test
