/*
 * Drives the invoice window through its working copy, its commit and its read-only views, and
 * checks both the screen and the tables behind it. Edits go first to a working copy; Save moves
 * them into the invoice, issuing also gives it a number, and closing either discards the copy or
 * keeps it for later. Tests that need a modal loop use Execute or ExecuteView with a script, while
 * the others hold the window themselves and often swap the line window for a callback through
 * SetLineEditor. Working copies live in dokument_roboczy and faktura_rob, saved invoices in
 * faktura, so row counts there show which stage a document has reached. Tests that leave a working
 * copy open usually discard it at the end.
 */
#include "windows/sales/InvoiceEditorTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vendaro::test {
namespace {

using InvoiceForm = InvoiceEditorTest;

// Follows the whole way of a new invoice: buyer, two lines typed in the line window, the question,
// the number. The line and invoice scripts run nested, since AddLine opens the line window while
// the invoice window is still in its own modal run.
TEST_F(InvoiceForm, NewInvoiceWithLinesIssuedGetsTheDefaultSeriesNumberAndLeavesNoWorkingCopy)
{
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    // Tells the two openings of the line window apart, so the first gets the 23% service and the
    // second the 8% travel.
    int lines = 0;
    TEditorScript script;
    script.Line = [&](TfrmInvoiceLine& form) {
        ++lines;
        // Checked on both openings: the second line starts from the defaults again and not from
        // what was typed in the first.
        EXPECT_EQ(form.UnitEdit()->text(), S("szt."));
        EXPECT_EQ(form.QuantityEdit()->text(), S("1"));
        EXPECT_EQ(form.VatRateCombo()->currentText(), S("23"));
        return lines == 1 ? TypeLine(form, "Usługa serwisowa", "2", "100") : TypeLine(form, "Dojazd", "1", "50,5", "8");
    };
    script.Invoice = [&](TfrmInvoice& form) {
        EXPECT_EQ(form.StatusText(),
                  S("Zmiany zapisują się na bieżąco w wersji roboczej - „Zapisz” przenosi je do faktury."));
        EXPECT_TRUE(form.SelectBuyer(IndexOfContractor(form.ContractorList(), FBuyerId)));
        form.PaymentFormCombo()->setCurrentIndex(int(pfCash));
        EXPECT_TRUE(form.AddLine());
        EXPECT_TRUE(form.AddLine());
        EXPECT_EQ(form.Invoice().Lines[1].LineNo, 2);
        // 2 x 100 is 200.00 net with 46.00 VAT at 23%; 50.50 at 8% adds 4.04. Together 250.50 net
        // and 50.04 VAT, so 300.54 gross.
        EXPECT_EQ(form.TotalsLabel()->text(),
                  S("Netto: 250,50   VAT: 50,04   Brutto: 300,54   Do zapłaty: 300,54 PLN"));
        // The lines reach the working copy while the window is still open, before anything is
        // saved to the invoice itself.
        EXPECT_EQ(Sql("SELECT COUNT(*) FROM faktura_wiersz_rob"), S("2"));
        // Asks for confirmation first; there is no Dialog script here, so the question is recorded
        // and answered with yes.
        form.IssueClick();
        return form.result();
    };
    int savedId = 0;
    EXPECT_EQ(Execute(info, script, savedId), ifoIssued);
    EXPECT_EQ(script.Questions,
              QStringList{S("Zapisać i wystawić fakturę? Wystawionej faktury nie można zmieniać - błędy poprawia się "
                            "korektą.")});
    ASSERT_GT(savedId, 0);
    const TInvoice issued = FRepository->Load(savedId);
    // Read from the table itself: 2 is the issued state, while a saved but unissued invoice has 1.
    EXPECT_EQ(Sql("SELECT stan FROM faktura"), S("2"));
    TInvoiceSeries series;
    ASSERT_TRUE(FRepository->FindDefaultSeries(ikVat, series));
    // The test chose no series, so the invoice must have taken the default one and its first
    // number.
    EXPECT_EQ(issued.SeriesId, series.Id);
    EXPECT_EQ(issued.NumberInSeries, 1);
    EXPECT_FALSE(issued.Number.isEmpty());
    EXPECT_EQ(issued.ContractorId, FBuyerId);
    // Neither the working invoice nor its entry in the list of working documents may remain after
    // the commit.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM faktura_rob"), S("0"));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM dokument_roboczy"), S("0"));
}

// Issuing saves first and issues second. When the second step is refused, the saved invoice stays
// as a draft and the window goes on editing it through a fresh working copy.
TEST_F(InvoiceForm, ARefusedIssueKeepsTheSavedDraftAndContinuesOnANewWorkingCopy)
{
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    std::unique_ptr<TfrmInvoice> form(Open(info));
    // Replaces the line window, so adding a line needs no modal runner. Returning true accepts the
    // line.
    form->SetLineEditor([](TInvoiceLine& line, TInvoiceCalculation) {
        line.Name = S("Usługa");
        line.NetPrice = 10;
        return true;
    });
    ASSERT_TRUE(form->AddLine());
    // Issue is called directly, without the confirmation that IssueClick asks for.
    EXPECT_FALSE(form->Issue()); // no buyer
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(S("Zapisano fakturę roboczą, ale nie można jej wystawić: ")))
        << form->StatusText().toStdString();
    // The status shows on a single line, so reasons joined from several lines must not bring their
    // breaks along.
    EXPECT_FALSE(form->StatusText().contains(QLatin1Char('\n')));
    // No outcome yet: the window was not closed by the refusal.
    EXPECT_EQ(form->Outcome(), ifoNone);
    const int savedId = form->SavedId();
    ASSERT_GT(savedId, 0);
    EXPECT_EQ(Sql("SELECT stan FROM faktura"), S("1"));
    // The first working copy was used up by the save; the new one has its own id and refers to the
    // saved invoice as its document.
    EXPECT_NE(form->DraftInfo().Id, info.Id);
    EXPECT_EQ(form->DraftInfo().DocumentId, savedId);
    EXPECT_EQ(form->Invoice().Id, savedId);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM faktura_rob"), S("1"));

