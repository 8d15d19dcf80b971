// The main window as its layout makes it and FormCreate leaves it: the same
// on every platform.
#include "display/DisplayVariables.h"
#include "measure/MeasureVariables.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{

// Every test gets the window through MainWindow() first, as the checks reach the controls through
// the global Form1.
class MainWindowLayout : public testing::Test
{
protected:
    void SetUp() override { MainWindow(); }
};

// The start state is that of the needle with small digits: its menu item alone is marked among the
// modes, SmallDigitsOn is 1, and Panel2 and Panel4 are visible while the frequency and large digit
// panels are hidden.
TEST_F(MainWindowLayout, FormCreateLeavesTheStartState)
{
    EXPECT_EQ(CalibrationFactor, 1.0);
    EXPECT_EQ(GeneratorMode, 0);
    EXPECT_EQ(SmallDigitsOn, 1);
    EXPECT_EQ(LargeDigitsOn, 0);
    EXPECT_EQ((std::vector<std::int32_t>(ScaleDrawn, ScaleDrawn + 6)),
              std::vector<std::int32_t>(6, 0));
    // At start the needle stands at 1, unlike after a switch to a needle mode, which sets it to 0.
    EXPECT_EQ(NeedleShown, 1);
    EXPECT_EQ(NeedleTarget, 0);
    EXPECT_EQ(SmoothingDivisor, 16);
    EXPECT_TRUE(Application->OnIdle);

    EXPECT_TRUE(Form1->volbapstroj1->Default());
    // The six other modes; together with the check after the loop this covers all seven, so
    // exactly one is marked.
    for (TMenuItem* item : {Form1->jen1, Form1->jendigitlnvoltmetrV11,
                            Form1->rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1,
                            Form1->rukovvoltmetrsnulouvlevoadigitlnmifrekvence1,
                            Form1->digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1,
                            Form1->digitlnvoltmetrV1adigitlnmifrekvence1})
        EXPECT_FALSE(item->Default()) << item->Name();
    EXPECT_TRUE(Form1->rukovidigitlnvoltmmetrV11->Default());

    EXPECT_TRUE(Form1->Panel1->Visible());
    EXPECT_TRUE(Form1->Panel2->Visible());
    EXPECT_TRUE(Form1->Panel4->Visible());
    EXPECT_FALSE(Form1->Panel3->Visible());
    EXPECT_FALSE(Form1->Panel5->Visible());
    EXPECT_FALSE(Form1->Panel9->Visible());
    EXPECT_FALSE(Form1->Panel10->Visible());
}

