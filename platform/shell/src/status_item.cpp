// The StatusNotifierItem object: interface description, property reads and
// the methods that become the window's callback messages.
//
// Sections: interface / properties / methods / export and signals
#include "platform/shell/src/status_item.h"

#include <errno.h>
#include <gio/gio.h>

#include <cstring>

#include "platform/ui/winuser.h"

namespace kdx::shell {
namespace {

// ---- interface -------------------------------------------------------------------
// GDBus checks every call against this description, so nothing but these
// four methods with integer (and, for Scroll, text) arguments reaches us.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The description is parsed once, on the first call, and kept for the life of the process. A
// failed parse is kept too: later calls then return null and ExportItem answers 0.
GDBusInterfaceInfo* Interface() {
    static GDBusInterfaceInfo* info = [] {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        GDBusInterfaceInfo* i = node ? g_dbus_node_info_lookup_interface(node, kItemInterface) : nullptr;
        // Unreferencing the node below would release its interfaces as well; this extra reference
        // keeps the one returned alive.
        if (i) g_dbus_interface_info_ref(i);
        if (node) g_dbus_node_info_unref(node);
        return i;
    }();
    return info;
}

// ---- properties -------------------------------------------------------------------
GVariant* Pixmaps(const std::vector<IconPixmap>& pixmaps) {
    GVariantBuilder b;
    // Naming the type up front lets an empty vector end as a valid empty array, which the overlay,
    // attention and tooltip pixmaps rely on.
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    for (const IconPixmap& p : pixmaps) {
        // The bytes are copied into the variant, so the reply stays valid when Modify replaces the
        // pixmaps after the lock is released.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
        g_variant_builder_add(&b, "(ii@ay)", p.width, p.height, bytes);
    }
    return g_variant_builder_end(&b);
}

GVariant* GetProperty(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                      gpointer data) {
    auto& state = **static_cast<std::shared_ptr<ItemState>*>(data);
    // Held for the whole read, since Modify changes the tip and the pixmaps under this mutex from
    // the caller's thread.
    std::lock_guard lk(state.mu);
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("Category")) return g_variant_new_string("ApplicationStatus");
    if (is("Id")) return g_variant_new_string(program_invocation_short_name);
    if (is("Title")) return g_variant_new_string(state.tip.c_str());
    if (is("Status")) return g_variant_new_string("Active");
    if (is("WindowId")) return g_variant_new_int32(0);
    if (is("IconPixmap")) return Pixmaps(state.pixmaps);
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return Pixmaps({});
    if (is("IconName") || is("OverlayIconName") || is("AttentionIconName") || is("AttentionMovieName"))
        return g_variant_new_string("");
    // The tip goes in the third field, the tooltip's title; the icon name, icon pixmaps and longer
    // text stay empty.
    if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", Pixmaps({}), state.tip.c_str(), "");
    if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
    if (is("Menu")) return g_variant_new_object_path("/NO_DBUSMENU");
    // GDBus needs the error set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// ---- methods ----------------------------------------------------------------------------
// The mouse messages a click on the original's icon would have sent, in
// order; the coordinates are not passed on (callers ask GetCursorPos).
void CallMethod(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                GDBusMethodInvocation* invocation, gpointer data) {
    auto& state = **static_cast<std::shared_ptr<ItemState>*>(data);
    // Stays empty for Scroll, so that call is answered but posts nothing.
    std::vector<UINT> mouse;
    if (std::strcmp(method, "ContextMenu") == 0)
        mouse = {WM_RBUTTONDOWN, WM_RBUTTONUP};
    else if (std::strcmp(method, "Activate") == 0)
        mouse = {WM_LBUTTONDBLCLK};
    else if (std::strcmp(method, "SecondaryActivate") == 0)
        mouse = {WM_MBUTTONDOWN, WM_MBUTTONUP};
    HWND hwnd;
    UINT msg, id;
    bool post;
    {
        // The fields are copied under the lock and used after it, so the window's messages are
        // posted without holding up Modify.
        std::lock_guard lk(state.mu);
        hwnd = state.hwnd;
        msg = state.callbackMessage;
        id = state.id;
        // Nothing is posted when no callback message was ever set, or once the watcher that took
        // the icon has been replaced.
        post = state.hasMessage && !state.stale;
    }
    // The icon's id travels in wParam and the mouse message in lParam: for id 7, ContextMenu posts
    // (7, WM_RBUTTONDOWN), then (7, WM_RBUTTONUP). Posting does not wait for the window, so a busy
    // program cannot stall the GLib thread.
    if (post)
        for (UINT m : mouse) PostMessageW(hwnd, msg, static_cast<WPARAM>(id), static_cast<LPARAM>(m));
    // Reached on every path, because each invocation must be answered exactly once; null stands
    // for an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// No setter is given, as every property in the description is read-only.
const GDBusInterfaceVTable kVTable = {CallMethod, GetProperty, nullptr, {}};

// Deletes only the registration's own shared_ptr; the ItemState goes with its last owner. GLib may
// run this some time after the object is unregistered, in the context that registered it.
void FreeState(gpointer data) { delete static_cast<std::shared_ptr<ItemState>*>(data); }

}  // namespace

// ---- export and signals ----------------------------------------------------------------------
unsigned ExportItem(GDBusConnection* conn, const std::shared_ptr<ItemState>& state) {
    GDBusInterfaceInfo* info = Interface();
    if (!info) return 0;
    // The registration gets its own heap-held reference, so a call still being served finds the
    // state alive even if the Item has been dropped.
    auto* data = new std::shared_ptr<ItemState>(state);
    // Fails only when the path is taken, which a connection of its own never
    // has; GLib versions differ on freeing data then, so it is left alone.
    return g_dbus_connection_register_object(conn, kItemPath, info, &kVTable, data, FreeState, nullptr);
}

// The signals carry no values, so panels read the properties again; the new state must therefore
// be stored before this is called, as Modify does. A changed tip needs two signals because both
// Title and ToolTip are built from it.
void EmitChanged(GDBusConnection* conn, bool tip, bool icon) {
    auto emit = [conn](const char* signal) {
        // The null destination broadcasts the signal to whoever listens on the bus.
        g_dbus_connection_emit_signal(conn, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
    };
    if (tip) {
        emit("NewTitle");
        emit("NewToolTip");
    }
    if (icon) emit("NewIcon");
}

}  // namespace kdx::shell