    // Left unchanged, the new working copy is discarded on closing, silently.
    TEditorScript script;
    // Installed just for the closing. Any question would be recorded, so the empty list below
    // proves that none was asked.
    TAppModalRunnerScope runner(std::ref(script));
    form->close();
    EXPECT_TRUE(script.Questions.isEmpty());
    EXPECT_EQ(form->Outcome(), ifoDiscarded);
    // The saved id outlives the discarded copy, so a caller can still find the invoice that was
    // stored.
    EXPECT_EQ(form->SavedId(), savedId);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM faktura_rob"), S("0"));
}

// Two writers on one invoice: the working copy begins from the stored state, someone else saves,
// then the window tries to commit. The commit must fail without losing either text.
TEST_F(InvoiceForm, ASaveElsewhereBeforeTheCommitGivesTheDraftConflictAndKeepsTheDraft)
{
    TInvoice stored = NewInvoice(FCompanyId, ikVat, QDate(2026, 3, 5));
    stored.Lines.append(SaleLine(1, "Usługa", 1, 100));
    FRepository->Save(stored, S("anna"));
    // Begun before the other save, so the working copy rests on a state of the invoice that is out
    // of date by the time of the commit.
    const TDocumentDraftInfo info = FDrafts->BeginEdit(stored.Id);
    std::unique_ptr<TfrmInvoice> form(Open(info));
    form->NotesMemo()->setPlainText(S("uwaga z okna"));
    // Writes the note into the working copy now, so it can be read back from there after the
    // failed save.
    ASSERT_TRUE(form->StoreDraft());

    TInvoice elsewhere = FRepository->Load(stored.Id);
    elsewhere.Notes = S("z innego stanowiska");
    FRepository->Save(elsewhere, S("jan"));

    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().endsWith(S(" Wersja robocza została zachowana."))) << form->StatusText().toStdString();
    EXPECT_EQ(form->Outcome(), ifoNone);
    // Both versions survive: the window's note in the working copy, the other user's note in the
    // invoice.
    EXPECT_EQ(FDefinition->Load(*FDrafts, info).Notes, S("uwaga z okna"));
    EXPECT_EQ(FRepository->Load(stored.Id).Notes, S("z innego stanowiska"));
    FDrafts->Discard(info.Id);
}

