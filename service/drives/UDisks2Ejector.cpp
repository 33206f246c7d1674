#include "drives/UDisks2Ejector.h"

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace orvane {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
constexpr int kCallTimeoutMs = 30000;

struct Unref {
  void operator()(GDBusConnection* c) const { g_object_unref(c); }
  void operator()(GVariant* v) const { g_variant_unref(v); }
  void operator()(GError* e) const { g_error_free(e); }
};
using Bus = std::unique_ptr<GDBusConnection, Unref>;
using Variant = std::unique_ptr<GVariant, Unref>;
using Error = std::unique_ptr<GError, Unref>;

// The user's words for a refused call; UDisks2's own (English) ones go to the log.
std::string reasonOf(const GError* error) {
  if (!error) return "磁盘服务没有说明原因";
  gchar* remote = g_dbus_error_get_remote_error(error);
  const std::string name = remote ? remote : "";
  g_free(remote);
  std::cerr << "orvane-core: UDisks2: " << (error->message ? error->message : "") << std::endl;
  if (name.ends_with(".DeviceBusy")) return "仍有程序在使用它，请关闭后重试";
  if (name.find(".NotAuthorized") != std::string::npos) return "没有推出这个磁盘的权限";
  if (name.ends_with(".NotMounted")) return "它已经卸载";
  if (name.ends_with(".Cancelled")) return "操作已取消";
  if (name.ends_with(".NoReply") || name.ends_with(".Timeout") || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return "磁盘服务响应超时";
  }
  return "磁盘服务没有说明原因";
}

Variant call(GDBusConnection* bus, const std::string& object, const char* interface, const char* method,
             GVariant* args, const GVariantType* replyType, std::string& error) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, object.c_str(), interface, method, args, replyType,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  Error owned(raw);
  if (!reply) error = reasonOf(raw);
  return Variant(reply);
}

GVariant* noOptions() { return g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)); }

// The block object mounted at mountPath and its drive ("/" when none), from UDisks2's objects.
struct Found {
  std::string block;
  std::string drive = "/";
  bool driveCanPowerOff = false;
};

Found find(GVariant* objects, const std::string& mountPath) {
  Found found;
  GVariantIter it;
  g_variant_iter_init(&it, objects);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    Variant owned(interfaces);
    Variant fs(g_variant_lookup_value(interfaces, kFilesystem, G_VARIANT_TYPE("a{sv}")));
    if (!fs) continue;
    Variant points(g_variant_lookup_value(fs.get(), "MountPoints", G_VARIANT_TYPE("aay")));
    if (!points) continue;
    bool matches = false;
    for (gsize i = 0; i < g_variant_n_children(points.get()) && !matches; ++i) {
      Variant point(g_variant_get_child_value(points.get(), i));
      matches = mountPath == g_variant_get_bytestring(point.get());
    }
    if (!matches) continue;
    found.block = path;
    Variant block(g_variant_lookup_value(interfaces, kBlock, G_VARIANT_TYPE("a{sv}")));
    if (block) {
      Variant drive(g_variant_lookup_value(block.get(), "Drive", G_VARIANT_TYPE_OBJECT_PATH));
      if (drive) found.drive = g_variant_get_string(drive.get(), nullptr);
    }
    break;
  }
  if (found.block.empty() || found.drive == "/") return found;
  g_variant_iter_init(&it, objects);
  while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    Variant owned(interfaces);
    if (found.drive != path) continue;
    Variant drive(g_variant_lookup_value(interfaces, kDrive, G_VARIANT_TYPE("a{sv}")));
    if (drive) {
      Variant can(g_variant_lookup_value(drive.get(), "CanPowerOff", G_VARIANT_TYPE_BOOLEAN));
      found.driveCanPowerOff = can && g_variant_get_boolean(can.get());
    }
    break;
  }
  return found;
}

}  // namespace

UDisks2Ejector::UDisks2Ejector(std::string busAddress) : busAddress_(std::move(busAddress)) {}

std::unique_ptr<VolumeEjector> VolumeEjector::system() {
  const char* address = std::getenv("ORVANE_UDISKS_BUS_ADDRESS");
  return std::make_unique<UDisks2Ejector>(address ? address : "");
}

VolumeEjector::Result UDisks2Ejector::eject(const Volume& volume) {
  const std::string quoted = "「" + volume.name + "」";
  GError* raw = nullptr;
  Bus bus(busAddress_.empty()
              ? g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw)
              : g_dbus_connection_new_for_address_sync(
                    busAddress_.c_str(),
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, &raw));
  Error busError(raw);
  if (!bus) return {false, "连不上系统的磁盘服务（UDisks2），请在文件管理器中推出" + quoted + "。"};

  std::string error;
  Variant objects = call(bus.get(), "/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager",
                         "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"), error);
  if (!objects) return {false, "系统的磁盘服务（UDisks2）没有回应：" + error + "。"};
  Variant all(g_variant_get_child_value(objects.get(), 0));
  const Found found = find(all.get(), volume.mountPath);
  if (found.block.empty()) return {false, "系统的磁盘服务不认识" + quoted + "，请在文件管理器中推出。"};

  if (!call(bus.get(), found.block, kFilesystem, "Unmount", noOptions(), nullptr, error)) {
    return {false, "无法推出" + quoted + "：" + error + "。"};
  }
  if (found.drive != "/" && found.driveCanPowerOff &&
      !call(bus.get(), found.drive, kDrive, "PowerOff", noOptions(), nullptr, error)) {
    return {true, "已卸载" + quoted + "，但未能断开电源：" + error + "。"};
  }
  if (!busAddress_.empty()) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return {true, "已安全推出" + quoted + "，现在可以拔下。"};
}

}  // namespace orvane
