#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// An installed application, from its freedesktop desktop entry.
struct DesktopApplication {
  std::string desktopId;   // "org.gnome.eog.desktop"
  std::string id;          // the desktop id without ".desktop"
  std::string name;        // Name[zh_CN], else Name[zh], else Name
  std::string abbr;        // the whole name when shorter than 4 characters, else its first 2
  std::string entryPath;   // the entry's file, lexically normalised
  std::string themeColor;  // "#RRGGBB", never empty
  std::string icon;        // a theme icon name or an absolute image path; may be empty
};

// The outcome of a launch: started, or why not (in words a user can read).
struct LaunchOutcome {
  bool started = false;
  std::string error;
};

// The desktop's applications through GIO: the XDG application folders, mimeapps.list, the
// default handlers. The service's app routes and the application both go through here.
//
// Launching is always an argument vector built from the entry's Exec, never a shell: a field
// code counts only as a whole argument, and an entry that hides one inside a longer argument
// (`sh -c "prog %f"`) is refused, because the path would become shell text. The program runs
// in a session of its own, with descriptors beyond stderr closed (the service's listening
// socket must not outlive it), without our own environment variables, in the home folder.
class DesktopApplications {
 public:
  // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
  static std::vector<std::string> applicationFolders();

  // The visible applications that open some image type and can start: the default handler of
  // image/jpeg first, then the rest by name.
  static std::vector<DesktopApplication> imageApplications();
  // The visible applications that can start and declare the file's type (or a parent type),
  // plus the added and less the removed associations of mimeapps.list; the default first, then
  // by name.
  static std::vector<DesktopApplication> applicationsFor(const std::string& filePath);
  // The default handler of the file's type, else the first of applicationsFor(); none when no
  // application that can start opens the type.
  static std::optional<DesktopApplication> defaultFor(const std::string& filePath);

  // The application of an entry file that is installed: it lies (resolved too) in an
  // application folder, is an application with an Exec that passes TryExec, is not hidden
  // and does not run in a terminal.
  static std::optional<DesktopApplication> installed(const std::string& entryPath);

  // Whether a path is an existing regular file whose type, by its name, is an image or video.
  static bool isMediaFile(const std::string& path);

  // Whether an installed entry's Exec line is one we would run; launch() refuses the rest.
  static bool launchable(const std::string& entryPath);
  // The program and arguments that open the file; empty when the Exec line is unusable or
  // unsafe. A file code missing from Exec means the file is appended.
  static std::vector<std::string> command(const std::string& entryPath, const std::string& filePath);
  // Starts an installed application with the file; reports only after exec succeeded or failed.
  static LaunchOutcome launch(const std::string& entryPath, const std::string& filePath);

 private:
  static std::optional<DesktopApplication> describe(void* appInfo);
};

}  // namespace orvane
