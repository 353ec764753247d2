#include "platform/qt/windowkeeper.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qov::platform {
namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;
// EWMH's source indication of a pager: the request stands for the user, whom the manager obeys
// (an application's request to raise or activate itself may be refused as focus stealing).
constexpr uint32_t kSourcePager = 2;
constexpr uint32_t kStateRemove = 0, kStateAdd = 1;
// A manager that keeps a window above ours whatever we ask is asked again at most this often.
constexpr int kRetryMs = 100;

enum AtomId {
  NetWmState,
  StateAbove,
  StateSticky,
  StateShaded,
  StateHidden,
  NetWmDesktop,
  WmState,
  Stacking,
  CurrentDesktop,
  ShowingDesktop,
  ActiveWindow,
  RestackWindow,
  AtomCount
};
const char* const kAtomNames[AtomCount] = {"_NET_WM_STATE",
                                           "_NET_WM_STATE_ABOVE",
                                           "_NET_WM_STATE_STICKY",
                                           "_NET_WM_STATE_SHADED",
                                           "_NET_WM_STATE_HIDDEN",
                                           "_NET_WM_DESKTOP",
                                           "WM_STATE",
                                           "_NET_CLIENT_LIST_STACKING",
                                           "_NET_CURRENT_DESKTOP",
                                           "_NET_SHOWING_DESKTOP",
                                           "_NET_ACTIVE_WINDOW",
                                           "_NET_RESTACK_WINDOW"};

class Keeper;
// The GUI thread's kept windows, oldest first; never taken down, so that a window that outlives
// the program's static objects still finds it.
std::vector<Keeper*>& Keepers() {
  static auto* keepers = new std::vector<Keeper*>;
  return *keepers;
}

