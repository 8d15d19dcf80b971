// The stored layout of the main window: every control with its place, look
// and caption, and the menu with its items.
#pragma once

#include "platform/Controls.h"
#include "platform/Menus.h"

#include <vector>

namespace Layout
{

inline constexpr const char* Caption =
    "TALVEK-TESLAMETR pro zvukovou kartu AUDIGI vstup LINE IN VORNHALL";
inline constexpr TBounds StoredBounds{279, 256, 791, 546}; // position and client size
extern const TFont WindowFont;

extern const TBounds Image1;
extern const TPanelDescription Panel1;
extern const TPanelDescription Panel3;
extern const TPanelDescription Panel4;
extern const TPanelDescription Panel9;
extern const TPanelDescription Panel2;
extern const TPanelDescription Panel10;
extern const TPanelDescription Panel5;
extern const TScrollBarDescription ScrollBar1;
extern const TEditDescription Edit1;
extern const TButtonDescription Button1;
extern const std::vector<TMenuItemDescription> MainMenu1;

} // namespace Layout
