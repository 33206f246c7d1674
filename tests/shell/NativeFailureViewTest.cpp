#include "shell/NativeFailureView.h"

#include "core/NativeEngine.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The reason is the one thing the user needs from this view: every line of it must show,
// also when it wraps.
TEST(NativeFailureView, ShowsTheWholeReasonAtAnyWidth) {
  NativeEngine::Options options;
  options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
  NativeEngine engine(options);
  const QString reasons[] = {
      QStringLiteral("本地照片服务已退出（code 9）。"),
      QStringLiteral("本地照片服务在 180 秒内没有就绪，请查看日志后重试。本地照片服务在 180 秒内没有就绪，"
                     "请查看日志后重试。本地照片服务在 180 秒内没有就绪，请查看日志后重试。"),
  };
  for (const QString& reason : reasons) {
    for (const int width : {1200, 600, 320}) {
      NativeFailureView view(engine, reason);
      view.resize(width, 700);
      view.show();
      QApplication::processEvents();
      QLabel* label = nullptr;
      for (QLabel* candidate : view.findChildren<QLabel*>()) {
        if (candidate->text() == reason) label = candidate;
      }
      ASSERT_NE(label, nullptr);
      EXPECT_LE(label->width(), 440);
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width << " " << reason.toStdString();
    }
  }
}

}  // namespace
