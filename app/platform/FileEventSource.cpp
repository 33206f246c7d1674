/*
 * Provides one process-wide source whose streams are inotify tree watchers, handed out not yet
 * started, or null when the new watcher reports itself invalid.
 */
#include "FileEventSource.h"

#include "InotifyTreeWatcher.h"

namespace {

class InotifyEventSource final : public FileEventSource {
 public:
  std::unique_ptr<FileEventStream> createStream(const QStringList& roots, std::chrono::milliseconds latency) override {
    auto stream = std::make_unique<InotifyTreeWatcher>(roots, latency);
    if (!stream->isValid()) return nullptr;
    return stream;
  }
};

}  // namespace

FileEventSource& FileEventSource::system() {
  static InotifyEventSource source;
  return source;
}
