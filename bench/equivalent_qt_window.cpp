// The fair measure for startup_process_bench: an ordinary toolkit window written the plain way, with
// the program's first frame: the same menu tree (the program's own table, built item by item with
// the toolkit's menus), the command row, the spectrum plot with its cursor line and its energy
// scale, and a status bar of 11 panels (those the program's first frame shows shown), at the
// program's first size.
//
//   equivalent_qt_window [--spectrum] [width height]
//
// Without --spectrum the plot is empty, as at a first start; with it the plot shows a 2048-channel
// spectrum, a line through one point per pixel column, and the command row and the status bar show
// the texts of a reopened sample. The size is 1012 by 661 unless given.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "main_window/qv_pilot.h"

namespace {

constexpr int kChannels = 2048;
constexpr double kKeVPerChannel = 0.02;

// A spectrum of a few lines over a falling background, as an alloy's looks.
std::vector<double> SampleCounts() {
  struct Peak {
    double keV, height, width;
  };
  const Peak peaks[] = {{6.40, 9000, 0.07}, {7.06, 1500, 0.07}, {8.05, 6000, 0.075}, {8.90, 1000, 0.08},
                        {20.2, 700, 0.12},  {22.1, 2500, 0.13}, {24.9, 500, 0.14}};
  std::vector<double> counts(kChannels);
  for (int c = 0; c < kChannels; ++c) {
    const double e = c * kKeVPerChannel;
    double n = 300.0 * std::exp(-e / 8.0);
    for (const Peak& p : peaks) n += p.height * std::exp(-0.5 * std::pow((e - p.keV) / p.width, 2));
    counts[static_cast<std::size_t>(c)] = n;
  }
  return counts;
}

// The plot: a white picture with the cursor line and, when there are counts, the spectrum as a line
// through one point per pixel column.
class Plot : public QWidget {
 public:
  explicit Plot(std::vector<double> counts) : counts_(std::move(counts)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(100);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(50, height() - 50, 50, height());
    if (counts_.empty()) return;
    double top = 0;
    for (const double n : counts_) top = std::max(top, n);
    const double perPixel = static_cast<double>(counts_.size()) / std::max(1, width());
    QPolygonF line;
    for (int x = 0; x < width(); ++x) {
      const double n = counts_[std::min(counts_.size() - 1, static_cast<std::size_t>(x * perPixel))];
      line << QPointF(x, height() - 1 - n / top * (height() - 60));
    }
    painter.setPen(Qt::red);
    painter.drawPolyline(line);
  }

 private:
  std::vector<double> counts_;
};

// The energy scale under the plot: a tick every 50 pixels, a bold label in keV under every second.
class EnergyScale : public QWidget {
 public:
  EnergyScale() {
    setFixedHeight(28);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    const double keVPerPixel = kChannels * kKeVPerChannel / std::max(1, width());
    for (int x = 50; x < width(); x += 50) {
      painter.drawLine(x, 0, x, 5);
      if (x % 100 == 0) painter.drawText(x - 12, height() - 6, QString::number(x * keVPerPixel, 'f', 2));
    }
  }
};

QPixmap Disc(const QColor& color, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(2.5, 2.5, size - 5.0, size - 5.0));
  return pixmap;
}

QPixmap Triangle(bool up, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(QColor(192, 192, 192));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  const double a = size * 0.25;
  const double b = size * 0.75;
  painter.drawPolygon(up ? QPolygonF({QPointF(a, b), QPointF(size / 2.0, a), QPointF(b, b)})
                         : QPolygonF({QPointF(a, a), QPointF(size / 2.0, b), QPointF(b, a)}));
  return pixmap;
}

