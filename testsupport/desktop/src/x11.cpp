// SPDX-License-Identifier: MIT
#include <cidbox_test/process.h>
#include <cidbox_test/wait.h>
#include <cidbox_test/x11.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <mutex>

namespace cidbox::test {

namespace {

// Xlib's default handler ends the process on any error, e.g. a window
// that has just gone away. Ours only notes it.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// One display connection for the length of one call. XOpenDisplay gives null on failure, so test
// the object before passing get() to Xlib.
class Connection {
public:
    explicit Connection(const std::string& name)
    {
        static std::once_flag once;
        // XInitThreads has to precede other Xlib calls, and the error handler is global to the
        // process. Doing both once, before the first display opens, covers every later Connection.
        std::call_once(once, [] {
            XInitThreads();
            XSetErrorHandler(ignoreError);
        });
        dpy_ = XOpenDisplay(name.c_str());
    }
    ~Connection()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    // A copy would close the same display twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return dpy_; }
    explicit operator bool() const { return dpy_ != nullptr; }
    Atom atom(const char* name) const { return XInternAtom(dpy_, name, False); }

private:
    Display* dpy_ = nullptr;
};

// nullopt when the property is absent or has another type or format; an empty value is still a
// value.
std::optional<std::string> utf8Property(const Connection& c, Window w, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units: 4096 of them are at most 16384 bytes, and a longer value is
    // cut there.
    if (XGetWindowProperty(c.get(), w, c.atom(name), 0, 4096, False, c.atom("UTF8_STRING"), &type,
                           &format, &n, &after, &data) != Success)
        return std::nullopt;
    std::optional<std::string> out;
    if (data && type == c.atom("UTF8_STRING") && format == 8)
        out = std::string(reinterpret_cast<char*>(data), n);
    if (data)
        XFree(data);
    return out;
}

std::optional<std::string> title(const Connection& c, Window w)
{
    // An empty _NET_WM_NAME counts as the title as well; WM_NAME is asked only when the property
    // can't be read.
    if (auto t = utf8Property(c, w, "_NET_WM_NAME"))
        return t;
    XTextProperty prop{};
    if (!XGetWMName(c.get(), w, &prop) || !prop.value)
        return std::nullopt;
    std::optional<std::string> out;
    char** list = nullptr;
    int count = 0;
    // A positive result is the number of characters that could not be converted, and the list is
    // still usable. Only negative results are errors, and then the raw bytes are taken as they
    // are.
    if (Xutf8TextPropertyToTextList(c.get(), &prop, &list, &count) >= Success && count > 0 &&
        list) {
        out = std::string(list[0]);
    } else {
        out = std::string(reinterpret_cast<char*>(prop.value), prop.nitems);
    }
    if (list)
        XFreeStringList(list);
    XFree(prop.value);
    return out;
}

std::optional<WindowClass> wmClass(const Connection& c, Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(c.get(), w, &hint))
        return std::nullopt;
    // Xlib may leave either string null; both are copied here because they are freed next.
    WindowClass out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return out;
}

bool viewable(const Connection& c, Window w)
{
    XWindowAttributes a{};
    // IsViewable needs every ancestor mapped too, so a mapped window inside an unmapped one gives
    // false.
    return XGetWindowAttributes(c.get(), w, &a) && a.map_state == IsViewable;
}

// Lists a window before the ones inside it. Depth 0 handles the root's children and depth 4 is the
// last, so five levels below the root are searched.
void collect(const Connection& c, Window w, std::vector<WindowInfo>& out, int depth)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    // A window may vanish between two calls. Its query then fails and it simply adds no children.
    if (!XQueryTree(c.get(), w, &root, &parent, &children, &n))
        return;
    for (unsigned i = 0; i < n; ++i) {
        WindowInfo info;
        info.id = children[i];
        auto t = title(c, children[i]);
        auto k = wmClass(c, children[i]);
        // Windows with neither are left out of the list, but their children are still visited.
        if (t || k) {
            info.title = t.value_or("");
            info.wmClass = k.value_or(WindowClass{});
            info.mapped = viewable(c, children[i]);
            out.push_back(std::move(info));
        }
        if (depth < 4)
            collect(c, children[i], out, depth + 1);
    }
    if (children)
        XFree(children);
}

} // namespace

std::vector<WindowInfo> listWindows(const std::string& display)
{
    std::vector<WindowInfo> out;
    Connection c(display);
    if (c)
        collect(c, DefaultRootWindow(c.get()), out, 0);
    return out;
}

