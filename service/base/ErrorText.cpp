#include "base/ErrorText.h"

#include "base/PathText.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>

namespace orvane {

std::string errnoText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "没有写入这个文件夹的权限。";
    case EROFS:
      return "磁盘是只读的。";
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满。";
    case ENOENT:
      return "文件或文件夹已不存在。";
    case ENOTDIR:
      return "路径中有一段不是文件夹。";
    case EEXIST:
    case ENOTEMPTY:
      return "目标位置已有同名文件，未覆盖。";
    case EISDIR:
      return "这是一个文件夹，不是文件。";
    case EBUSY:
    case ETXTBSY:
      return "文件正在被其他程序使用。";
    case EIO:
      return "读写磁盘时出错。";
    case EXDEV:
      return "不能跨磁盘直接移动。";
    case ELOOP:
      return "文件是一个链接，未改动。";
    case ENAMETOOLONG:
      return "文件名或路径过长。";
    case EMFILE:
    case ENFILE:
      return "同时打开的文件过多，请稍后重试。";
    case ENOMEM:
      return "内存不足。";
    case EFBIG:
      return "文件超过磁盘所能存放的单个文件大小。";
    case EINVAL:
      return "这个磁盘不支持这项操作。";
    case ENODEV:
    case ENXIO:
      return "磁盘已不在。";
    case ETIMEDOUT:
      return "磁盘响应超时。";
    case EAGAIN:
    case EINTR:
      return "操作被打断，请重试。";
    default:
      return "系统错误（代码 " + std::to_string(error) + "）。";
  }
}

std::string errnoText(int error, const std::string& path) {
  if (error != ENOENT || path.empty()) return errnoText(error);
  // Which of the two left: the file alone, or the folder it was in.
  struct stat st {};
  const bool folderThere = ::stat(parentOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return folderThere ? "文件已不存在。" : "文件所在的文件夹已不存在。";
}

namespace {

// A text our own code wrote for the user (in Chinese) passes as it is.
bool isUsersWords(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xE3 && lead <= 0xE9) return true;  // U+3000 to U+9FFF: CJK and its punctuation
  }
  return false;
}

}  // namespace

std::string exceptionText(const std::exception& e, std::string_view fallback) {
  if (isUsersWords(e.what())) return e.what();
  if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    if (file->code().category() == std::generic_category() || file->code().category() == std::system_category()) {
      return errnoText(file->code().value(), file->path1().string());
    }
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    if (system->code().category() == std::generic_category() || system->code().category() == std::system_category()) {
      return errnoText(system->code().value());
    }
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "内存不足，无法完成这项操作。";
  std::cerr << "orvane-core: " << e.what() << std::endl;
  return std::string(fallback);
}

}  // namespace orvane
