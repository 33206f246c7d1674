#pragma once

#include "core/Handoff.h"

#include <QUrl>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class HandoffScopeBanner;
class QLabel;

// What a receiving workspace shows above its content while a handed-off set is active for
// its target: the scope banner, filled in by the service's resolve call; leaving the scope
// clears the target. Hidden while the target has no set.
class HandoffReceiverStrip : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kStaleText = QStringLiteral("流转会话引用已失效或为空，未回退加载整库");

  HandoffReceiverStrip(HandoffTarget target, QUrl baseUrl, QWidget* parent = nullptr);

  // The target a workspace receives, if it receives one.
  static std::optional<HandoffTarget> targetFor(NativeTab tab);

  HandoffScopeBanner* banner() const { return banner_; }
  // The accepted paths of the last resolve.
  const QStringList& acceptedPaths() const { return acceptedPaths_; }

 private:
  void tokenChanged();
  QCoro::Task<> resolve(HandoffToken token, quint64 generation);

  HandoffTarget target_;
  QUrl baseUrl_;
  std::optional<HandoffToken> shown_;
  HandoffScopeBanner* banner_ = nullptr;
  QStringList acceptedPaths_;
  quint64 generation_ = 0;  // a newer token or exit drops the reply of an older resolve
};
