#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

class ThumbnailLoader;

// Thumbnails for a view that paints several: an address's image when the loader has it in
// memory or it arrived here, else none while a load starts; `arrived` asks for a repaint.
// Images are kept only for the addresses asked for since the last forget().
class BurstThumbSource : public QObject {
  Q_OBJECT
 public:
  explicit BurstThumbSource(ThumbnailLoader* loader = nullptr, QObject* parent = nullptr);

  QImage image(const QUrl& url);
  // Drops every image not among these addresses.
  void keepOnly(const QSet<QUrl>& urls);

 signals:
  void arrived();

 private:
  ThumbnailLoader* loader_;
  QHash<QUrl, QImage> images_;
  QSet<QUrl> loading_;
};
