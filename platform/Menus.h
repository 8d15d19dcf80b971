// The main menu and its items.
#pragma once

#include "platform/Classes.h"

#include <memory>
#include <string>
#include <vector>

class TForm;

struct TMenuItemDescription {
    std::string Name;
    std::string Caption;
    bool Default = false;
    bool Enabled = true;
    std::vector<TMenuItemDescription> Items;
};

class TMenuItem : public TObject
{
public:
    TMenuItem(TMenuItem& Parent, const TMenuItemDescription& Description);
    ~TMenuItem() override;

    const std::string& Name() const { return ItemName; }
    std::string Caption() const;
    // The default item is drawn in bold; marking one clears its siblings.
    bool Default() const { return IsDefault; }
    void SetDefault(bool Default);
    bool Enabled() const;
    void SetEnabled(bool Enabled);
    // Chooses the item as the user would: nothing happens when it, or a
    // menu above it, is disabled.
    void Click();

    TMenuItem* Parent() const { return ParentItem; }
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return Children; }
    TMenuItem* Find(const std::string& Name);

    TNotifyEvent OnClick;

    struct Impl;
    Impl& Internals() { return *impl; }

private:
    friend class TMainMenu;
    // The root of a main menu, holding its top-level items.
    TMenuItem(std::unique_ptr<Impl> Root, const std::vector<TMenuItemDescription>& Items);
    // Draws the item in bold, or no longer.
    void ShowDefault(bool Default);

    std::string ItemName;
    bool IsDefault = false;
    TMenuItem* ParentItem;
    std::vector<std::unique_ptr<TMenuItem>> Children;
    std::unique_ptr<Impl> impl;
};

// The form's menu bar; its top-level items are the children of Items.
class TMainMenu : public TObject
{
public:
    TMainMenu(TForm& Form, const std::vector<TMenuItemDescription>& Items);
    ~TMainMenu() override;
    TMenuItem* Find(const std::string& Name);
    TMenuItem& Items() { return *Root; }

private:
    std::unique_ptr<TMenuItem> Root;
};
