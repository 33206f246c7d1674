#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The user's volumes as the kernel reports them: drives, cards and disk images mounted where
// desktops mount them (or any removable device, wherever it is mounted). The service's one
// reading of the mount table; everything that asks "which volume is this path on" asks here.
namespace orvane {

struct Volume {
  std::string mountPath;
  std::string name;      // the mount point's last component (what the index's volume facet holds)
  std::string device;    // the mount source, "/dev/sdb1" for a block device
  std::string fsType;    // "vfat", "exfat", "ext4", "tmpfs", …
  std::string uuid;      // the file system's UUID, empty when the device has none
  std::string bus;       // "USB", "SD 卡", "SATA", "NVMe", "磁盘映像", or empty
  bool removable = false;
  bool ejectable = false;
  std::int64_t totalBytes = 0;
  std::int64_t freeBytes = 0;
  std::int64_t usedBytes = 0;
};

class Volumes {
 public:
  // Where the facts come from; tests point these at files of their own.
  struct Sources {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysDevBlock = "/sys/dev/block";
    std::string byUuid = "/dev/disk/by-uuid";
    // Mount points under these folders are user volumes whatever their device.
    std::vector<std::string> userFolders = {"/media/", "/run/media/", "/mnt/"};
  };
  static void setSources(Sources sources);
  static Sources sources();

  // The mounted user volumes, deepest mount point first (so the first that holds a path is
  // the volume it lies on), with capacity read now.
  static std::vector<Volume> list();
  // Only their mount points, in the same order; reads no capacity.
  static std::vector<std::string> mountPoints();
  // The listed volume mounted exactly at mountPath.
  static std::optional<Volume> at(const std::string& mountPath);
  // Whether a path lies where desktops mount volumes (strictly inside a user folder): where a
  // volume may have been, also once it is unmounted.
  static bool inUserFolder(const std::string& path);
  // The listed volume a path lies on.
  static std::optional<Volume> holding(const std::string& path, const std::vector<Volume>& volumes);

  // The parts of one mountinfo line; empty mountPath when the line is malformed.
  struct MountLine {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;  // the folder of the file system mounted here: "/" unless a bind mount
    std::string mountPath;
    std::string fsType;
    std::string source;
    bool readOnly = false;
  };
  static MountLine parseMountLine(const std::string& line);
  // Whether a mount below a user folder is a volume of the user's: a whole file system that
  // is not the system's own (no folder bound from another file system, nothing on the root's
  // device, no read-only virtual file system such as a sandbox's tmpfs under /mnt).
  static bool isUserVolumeMount(const MountLine& m, const MountLine& systemRoot);
  // Display word of a file-system type ("exfat" → "ExFAT").
  static std::string formatName(const std::string& fsType);
};

}  // namespace orvane
