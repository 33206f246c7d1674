/*
 * Stands in for the UDisks2 service on a given bus, with one block device and its drive. A thread
 * with its own GLib main loop connects, exports three objects, takes the service's bus name and
 * answers calls until the destructor stops it. start() waits for the outcome of that setup. The
 * test thread and the D-Bus thread share the recorded calls and the refusal switch, both guarded
 * by the mutex.
 */
#include "FakeUDisks2.h"

#include <gio/gio.h>

#include <chrono>

namespace {

// run() picks the interfaces by position: 0 is the object manager, 1 the filesystem, 2 the drive.
// Reordering them would export them on the wrong objects.
constexpr const char* kXml = R"xml(
<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg type="a{oa{sa{sv}}}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.UDisks2.Filesystem">
    <method name="Unmount"><arg type="a{sv}" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.UDisks2.Drive">
    <method name="PowerOff"><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>)xml";

// Builds the reply from the inside out: properties, then interfaces, then object paths. The block
// object carries the mount path and points to its drive, which is how a client gets from a mounted
// folder to the object to power off. Each finished builder is consumed by the one that takes it
// in, so nothing is freed here.
GVariant* managedObjects(const FakeUDisks2& fake) {
  GVariantBuilder points;
  g_variant_builder_init(&points, G_VARIANT_TYPE("aay"));
  // UDisks2 gives mount points as byte strings with a closing zero byte, not as D-Bus strings;
  // this call adds that byte.
  g_variant_builder_add_value(&points, g_variant_new_bytestring(fake.mountPath().c_str()));
  GVariantBuilder fs;
  g_variant_builder_init(&fs, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&fs, "{sv}", "MountPoints", g_variant_builder_end(&points));
  GVariantBuilder block;
  g_variant_builder_init(&block, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&block, "{sv}", "Drive", g_variant_new_object_path(FakeUDisks2::kDrive));
  GVariantBuilder blockIfaces;
  g_variant_builder_init(&blockIfaces, G_VARIANT_TYPE("a{sa{sv}}"));
  g_variant_builder_add(&blockIfaces, "{s@a{sv}}", "org.freedesktop.UDisks2.Block", g_variant_builder_end(&block));
  g_variant_builder_add(&blockIfaces, "{s@a{sv}}", "org.freedesktop.UDisks2.Filesystem", g_variant_builder_end(&fs));

  GVariantBuilder drive;
  g_variant_builder_init(&drive, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&drive, "{sv}", "CanPowerOff", g_variant_new_boolean(TRUE));
  GVariantBuilder driveIfaces;
  g_variant_builder_init(&driveIfaces, G_VARIANT_TYPE("a{sa{sv}}"));
  g_variant_builder_add(&driveIfaces, "{s@a{sv}}", "org.freedesktop.UDisks2.Drive", g_variant_builder_end(&drive));

  GVariantBuilder objects;
  g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
  g_variant_builder_add(&objects, "{o@a{sa{sv}}}", FakeUDisks2::kBlock, g_variant_builder_end(&blockIfaces));
  g_variant_builder_add(&objects, "{o@a{sa{sv}}}", FakeUDisks2::kDrive, g_variant_builder_end(&driveIfaces));
  // The arguments of a D-Bus reply are always a tuple, here with the dictionary as its one member.
  return g_variant_new("(@a{oa{sa{sv}}})", g_variant_builder_end(&objects));
}

// Serves all three objects and runs on the thread of run(). The method name alone decides, since
// no two of the interfaces share one.
void onCall(GDBusConnection*, const gchar*, const gchar* object, const gchar*, const gchar* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer data) {
  auto* fake = static_cast<FakeUDisks2*>(data);
  const std::string name = method;
  if (name == "GetManagedObjects") {
    g_dbus_method_invocation_return_value(invocation, managedObjects(*fake));
    return;
  }
  // Recorded before the refusal is considered, so a test also sees an Unmount that failed.
  fake->record({object, name});
  if (name == "Unmount" && fake->refusesUnmount()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.UDisks2.Error.DeviceBusy",
                                               "target is busy");
    return;
  }
  // A null value sends an empty reply, which is right for Unmount and PowerOff as neither declares
  // a result.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable{onCall, nullptr, nullptr, {}};

}  // namespace

FakeUDisks2::FakeUDisks2(std::string busAddress, std::string mountPath)
    : address_(std::move(busAddress)), mountPath_(std::move(mountPath)) {}

// Quitting the loop lets run() go on to its cleanup, and the join keeps the members alive until
// the thread is done with them. After a failed setup loop_ is null and the thread ends by itself,
// so joining is enough.
FakeUDisks2::~FakeUDisks2() {
  if (loop_) g_main_loop_quit(static_cast<GMainLoop*>(loop_));
  if (thread_.joinable()) thread_.join();
}

bool FakeUDisks2::start() {
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  // state_ is 0 while the setup runs, 1 once the fake can be called and -1 if it failed. A result
  // set before this wait begins is still seen, and a timeout leaves 0, which also returns false.
  ready_.wait_for(lock, std::chrono::seconds(10), [&] { return state_ != 0; });
  return state_ == 1;
}

void FakeUDisks2::run() {
  GMainContext* context = g_main_context_new();
  // GLib delivers calls to the context that is the thread's default when an object is registered,
  // so this must come before the registrations; otherwise the loop below would never see them.
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  bool ok = bus != nullptr;
  if (ok) {
    // The objects are exported before the name is requested, so a client that finds the name also
    // finds them. A registration returns 0 on failure, which skips the rest.
    ok = g_dbus_connection_register_object(bus, "/org/freedesktop/UDisks2", node->interfaces[0], &kVTable, this,
                                           nullptr, nullptr) &&
         g_dbus_connection_register_object(bus, kBlock, node->interfaces[1], &kVTable, this, nullptr, nullptr) &&
         g_dbus_connection_register_object(bus, kDrive, node->interfaces[2], &kVTable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.UDisks2", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ok = ok && reply;
    if (reply) g_variant_unref(reply);
  }
  {
    std::lock_guard lock(mutex_);
    // Published under the mutex together with the loop, which is handed out only on success: after
    // a failure the loop is freed below without ever having run.
    state_ = ok ? 1 : -1;
    loop_ = ok ? loop : nullptr;
  }
  ready_.notify_all();
  if (ok) g_main_loop_run(loop);
  if (error) g_error_free(error);
  if (bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_dbus_node_info_unref(node);
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

std::vector<FakeUDisks2::Call> FakeUDisks2::calls() const {
  // Returns a copy, so the caller can compare it while the D-Bus thread may be adding more.
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeUDisks2::record(Call call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// Called from the test thread and read at each Unmount, so it applies to the next one without a
// restart.
void FakeUDisks2::refuseUnmount(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
}

bool FakeUDisks2::refusesUnmount() const {
  std::lock_guard lock(mutex_);
  return refuse_;
}