TEST_F(InvoiceForm, ClosingWithoutChangeDiscardsSilentlyAndWithChangesAsks)
{
    TEditorScript script;
    script.Invoice = [](TfrmInvoice& form) {
        form.close();
        return form.result();
    };
    // Starts at -1, so the 0 expected afterwards shows that Execute writes the value itself when
    // nothing was saved.
    int savedId = -1;
    EXPECT_EQ(Execute(FDefinition->BeginNew(*FDrafts, ikVat), script, savedId), ifoDiscarded);
    EXPECT_EQ(savedId, 0);
    EXPECT_TRUE(script.Questions.isEmpty());
    // Beginning a new invoice already creates a row; an untouched one must not be left among the
    // unfinished documents.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM dokument_roboczy"), S("0"));

    // A changed draft: "Dokończ później" keeps it, "Wróć do edycji" keeps the window open.
    int answer = 0;
    // The button carrying dbOk reads "Dokończ później" and dbCancel goes back to editing, so 0 in
    // answer first stays in the window and 1 then leaves it.
    script.Dialog = [&](TfrmAppDialog& dialog) {
        EXPECT_EQ(dialog.Options().EffectiveTitle(), S("Niezapisane zmiany"));
        EXPECT_EQ(dialog.ButtonControl(dbOk)->text(), S("Dokończ później"));
        dialog.Answer(answer == 0 ? dbCancel : dbOk);
        return dialog.result();
    };
    bool stayedOpen = false;
    script.Invoice = [&](TfrmInvoice& form) {
        form.IssuePlaceEdit()->setText(S("Gdańsk"));
        form.close();
        // Read between the two closings: an outcome of ifoNone means the first one was called off.
        stayedOpen = form.Outcome() == ifoNone;
        answer = 1;
        form.close();
        return form.result();
    };
    EXPECT_EQ(Execute(FDefinition->BeginNew(*FDrafts, ikVat), script, savedId), ifoKeptDraft);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(savedId, 0);
    ASSERT_EQ(script.Questions.size(), 2);
    EXPECT_EQ(script.Questions[0], S("Faktura ma zmiany, których nie zapisano.\n\n„Dokończ później” - zmiany zostają w "
                                     "wersji roboczej (lista „Niezakończone dokumenty”)."));
    // The typed place is in the kept working copy, although the invoice itself was never saved, as
    // the savedId of 0 shows.
    EXPECT_EQ(Sql("SELECT miejsce_wystawienia FROM faktura_rob"), S("Gdańsk"));
}

// With no buyer chosen and no lines added, saving still succeeds; what stops such an invoice is
// issuing, not saving.
TEST_F(InvoiceForm, SaveCommitsAndReturnsTheInvoiceId)
{
    TEditorScript script;
    script.Invoice = [](TfrmInvoice& form) {
        form.NotesMemo()->setPlainText(S("Do odbioru osobistego"));
        form.Save();
        return form.result();
    };
    int savedId = 0;
    EXPECT_EQ(Execute(FDefinition->BeginNew(*FDrafts, ikVat), script, savedId), ifoSaved);
    ASSERT_GT(savedId, 0);
    EXPECT_EQ(FRepository->Load(savedId).Notes, S("Do odbioru osobistego"));
    EXPECT_EQ(FRepository->Load(savedId).State, isDraft);
}

// Checks the text builder alone, on an invoice put together in memory with its totals given by
// hand. At a rate of 4.2 the 100.00 net becomes 420.00 and the 23.00 VAT becomes 96.60, which adds
// up to 516.60 gross.
TEST_F(InvoiceForm, ForeignCurrencyTotalsShowThePlnText)
{
    TInvoice invoice = NewInvoice(FCompanyId, ikVat, QDate(2026, 3, 5));
    invoice.CurrencyCode = S("EUR");
    invoice.ExchangeRate = 4.2;
    TInvoiceSummaryItem item;
    item.Category = vsc1;
    item.Net = M("100");
    item.Vat = M("23");
    invoice.Summary = {item};
    invoice.TotalNet = M("100");
    invoice.TotalVat = M("23");
    invoice.TotalGross = M("123");
    invoice.AmountDue = M("123");
    EXPECT_EQ(InvoiceTotalsText(invoice),
              S("Netto: 100,00   VAT: 23,00   Brutto: 123,00   Do zapłaty: 123,00 EUR   W zł po kursie 4,2000: netto "
                "420,00   VAT 96,60   Brutto 516,60"));
    // A rate of 0 counts as not entered: the złoty amounts give way to a request for the rate
    // instead of showing zeros.
    invoice.ExchangeRate = 0;
    EXPECT_TRUE(InvoiceTotalsText(invoice).endsWith(S("EUR   W zł: podaj kurs waluty")));
}

