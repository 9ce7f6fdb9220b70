// Menus built from one table. Each row is one menu item: its name, caption, the item it hangs under
// (none = the menu bar), its index when it belongs to a control array, and its state after load.
// A row that another row names as parent becomes a menu; the others are commands.
//
// Item names: a plain item is known by its name ("MnExit"); item i of a control array by the name
// and the index in parentheses ("MnComm(0)"). That full name is the action's objectName (and the
// submenu's, for a menu), the key of every accessor below and the parent column's value.
//
// Captions keep the system's convention, which is also Qt's: "&" before a letter marks the access
// key, "&&" shows one ampersand. A caption of "-" makes the item a separator, which shows only its
// line.
//
// Visible and Enabled are independent, as the program sets them (Qt reports a hidden action as
// disabled; the table answers the value last set).
//
// Check marks follow the program, never the click: choosing an item runs its handler and leaves the
// mark as it was, unless the handler changes it.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace q5::ui {

struct MenuEntry {
  std::string_view name{};
  std::string_view caption{};
  std::string_view parent{};  // full name of the parent item; empty = the menu bar
  int index = -1;             // control-array index; -1 = not an array
  bool visible = true;
  bool enabled = true;
  bool checkable = false;  // may carry a check mark (room is kept for it)
  bool checked = false;
};

class MenuTable {
 public:
  // Builds the items into `bar` in table order with the table's captions and states. A row whose
  // name is empty or repeated, or whose parent is not an earlier row, gives std::invalid_argument.
  // The table must not outlive the bar.
  MenuTable(QMenuBar& bar, std::span<const MenuEntry> entries);
  MenuTable(const MenuTable&) = delete;
  MenuTable& operator=(const MenuTable&) = delete;

  static std::string ItemName(std::string_view name, int index);

  // Full names in table order.
  std::vector<std::string> Items() const;
  bool Has(const std::string& item) const;

  // Every accessor below throws std::out_of_range for a name the table does not have.
  QAction* Action(const std::string& item) const;
  QMenu* Menu(const std::string& item) const;  // null for a command or separator
  std::string Parent(const std::string& item) const;

  std::string Caption(const std::string& item) const;
  void SetCaption(const std::string& item, const std::string& caption);
  bool Visible(const std::string& item) const;
  void SetVisible(const std::string& item, bool visible);
  bool Enabled(const std::string& item) const;
  void SetEnabled(const std::string& item, bool enabled);
  bool Checked(const std::string& item) const;
  void SetChecked(const std::string& item, bool checked);

  // The item's click handler (MnExit_Click); choosing the item runs it. A menu's handler runs when
  // the menu is about to show (M1Setup_Click, as the menu opens). A command chosen inside the waits
  // of unattended work (dialogs.h: a link exchange) runs once the work has ended, from the window's
  // loop, so no box it opens runs nested in the exchange.
  void SetHandler(const std::string& item, std::function<void()> handler);

 private:
  struct Item {
    std::string name;
    std::string parent;
    QAction* action = nullptr;
    QMenu* menu = nullptr;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::function<void()> handler;
  };
  const Item& Find(const std::string& item) const;
  Item& Find(const std::string& item);
  void Clicked(std::size_t position);

  std::vector<Item> items_;
  std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace q5::ui
