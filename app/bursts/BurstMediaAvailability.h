#pragma once

#include <QString>

// Whether a pane can draw a frame now: a file to open, a reason it cannot, or not known yet.
class BurstMediaAvailability {
 public:
  enum class Kind { available, unavailable, resolving };

  static BurstMediaAvailability available(QString path) { return {Kind::available, std::move(path)}; }
  static BurstMediaAvailability unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
  static BurstMediaAvailability resolving() { return {Kind::resolving, {}}; }

  Kind kind() const { return kind_; }
  bool isAvailable() const { return kind_ == Kind::available; }
  bool isResolving() const { return kind_ == Kind::resolving; }
  // The path of `available`, the reason of `unavailable`; empty while resolving.
  const QString& text() const { return text_; }
  // A text that differs for every case and every path or reason it carries.
  QString key() const;

  bool operator==(const BurstMediaAvailability&) const = default;

 private:
  BurstMediaAvailability(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  QString text_;
};