std::optional<WindowId> findWindow(const std::string& display,
                                   const std::function<bool(const WindowInfo&)>& match,
                                   std::chrono::milliseconds timeout)
{
    std::optional<WindowId> found;
    // Each round lists the windows over a fresh connection, 20 ms apart. The result of waitUntil
    // isn't needed: `found` stays empty on a timeout.
    waitUntil(
        [&] {
            for (const auto& w : listWindows(display)) {
                if (match(w)) {
                    found = w.id;
                    return true;
                }
            }
            return false;
        },
        timeout, std::chrono::milliseconds(20));
    return found;
}

std::optional<WindowId> findWindow(const std::string& display, const std::string& titleUtf8,
                                   std::chrono::milliseconds timeout)
{
    // The mapped test makes this wait for a window that exists but isn't shown yet.
    return findWindow(
        display, [&](const WindowInfo& w) { return w.mapped && w.title == titleUtf8; }, timeout);
}

std::optional<std::string> windowTitle(const std::string& display, WindowId win)
{
    Connection c(display);
    return c ? title(c, win) : std::nullopt;
}

std::optional<WindowClass> windowClass(const std::string& display, WindowId win)
{
    Connection c(display);
    return c ? wmClass(c, win) : std::nullopt;
}

std::optional<Geometry> geometry(const std::string& display, WindowId win)
{
    Connection c(display);
    if (!c)
        return std::nullopt;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(c.get(), win, &a))
        return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, so the window's own corner (0, 0) is
    // translated to the root. Without borders, a window at (10, 5) in a parent at (100, 50) gives
    // (110, 55).
    XTranslateCoordinates(c.get(), win, DefaultRootWindow(c.get()), 0, 0, &x, &y, &child);
    return Geometry{x, y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height)};
}

bool isMapped(const std::string& display, WindowId win)
{
    Connection c(display);
    return c && viewable(c, win);
}

bool windowExists(const std::string& display, WindowId win)
{
    Connection c(display);
    XWindowAttributes a{};
    return c && XGetWindowAttributes(c.get(), win, &a);
}

bool waitUntilGone(const std::string& display, WindowId win, std::chrono::milliseconds timeout)
{
    // A destroyed window, one with an unmapped ancestor and a display that can't be opened all
    // count as gone, since isMapped() is false for each.
    return waitUntil([&] { return !isMapped(display, win); }, timeout,
                     std::chrono::milliseconds(20));
}

bool closeWindow(const std::string& display, WindowId win)
{
    Connection c(display);
    XWindowAttributes a{};
    // Asked first because XSendEvent reports a bad window only later, through the error handler,
    // which ignores it.
    if (!c || !XGetWindowAttributes(c.get(), win, &a))
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = c.atom("WM_PROTOCOLS");
    // Format 32 makes the receiver read the data as longs: the protocol atom first, then the time.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(c.atom("WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    const bool sent = XSendEvent(c.get(), win, False, NoEventMask, &ev) != 0;
    // Makes sure the server has handled the request before the connection closes. True means sent,
    // not closed: the program may still ask or refuse, so follow with waitUntilGone().
    XSync(c.get(), False);
    return sent;
}

bool sendKeys(const std::string& display, WindowId win, const std::vector<std::string>& keys)
{
    Environment env;
    env.inherit("PATH").set("DISPLAY", display);
    // One xdotool run does both steps in order: --sync waits for the focus to arrive, and only
    // then are the keys typed. They go to the focused window, as `key` is given none of its own.
    std::vector<std::string> argv{"xdotool",           "windowfocus", "--sync",
                                  std::to_string(win), "key",         "--clearmodifiers"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    try {
        Process p(argv, env);
        auto st = p.waitExit(std::chrono::seconds(20));
        return st && st->ok();
    } catch (const std::exception&) {
        return false;
    }
}

bool screenshot(const std::string& display, const std::filesystem::path& pngPath)
{
    Environment env;
    env.inherit("PATH").set("DISPLAY", display);
    try {
        // The "png:" prefix fixes the format whatever the file's extension.
        Process p({"import", "-display", display, "-window", "root", "png:" + pngPath.string()},
                  env);
        auto st = p.waitExit(std::chrono::seconds(20));
        return st && st->ok() && std::filesystem::exists(pngPath);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace cidbox::test
