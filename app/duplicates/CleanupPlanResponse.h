#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a cleanup of every group would move to the Trash.
struct CleanupPlanResponse {
  struct PlanGroup {
    QString keepPath;
    QStringList deletePaths;
    std::optional<qint64> deleteBytes;

    template <class F>
    void fields(F& f) {
      f.required("keepPath", keepPath);
      f.required("deletePaths", deletePaths);
      f.optional("deleteBytes", deleteBytes);
    }
  };

  std::vector<PlanGroup> groups;
  qint64 cleanGroupCount = 0;
  qint64 protectedGroupCount = 0;
  qint64 totalDeleteFiles = 0;
  double cleanupMb = 0;
  // Copies in a backup the user keeps on purpose, which the plan leaves where they are.
  std::optional<qint64> keptBackupFiles;

  template <class F>
  void fields(F& f) {
    f.required("groups", groups);
    f.required("cleanGroupCount", cleanGroupCount);
    f.required("protectedGroupCount", protectedGroupCount);
    f.required("totalDeleteFiles", totalDeleteFiles);
    f.required("cleanupMb", cleanupMb);
    f.optional("keptBackupFiles", keptBackupFiles);
  }

  // Every path to move, group after group.
  QStringList allDeletePaths() const;
};
