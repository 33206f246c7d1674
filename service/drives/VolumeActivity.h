#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

// The service's own reads on user volumes, so an eject can wait for them: a reader holds a
// Use while it has a file of the volume open, and an eject closes the volume's gate, waits
// until no Use is left, and only then unmounts. While the gate is closed no new Use starts.
class VolumeActivity {
 public:
  static VolumeActivity& shared();

  class Use {
   public:
    Use(VolumeActivity& activity, std::string mountPath);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    // False when the volume is being ejected: the reader must leave it alone.
    bool granted() const { return granted_; }

   private:
    VolumeActivity& activity_;
    std::string mountPath_;
    bool granted_ = false;
  };

  // Closes the gate of a volume and waits up to `patience` for its uses to end; false (with
  // the gate open again) when some are still running then.
  bool closeAndDrain(const std::string& mountPath, std::chrono::milliseconds patience);
  void reopen(const std::string& mountPath);

 private:
  std::mutex mutex_;
  std::condition_variable drained_;
  std::map<std::string, int> uses_;
  std::map<std::string, bool> closed_;
};

}  // namespace orvane