TEST_F(InvoiceForm, ChangingTheCurrencyProposesARateAndAHandTypedRateSurvivesADateChange)
{
    int asked = 0;
    // Stands in for the exchange rate lookup and counts its calls, which tells a proposed rate
    // from one that was left alone.
    FillProvider<InvoiceRateLookupProvider>(
        [&](const QString& currency, const QDate& date, TInvoiceRate& rate, QString&) {
            ++asked;
            EXPECT_EQ(currency, S("EUR"));
            // The lookup receives the issue date, while the rate it returns belongs to the day
            // before; the two dates are kept apart.
            EXPECT_EQ(date, QDate(2026, 3, 5));
            rate.Rate = 4.2875;
            rate.RateDate = QDate(2026, 3, 4);
            rate.TableNo = S("044/A/NBP/2026");
            return true;
        });
    std::unique_ptr<TfrmInvoice> form(Open(FDefinition->BeginNew(*FDrafts, ikVat)));
    form->CurrencyCombo()->setCurrentIndex(form->CurrencyCombo()->findText(S("EUR")));
    // Choosing the currency is enough to ask for a rate, once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->Invoice().ExchangeRate, 4.2875);
    EXPECT_EQ(form->Invoice().ExchangeTableNo, S("044/A/NBP/2026"));
    EXPECT_TRUE(form->RateEdit()->isEnabled());

    form->RateEdit()->SetValue(M("4.3"));
    // Emitted by hand to stand for the user's typing, so the window takes the value as entered by
    // hand.
    emit form->RateEdit()->ValueChanged();
    // A rate typed by hand no longer comes from a table, so the date of the table is dropped.
    EXPECT_FALSE(form->Invoice().ExchangeRateDate.isValid());
    form->IssueDateEdit()->SetDate(QDate(2026, 3, 6));
    // Still 1: the new issue date did not start another lookup, which would have put 4.2875 back
    // over the typed 4.3.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->Invoice().ExchangeRate, 4.3);
}

TEST_F(InvoiceForm, ViewOfACorrectionIsReadOnlyAndItsLinesOpenWithoutChanges)
{
    const int originalId = IssuedInvoice({SaleLine(1, "Usługa serwisowa", 2, 100)});
    // The correction is shown straight from memory and is not saved first; a view needs no working
    // copy.
    const TInvoice correction = FRepository->NewCorrection(originalId);

    std::unique_ptr<TfrmInvoice> form(TfrmInvoice::CreateView(nullptr, correction, false));
    EXPECT_TRUE(form->IsReadOnly());
    EXPECT_FALSE(form->IssueDateEdit()->isEnabled());
    EXPECT_FALSE(form->AddLineButton()->isEnabled());
    EXPECT_EQ(form->SaveButton(), nullptr);
    EXPECT_TRUE(form->LayoutCorrection());
    EXPECT_EQ(form->BuyerCombo()->currentText(), S("Hurtownia Elektronika Sp. z o.o. (NIP 5260250995)"));
    // The original has one line and the correction shows two rows, its state before and its state
    // after.
    ASSERT_EQ(GridRowCount(form->LinesView()), 2);
    // Stays enabled in a view because it also opens a line for reading; deleting has no such use
    // and is switched off.
    EXPECT_TRUE(form->EditLineButton()->isEnabled());
    EXPECT_FALSE(form->DeleteLineButton()->isEnabled());
    bool readOnly = false;
    TEditorScript script;
    script.Line = [&](TfrmInvoiceLine& line) {
        readOnly = !line.SaveButton()->isEnabled() && line.StatusText() == S("Podgląd - pozycji nie można zmieniać.");
        return mrCancel;
    };
    TAppModalRunnerScope runner(std::ref(script));
    // False means that no line was changed. That the line window did open is shown by readOnly,
    // set in the script.
    EXPECT_FALSE(form->EditLine(0));
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(form->DeleteLine(0));
}

