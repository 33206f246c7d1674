#include "NotificationHub.h"

#include <QCoreApplication>
#include <QThread>

NotificationHub& NotificationHub::shared() {
  static NotificationHub* instance = new NotificationHub;  // lives as long as the process
  return *instance;
}

void NotificationHub::post(const QString& name, const QVariantMap& userInfo) {
  if (QThread::currentThread() == thread()) {
    emit posted(name, userInfo);
  } else {
    QMetaObject::invokeMethod(this, [this, name, userInfo] { emit posted(name, userInfo); }, Qt::QueuedConnection);
  }
}

QMetaObject::Connection NotificationHub::observe(const QString& name, QObject* context,
                                                 std::function<void(const QVariantMap&)> handler) {
  return connect(this, &NotificationHub::posted, context,
                 [name, handler = std::move(handler)](const QString& posted, const QVariantMap& info) {
                   if (posted == name) handler(info);
                 });
}
