// The link dialog: the contractor of a stored link stays offered, the role
// decides which fields may be filled, and saving validates first.
#include "windows/contractors/ContractorWindowsTestSupport.h"
#include "windows/contractors/ContractorLinkForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Exercises the link dialog without a database: links and candidates are built in memory, and
// storing is a callback handed to the form. Each test loads a link with a candidate list and the
// contractor's name, works the controls as a user would, and reads the result back through Link,
// StoredLink and the status text.
class ContractorLinkFormTest : public TWindowTest {};

// Every candidate gets the same tax id, so only the id and name tell them apart.
TContractorParent Candidate(int id, const char* name)
{
    TContractorParent p;
    p.Id = id;
    p.ShortName = S(name);
    p.Name = S(name);
    p.TaxId = S(kNipA);
    return p;
}

TEST_F(ContractorLinkFormTest, ANewLinkStartsWithThePayer)
{
    TfrmContractorLink form;
    form.LoadLink([] {
        TContractorLink link;
        link.Role = rlPayer;
        return link;
    }(), {Candidate(1, "Alfa")}, S("Beta"));
    EXPECT_EQ(form.TitleText(), S("Nowe powiązanie"));
    EXPECT_EQ(form.RoleCombo()->currentText(), PartyRoleCaption(rlPayer));
    EXPECT_EQ(form.StatusText(), S("Wybierz kontrahenta i rolę."));
    EXPECT_EQ(form.RoleCombo()->count(), 6);
    SaveSnapshot(&form, S("contractor-link"));
}

TEST_F(ContractorLinkFormTest, AStoredLinkKeepsAContractorNoLongerOffered)
{
    TContractorLink link;
    link.Id = 7;
    link.Related = Candidate(42, "Dawny");
    link.Role = rlRecipient;
    TfrmContractorLink form;
    form.LoadLink(link, {Candidate(1, "Alfa")}, S("Beta"));
    EXPECT_EQ(form.TitleText(), S("Powiązanie kontrahenta"));
    // Contractor 42 is not among the candidates passed in, so the count of 2 shows the form added
    // it to the one offered. Without that, editing an old link would lose its contractor.
    ASSERT_EQ(form.Candidates().size(), 2);
    EXPECT_EQ(form.Link().Related.Id, 42);
}

TEST_F(ContractorLinkFormTest, TheRoleDecidesTheFields)
{
    TfrmContractorLink form;
    form.LoadLink(TContractorLink(), {Candidate(1, "Alfa")}, QString());
    form.RelatedCombo()->setCurrentIndex(0);
    // The index is looked up in LinkRoles, so the test does not depend on the order of roles in
    // the combo.
    form.RoleCombo()->setCurrentIndex(int(TfrmContractorLink::LinkRoles().indexOf(rlOther)));
    EXPECT_TRUE(form.DescriptionEdit()->isEnabled());
    form.DescriptionEdit()->setText(S("Pełnomocnik"));
    form.RoleCombo()->setCurrentIndex(int(TfrmContractorLink::LinkRoles().indexOf(rlFactor)));
    EXPECT_FALSE(form.DescriptionEdit()->isEnabled());
    // The text typed under the previous role must not travel with a role that has no description.
    EXPECT_EQ(form.Link().OtherRoleDescription, QString());

    form.RoleCombo()->setCurrentIndex(int(TfrmContractorLink::LinkRoles().indexOf(rlAdditionalBuyer)));
    EXPECT_TRUE(form.ShareCheck()->isEnabled());
    // The share needs two conditions: a role that allows it and the tick. The role alone enables
    // only the tick.
    EXPECT_FALSE(form.ShareEdit()->isEnabled());
    form.ShareCheck()->setChecked(true);
    EXPECT_TRUE(form.ShareEdit()->isEnabled());
    form.ShareEdit()->setValue(33.33333333);
    // The eight decimals entered come back rounded to six.
    EXPECT_DOUBLE_EQ(form.Link().Share, 33.333333);
}

TEST_F(ContractorLinkFormTest, SavingValidatesThenCallsBack)
{
    TfrmContractorLink form;
    form.LoadLink(TContractorLink(), {Candidate(1, "Alfa")}, QString());
    int calls = 0;
    // The link arrives by reference, so the id set here is what StoredLink must later report.
    form.SetSaveFunc([&](TContractorLink& link, QString&) {
        ++calls;
        link.Id = 11;
        return true;
    });
    EXPECT_FALSE(form.Save()) << "no contractor chosen";
    EXPECT_EQ(form.StatusKind(), skError);
    form.RelatedCombo()->setCurrentIndex(0);
    EXPECT_FALSE(form.Save()) << "an other role without its description";
    // Both refusals happen before the callback runs; the second one has a contractor but still the
    // role the link was loaded with.
    EXPECT_EQ(calls, 0);

    form.RoleCombo()->setCurrentIndex(int(TfrmContractorLink::LinkRoles().indexOf(rlPayer)));
    EXPECT_TRUE(form.Save());
    EXPECT_EQ(form.StoredLink().Id, 11);
    EXPECT_EQ(form.StatusText(), S("Zapisano powiązanie."));

    // The callback fails without filling in the error text, so the form has to fall back on its
    // general message.
    form.SetSaveFunc([](TContractorLink&, QString&) { return false; });
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), S("Nie udało się zapisać powiązania."));
}

} // namespace
