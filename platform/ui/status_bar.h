// A status bar of keyed panels in a fixed order. Each panel shows its text, or its picture instead
// while it has one; a hidden panel gives its room to the others. Panel widths are in twips and fixed,
// as a panel's text does not resize it.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;

namespace q5::ui {

struct StatusPanelDesign {
  std::string key;
  int widthTwips = 1440;
};

class KeyedStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // Keys must be distinct and not empty (std::invalid_argument otherwise).
  explicit KeyedStatusBar(const std::string& name, const std::vector<StatusPanelDesign>& panels,
                          QWidget* parent = nullptr);

  // The keys, left to right.
  std::vector<std::string> Keys() const;
  bool HasPanel(const std::string& key) const;

  // Every accessor below throws std::out_of_range for a key the bar does not have.
  std::string PanelText(const std::string& key) const;
  void SetPanelText(const std::string& key, const std::string& text);

  bool PanelVisible(const std::string& key) const;
  void SetPanelVisible(const std::string& key, bool visible);

  // A null image removes the picture.
  QImage PanelPicture(const std::string& key) const;
  void SetPanelPicture(const std::string& key, const QImage& picture);

  int PanelWidth(const std::string& key) const;  // twips
  void SetPanelWidth(const std::string& key, int widthTwips);

  // The panel's widget (objectName = the key), for layout and tests.
  QLabel* Panel(const std::string& key) const;

 private:
  struct Entry {
    std::string key;
    QLabel* label = nullptr;
    std::string text;
    QImage picture;
    int widthTwips = 0;
  };
  const Entry& Find(const std::string& key) const;
  Entry& Find(const std::string& key);
  static void Show(Entry& entry);

  std::vector<Entry> entries_;
};

// `text` drawn on a canvas of `size` pixels cleared to `background`: at the top, horizontally centred
// (left edge (width - text width) / 2, so a text wider than the canvas loses both ends). An empty
// size gives a null image.
QImage CenteredTextImage(const QString& text, QSize size, const QFont& font, const QColor& foreground,
                         const QColor& background);

}  // namespace q5::ui
