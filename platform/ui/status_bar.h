// A status bar of keyed panels in a fixed order. Each panel shows its text, or its picture instead
// while it has one; a hidden panel gives its room to the others. Panel widths are in twips and are
// the least a panel takes: a longer text widens its panel rather than run under the next one. Panels
// that do not fit beside each other go on to a further row, so the bar grows in height instead of
// laying one panel over another (heightForWidth gives the height a width needs). A panel whose label
// wraps its words takes a row of its own, the bar's width, on as many lines as its text needs.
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

  // The width all shown panels need side by side in one row, in pixels.
  int OneRowWidth() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The height the bar needs at its width has changed (a panel was shown, hidden or widened).
  void heightNeededChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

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
  // Places the shown panels in rows for `width` when `place` is set; answers the height they take.
  int FlowPanels(int width, bool place) const;
  // After a change of a panel: places them again and tells whether the bar must change its height.
  void PanelsChanged();

  std::vector<Entry> entries_;
};

// `text` drawn on a canvas of `size` pixels cleared to `background`: at the top, horizontally centred
// (left edge (width - text width) / 2, so a text wider than the canvas loses both ends). An empty
// size gives a null image.
QImage CenteredTextImage(const QString& text, QSize size, const QFont& font, const QColor& foreground,
                         const QColor& background);

}  // namespace q5::ui
