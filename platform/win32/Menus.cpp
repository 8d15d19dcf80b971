// The main menu as a menu bar of the form's window with its popups.
#include "platform/win32/Internals.h"

#include <map>

namespace
{

// Numbers are only counted up and not given out again, so the number of a destroyed item finds
// nothing in Commands.
UINT NextCommand = 100;
std::map<UINT, TMenuItem*> Commands;

} // namespace

bool HandleMenuCommand(UINT Command)
{
    auto found = Commands.find(Command);
    if (found == Commands.end())
        return false;
    found->second->Click();
    return true;
}

TMenuItem::TMenuItem(TMenuItem& Parent, const TMenuItemDescription& Description)
    : ItemName(Description.Name), ParentItem(&Parent), impl(std::make_unique<Impl>())
{
    impl->Parent = Parent.impl->Menu;
    impl->Form = Parent.impl->Form;
    // The count before the append is the index the new item gets: 3 in a menu that already holds
    // three.
    impl->Position = UINT(GetMenuItemCount(impl->Parent));
    UINT flags = MF_STRING | (Description.Enabled ? MF_ENABLED : MF_GRAYED);
    UINT_PTR id;
    if (!Description.Items.empty()) {
        impl->Menu = CreatePopupMenu();
        flags |= MF_POPUP;
        // With MF_POPUP the system takes the popup's handle where a command number would stand, so
        // such an item has no entry in Commands.
        id = reinterpret_cast<UINT_PTR>(impl->Menu);
    } else {
        impl->Command = NextCommand++;
        Commands[impl->Command] = this;
        id = impl->Command;
    }
    AppendMenuW(impl->Parent, flags, id, Wide(Description.Caption).c_str());
    IsDefault = Description.Default;
    if (IsDefault)
        ShowDefault(true);
    // Last, because each child reads this item's Menu and Form as it is built and appends itself
    // there.
    for (const TMenuItemDescription& item : Description.Items)
        Children.push_back(std::make_unique<TMenuItem>(*this, item));
}

// The root stands for the menu bar itself: its Parent stays null, which the other methods take as
// having no caption or state to read or set.
TMenuItem::TMenuItem(std::unique_ptr<Impl> Root, const std::vector<TMenuItemDescription>& Items)
    : ParentItem(nullptr), impl(std::move(Root))
{
    for (const TMenuItemDescription& item : Items)
        Children.push_back(std::make_unique<TMenuItem>(*this, item));
}

TMenuItem::~TMenuItem()
{
    Children.clear();
    if (impl->Command != 0)
        Commands.erase(impl->Command);
    // The popups go with the menu bar that holds them.
    if (ParentItem == nullptr) {
        // A bar still on a living window is taken off first, so that the window is not left with a
        // destroyed menu.
        if (IsWindow(impl->Form) && GetMenu(impl->Form) == impl->Menu)
            SetMenu(impl->Form, nullptr);
        DestroyMenu(impl->Menu);
    }
}

std::string TMenuItem::Caption() const
{
    if (impl->Parent == nullptr)
        return {};
    wchar_t text[256];
    // The 256 includes the closing null, so a longer caption comes back cut to 255 characters.
    const int length = GetMenuStringW(impl->Parent, impl->Position, text, 256, MF_BYPOSITION);
    return Utf8(std::wstring(text, length));
}

void TMenuItem::ShowDefault(bool Default)
{
    if (impl->Parent == nullptr)
        return;
    // The system draws the one default item of a menu in bold.
    if (Default)
        SetMenuDefaultItem(impl->Parent, impl->Position, TRUE);
    else if (GetMenuDefaultItem(impl->Parent, TRUE, GMDI_USEDISABLED) == impl->Position)
        SetMenuDefaultItem(impl->Parent, UINT(-1), TRUE);
}

bool TMenuItem::Enabled() const
{
    if (impl->Parent == nullptr)
        return true;
    // A failed call returns all bits set, so an item that cannot be found reads as disabled.
    const UINT state = GetMenuState(impl->Parent, impl->Position, MF_BYPOSITION);
    return (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

void TMenuItem::SetEnabled(bool Enabled)
{
    if (impl->Parent == nullptr)
        return;
    EnableMenuItem(impl->Parent, impl->Position,
                   MF_BYPOSITION | (Enabled ? MF_ENABLED : MF_GRAYED));
    // Only items directly in the bar are on show all the time; a popup is drawn when it opens.
    if (ParentItem->ParentItem == nullptr)
        DrawMenuBar(impl->Form);
}

TMainMenu::TMainMenu(TForm& Form, const std::vector<TMenuItemDescription>& Items)
{
    auto bar = std::make_unique<TMenuItem::Impl>();
    bar->Menu = CreateMenu();
    bar->Form = Form.Internals().Window;
    // Read now, since bar is null once it has been moved into the root.
    HMENU menu = bar->Menu;
    Root.reset(new TMenuItem(std::move(bar), Items));
    SetMenu(Form.Internals().Window, menu);
}

TMainMenu::~TMainMenu() = default;
