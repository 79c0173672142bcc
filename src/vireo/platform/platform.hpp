#pragma once
// The platform seam: event loop and main-thread dispatch, worker tasks,
// monitors, native windows and web views. Shared logic lives above it; the
// backends (gtk/, headless/) implement it and are chosen by which files
// CMake compiles.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vireo/base/geometry.hpp"
#include "vireo/base/result.hpp"
#include "vireo/bridge/held_message.hpp"
#include "vireo/bridge/http.hpp"
#include "vireo/config/context.hpp"
#include "vireo/config/placement.hpp"
#include "vireo/config/window_config.hpp"
#include "vireo/platform/main_thread.hpp"
#include "vireo/platform/menu.hpp"
#include "vireo/platform/task.hpp"

namespace vireo::platform {

// The application's custom URL schemes: the primary transport and the
// application scheme that serves the embedded assets. Their requests and
// answers are the bridge's own types; a backend only carries them.
enum class Scheme { ipc, app };
using bridge::HttpAnswer;
using bridge::HttpRequest;
using bridge::HttpResponder;

// Answers a request that reached no web view's handler (its web view is gone,
// or is none of the application's).
using UnclaimedRequests = std::function<void(Scheme, HttpRequest, HttpResponder)>;

enum class Appearance { light, dark };

// What a window reports. Each callback runs on the main thread; any may be
// empty.
struct WindowEvents {
    // The user or the window manager asked to close; return true to keep
    // the window open.
    std::function<bool()> close_requested;
    std::function<void()> destroyed;
    // The content area's new size, and the window's new position on screen,
    // in device pixels.
    std::function<void(PhysicalSize)> resized;
    std::function<void(PhysicalPosition)> moved;
    // The window gained (true) or lost (false) the keyboard focus.
    std::function<void(bool)> focus_changed;
    // The new scale factor, with the content size in device pixels at it.
    std::function<void(double, PhysicalSize)> scale_changed;
    std::function<void(Appearance)> theme_changed;
};

// What a web view reports. Each callback runs on the main thread.
// A drag carrying files over a web view: the files' paths (empty for a
// move) and the pointer in the view's own units (points), from its top-left.
struct FileDrag {
    enum class Phase { enter, over, drop, leave };
    Phase phase = Phase::enter;
    std::vector<std::string> paths;
    LogicalPosition position;
};

using bridge::HeldBack;
using bridge::HeldMessage;

struct WebViewEvents {
    std::function<void(HttpRequest, HttpResponder)> ipc_request;
    // A text posted to the native message handler; `sender_origin` is the
    // serialised origin of the document that posted it (always the main
    // frame), "null" for an opaque one. `relay_key` is the invoke key the
    // backend's relay added out of the page's sight (empty without one).
    std::function<void(std::string text, std::string sender_origin, std::string relay_key)>
        ipc_message;
    // A message to the native handler that was not handed over whole (see
    // HeldMessage), with the same sender and key as `ipc_message` has.
    std::function<void(HeldMessage held, std::string sender_origin, std::string relay_key)>
        ipc_message_held;
    std::function<void(HttpRequest, HttpResponder)> app_request;
    // Files dragged over the view. Drags that carry no files stay with the
    // page (its own drag and drop).
    std::function<void(const FileDrag&)> file_drag;
    // Whether the page at `page_url` (the URL of the last committed load)
    // may capture audio or video; asked without a prompt. Empty: every
    // request is denied.
    std::function<bool(const std::string& page_url)> allow_media;
    // A new document has committed in the main frame (a load, a reload, a
    // navigation; not a move within the same document), from then on the
    // one url() names: what the document before it set up is over.
    std::function<void()> document_committed;
};

struct WebViewOptions {
    std::string label;
    std::string url;
    // Installed in order, at document start, in the main frame only.
    std::vector<std::string> init_scripts;
    // This run's invoke key. A backend whose native message handler is
    // reached through a relay of its own hands it on with each message
    // (as `relay_key`), where no page script sees it.
    std::string invoke_key;
    const config::WindowConfig* config = nullptr;
    // Names the application's own directories of the default persistent
    // data store (cookies and local storage), unless the record gives a
    // data directory.
    std::string app_identifier;
    // Mock microphone and camera instead of the real devices (test runs of
    // a development build only; the shell decides).
    bool mock_capture_devices = false;
    // A development build: a page that cannot be reached is reported with
    // the address that was tried.
    bool development = false;
    // Regular expressions (as access::local_document_patterns writes them)
    // one of which matches the URL of every document whose calls the
    // application could admit; absent when any document may be. A backend
    // that can stops, before they leave the web process, other documents'
    // requests to the shell's schemes and their messages to the native
    // handler. The application's own checks stay the gate.
    std::optional<std::vector<std::string>> admitted_documents;
    // The longest message (in UTF-8 bytes) the native handler hands over
    // whole; 0 for no limit. A longer one comes as a HeldMessage.
    std::size_t message_limit = 0;
};

// Where a new window opens and how big its content is, in points.
struct WindowGeometry {
    LogicalSize inner_size;
    std::optional<LogicalPosition> position;  // absent: the platform places it
};

// The on/off states of a window, as the window reports them now.
struct WindowStates {
    bool always_on_top = false;
    bool closable = false;
    bool decorated = false;
    bool enabled = false;
    bool focused = false;
    bool fullscreen = false;
    bool maximizable = false;
    bool maximized = false;
    bool minimizable = false;
    bool minimized = false;
    bool resizable = false;
    bool visible = false;
    bool operator==(const WindowStates&) const = default;
};

// A native window. Every method runs on the main thread only. The shell
// applies a window record through the setters (shell/window_state.cpp), the
// same ones the window commands call, so there is one path for each piece of
// window state; queries read the live window.
class Window {
public:
    virtual ~Window() = default;

