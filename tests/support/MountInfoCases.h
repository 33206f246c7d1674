#pragma once

// Mounts below /media, /run/media and /mnt as this machine and desktops write them, and
// whether each is a volume of the user's. The app's mount table and the service's volumes
// read the same cases, so the two rules cannot drift apart.
namespace MountInfoCases {

// The system's root file system, the first line of every table.
inline constexpr const char* kRootLine = "28 1 254:1 / / rw,relatime - ext4 /dev/vda1 rw";

struct Case {
  const char* line;
  bool listed;
};

inline constexpr Case kCases[] = {
    // A sandbox's read-only tmpfs standing in for a system folder.
    {"29 28 0:26 / /mnt/sandboxing/model_tools_env/v1/python ro,nosuid,nodev,relatime - tmpfs "
     "model_tools_unavailable ro,size=4k,mode=755",
     false},
    // A system folder bound read-only, and the root file system bound again.
    {"30 28 254:1 /usr/lib/python3 /mnt/sandboxing/python ro,relatime - ext4 /dev/vda1 rw", false},
    {"31 28 254:1 / /mnt/rootcopy ro,relatime - ext4 /dev/vda1 rw", false},
    {"32 28 0:5 / /mnt/proc rw - proc proc rw", false},
    {"33 28 254:1 / /srv/data rw - ext4 /dev/vda1 rw", false},  // not where volumes mount
    {"40 28 8:33 / /media/alice/EOS_DIGITAL rw,nosuid shared:7 - vfat /dev/sdc1 rw", true},
    {"41 28 179:1 / /run/media/alice/SD\\040CARD ro,nosuid - exfat /dev/mmcblk0p1 ro", true},  // write-protected
    {"42 28 7:0 / /media/alice/Disk ro - iso9660 /dev/loop0 ro", true},
    {"43 28 0:48 / /mnt/cardtest rw,relatime - tmpfs tmpfs rw,size=65536k", true},
    {"44 28 0:49 / /mnt/share ro - nfs4 server:/photos ro", true},
    {"45 28 0:50 / /media/alice/Phone rw - fuseblk /dev/sdd1 rw", true},
};

// A volume with a read-only tmpfs mounted over it: the later mount hides the card.
inline constexpr const char* kHiddenVolume = "40 28 8:33 / /media/alice/CARD rw - vfat /dev/sdc1 rw\n"
                                             "41 40 0:26 / /media/alice/CARD ro - tmpfs none ro\n";

}  // namespace MountInfoCases