class Keeper : public QObject, public QAbstractNativeEventFilter {
 public:
  Keeper(QWindow* window, xcb_connection_t* connection)
      : QObject(window), window_(window), connection_(connection) {
    id_ = static_cast<xcb_window_t>(window->winId());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
      cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])),
                                   kAtomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
      xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(connection, cookies[i], nullptr);
      atoms_[i] = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
      std::free(r);
    }
    AskBeforeMap();
    WatchRoot();
    check_.setSingleShot(true);
    QObject::connect(&check_, &QTimer::timeout, this, [this] { Check(); });
    Keepers().push_back(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~Keeper() override {
    auto& keepers = Keepers();
    keepers.erase(std::remove(keepers.begin(), keepers.end(), this), keepers.end());
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    switch (ev->response_type & 0x7F) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if ((p->window == root_ &&
             (p->atom == atoms_[Stacking] || p->atom == atoms_[CurrentDesktop] ||
              p->atom == atoms_[ShowingDesktop])) ||
            (p->window == id_ && (p->atom == atoms_[NetWmState] ||
                                  p->atom == atoms_[NetWmDesktop] || p->atom == atoms_[WmState])))
          ScheduleCheck();
        break;
      }
      case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window == id_) ScheduleCheck();
        break;
      case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window == id_) ScheduleCheck();
        break;
      default: break;
    }
    return false;
  }

 private:
  // Every desktop and the "above" layer, asked as properties of the window not yet mapped.
  void AskBeforeMap() {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atoms_[NetWmDesktop],
                        XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    std::vector<uint32_t> states = Atoms(id_, atoms_[NetWmState]);
    for (AtomId wanted : {StateAbove, StateSticky})
      if (std::find(states.begin(), states.end(), atoms_[wanted]) == states.end())
        states.push_back(atoms_[wanted]);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id_, atoms_[NetWmState], XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection_);
  }

  // The root's stacking, desktop and show-desktop changes reach this connection too.
  void WatchRoot() {
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root_), nullptr);
    const uint32_t mask = (r != nullptr ? r->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(r);
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }

  void ScheduleCheck() {
    if (check_.isActive()) return;
    const qint64 since = acted_.isValid() ? acted_.elapsed() : kRetryMs;
    check_.start(since >= kRetryMs ? 0 : static_cast<int>(kRetryMs - since));
  }

  std::vector<uint32_t> Atoms(xcb_window_t w, xcb_atom_t property) const {
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (r != nullptr && r->format == 32) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }
  bool Has(const std::vector<uint32_t>& list, AtomId atom) const {
    return std::find(list.begin(), list.end(), atoms_[atom]) != list.end();
  }
  bool Viewable() const {
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id_), nullptr);
    const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return viewable;
  }
  // Windows that stand above ours by right: ours are the boxes made over it.
  bool OverUs(xcb_window_t w) const {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool transient = r != nullptr && xcb_get_property_value_length(r) == 4 &&
                           *static_cast<const uint32_t*>(xcb_get_property_value(r)) == id_;
    std::free(r);
    return transient;
  }

  // A client message about window w to the manager.
  void Send(xcb_window_t w, xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    int i = 0;
    for (uint32_t d : data) ev.data.data32[i++] = d;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
  }

  // The newest shown kept window is the one the user must answer.
  bool Acting() const {
    const auto& keepers = Keepers();
    for (auto it = keepers.rbegin(); it != keepers.rend(); ++it)
      if ((*it)->window_ != nullptr && (*it)->window_->isVisible()) return *it == this;
    return false;
  }

  void Check() {
    if (window_ == nullptr || !window_->isVisible()) return;
    bool acted = false;
    // Rolled up or hidden by the manager: down and shown again; kept in the "above" layer.
    const std::vector<uint32_t> states = Atoms(id_, atoms_[NetWmState]);
    if (Has(states, StateShaded) || Has(states, StateHidden)) {
      Send(id_, atoms_[NetWmState],
           {kStateRemove, atoms_[StateShaded], atoms_[StateHidden], kSourcePager});
      acted = true;
    }
    if (!Has(states, StateAbove)) {
      Send(id_, atoms_[NetWmState], {kStateAdd, atoms_[StateAbove], 0, kSourcePager});
      acted = true;
    }
    // On one desktop only (a manager that took no notice of the wish before the map): on all.
    const std::vector<uint32_t> desktop = Atoms(id_, atoms_[NetWmDesktop]);
    if (!desktop.empty() && desktop[0] != kAllDesktops) {
      Send(id_, atoms_[NetWmDesktop], {kAllDesktops, kSourcePager});
      Send(id_, atoms_[NetWmState], {kStateAdd, atoms_[StateSticky], 0, kSourcePager});
      acted = true;
    }
    // Unmapped by the manager (iconified, or the desktop shown): a map request brings a window
    // back from the iconic state; the desktop's showing is ended, which shows every window again.
    const bool viewable = Viewable();
    if (!viewable) {
      xcb_map_window(connection_, id_);
      const std::vector<uint32_t> showing = Atoms(root_, atoms_[ShowingDesktop]);
      if (!showing.empty() && showing[0] != 0) Send(root_, atoms_[ShowingDesktop], {0});
      acted = true;
    }
    // Something above it: a full-screen window that has the focus stands in a layer above the
    // "above" one in some managers, so the window is raised and takes the focus back. Only the
    // newest kept window does so; the manager keeps the dialog under its box.
    if (Acting()) {
      const std::vector<uint32_t> stacking = Atoms(root_, atoms_[Stacking]);
      const bool onTop = stacking.empty() || stacking.back() == id_ || OverUs(stacking.back());
      if (!viewable || !onTop) {
        Send(id_, atoms_[RestackWindow], {kSourcePager, XCB_NONE, XCB_STACK_MODE_ABOVE});
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        Send(id_, atoms_[ActiveWindow], {kSourcePager, XCB_CURRENT_TIME, XCB_NONE});
        acted = true;
      }
    }
    xcb_flush(connection_);
    if (acted) acted_.start();
  }

  QPointer<QWindow> window_;
  xcb_connection_t* connection_;
  xcb_window_t id_ = 0, root_ = 0;
  xcb_atom_t atoms_[AtomCount] = {};
  QTimer check_;
  QElapsedTimer acted_;
};

}  // namespace

bool KeepWindowInSight(QWindow* window) {
  if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return false;
  new Keeper(window, connection);
  return true;
}

}  // namespace qov::platform