// Captions are compared character by character, so the trailing and double blanks in some of them
// count. The texts hold Czech letters, which means that this source and the captions must agree in
// their encoding.
TEST_F(MainWindowLayout, CaptionsAreTheInstrumentsOwn)
{
    EXPECT_EQ(Form1->Caption(),
              "TALVEK-TESLAMETR pro zvukovou kartu AUDIGI vstup LINE IN VORNHALL");
    const std::pair<TMenuItem*, const char*> items[] = {
        {Form1->volbapstroj1, "volba přístrojů   "},
        {Form1->jen1, "jen ručkový voltmetr "},
        {Form1->rukovidigitlnvoltmmetrV11, "digitální i ručkový  voltmetr"},
        {Form1->jendigitlnvoltmetrV11, "jen digitální voltmetr"},
        {Form1->rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1,
         "ručkový voltrmetr a digitální měřič frekvence generátoru G1"},
        {Form1->rukovvoltmetrsnulouvlevoadigitlnmifrekvence1,
         "ručkový voltrmetr a digitální měřič frekvence"},
        {Form1->digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1,
         "digitální voltrmetr a digitální měřič frekvence generátoru G1"},
        {Form1->digitlnvoltmetrV1adigitlnmifrekvence1,
         "digitální voltrmetr a digitální měřič frekvence"},
        {Form1->volbarozsah1, "volba rozsahů"},
        {Form1->automatick1, "automatická"},
        {Form1->manuln1, "manuální"},
        {Form1->N100mV1, "2 mA"},
        {Form1->N200mV1, "5 mA"},
        {Form1->N05V1, "10 mA"},
        {Form1->N1V1, "20 mA"},
        {Form1->N2V1, "50 mA"},
        {Form1->N5V1, "100 mA"},
        {Form1->N200mA1, "200 mA"},
        {Form1->zobrazenmixnhopultu1, "zobrazení mixážního pultu"},
        {Form1->test1, "test"},
    };
    for (auto [item, caption] : items)
        EXPECT_EQ(item->Caption(), caption) << item->Name();
    EXPECT_EQ(Form1->Panel2->Caption(), "mT");
    EXPECT_EQ(Form1->Panel3->Caption(), "-V");
    // Panel9 and Panel10 carry these texts from the layout while they are hidden; a cycle in a
    // mode that uses them replaces them.
    EXPECT_EQ(Form1->Panel9->Caption(), "10000Hz");
    EXPECT_EQ(Form1->Panel10->Caption(), " 25.3");
    EXPECT_EQ(Form1->Panel5->Caption(), "Panel5");
    // No number follows yet, although the bar already stands at 100: the factor is written once a
    // calibration is applied, as in "konstanta = 1.00".
    EXPECT_EQ(Form1->Edit1->Text(), "konstanta = ");
    EXPECT_EQ(Form1->Button1->Caption(), "zavřít");
    EXPECT_EQ(Form1->ScrollBar1->Position(), 100);
}

// Calls Click() on one item for each of the three disabled menus and counts how often a handler is
// reached. The test menu is the one that must stay enabled.
TEST_F(MainWindowLayout, DisabledMenusDoNothing)
{
    int clicks = 0;
    auto count = [&clicks](TObject*) { ++clicks; };
    for (TMenuItem* item : {Form1->jen1, Form1->N100mV1, Form1->zobrazenmixnhopultu1}) {
        // The real handler is saved and put back after the click. The counting handler refers to
        // the local clicks, so leaving it bound would let a later click write to a variable that
        // no longer exists.
        TNotifyEvent bound = item->OnClick;
        item->OnClick = count;
        item->Click();
        item->OnClick = bound;
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(Form1->volbapstroj1->Enabled());
    EXPECT_FALSE(Form1->volbarozsah1->Enabled());
    EXPECT_FALSE(Form1->zobrazenmixnhopultu1->Enabled());
    EXPECT_TRUE(Form1->test1->Enabled());
}

TEST_F(MainWindowLayout, ControlsSitWhereTheLayoutPutsThem)
{
    // The numbers are left, top, width and height: Panel1 starts at 320 and is 163 high, so it
    // ends at 483.
    const std::pair<TControl*, TBounds> places[] = {
        {Form1->Image1, {0, 0, 800, 330}},    {Form1->Panel1, {0, 320, 798, 163}},
        {Form1->Panel4, {8, 12, 361, 130}},   {Form1->Panel9, {8, 8, 425, 110}},
        {Form1->Panel2, {432, 12, 340, 130}}, {Form1->Panel10, {0, 4, 800, 321}},
        {Form1->Panel5, {0, 8, 801, 17}},     {Form1->ScrollBar1, {72, 0, 601, 16}},
        {Form1->Edit1, {672, 0, 121, 21}},    {Form1->Button1, {0, 0, 75, 17}},
    };
    for (auto [control, b] : places) {
        // A named copy is needed because std::tie binds only to lvalues. Comparing the tied
        // members checks all four values in one expectation per control.
        TBounds got = control->Bounds();
        EXPECT_EQ(std::tie(got.Left, got.Top, got.Width, got.Height),
                  std::tie(b.Left, b.Top, b.Width, b.Height));
    }
}

// Defined last: closing ends the application for good.

} // namespace