// In a correction the "before" lines record the original and are fixed; the user works on the
// "after" lines. Both attempts must be refused with a reason in the status.
TEST_F(InvoiceForm, ABeforeCorrectionLineIsNeitherChangedNorDeleted)
{
    const int originalId =
        IssuedInvoice({SaleLine(1, "A", 1, 10), SaleLine(2, "B", 1, 20), SaleLine(3, "C", 1, 30)});
    std::unique_ptr<TfrmInvoice> form(Open(FDefinition->BeginCorrection(*FDrafts, originalId)));
    // A reference into the window's own invoice, so the numbers needed later are read out before a
    // line is deleted.
    const TInvoiceLines& lines = form->Invoice().Lines;
    int before = -1;
    int after = -1;
    // Ends with the index of the last line of each kind.
    for (int i = 0; i < lines.size(); ++i)
        (lines[i].Before ? before : after) = i;
    ASSERT_GE(before, 0);
    // Accepts any edit, so a false from EditLine must come from the refusal of the line itself and
    // not from a cancelled editor.
    form->SetLineEditor([](TInvoiceLine&, TInvoiceCalculation) { return true; });
    EXPECT_FALSE(form->EditLine(before));
    EXPECT_EQ(form->StatusText(), S("Pozycji „przed korektą” nie zmienia się - popraw pozycję „po”."));
    EXPECT_FALSE(form->DeleteLine(before));
    EXPECT_EQ(form->StatusText(), S("Pozycji „przed korektą” nie usuwa się."));
    // Taken before the deletion, to be compared with the number of the last line afterwards.
    const int lastNo = lines[after].LineNo;
    // Takes the row above the last "after" line if it lies past the last "before" line, otherwise
    // the last "after" line itself, so a "before" line is never chosen. With before at 2 and after
    // at 5 it deletes row 4; with 4 and 5 it deletes row 5.
    ASSERT_TRUE(form->DeleteLine(after - 1 > before ? after - 1 : after));
    EXPECT_EQ(form->Invoice().Lines.last().LineNo, lastNo) << "a correction keeps its line numbers";
    FDrafts->Discard(form->DraftInfo().Id);
}

// The opposite of a correction: here the numbers close up, so the third line moves to index 1 and
// its LineNo changes from 3 to 2.
TEST_F(InvoiceForm, DeletingTheMiddleLineRenumbersAnOrdinaryInvoice)
{
    std::unique_ptr<TfrmInvoice> form(Open(FDefinition->BeginNew(*FDrafts, ikVat)));
    int n = 0;
    form->SetLineEditor([&](TInvoiceLine& line, TInvoiceCalculation) {
        // The running number goes into the name, which later shows which lines are left whatever
        // their LineNo.
        line.Name = S("Pozycja ") + QString::number(++n);
        line.NetPrice = 10;
        return true;
    });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(form->AddLine());
    ASSERT_TRUE(form->DeleteLine(1));
    ASSERT_EQ(form->Invoice().Lines.size(), 2);
    EXPECT_EQ(form->Invoice().Lines[1].Name, S("Pozycja 3"));
    EXPECT_EQ(form->Invoice().Lines[1].LineNo, 2);
    FDrafts->Discard(form->DraftInfo().Id);
}

// The seller's exemption works in two places: a new invoice takes over its basis, text and rate,
// and issuing lines with another rate needs an extra confirmation.
TEST_F(InvoiceForm, AnExemptSellerIsWarnedBeforeIssuingTaxedLinesWithNoAsTheDefault)
{
    // Filled before the draft begins, so the new invoice can start from the exempt defaults.
    FillProvider<InvoiceVatDefaultsLookupProvider>([](const QDate&, TInvoiceVatDefaults& defaults) {
        defaults.SellerExempt = true;
        defaults.Exemption = ebAct;
        defaults.ExemptionText = S("art. 113 ust. 1 ustawy o VAT");
    });
    std::unique_ptr<TfrmInvoice> form(Open(FDefinition->BeginNew(*FDrafts, ikVat)));
    QString rate;
    form->SetLineEditor([&](TInvoiceLine& line, TInvoiceCalculation) {
        // Keeps the rate proposed for the first line, before the callback overwrites it.
        if (rate.isEmpty())
            rate = line.VatRate;
        line.Name = S("Usługa");
        line.NetPrice = 10;
        // The new line is not in the invoice yet while the callback runs, so the count of lines
        // gives "zw", 23 and 8 in turn.
        line.VatRate = form->Invoice().Lines.isEmpty() ? S("zw") : (form->Invoice().Lines.size() == 1 ? S("23") : S("8"));
        return true;
    });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(form->AddLine());
    EXPECT_EQ(rate, S("zw"));
    EXPECT_EQ(form->ExemptionCombo()->currentIndex(), int(ebAct));
    EXPECT_EQ(form->ExemptionTextEdit()->text(), S("art. 113 ust. 1 ustawy o VAT"));
    EXPECT_EQ(form->Invoice().Exemption, ebAct);

    TEditorScript script;
    bool defaultNo = false;
    script.Dialog = [&](TfrmAppDialog& dialog) {
        defaultNo = dialog.ButtonControl(dbNo)->isDefault();
        dialog.Answer(dbNo);
        return dialog.result();
    };
    TAppModalRunnerScope runner(std::ref(script));
    // The answer is no, so issuing stops at this first question and the usual confirmation never
    // follows; hence the single entry in Questions.
    EXPECT_FALSE(form->IssueClick());
    ASSERT_EQ(script.Questions.size(), 1);
    // Lists the rates that clash with the exemption in line order and leaves out the "zw" of the
    // first line.
    EXPECT_TRUE(script.Questions[0].startsWith(S("Firma jest zwolniona z VAT (art. 113), a pozycje faktury mają stawkę "
                                                 "23%, 8%. ")));
    EXPECT_TRUE(defaultNo);
    FDrafts->Discard(form->DraftInfo().Id);
}

