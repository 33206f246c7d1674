#include "core/LanguageModel.h"

#include "core/LoopbackChatModel.h"

#include <QtGlobal>

namespace ondevice {

namespace {

std::unique_ptr<LanguageModel>& chosen() {
  static std::unique_ptr<LanguageModel> model;
  return model;
}

}  // namespace

QCoro::Task<Availability> UnavailableLanguageModel::availability() { co_return Availability::NotEnabled; }

QCoro::Task<std::optional<QString>> UnavailableLanguageModel::respond(QString, QString, GenerationOptions) {
  co_return std::nullopt;
}

LanguageModel& systemLanguageModel() {
  auto& model = chosen();
  if (!model) {
    const QString endpoint = qEnvironmentVariable("ORVANE_LM_ENDPOINT").trimmed();
    if (!endpoint.isEmpty()) model = LoopbackChatModel::make(endpoint, qEnvironmentVariable("ORVANE_LM_MODEL"));
    if (!model) model = std::make_unique<UnavailableLanguageModel>();
  }
  return *model;
}

void overrideSystemLanguageModel(std::unique_ptr<LanguageModel> model) { chosen() = std::move(model); }

}  // namespace ondevice
