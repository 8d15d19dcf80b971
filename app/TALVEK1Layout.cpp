/*
 * Holds the main window's layout as constants, from which TForm1's constructor builds the
 * controls. Bounds are left, top, width and height, counted from the parent given there, so a
 * panel's place depends on which control it is put on. The visibility stored for the displays
 * lasts only until FormCreate and SetMode choose the panels of a display mode. The menu items'
 * names are the keys by which the constructor finds them.
 */
#include "app/TALVEK1Layout.h"

namespace Layout
{

// Has to stay above the panels: the constants of one file are initialised in order, and Panel1,
// Panel5 and Edit1 take their font from this one.
const TFont WindowFont{"MS Sans Serif", -11, 0, clWindowText, false, DEFAULT_CHARSET};

namespace
{

// The digital displays: sunken, both bevels lowered, black faces.
TPanelDescription Display(TBounds Bounds, int Bevel, const char* Caption, TFont Font, bool Visible)
{
    return {Bounds, bsSingle, bvLowered, bvLowered, Bevel, Bevel, clBlack, Caption, Font, Visible};
}

} // namespace

const TBounds Image1{0, 0, 800, 330};

// Starts at 320 while the image ends at 330, so the two overlap by ten rows.
const TPanelDescription Panel1{{0, 320, 798, 163}, bsSingle, bvRaised, bvNone, 1, 0, clTeal, "",
                               WindowFont,         true};
const TPanelDescription Panel3 =
    Display({0, 8, 0, 153}, 2, "-V", {"Arial Narrow CE", -133, 0, clYellow, true}, false);
const TPanelDescription Panel4 =
    Display({8, 12, 361, 130}, 2, "", {"Arial", -123, 0, clAqua, true}, false);
// Lies on Panel4, so hiding Panel4 hides it too. RecordCycle reads the frequency back from its
// caption.
const TPanelDescription Panel9{{8, 8, 425, 110},
                               bsNone,
                               bvNone,
                               bvNone,
                               1,
                               2,
                               clTeal,
                               "10000Hz",
                               {"Arial", -123, 0, clAqua, true},
                               true};
// The Symbol font draws m as a Greek mu, so the caption is seen as microtesla; in an ordinary font
// it would read millitesla.
const TPanelDescription Panel2 =
    Display({432, 12, 340, 130}, 2, "mT", {"Symbol", -93, 0, clAqua, true, SYMBOL_CHARSET}, true);
const TPanelDescription Panel10 =
    Display({0, 4, 800, 321}, 3, " 25.3", {"Arial", -267, 0, clAqua, true}, false);
// The strip for the calibration, hidden until test1Click shows it; Button1Click hides it again.
const TPanelDescription Panel5{{0, 8, 801, 17}, bsNone,   bvRaised,   bvNone, 1, 0,
                               clBtnFace,       "Panel5", WindowFont, false};
// 50 to 150 with 100 at the start: ScrollBar1Change divides by 100, giving factors of 0.50 to
// 1.50. CalibrationPosition refuses positions outside the same limits, so both must change
// together.
const TScrollBarDescription ScrollBar1{{72, 0, 601, 16}, 50, 150, 100, 0, 1, 1};
// Only the label; ScrollBar1Change replaces the whole text with label and factor.
const TEditDescription Edit1{{672, 0, 121, 21}, clAqua, "konstanta = ", WindowFont};
// Central European, for the "ř": a Western system's "MS Sans Serif" lacks it.
const TButtonDescription Button1{
    {0, 0, 75, 17}, "zavřít", {"MS Sans Serif", -11, 0, clWindowText, true, EASTEUROPE_CHARSET}};

// Captions exactly as shown, trailing and double blanks included.
const std::vector<TMenuItemDescription> MainMenu1 = {
    {"volbapstroj1",
     "volba přístrojů   ",
     true,
     false,
     {
         {"jen1", "jen ručkový voltmetr ", false, true, {}},
         {"rukovidigitlnvoltmmetrV11", "digitální i ručkový  voltmetr", true, true, {}},
         {"jendigitlnvoltmetrV11", "jen digitální voltmetr", false, true, {}},
         {"rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1",
          "ručkový voltrmetr a digitální měřič frekvence generátoru G1",
          false,
          true,
          {}},
         {"rukovvoltmetrsnulouvlevoadigitlnmifrekvence1",
          "ručkový voltrmetr a digitální měřič frekvence",
          false,
          true,
          {}},
         {"digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1",
          "digitální voltrmetr a digitální měřič frekvence generátoru G1",
          false,
          true,
          {}},
         {"digitlnvoltmetrV1adigitlnmifrekvence1",
          "digitální voltrmetr a digitální měřič frekvence",
          false,
          true,
          {}},
     }},
    {"volbarozsah1",
     "volba rozsahů",
     false,
     false,
     {
         {"automatick1", "automatická", false, true, {}},
         {"manuln1",
          "manuální",
          false,
          true,
          {
              {"N100mV1", "2 mA", false, true, {}},
              {"N200mV1", "5 mA", false, true, {}},
              {"N05V1", "10 mA", false, true, {}},
              {"N1V1", "20 mA", false, true, {}},
              {"N2V1", "50 mA", false, true, {}},
              {"N5V1", "100 mA", false, true, {}},
              {"N200mA1", "200 mA", false, true, {}},
          }},
     }},
    {"zobrazenmixnhopultu1", "zobrazení mixážního pultu", false, false, {}},
    {"test1", "test", false, true, {}},
};

} // namespace Layout