// A working copy can be picked up on a later day. The stored date of 1 March differs from the
// clock's 5 March, and the EUR invoice has no rate date, which the text shows as "-". Both
// warnings follow each other without a line break.
TEST_F(InvoiceForm, RestoredDraftShowsItsWarningsOnOneLine)
{
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    TInvoice invoice = FDefinition->Load(*FDrafts, info);
    invoice.IssueDate = QDate(2026, 3, 1);
    invoice.CurrencyCode = S("EUR");
    // Written straight into the working copy, so the window finds these values when it opens, as
    // after an interrupted edit.
    FDefinition->Store(*FDrafts, info, invoice);
    std::unique_ptr<TfrmInvoice> form(Open(info));
    form->ShowRestoreWarnings();
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(), S("Przywrócono niezakończoną edycję. Data wystawienia 01.03.2026 jest inna niż "
                                    "dzisiejsza (05.03.2026) - sprawdź daty faktury. Faktura w walucie EUR - sprawdź "
                                    "kurs (z dnia -)."));
    FDrafts->Discard(info.Id);
}

// The list of accounts offers the seller's own ones plus an empty choice; a factor's account is
// not up for choice and must survive whatever the user picks.
TEST_F(InvoiceForm, NoBankAccountLeavesTheFactorsAccountAndAnUnknownCurrencyJoinsTheList)
{
    const TDocumentDraftInfo info = FDefinition->BeginNew(*FDrafts, ikVat);
    TInvoice invoice = FDefinition->Load(*FDrafts, info);
    invoice.CurrencyCode = S("nzd");
    TInvoiceBankAccount factor;
    factor.Factor = true;
    factor.Number = S("PL61109010140000071219812874");
    TInvoiceBankAccount own;
    own.Number = S("12 1050 0086 1000 0090 3197 6542");
    own.BankName = S("Bank Śląski");
    invoice.BankAccounts = {factor, own};
    FDefinition->Store(*FDrafts, info, invoice);

    std::unique_ptr<TfrmInvoice> form(Open(info));
    // Stored as "nzd" but shown in capitals, and selected although it is not one of the standard
    // entries; the count of 14 includes it.
    EXPECT_EQ(form->CurrencyCombo()->currentText(), S("NZD"));
    EXPECT_EQ(form->CurrencyCombo()->count(), 14);
    // Two accounts are stored and two entries offered, yet they are not the same two: the empty
    // choice and the own account.
    ASSERT_EQ(form->BankAccountCombo()->count(), 2);
    EXPECT_EQ(form->BankAccountCombo()->currentText(), S("12 1050 0086 1000 0090 3197 6542 (Bank Śląski)"));
    // Index 0 is the empty choice. It removes the own account from the invoice and leaves the
    // factor's one.
    ASSERT_TRUE(form->SelectBankAccount(0));
    ASSERT_EQ(form->Invoice().BankAccounts.size(), 1);
    EXPECT_TRUE(form->Invoice().BankAccounts[0].Factor);
    EXPECT_FALSE(form->ControlsChanged());
    FDrafts->Discard(info.Id);
}

