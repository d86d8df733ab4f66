#include "ui/UiTestSupport.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>

using namespace vendaro;

namespace {

class AppCodeFormTest : public test::TUiTest {};

// A small editor as a module would build it.
class TfrmContractor : public TAppCodeForm {
public:
    explicit TfrmContractor(QWidget* owner = nullptr)
        : TAppCodeForm(owner, QStringLiteral("Kontrahent"), QStringLiteral("Dane kontrahenta i rachunki"))
    {
        TAppGroup* data = AddGroup(Body(), QStringLiteral("Dane podstawowe"));
        FName = AddText(data, QStringLiteral("Nazwa:"), 200);
        FNip = AddText(data, QStringLiteral("NIP:"), 13, 140);
        FDate = AddDate(data, QStringLiteral("Data rejestracji:"));
        FLimit = AddNumber(data, QStringLiteral("Limit kredytu:"), 2, 140);
        FKind = AddCombo(data, QStringLiteral("Rodzaj:"), {QStringLiteral("Firma"), QStringLiteral("Osoba fizyczna")}, 200);
        FActive = AddCheck(data, QStringLiteral("Aktywny kontrahent (widoczny na listach wyboru)"));
        TAppGroup* tabs = AddGroup(Body(), QString(), ldTabbed);
        TAppGroup* accounts = AddGroup(tabs, QStringLiteral("Rachunki bankowe"));
        FGrid = AddGrid(accounts, 140);
        auto* model = new QStandardItemModel(0, 3, this);
        model->setHorizontalHeaderLabels({QStringLiteral("Bank"), QStringLiteral("Numer rachunku"), QStringLiteral("Waluta")});
        for (int i = 0; i < 6; ++i)
            model->appendRow({new QStandardItem(QStringLiteral("PKO BP")),
                              new QStandardItem(QStringLiteral("12 1020 1026 0000 0402 0000 %1").arg(1000 + i)),
                              new QStandardItem(QStringLiteral("PLN"))});
        FGrid->setModel(model);
        TAppGroup* notes = AddGroup(tabs, QStringLiteral("Uwagi"));
        FNotes = AddMemo(notes, QString(), 80);
        FSave = AddFooterButton(QStringLiteral("Zapisz"), aiSave, [this] { SetStatus(QStringLiteral("Zapisano kontrahenta.")); });
        FCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    }

    QLineEdit* FName;
    QLineEdit* FNip;
    TAppDateEdit* FDate;
    TAppNumberEdit* FLimit;
    QComboBox* FKind;
    QCheckBox* FActive;
    TAppGridView* FGrid;
    QPlainTextEdit* FNotes;
    QPushButton* FSave;
    QPushButton* FCancel;

protected:
    QWidget* InitialFocusControl() const override { return FName; }
};

TEST_F(AppCodeFormTest, SampleWindowShowsItsFrameAndContent)
{
    TfrmContractor form;
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kontrahent"));
    EXPECT_TRUE(form.LogoLabel()->isHidden());
    EXPECT_FALSE(form.SubtitleLabel()->isHidden());
    EXPECT_TRUE(form.FName->hasFocus() || QApplication::focusWidget() == form.FName);
    EXPECT_EQ(form.FNip->width(), 140);
    EXPECT_GT(form.FName->width(), 300);
    EXPECT_LE(form.width(), WorkAreaOf(&form).width());
    form.FLimit->SetValue(Money::Parse(u"1234567.5"));
    form.FDate->SetDate(QDate(2024, 3, 5));
    form.FSave->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zapisano kontrahenta."));
    QApplication::processEvents();
    test::SaveSnapshot(&form, QStringLiteral("window-contractor"));
}

} // namespace
