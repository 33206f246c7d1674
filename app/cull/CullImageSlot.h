#pragma once

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

// One thumbnail a painted view shows: loaded through the program-wide loader, held until the
// address changes. A load for an older address, or for a slot gone meanwhile,
// never lands. The owner repaints on `changed`.
class CullImageSlot {
 public:
  explicit CullImageSlot(std::function<void()> changed);
  CullImageSlot(const CullImageSlot&) = delete;
  CullImageSlot& operator=(const CullImageSlot&) = delete;

  // Keeps the image while the address stays; a new address shows the cached image at once,
  // else nothing until its load ends.
  void setUrl(const QUrl& url);
  const QUrl& url() const { return url_; }
  const QImage& image() const { return image_; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // a load in flight checks the slot still exists
  std::function<void()> changed_;
  QUrl url_;
  QImage image_;
  bool loading_ = false;
  bool failed_ = false;
  quint64 generation_ = 0;
};