    virtual double scale_factor() const = 0;
    // The content area and the whole window (frame included) on screen.
    virtual PhysicalPosition inner_position() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalPosition outer_position() const = 0;
    virtual PhysicalSize outer_size() const = 0;
    // The monitor that holds the window, or nothing when none is known.
    virtual std::optional<Monitor> current_monitor() const = 0;
    virtual std::string title() const = 0;
    // The appearance the window is drawn in now.
    virtual config::Theme theme() const = 0;
    virtual WindowStates states() const = 0;

    virtual void set_title(const std::string& title) = 0;
    virtual void set_decorated(bool decorated) = 0;
    // What the window manager offers.
    virtual void set_closable(bool closable) = 0;
    virtual void set_minimizable(bool minimizable) = 0;
    virtual void set_maximizable(bool maximizable) = 0;
    // Whether the user may resize the window, and within which bounds any
    // size (the user's or the content-size operation's) is kept.
    virtual void set_resizable(bool resizable) = 0;
    virtual void set_size_constraints(const config::SizeConstraints& constraints) = 0;
    virtual void set_skip_taskbar(bool skip) = 0;
    virtual void set_focusable(bool focusable) = 0;
    // Keeping above wins over keeping below when both are asked for.
    virtual void set_always_on_top(bool on_top) = 0;
    virtual void set_always_on_bottom(bool on_bottom) = 0;
    virtual void set_visible_on_all_workspaces(bool all) = 0;
    virtual void set_maximized(bool maximized) = 0;
    // Unmaximizes a maximized window, maximizes any other.
    virtual void toggle_maximize() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    // Nothing: follow the system.
    virtual void set_theme(std::optional<config::Theme> theme) = 0;
    // The pixels must outlive the window (the context's icon does).
    virtual void set_icon(const config::Icon& icon) = 0;
    virtual void set_position(LogicalPosition position) = 0;
    // Sets the content size in points. The backend keeps it within the
    // window's size constraints.
    virtual void set_content_size(LogicalSize size) = 0;
    virtual void set_visible(bool visible) = 0;
    // Brings the window to the front and gives it the keyboard focus.
    virtual void focus() = 0;

