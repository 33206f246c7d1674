#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// UDisks2 as a desktop would offer it, on a bus of the test's own: one drive with one
// filesystem mounted at a given path. It records every method call it answers, and can be
// told to refuse the unmount as a busy volume would.
class FakeUDisks2 {
 public:
  static constexpr const char* kBlock = "/org/freedesktop/UDisks2/block_devices/sdb1";
  static constexpr const char* kDrive = "/org/freedesktop/UDisks2/drives/Fake_T7_1234";

  FakeUDisks2(std::string busAddress, std::string mountPath);
  ~FakeUDisks2();
  bool start();

  struct Call {
    std::string object;
    std::string method;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls() const;
  void refuseUnmount(bool refuse);

  // Called on the fake's own thread.
  void record(Call call);
  bool refusesUnmount() const;
  const std::string& mountPath() const { return mountPath_; }

 private:
  void run();

  std::string address_;
  std::string mountPath_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  int state_ = 0;  // 0 starting, 1 ready, -1 failed
  std::vector<Call> calls_;
  bool refuse_ = false;
  void* loop_ = nullptr;
  void* context_ = nullptr;
};
