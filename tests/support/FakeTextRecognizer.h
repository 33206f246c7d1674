#pragma once

#include "vision/TextRecognizer.h"

// A text recognizer that "reads" fixed lines from any picture and counts its calls.
class FakeTextRecognizer final : public TextRecognizer {
 public:
  explicit FakeTextRecognizer(QStringList lines = {}) : lines_(std::move(lines)) {}

  QStringList readLines(const QImage& image) const override {
    ++calls_;
    return image.isNull() ? QStringList() : lines_;
  }
  int calls() const { return calls_; }

 private:
  QStringList lines_;
  mutable int calls_ = 0;
};
