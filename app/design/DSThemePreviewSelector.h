#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class DSHoverBreath;
class DSSpringValue;

// The appearance picker: three equal tiles (follow the system, light, dark), each a small
// window painted in that appearance above a title and a subtitle. A click selects the tile's
// mode and reports it, also when it was selected already. The selector holds no preference
// itself; bindToAppearance() ties it to the program's "OrvaneAppearanceMode".
class DSThemePreviewSelector : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
 public:
  struct Option {
    QString id;
    QString title;
    QString subtitle;
  };
  static const QList<Option>& options();

  explicit DSThemePreviewSelector(QWidget* parent = nullptr);

  QString mode() const { return mode_; }
  void setMode(const QString& mode);
  // Shows the stored appearance mode, follows its changes, and applies each choice.
  void bindToAppearance();

  // The tile of the option at `index`, as a child widget taking clicks over its whole area.
  QWidget* tile(int index) const { return tiles_.value(index); }

  // Paints a miniature window in the light or dark colours into `rect`.
  static void paintMiniWindow(QPainter& painter, const QRectF& rect, bool dark);

  QSize sizeHint() const override;

 signals:
  void modeChanged(const QString& mode);
  // Every click on a tile, after the mode was set.
  void chosen(const QString& id);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class DSThemePreviewTile;
  void choose(const QString& id);
  void layoutTiles();

  QString mode_;
  QList<QWidget*> tiles_;
};
