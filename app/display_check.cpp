#include "app/display_check.h"

#include <QtGlobal>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tarvex {

namespace {

constexpr char kUseTheSolver[] = "; on a terminal, use tarvex-solve to solve the system.\n";

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Set and cleared on the main thread; Qt may log from others.
std::atomic<bool> g_watching{false};
QtMessageHandler g_previous = nullptr;
std::vector<std::string> g_held; // "category: message" lines

bool IsPlatformCategory(const QMessageLogContext& context)
{
    return context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
}

void HoldPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_watching && type == QtFatalMsg) {
        // A message held back names the cause best ("could not connect to
        // display :1"), one about the display before others; Qt's own fatal
        // text only gives advice.
        std::string cause = g_held.empty() ? message.toStdString() : g_held.front();
        for (const std::string& held : g_held)
            if (held.find("display") != std::string::npos) {
                cause = held;
                break;
            }
        if (const std::size_t end = cause.find('\n'); end != std::string::npos)
            cause.resize(end);
        std::fputs(("tarvex: cannot open a window (" + cause + ")" + kUseTheSolver).c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_watching && IsPlatformCategory(context)) {
        g_held.push_back(std::string(context.category) + ": " + message.toStdString());
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

bool DisplayNamed()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string name = platform ? platform : "";
    const bool needsDisplay = name.empty() || name.rfind("xcb", 0) == 0 || name.rfind("wayland", 0) == 0;
    if (!needsDisplay || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return true;
    std::fputs((std::string("tarvex: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)") +
                kUseTheSolver)
                   .c_str(),
               stderr);
    return false;
}

void WatchDisplayStart()
{
    g_watching = true;
    g_previous = qInstallMessageHandler(HoldPlatformMessages);
}

void EndDisplayWatch()
{
    if (!g_watching)
        return;
    g_watching = false;
    for (const std::string& line : g_held)
        std::fprintf(stderr, "%s\n", line.c_str());
    g_held.clear();
}

} // namespace tarvex
