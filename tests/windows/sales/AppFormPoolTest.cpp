/*
 * Checks how a window pool keeps hidden windows for reuse, first with bare widgets and then with
 * real invoice editors. A window enters through Adopt as handed out, Release makes it idle or
 * frees it, and Acquire hands an idle one out again if the caller's test accepts it. Most checks
 * follow one window through these calls in order, with QPointer showing when the pool has deleted
 * it. The invoice tests add that a window fits only drafts of its own layout and carries nothing
 * over from its last use.
 */
#include "windows/sales/InvoiceEditorTestSupport.h"

#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindowState.h"

#include <QPointer>

namespace vendaro::test {
namespace {

using AppFormPool = TWindowTest;

QWidget* NewForm() { return new QWidget(); }

TEST_F(AppFormPool, CapacityZeroKeepsOneAndAFullPoolFreesTheRest)
{
    TAppFormPool pool(nullptr, 0);
    EXPECT_EQ(pool.Capacity(), 1);
    QWidget* a = NewForm();
    QPointer<QWidget> b = NewForm();
    pool.Adopt(a);
    pool.Adopt(b);
    // Order matters: a takes the only idle place, so b is freed even though keep is true.
    pool.Release(a, true);
    pool.Release(b, true);
    EXPECT_TRUE(pool.Contains(a));
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(pool.IdleCount(), 1);
    EXPECT_EQ(pool.Acquire(), a);
    EXPECT_EQ(pool.ReuseCount(), 1);
    pool.Release(a, false);
    EXPECT_EQ(pool.IdleCount(), 0);
}

TEST_F(AppFormPool, AScaleChangeEmptiesThePoolAndFreesWindowsHandedOutBeforeIt)
{
    TAppFormPool pool(nullptr, 2);
    QPointer<QWidget> idle = NewForm();
    QPointer<QWidget> busy = NewForm();
    pool.Adopt(idle);
    pool.Adopt(busy);
    pool.Release(idle, true);
    ChangeWindowScale(125, false);
    EXPECT_TRUE(idle.isNull());
    EXPECT_EQ(pool.Acquire(), nullptr);
    // The pool has room for two and none idle, so it is the scale change since Adopt that frees
    // this window, not the capacity.
    pool.Release(busy, true);
    EXPECT_TRUE(busy.isNull());
}

TEST_F(AppFormPool, VisibleRefusedAndAlreadyIdleWindowsAndCtrlShift)
{
    TAppFormPool pool(nullptr, 3);
    QPointer<QWidget> a = NewForm();
    pool.Adopt(a);
    pool.Release(a, true);
    a->show();
    EXPECT_EQ(pool.Acquire(), nullptr) << "a visible idle window is never handed out";
    a->hide();
    EXPECT_EQ(pool.Acquire([](QWidget*) { return false; }), nullptr);
    EXPECT_EQ(pool.IdleCount(), 1) << "a refused window stays idle";
    pool.Release(a, true);
    EXPECT_TRUE(a.isNull()) << "releasing an idle window frees it whatever keep says";

    QPointer<QWidget> b = NewForm();
    pool.Adopt(b);
    pool.Release(b, true);
    // The probe stands in for the keys being held down. Acquire then hands out nothing and frees
    // the idle window; the empty probe afterwards ends the simulation before the next steps.
    SetCtrlShiftProbe([] { return true; });
    EXPECT_EQ(pool.Acquire(), nullptr);
    SetCtrlShiftProbe({});
    EXPECT_TRUE(b.isNull());

    QWidget* c = NewForm();
    pool.Adopt(c);
    pool.Release(c, true);
    // Deleted behind the pool's back: it must drop the entry by itself, or a later Acquire could
    // return a dangling pointer.
    delete c;
    EXPECT_EQ(pool.IdleCount(), 0) << "a pooled window freed by its owner leaves the pool";
}

class InvoiceFormPool : public InvoiceEditorTest {};

TEST_F(InvoiceFormPool, ACorrectionWindowNeverServesAPlainInvoiceAndAReusedWindowStartsFresh)
{
    // Room for both layouts. The correction window stays alive in the pool, so a differing address
    // really means a different window.
    TAppFormPool pool(nullptr, 2);
    const int originalId = IssuedInvoice({SaleLine(1, "Usługa", 1, 100)});

    std::vector<TfrmInvoice*> windows;
    TEditorScript script;
    script.Invoice = [&](TfrmInvoice& form) {
        windows.push_back(&form);
        EXPECT_EQ(form.Outcome(), ifoNone);
        EXPECT_EQ(form.CurrencyCombo()->count(), 13);
        // Leaves a mark in plain windows: the third run reuses the second's window and must again
        // find 13 currencies, not 14.
        if (form.Invoice().Kind == ikVat)
            form.CurrencyCombo()->addItem(S("NZD"));
        form.close();
        return form.result();
    };
    int savedId = 0;
    Execute(FDefinition->BeginCorrection(*FDrafts, originalId), script, savedId, &pool);
    Execute(FDefinition->BeginNew(*FDrafts, ikVat), script, savedId, &pool);
    Execute(FDefinition->BeginNew(*FDrafts, ikVat), script, savedId, &pool);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_NE(windows[1], windows[0]) << "the correction window did not serve the invoice";
    EXPECT_EQ(windows[2], windows[1]);
    EXPECT_EQ(pool.IdleCount(), 2);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM dokument_roboczy"), S("0"));

    auto* corrected = qobject_cast<TfrmInvoice*>(pool.Acquire([](QWidget* w) {
        return qobject_cast<TfrmInvoice*>(w)->LayoutCorrection();
    }));
    ASSERT_NE(corrected, nullptr);
    // The second argument tells whether a correction is wanted, and it must match the layout the
    // window was built with.
    EXPECT_FALSE(corrected->CanReuse(FDefinition.get(), false));
    EXPECT_TRUE(corrected->CanReuse(FDefinition.get(), true));
    EXPECT_FALSE(corrected->CanReuseView(false, true));
    pool.Release(corrected, true);
}

TEST_F(InvoiceFormPool, APreparedWindowServesOnlyPlainInvoicesWithTheirOwnKsefNote)
{
    TAppFormPool pool(nullptr, 1);
    TfrmInvoice* prepared = TfrmInvoice::CreatePrepared(nullptr, false, FContractors.get());
    EXPECT_TRUE(prepared->LayoutKindSet());
    EXPECT_FALSE(prepared->LayoutCorrection());
    // The contractor list is read while preparing, before any draft exists; AcquireDraft below
    // must leave the load count at 1.
    EXPECT_EQ(prepared->ContractorList().size(), 1);
    pool.Adopt(prepared);
    pool.Release(prepared, true);
    EXPECT_EQ(pool.IdleCount(), 1);
    TfrmInvoice* form = TfrmInvoice::AcquireDraft(&pool, FDefinition.get(), FDrafts.get(),
                                                  FDefinition->BeginNew(*FDrafts, ikVat), FContractors.get(),
                                                  S("anna"), S("Wyślij do KSeF po wystawieniu"));
    EXPECT_EQ(form, prepared);
    EXPECT_EQ(form->ContractorLoads(), 1) << "contractors unchanged: the list is not read again";
    EXPECT_EQ(form->KsefText(), S("Wyślij do KSeF po wystawieniu"));
    // BeginNew stored a draft for this window, so it is discarded before the window is given back.
    FDrafts->Discard(form->DraftInfo().Id);
    form->ReleaseTo(&pool, false);
}

} // namespace
} // namespace vendaro::test
