// What menu items do the same way on every platform: the exclusive default
// mark, choosing an item and finding one by name.
#include "platform/Menus.h"

void TMenuItem::SetDefault(bool Default)
{
    if (Default && ParentItem != nullptr)
        for (auto& sibling : ParentItem->Children)
            if (sibling.get() != this)
                sibling->SetDefault(false);
    IsDefault = Default;
    ShowDefault(Default);
}

void TMenuItem::Click()
{
    for (TMenuItem* item = this; item != nullptr; item = item->ParentItem)
        if (!item->Enabled())
            return;
    if (OnClick)
        OnClick(this);
}

TMenuItem* TMenuItem::Find(const std::string& Name)
{
    if (ItemName == Name)
        return this;
    for (auto& child : Children)
        if (TMenuItem* found = child->Find(Name))
            return found;
    return nullptr;
}

TMenuItem* TMainMenu::Find(const std::string& Name)
{
    return Root->Find(Name);
}
