#pragma once

#include <QWidget>

#include <optional>

// The preview header's title block: the shown file's name with, for a stack with RAW, the
// badge "JPG + RAW", "RAW" or "JPG ⇄ RAW", over the source and scene.
class PreviewHeaderTitle : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewHeaderTitle(QWidget* parent = nullptr);

  void setContent(QString fileName, std::optional<QString> badge, bool badgeFilled, QString subtitle);
  const QString& fileName() const { return fileName_; }
  const std::optional<QString>& badge() const { return badge_; }
  const QString& subtitle() const { return subtitle_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString fileName_;
  std::optional<QString> badge_;
  bool badgeFilled_ = false;
  QString subtitle_;
};
