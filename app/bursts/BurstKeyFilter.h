#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QKeyEvent;

// An application-wide key-down watcher for one burst screen: it runs the action of a key of
// its table when the key comes from its window (any window before one is known), no text
// field has focus and no Ctrl, Alt or Meta is held, and always lets the key go on. The browse
// and preview monitors are two tables of it.
class BurstKeyFilter : public QObject {
 public:
  enum class Action { Space, Return, Prev, Next, ToggleKeep, Close };

  explicit BurstKeyFilter(std::map<int, Action> keys, QObject* parent = nullptr);
  ~BurstKeyFilter() override;

  // The browse list: Space previews, Return and Enter keep.
  static std::map<int, Action> browseKeys();
  // The preview sheet: arrows step, S, P, Return and Enter keep, Space and Escape close.
  static std::map<int, Action> previewKeys();

  void setTargetWindow(QWidget* window) { target_ = window; }
  void setHandler(std::function<void(Action)> handler) { handler_ = std::move(handler); }
  void install();
  void stop();
  bool isInstalled() const { return installed_; }

  // Whether a text field (or another editor that types) is the widget; keys go to it then.
  static bool isTextInput(QWidget* widget);

  // Whether a key event passes the filter, and its action; for tests as for eventFilter.
  bool handle(QKeyEvent* event, QWidget* eventWindow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::map<int, Action> keys_;
  QPointer<QWidget> target_;
  std::function<void(Action)> handler_;
  bool installed_ = false;
  const QKeyEvent* lastEvent_ = nullptr;
  quint64 lastTimestamp_ = 0;
};
