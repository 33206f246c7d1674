#include "drives/VolumeActivity.h"

namespace orvane {

VolumeActivity& VolumeActivity::shared() {
  static VolumeActivity activity;
  return activity;
}

VolumeActivity::Use::Use(VolumeActivity& activity, std::string mountPath)
    : activity_(activity), mountPath_(std::move(mountPath)) {
  std::lock_guard lock(activity_.mutex_);
  if (activity_.closed_[mountPath_]) return;
  ++activity_.uses_[mountPath_];
  granted_ = true;
}

VolumeActivity::Use::~Use() {
  if (!granted_) return;
  std::lock_guard lock(activity_.mutex_);
  if (--activity_.uses_[mountPath_] == 0) activity_.drained_.notify_all();
}

bool VolumeActivity::closeAndDrain(const std::string& mountPath, std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  closed_[mountPath] = true;
  if (drained_.wait_for(lock, patience, [&] { return uses_[mountPath] == 0; })) return true;
  closed_[mountPath] = false;
  return false;
}

void VolumeActivity::reopen(const std::string& mountPath) {
  std::lock_guard lock(mutex_);
  closed_[mountPath] = false;
}

}  // namespace orvane