// The menu tree, item by item: menus where an item has items under it, actions elsewhere. The
// items by their names.
std::map<std::string, QAction*> AddMenus(QMenuBar& bar) {
  const auto table = q5::app::QvPilotMenuTable();
  std::map<std::string, int> children;
  for (const q5::ui::MenuEntry& e : table) ++children[std::string(e.parent)];
  std::map<std::string, QMenu*> menus;
  std::map<std::string, QAction*> items;
  for (const q5::ui::MenuEntry& e : table) {
    std::string name(e.name);
    if (e.index >= 0) name += "(" + std::to_string(e.index) + ")";
    const QString caption = QString::fromUtf8(e.caption.data(), static_cast<qsizetype>(e.caption.size()));
    QMenu* parent = e.parent.empty() ? nullptr : menus[std::string(e.parent)];
    QAction* action = nullptr;
    if (children.count(name) != 0) {
      QMenu* menu = parent != nullptr ? parent->addMenu(caption) : bar.addMenu(caption);
      menus[name] = menu;
      action = menu->menuAction();
    } else if (e.caption == "-") {
      action = parent->addSeparator();
    } else {
      action = parent != nullptr ? parent->addAction(caption) : bar.addAction(caption);
    }
    action->setCheckable(e.checkable);
    action->setVisible(e.visible);
    action->setEnabled(e.enabled);
    items[name] = action;
  }
  return items;
}

class Window : public QMainWindow {
 public:
  explicit Window(bool spectrum) {
    setWindowTitle("Q5KORU");
    // As the program shows them before a file names them.
    std::map<std::string, QAction*> items = AddMenus(*menuBar());
    for (const char* blank : {"M1Conc", "MSort"}) {
      items[blank]->setText("    ");
      items[blank]->setEnabled(false);
    }

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    // Start shows once connected; its place is kept.
    auto* start = new QPushButton("&Start");
    QSizePolicy keep = start->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    start->setSizePolicy(keep);
    start->hide();
    row->addWidget(start);
    row->addWidget(new QPushButton("Clea&r"));
    auto* overlay = new QComboBox;
    overlay->addItems({"A", "B", "A/B", "B/A"});
    row->addWidget(overlay);
    const int image = 25;
    for (const bool up : {true, true, false, false, true}) {
      auto* button = new QToolButton;
      button->setAutoRaise(true);
      button->setIcon(QIcon(Triangle(up, image)));
      button->setIconSize(QSize(image, image));
      row->addWidget(button);
    }
    auto* connect = new QToolButton;
    connect->setAutoRaise(true);
    connect->setIcon(QIcon(Disc(Qt::red, image)));
    connect->setIconSize(QSize(image, image));
    row->addWidget(connect);
    row->addWidget(new QLabel(spectrum ? "DEMO" : "INST FILE #"));
    row->addWidget(new QLineEdit(spectrum ? "demo" : ""));
    row->addWidget(new QLabel(spectrum ? "ZEL  (.PDZ 40.00kV, 15.00\u00b5A)" : ""), 1);
    column->addLayout(row);
    column->addWidget(new Plot(spectrum ? SampleCounts() : std::vector<double>()), 1);
    column->addWidget(new EnergyScale);
    setCentralWidget(central);

    // The 11 panels of the status bar, those with a text shown.
    const std::vector<const char*> panels =
        spectrum ? std::vector<const char*>{"Cnt:0",           "LSec:30.00", "",          "Chan:3.825",
                                            "Kev:0.0765",      "Det:-25.0C", "Amb:86.5F", "Raw:42,129.00",
                                            "Valid:40,023.00", "",           ""}
                 : std::vector<const char*>{"Cnt:0", "", "", "Chan:101.186", "Kev:2.0237", "", "", "", "", "", ""};
    for (const char* text : panels) {
      auto* panel = new QLabel(text);
      panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance("Valid:888,888.88") + 8);
      panel->setVisible(*text != 0);
      statusBar()->addWidget(panel);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  bool spectrum = false;
  std::vector<int> size;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--spectrum") == 0) {
      spectrum = true;
    } else {
      size.push_back(std::atoi(argv[i]));
    }
  }
  Window window(spectrum);
  window.resize(size.size() == 2 ? size[0] : 1012, size.size() == 2 ? size[1] : 661);
  window.show();
  return QApplication::exec();
}
