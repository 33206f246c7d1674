#pragma once

#include "core/LanguageModel.h"

#include <QDateTime>
#include <QUrl>

#include <chrono>

namespace ondevice {

// A chat-completions server on this machine ("POST /v1/chat/completions"), for a user who
// runs a local model. Any address that is not a loopback one is refused: the prompts hold the
// user's dated route with real place names.
class LoopbackChatModel : public LanguageModel {
 public:
  struct Timeouts {
    std::chrono::milliseconds probe{2000};   // GET /v1/models
    std::chrono::milliseconds answer{90000};  // a whole answer
  };

  // None unless `endpoint` is an http address of 127.0.0.0/8, ::1 or "localhost".
  static std::optional<QUrl> loopbackEndpoint(const QString& endpoint);
  // None when the address is refused.
  static std::unique_ptr<LoopbackChatModel> make(const QString& endpoint, QString model);
  static std::unique_ptr<LoopbackChatModel> make(const QString& endpoint, QString model, Timeouts timeouts);

  QCoro::Task<Availability> availability() override;
  QCoro::Task<std::optional<QString>> respond(QString instructions, QString prompt, GenerationOptions options) override;

 private:
  LoopbackChatModel(QUrl base, QString model, Timeouts timeouts);

  QUrl base_;
  QString model_;
  Timeouts timeouts_;
  std::optional<Availability> known_;
  QDateTime knownAt_;
};

}  // namespace ondevice
