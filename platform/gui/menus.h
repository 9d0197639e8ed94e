#pragma once

#include <QAction>
#include <QMenu>

#include <functional>
#include <map>

class QActionGroup;

// A menu item whose click handler runs inside the application's error handling.
class TMenuItem : public QAction {
public:
    TMenuItem(QObject* parent, const QString& caption);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    std::function<void(QObject* sender)> OnClick;
};

// A menu whose items run their handlers inside the application's error handling.
class TMenu : public QMenu {
public:
    explicit TMenu(QWidget* parent, const QString& title = QString()) : QMenu(title, parent) {}

    TMenuItem* AddItem(const QString& caption);
    // An item with a check mark that its click toggles.
    TMenuItem* AddCheckItem(const QString& caption);
    // One of a group of items of which exactly one is checked.
    TMenuItem* AddRadioItem(const QString& caption, int group);
    // A submenu, owned by this menu.
    TMenu* AddSubmenu(const QString& caption);

private:
    std::map<int, QActionGroup*> groups_;
};

// A context menu for one control: it opens on a right click on the control, and by the keyboard's
// menu key (or Shift+F10) anywhere in the control's window, as desktop programs do.
class TPopupMenu : public TMenu {
public:
    // Attaches the menu to `control`, which owns it.
    explicit TPopupMenu(QWidget* control);

    // Shows the menu at `global` without waiting for it to close.
    void Popup(QPoint global);
    // Called before the menu shows, to bring its items up to date.
    std::function<void()> OnPopup;
};
