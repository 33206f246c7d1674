#pragma once

#include "gallery/GalleryStack.h"

#include "design/KeyRouter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class GalleryPhotoSurfaces;
class NativeGalleryStore;
class NativeQuickLookHost;
class QKeyEvent;
class QUrl;
class QWidget;

// Quick look over the whole window: which stack it shows, stepping through the library's
// loaded stacks without wrapping (asking for the next page within eight of the end), and its
// keys: Space and Escape close, the arrows step, S toggles the shown stack in batch
// selection. It covers its window: no page under it hears a key while it is up. Keys pass on
// while quick look is not on screen, while the program is in the background and whenever Ctrl,
// Alt or Meta is held.
class NativeQuickLook : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<bool(const QUrl&)> openUrl;       // the desktop's handler for a file
    std::function<bool()> applicationIsActive;
  };
  static constexpr int kLoadMoreWithin = 8;
  static constexpr int kMonitorDelayMs = 60;

  NativeQuickLook(NativeGalleryStore& gallery, QWidget& host, GalleryPhotoSurfaces& surfaces, Actions actions,
                  QObject* parent = nullptr);
  ~NativeQuickLook() override;

  // Opens on the stack (the single selection outside batch selection); the key monitor
  // follows a moment later.
  void present(const GalleryStack& stack);
  void move(int delta);
  void dismiss();
  // A tab was selected: gone at once without removing the monitor, which passes every key
  // now that quick look is off screen, and serves the next present().
  void closeForTabChange();
  // Opens the shown stack's display file with the desktop's viewer for it.
  void openInViewer(const GalleryStack& stack);

  // The handler of its keys: true when the key was consumed.
  bool handleKey(QKeyEvent& event);
  void installMonitor();
  void removeMonitor();

  const std::optional<GalleryStack>& request() const { return request_; }
  bool hasMonitor() const { return monitor_.has_value(); }
  NativeQuickLookHost* overlay() const;

 signals:
  void requestChanged();

 private:
  void show(const GalleryStack& stack);
  bool animates() const;
  // Builds and paints a quick look off screen once, so that the first one the user opens does
  // not wait for its fonts, symbols and styles.
  void warmUp();

  NativeGalleryStore& gallery_;
  QWidget& host_;
  GalleryPhotoSurfaces& surfaces_;
  Actions actions_;
  std::optional<GalleryStack> request_;
  std::optional<KeyRouter::Token> monitor_;
  QPointer<QWidget> monitorScope_;  // the overlay whose keys the monitor routes
  QPointer<NativeQuickLookHost> overlay_;
};