TEST_F(InvoiceForm, InViewModeAChosenProjectIsStoredAtOnceWithTheRightToEditInvoices)
{
    TInvoiceProjectRepository projects(&Conn());
    projects.CreateSchema();
    // The second argument is the right to change the project, which the second half of the test
    // turns off.
    InstallInvoiceProjectHooks(&projects, true, S("anna"));
    FillProvider<ProjectChoicesProvider>([](int, int) {
        // The two entries differ in the second flag, which marks P-8 as internal; that leaves P-7
        // and the empty choice in the list.
        return TProjectChoices{{7, S("P-7"), S("Hala magazynowa"), true, false, false},
                               {8, S("P-8"), S("Biuro"), true, true, false}};
    });
    TInvoice invoice = NewInvoice(FCompanyId, ikVat, QDate(2026, 3, 5));
    FRepository->Save(invoice, S("anna"));
    std::unique_ptr<TfrmInvoice> view(TfrmInvoice::CreateView(nullptr, FRepository->Load(invoice.Id), false));
    EXPECT_TRUE(view->IsProjectVisible());
    ASSERT_EQ(view->ProjectCombo()->count(), 2) << "an internal project is not offered";
    EXPECT_TRUE(view->SelectProject(1));
    EXPECT_EQ(view->StatusText(), S("Zapisano projekt faktury: P-7 - Hala magazynowa."));
    // Asked of the repository directly: the project was stored by the selection alone, as a view
    // has no Save.
    EXPECT_EQ(projects.GetProject(invoice.Id), 7);

    // A user without the right to change the project of an issued invoice.
    InstallInvoiceProjectHooks(&projects, false, S("anna"));
    std::unique_ptr<TfrmInvoice> readOnly(TfrmInvoice::CreateView(nullptr, FRepository->Load(invoice.Id), false));
    EXPECT_FALSE(readOnly->ProjectCombo()->isEnabled());
    EXPECT_FALSE(readOnly->SelectProject(0));
    // The last argument opens the invoice as a pro forma, which has no project field even for the
    // same stored document.
    std::unique_ptr<TfrmInvoice> proforma(TfrmInvoice::CreateView(nullptr, FRepository->Load(invoice.Id), true));
    EXPECT_FALSE(proforma->IsProjectVisible());
    // The fixture's TearDown does not clear these, and the hooks point to the local projects
    // repository, so they have to go before it does.
    ClearProvider<ProjectChoicesProvider>();
    ClearInvoiceProjectHooks();
}

// A window shown once in view mode returns to the pool and serves the next view, but must refuse
// to become a draft editor.
TEST_F(InvoiceForm, ViewWindowsAreReusedOnlyForViews)
{
    TAppFormPool pool(nullptr, 2);
    TInvoice invoice = NewInvoice(FCompanyId, ikVat, QDate(2026, 3, 5));
    invoice.Lines.append(SaleLine(1, "Usługa", 1, 100));
    FRepository->Save(invoice, S("anna"));
    std::vector<TfrmInvoice*> shown;
    TEditorScript script;
    script.Invoice = [&](TfrmInvoice& form) {
        shown.push_back(&form);
        EXPECT_TRUE(form.IsReadOnly());
        // One row on the second showing as well: the reused window replaces its lines instead of
        // adding to them.
        EXPECT_EQ(GridRowCount(form.LinesView()), 1);
        return mrClose;
    };
    TAppModalRunnerScope runner(std::ref(script));
    TfrmInvoice::ExecuteView(FRepository->Load(invoice.Id), QString(), &pool);
    TfrmInvoice::ExecuteView(FRepository->Load(invoice.Id), S("W kolejce do KSeF"), &pool);
    ASSERT_EQ(shown.size(), 2u);
    // Equal addresses mean that the same window was shown twice; the pool still owns it, so the
    // pointers can be used below.
    EXPECT_EQ(shown[0], shown[1]);
    // Passing a draft definition and service asks for an editing window. Reuse throws here, and
    // CanReuse is the question a caller can ask first without an exception.
    EXPECT_EQ(Raised<EInvalidOperation>([&] { shown[0]->Reuse(FDefinition.get(), FDrafts.get(), {}, nullptr, {}); }),
              S("Tego okna faktury nie można użyć ponownie (inny tryb okna albo okno otwarte)."));
    EXPECT_FALSE(shown[0]->CanReuse(FDefinition.get(), false));
}

} // namespace
} // namespace vendaro::test
