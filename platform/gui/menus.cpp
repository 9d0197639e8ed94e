/*
 * Builds menus whose clicks and openings reach callbacks held in public members. The callbacks are
 * looked up when the signal arrives, so a caller may set or change them after building the menu,
 * and an unset one is skipped. Submenus, radio groups and the items a menu adds are its children,
 * so Qt deletes them with it.
 */
#include "menus.h"

#include "application.h"

#include <QActionGroup>
#include <QKeySequence>

TMenuItem::TMenuItem(QObject* parent, const QString& caption) : QAction(caption, parent) {
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick)
            TApplication::Dispatch([this] { OnClick(this); });
    });
}

// The control must already sit in its final window, since the keyboard shortcut goes to whatever
// window() returns now.
TPopupMenu::TPopupMenu(QWidget* control) : TMenu(control) {
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (OnPopup)
            OnPopup();
    });
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](QPoint at) { Popup(control->mapToGlobal(at)); });
    // The control takes no keyboard focus, so the window's menu key opens its menu.
    auto* key = new QAction(control->window());
    key->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    key->setShortcutContext(Qt::WindowShortcut);
    connect(key, &QAction::triggered, this,
            [this, control] { Popup(control->mapToGlobal(control->rect().center())); });
    control->window()->addAction(key);
}

TMenuItem* TMenu::AddItem(const QString& caption) {
    auto* item = new TMenuItem(this, caption);
    addAction(item);
    return item;
}

TMenuItem* TMenu::AddCheckItem(const QString& caption) {
    TMenuItem* item = AddItem(caption);
    item->setCheckable(true);
    return item;
}

TMenuItem* TMenu::AddRadioItem(const QString& caption, int group) {
    TMenuItem* item = AddCheckItem(caption);
    // operator[] yields a null pointer for a number not yet used in this menu, which creates the
    // group; later items with that number join it.
    QActionGroup*& actions = groups_[group];
    if (!actions) {
        actions = new QActionGroup(this);
        actions->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    actions->addAction(item);
    return item;
}

TMenu* TMenu::AddSubmenu(const QString& caption) {
    auto* menu = new TMenu(this, caption);
    addMenu(menu);
    return menu;
}

void TPopupMenu::Popup(QPoint global) {
    popup(global);
}
