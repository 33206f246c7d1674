#pragma once

#include <QStringList>

#include <chrono>
#include <memory>

class FileEventStream;

// Makes event streams. The system source watches with the kernel; tests hand in their own.
class FileEventSource {
 public:
  virtual ~FileEventSource() = default;

  // A stream over the given folder trees that delivers at most one callback per latency
  // period, the first one after a quiet spell at once. Empty when none can be made.
  // The stream belongs to the calling thread.
  virtual std::unique_ptr<FileEventStream> createStream(const QStringList& roots,
                                                        std::chrono::milliseconds latency) = 0;

  static FileEventSource& system();
};
