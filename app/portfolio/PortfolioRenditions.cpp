#include "portfolio/PortfolioRenditions.h"

#include "core/ServiceHttp.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <vector>

QCoro::Task<PortfolioRenditions> PortfolioRenditions::fetch(QUrl service, QHash<QString, int> wanted,
                                                            std::shared_ptr<std::atomic<bool>> cancelled,
                                                            std::function<void(int, int)> progress) {
  PortfolioRenditions out;
  if (wanted.isEmpty()) co_return out;
  out.folder = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("orvane-book-XXXXXX")));
  if (!out.folder->isValid()) {
    out.failure = QStringLiteral("无法创建临时目录，RAW / HEIF 照片无法排版");
    co_return out;
  }
  QStringList paths = wanted.keys();
  paths.sort();
  const int total = static_cast<int>(paths.size());
  int done = 0;
  for (qsizetype first = 0; first < paths.size(); first += kInFlight) {
    if (*cancelled) {
      out.failure = QStringLiteral("任务已取消");
      co_return out;
    }
    const QStringList batch = paths.mid(first, kInFlight);
    std::vector<QCoro::Task<HttpReply>> replies;
    for (const QString& path : batch) {
      const int edge = std::clamp(wanted.value(path), 1, kLongestEdge);
      replies.push_back(ServiceHttp::get(
          ServiceHttp::endpoint(service, QStringLiteral("api/thumbnail"),
                                {{QStringLiteral("path"), path},
                                 {QStringLiteral("size"), QString::number(edge)},
                                 {QStringLiteral("rawfix"), QStringLiteral("2")}}),
          std::chrono::seconds(30)));
    }
    // Every request of the batch is awaited before any answer is read: none outlives the fetch.
    std::vector<HttpReply> answers;
    for (auto& request : replies) answers.push_back(co_await std::move(request));
    for (qsizetype i = 0; i < batch.size(); ++i) {
      const HttpReply& reply = answers[static_cast<size_t>(i)];
      if (!reply.isHttp()) {
        out.failure = QStringLiteral("照片引擎未连接，RAW / HEIF 照片无法排版，请稍后重试");
        co_return out;
      }
      if (reply.isOk()) {
        const QString file = out.folder->filePath(QStringLiteral("%1.jpg").arg(first + i));
        QFile jpeg(file);
        if (jpeg.open(QIODevice::WriteOnly) && jpeg.write(reply.body) == reply.body.size() && jpeg.flush())
          out.files.insert(batch[i], file);
      }
      if (progress) progress(++done, total);
    }
  }
  co_return out;
}
