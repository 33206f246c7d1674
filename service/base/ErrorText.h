#pragma once

#include <exception>
#include <string>
#include <string_view>

// The user's words for what went wrong below the service: every text a client may show is
// Chinese, so a system error or a library's exception never reaches a reply as it stands.
namespace orvane {

// A failed file or system call, by its errno.
std::string errnoText(int error);
// A failed call on a path, by its errno: a missing file is told from a missing folder.
std::string errnoText(int error, const std::string& path);
// An exception caught on its way to a reply or a job's failure: one our own code threw in the
// user's words as it is, a system error by its errno, a lack of memory as such, anything else
// as `fallback` (a library's own words go to the log, not to the user).
std::string exceptionText(const std::exception& e, std::string_view fallback = "本地服务处理时出错，请查看服务日志。");

}  // namespace orvane
