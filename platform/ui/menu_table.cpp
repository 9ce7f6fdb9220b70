#include "platform/ui/menu_table.h"

#include <QKeySequence>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QStyleOptionMenuItem>

#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "platform/ui/chosen_command.h"

namespace q5::ui {

namespace {

constexpr std::string_view kSeparatorCaption = "-";

// Some styles write a separator's text beside its line, as a heading. A separator's caption is the
// "-" that made it one, so the table's menus draw their separators without their text (the action
// keeps it, and reads back as the program set it).
class TableMenu : public QMenu {
 public:
  TableMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
    QMenu::initStyleOption(option, action);
    if (action != nullptr && action->isSeparator()) option->text.clear();
  }
};

// The toolkit gives a mnemonic that two items of the bar share (a shown "&File" and a hidden
// "&FP") to each in turn, so every second Alt+F would open the hidden menu: nothing shows and the
// keys meant for the menu go on to the window. The bar opens the first shown, enabled item with
// that mnemonic instead, every time; a mnemonic only hidden or disabled items have opens nothing.
class BarMnemonics : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Shortcut) return QObject::eventFilter(watched, event);
    auto* bar = qobject_cast<QMenuBar*>(watched);
    if (bar == nullptr) return false;
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    for (QAction* action : bar->actions()) {
      if (!action->isVisible() || !action->isEnabled() || QKeySequence::mnemonic(action->text()) != key) continue;
      if (action->menu() != nullptr) {
        bar->setActiveAction(action);
      } else {
        action->trigger();
      }
      return true;
    }
    return true;
  }
};

}  // namespace

std::string MenuTable::ItemName(std::string_view name, int index) {
  std::string full(name);
  if (index >= 0) full += "(" + std::to_string(index) + ")";
  return full;
}

MenuTable::MenuTable(QMenuBar& bar, std::span<const MenuEntry> entries) {
  bar.installEventFilter(new BarMnemonics(&bar));
  std::unordered_set<std::string> parents;
  for (const MenuEntry& e : entries) {
    if (!e.parent.empty()) parents.emplace(e.parent);
  }
  items_.reserve(entries.size());
  for (const MenuEntry& e : entries) {
    const std::string name = ItemName(e.name, e.index);
    if (e.name.empty() || byName_.count(name) != 0) {
      throw std::invalid_argument("Menu table: item name \"" + name + "\" is empty or repeated");
    }
    QMenu* parentMenu = nullptr;
    if (!e.parent.empty()) {
      auto found = byName_.find(std::string(e.parent));
      if (found == byName_.end()) {
        throw std::invalid_argument("Menu table: item \"" + name + "\" comes before its parent \"" +
                                    std::string(e.parent) + "\"");
      }
      parentMenu = items_[found->second].menu;
    }
    const QString caption = QString::fromUtf8(e.caption.data(), static_cast<qsizetype>(e.caption.size()));
    const QString objectName = QString::fromStdString(name);

    Item item{name, std::string(e.parent), nullptr, nullptr, e.visible, e.enabled, e.checked, {}};
    if (parents.count(name) != 0) {
      item.menu = parentMenu != nullptr ? new TableMenu(caption, parentMenu) : new TableMenu(caption, &bar);
      item.menu->setObjectName(objectName);
      item.action = item.menu->menuAction();
      // A menu's own handler runs as it opens, before its items show.
      const std::size_t position = items_.size();
      QObject::connect(item.menu, &QMenu::aboutToShow, item.menu, [this, position] { Clicked(position); });
      if (parentMenu != nullptr) {
        parentMenu->addMenu(item.menu);
      } else {
        bar.addMenu(item.menu);
      }
    } else {
      QWidget* owner = parentMenu != nullptr ? static_cast<QWidget*>(parentMenu) : static_cast<QWidget*>(&bar);
      item.action = new QAction(caption, owner);
      owner->addAction(item.action);
      const std::size_t position = items_.size();
      QObject::connect(item.action, &QAction::triggered, item.action, [this, position] { Clicked(position); });
    }
    item.action->setObjectName(objectName);
    item.action->setSeparator(e.caption == kSeparatorCaption);
    item.action->setCheckable(e.checkable || e.checked);
    item.action->setChecked(e.checked);
    item.action->setVisible(e.visible);
    item.action->setEnabled(e.enabled);
    byName_.emplace(name, items_.size());
    items_.push_back(std::move(item));
  }
}

std::vector<std::string> MenuTable::Items() const {
  std::vector<std::string> names;
  names.reserve(items_.size());
  for (const Item& i : items_) names.push_back(i.name);
  return names;
}

bool MenuTable::Has(const std::string& item) const { return byName_.count(item) != 0; }

const MenuTable::Item& MenuTable::Find(const std::string& item) const {
  auto found = byName_.find(item);
  if (found == byName_.end()) throw std::out_of_range("Element not found: menu item \"" + item + "\"");
  return items_[found->second];
}

MenuTable::Item& MenuTable::Find(const std::string& item) { return const_cast<Item&>(std::as_const(*this).Find(item)); }

QAction* MenuTable::Action(const std::string& item) const { return Find(item).action; }
QMenu* MenuTable::Menu(const std::string& item) const { return Find(item).menu; }
std::string MenuTable::Parent(const std::string& item) const { return Find(item).parent; }

std::string MenuTable::Caption(const std::string& item) const { return Find(item).action->text().toStdString(); }

void MenuTable::SetCaption(const std::string& item, const std::string& caption) {
  Item& i = Find(item);
  const QString text = QString::fromStdString(caption);
  if (i.menu != nullptr) {
    i.menu->setTitle(text);
  } else {
    i.action->setText(text);
  }
  i.action->setSeparator(caption == kSeparatorCaption);
}

bool MenuTable::Visible(const std::string& item) const { return Find(item).visible; }

void MenuTable::SetVisible(const std::string& item, bool visible) {
  Item& i = Find(item);
  i.visible = visible;
  i.action->setVisible(visible);
  // Showing it again gives back the Enabled value the program set meanwhile.
  if (visible) i.action->setEnabled(i.enabled);
}

bool MenuTable::Enabled(const std::string& item) const { return Find(item).enabled; }

void MenuTable::SetEnabled(const std::string& item, bool enabled) {
  Item& i = Find(item);
  i.enabled = enabled;
  i.action->setEnabled(enabled);
}
bool MenuTable::Checked(const std::string& item) const { return Find(item).checked; }

void MenuTable::SetChecked(const std::string& item, bool checked) {
  Item& i = Find(item);
  i.checked = checked;
  if (checked) i.action->setCheckable(true);
  i.action->setChecked(checked);
}

void MenuTable::SetHandler(const std::string& item, std::function<void()> handler) {
  Find(item).handler = std::move(handler);
}

void MenuTable::Clicked(std::size_t position) {
  Item& i = items_[position];
  // Qt has toggled a checkable action on the click; the mark is the program's to set.
  i.action->setChecked(i.checked);
  // A copy: the handler may replace itself.
  const std::function<void()> handler = i.handler;
  if (!handler) return;
  if (i.menu != nullptr) {
    handler();
  } else {
    RunChosenCommand(handler);
  }
}

}  // namespace q5::ui
