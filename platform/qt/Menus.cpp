/*
 * Builds a tree of menu items on Qt actions and menus, starting from a root that stands for the
 * form's menu bar. Each constructor hooks its action into the parent, then makes its children from
 * the nested descriptions, so the tree grows from the top down and is taken apart from the bottom
 * up.
 */
#include "platform/qt/QtInternals.h"

namespace
{

QFont ItemFont(bool Default)
{
    QFont font = QApplication::font("QMenu");
    font.setBold(Default);
    return font;
}

} // namespace

TMenuItem::TMenuItem(TMenuItem& Parent, const TMenuItemDescription& Description)
    : ItemName(Description.Name), ParentItem(&Parent), impl(std::make_unique<Impl>())
{
    const QString caption = QString::fromStdString(Description.Caption);
    if (!Description.Items.empty()) {
        // An item with children uses the action its menu brings along; a leaf makes its own. The
        // destructor relies on this split.
        impl->Menu = new QMenu(caption);
        impl->Action = impl->Menu->menuAction();
    } else {
        impl->Action = new QAction(caption);
    }
    if (Parent.impl->MenuBar != nullptr)
        Parent.impl->MenuBar->addAction(impl->Action);
    else
        Parent.impl->Menu->addAction(impl->Action);
    impl->Action->setEnabled(Description.Enabled);
    IsDefault = Description.Default;
    impl->Action->setFont(ItemFont(IsDefault));
    QObject::connect(impl->Action, &QAction::triggered, [this] { Click(); });
    // Must come after the action and menu are set, since each child adds itself to this item's
    // menu.
    for (const TMenuItemDescription& item : Description.Items)
        Children.push_back(std::make_unique<TMenuItem>(*this, item));
}

TMenuItem::TMenuItem(std::unique_ptr<Impl> Root, const std::vector<TMenuItemDescription>& Items)
    : ParentItem(nullptr), impl(std::move(Root))
{
    for (const TMenuItemDescription& item : Items)
        Children.push_back(std::make_unique<TMenuItem>(*this, item));
}

TMenuItem::~TMenuItem()
{
    // Children go first, while the menu holding their actions still exists.
    Children.clear();
    // The menu deletes its own action, so deleting both would free it twice. The root has neither,
    // and its bar stays with the window.
    if (impl->Menu != nullptr)
        delete impl->Menu;
    else
        delete impl->Action;
}

std::string TMenuItem::Caption() const
{
    // The root has no action, hence the empty caption.
    return impl->Action ? impl->Action->text().toStdString() : std::string();
}

void TMenuItem::ShowDefault(bool Default)
{
    // Changes the font alone; IsDefault keeps its value.
    if (impl->Action)
        impl->Action->setFont(ItemFont(Default));
}

bool TMenuItem::Enabled() const
{
    return impl->Action == nullptr || impl->Action->isEnabled();
}

void TMenuItem::SetEnabled(bool Enabled)
{
    if (impl->Action)
        impl->Action->setEnabled(Enabled);
}

TMainMenu::TMainMenu(TForm& Form, const std::vector<TMenuItemDescription>& Items)
{
    auto bar = std::make_unique<TMenuItem::Impl>();
    // Qt creates the window's menu bar on the first call and keeps owning it.
    bar->MenuBar = Form.Internals().Window->menuBar();
    Root.reset(new TMenuItem(std::move(bar), Items));
}

TMainMenu::~TMainMenu() = default;
