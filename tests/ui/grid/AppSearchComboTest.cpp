/*
 * Checks the search attached to a filtering combo box: it is attached once, highlights the first
 * match while the user types, and takes it on Enter. The fixture shows the form with five banks,
 * and Type sends keystrokes to the combo's edit so that completion runs as for a user.
 */
#include "GridTestSupport.h"

#include "ui/grid/AppGridSearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class AppSearchCombo : public TGridTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Kontrahent")};
    QComboBox* Combo = nullptr;
    void SetUp() override
    {
        TGridTest::SetUp();
        Combo = Form.AddSearchCombo(Form.Body(), QStringLiteral("Bank:"),
                                    {QStringLiteral("Alior Bank"), QStringLiteral("Bank Millennium"),
                                     QStringLiteral("Bank Pekao"), QStringLiteral("mBank"),
                                     QStringLiteral("Santander Bank Polska")},
                                    200);
        Form.show();
        QApplication::processEvents();
    }
    void Type(const QString& text)
    {
        QLineEdit* edit = Combo->lineEdit();
        edit->setFocus();
        // Selecting the old text lets the first character replace it.
        edit->selectAll();
        for (const QChar c : text) {
            // Key events are needed because QLineEdit does not start its completer when text is
            // set from code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        ProcessPendingEvents();
    }
};

TEST_F(AppSearchCombo, AttachesOnceToFilteringCombos)
{
    ASSERT_NE(TAppSearchCombo::Find(Combo), nullptr);
    TAppSearchCombo::Attach(Combo);
    TAppSearchCombo::AttachAll(&Form);
    // Repeated attaching, directly or through the form, must not add a second search object.
    EXPECT_EQ(Combo->findChildren<TAppSearchCombo*>().size(), 1);
    QComboBox* plain = Form.AddCombo(Form.Body(), QStringLiteral("Waluta:"), {QStringLiteral("PLN")}, 80);
    TAppSearchCombo::Attach(plain);
    EXPECT_EQ(TAppSearchCombo::Find(plain), nullptr);
}

TEST_F(AppSearchCombo, TheFirstMatchIsHighlightedAndEnterTakesIt)
{
    TAppSearchCombo* search = TAppSearchCombo::Find(Combo);
    Type(QStringLiteral("bank p"));
    QAbstractItemView* popup = Combo->completer()->popup();
    if (!popup->isVisible())
        GTEST_SKIP() << "the platform shows no completion list";
    EXPECT_EQ(Combo->lineEdit()->text(), QStringLiteral("bank p"));
    // "bank p" also occurs in "Santander Bank Polska" at index 4, but "Bank Pekao" at index 2
    // comes first.
    EXPECT_EQ(search->HighlightedIndex(), 2);
    EXPECT_FALSE(search->SelectFirst(true));
    PressKey(popup, Qt::Key_Return);
    EXPECT_EQ(Combo->currentIndex(), 2);
}

} // namespace
