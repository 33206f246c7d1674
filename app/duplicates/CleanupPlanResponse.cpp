#include "CleanupPlanResponse.h"

QStringList CleanupPlanResponse::allDeletePaths() const {
  QStringList paths;
  for (const PlanGroup& group : groups) paths << group.deletePaths;
  return paths;
}