    // The same close request as the window's close button.
    virtual void request_close() = 0;
    virtual void destroy() = 0;
};

// A web view. Every method runs on the main thread only.
class WebView {
public:
    virtual ~WebView() = default;
    virtual void load_url(const std::string& url) = 0;
    // The URL of the document shown, as it was when its navigation
    // committed: not the one a starting load names (scripts evaluated now
    // run in the shown document).
    virtual std::string url() const = 0;
    virtual void evaluate_script(const std::string& script) = 0;
    // Where the web view sits inside its window's content area, and its size.
    virtual PhysicalPosition position() const = 0;
    virtual PhysicalSize size() const = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Runs the event loop on the calling thread until `exit` is called;
    // `launched` runs once the loop is running. Returns the exit code.
    virtual int run(Task launched) = 0;
    virtual void exit(int code) = 0;
    // The platform's termination request (SIGTERM, SIGINT, a Quit item):
    // `handler` runs on the main thread; the loop then ends with status 0.
    virtual void on_terminate(Task handler) = 0;

    // Queues a task to the main thread, in FIFO order; callable from any
    // thread, and from the main thread (it then runs after the current event).
    // Returns false, and drops the task, once the loop has ended: nothing
    // would run it. Tasks still queued when the loop ends are destroyed
    // without running.
    virtual bool post(Task task) = 0;
    // Runs a task on a worker thread.
    virtual void spawn(Task task) = 0;
    // Ends the loop for good, from the main thread, once the application is
    // done with it: later posts are refused, queued main-thread tasks are
    // destroyed unrun, and the call returns when every worker task has
    // finished. A worker waiting for the main thread then gets its answer
    // refused instead of waiting for good.
    virtual void shut_down() = 0;

    // All monitors, the primary first.
    virtual std::vector<Monitor> monitors() = 0;
    // The pointer's position on screen; fails when the platform cannot tell.
    virtual Result<PhysicalPoint> cursor_position() = 0;

    // A window with its first geometry and nothing else applied: the shell
    // applies the rest of the record through the window's setters.
    virtual Result<std::unique_ptr<Window>> create_window(const WindowGeometry& geometry,
                                                          WindowEvents events) = 0;
    virtual Result<std::unique_ptr<WebView>> create_webview(Window& window,
                                                            const WebViewOptions& options,
                                                            WebViewEvents events) = 0;
    // Who answers scheme requests that no web view claims; set before the
    // first web view is made. Unset, the engine fails such a request as a
    // network error.
    virtual void on_unclaimed_request(UnclaimedRequests handler) = 0;

    // Menus. Standard items perform their action themselves; any other item
    // reports its id through `activated`.
    // The application menu: drawn nowhere, its shortcuts work in every window
    // (those made later too). Nothing removes it.
    virtual Result<void> set_application_menu(std::optional<MenuTree> menu,
                                              MenuActivated activated) = 0;
    // A window's own menu, drawn as a menu bar above its web view; nothing
    // removes it.
    virtual Result<void> set_window_menu(Window& window, std::optional<MenuTree> menu,
                                         MenuActivated activated) = 0;
    // Shows `menu` as a context menu over the window, at `position` (points
    // from the content area's top-left) or else at the pointer.
    virtual Result<void> popup_menu(Window& window, const MenuTree& menu,
                                    std::optional<LogicalPosition> position,
                                    MenuActivated activated) = 0;
    // Shows `menu` as it is now on the window's menu bar, or in its open
    // context menu, in place: an open menu stays open. Items report through
    // the `activated` they were installed with. False when the window has no
    // menu bar, or no context menu open.
    virtual Result<bool> update_window_menu(Window& window, const MenuTree& menu) = 0;
    virtual Result<bool> update_popup(Window& window, const MenuTree& menu) = 0;
};

// The product backend of this build; fails when the platform cannot start
// (no display, for instance).
Result<std::unique_ptr<Platform>> make_platform();

}  // namespace vireo::platform
