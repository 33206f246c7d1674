#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The language model that may write texts on this machine. This platform has no model of its
// own, so the default one is never available and callers use their own templates. A user who
// runs a chat-completions server on this machine may name it (ORVANE_LM_ENDPOINT); nothing is
// ever sent off the machine.
namespace ondevice {

enum class Availability { Available, DeviceNotEligible, NotEnabled, ModelNotReady };

struct GenerationOptions {
  double temperature = 0.36;
  int maximumResponseTokens = 300;
};

class LanguageModel {
 public:
  virtual ~LanguageModel() = default;
  virtual QCoro::Task<Availability> availability() = 0;
  // One stateless exchange: instructions and prompt in, plain text out. None when the call
  // failed, timed out or was refused.
  virtual QCoro::Task<std::optional<QString>> respond(QString instructions, QString prompt,
                                                      GenerationOptions options) = 0;
};

// Never available: the platform has no on-device model.
class UnavailableLanguageModel : public LanguageModel {
 public:
  QCoro::Task<Availability> availability() override;
  QCoro::Task<std::optional<QString>> respond(QString instructions, QString prompt, GenerationOptions options) override;
};

// The model chosen at first use: the loopback server named by ORVANE_LM_ENDPOINT (and
// ORVANE_LM_MODEL) when it names one on this machine, else the unavailable one.
LanguageModel& systemLanguageModel();
// Tests put their own model in place; none restores the choice above.
void overrideSystemLanguageModel(std::unique_ptr<LanguageModel> model);

}  // namespace ondevice
