#pragma once

#include "SceneObservationSource.h"

#include <QUrl>

#include <chrono>

// The core service's scene classifier ("api/scene/observations"): the one classifier of the
// program. It sees only photos of the library, so a path outside it observes nothing.
class ServiceSceneObservations final : public SceneObservationSource {
 public:
  static constexpr std::chrono::milliseconds kTimeout{20000};

  explicit ServiceSceneObservations(QUrl baseUrl);

  QCoro::Task<std::vector<SceneObservation>> observe(QString path) const override;

 private:
  QUrl base_;
};
