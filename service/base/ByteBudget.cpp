#include "base/ByteBudget.h"

namespace orvane {

ByteBudget& ByteBudget::wholeFiles() {
  static ByteBudget budget(std::uint64_t{512} << 20);
  return budget;
}

ByteBudget::Hold ByteBudget::take(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  const auto fits = [&] { return used_ == 0 || used_ + bytes <= limit_; };
  if (!fits()) {
    ++waiting_;
    freed_.wait(lock, fits);
    --waiting_;
  }
  used_ += bytes;
  return Hold(*this, bytes);
}

std::uint64_t ByteBudget::held() const {
  std::lock_guard lock(mutex_);
  return used_;
}

int ByteBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void ByteBudget::give(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
  }
  freed_.notify_all();
}

}  // namespace orvane
