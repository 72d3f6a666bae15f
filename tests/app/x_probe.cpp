// Test helper: what an X session shows of a program that the usual tools do
// not tell. "x_probe cursor" prints the name (or "-") and a hash of the
// cursor image shown now; "x_probe ping WINDOW" sends the window manager's
// ping to the window and exits 0 once the program answers, 1 after 5 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int ShowCursor(Display* display)
{
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image)
        return 1;
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the pixels
    for (unsigned long i = 0; i < static_cast<unsigned long>(image->width) * image->height; ++i) {
        hash ^= static_cast<std::uint32_t>(image->pixels[i]);
        hash *= 1099511628211ull;
    }
    std::printf("%s %ux%u %016llx\n", image->name && *image->name ? image->name : "-", image->width, image->height,
                static_cast<unsigned long long>(hash));
    XFree(image);
    return 0;
}

int Ping(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root window for the window manager, with the
    // structure (Qt) or substructure masks: either lets it reach this client.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const long stamp = 4242;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display)) {
            XEvent reply;
            XNextEvent(display, &reply);
            if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == stamp)
                return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_probe: cannot open the display\n");
        return 2;
    }
    int status = 2;
    if (argc == 2 && std::strcmp(argv[1], "cursor") == 0)
        status = ShowCursor(display);
    else if (argc == 3 && std::strcmp(argv[1], "ping") == 0)
        status = Ping(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    else
        std::fprintf(stderr, "usage: x_probe cursor | x_probe ping WINDOW\n");
    XCloseDisplay(display);
    return status;
}
