// SPDX-FileCopyrightText: 2026 Quillmark developers
// SPDX-License-Identifier: MIT

#include "qwdlgmanual.h"

#include <QApplication>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <atomic>
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Qt's Wayland client can deadlock in its own teardown (~QWaylandDisplay), after the event loop
// has returned: the window is gone and the process stays for good. So a timer ends the process
// with the loop's status should it not be over in seconds, counted from when the window starts
// to hide: the loop's return may come seconds late. A normal close and teardown take
// milliseconds and disarm it, and everything after them (the sanitizers' leak check among them)
// runs as before; a process the timer ends skips that, and says so on stderr.

// The status to end with, shifted left by one, and in the lowest bit whether the event loop has
// returned it: one value, stored at once, read by the handler on whichever thread it runs.
std::atomic<int> exitState { 0 };
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the signal handler reads it: it must be lock-free");

extern "C" void endStuckExit(int)
{
    // One line, so that whoever runs the program (and its tests) can tell a close cut short,
    // and whether the toolkit's teardown or the event loop itself had not ended.
    static const char inTeardown[] = "quillmark: the toolkit's teardown had not ended 5 s after "
                                     "the window closed: ending the process\n";
    static const char inLoop[] = "quillmark: the event loop had not returned 5 s after the "
                                 "window closed: ending the process\n";
    const int state = exitState.load();
    const ssize_t written = (state & 1) != 0
            ? write(STDERR_FILENO, inTeardown, sizeof inTeardown - 1)
            : write(STDERR_FILENO, inLoop, sizeof inLoop - 1);
    static_cast<void>(written);
    _exit(state >> 1);
}

class ExitGuard
{
public:
    ExitGuard() = default;
    ExitGuard(const ExitGuard &) = delete;
    ExitGuard &operator=(const ExitGuard &) = delete;
    ~ExitGuard() { disarm(); }

    // The status to end with, and whether the event loop has returned it. A timer already
    // running goes on: the seconds count from the hide.
    static void arm(int status, bool returned)
    {
        exitState.store(status * 2 + (returned ? 1 : 0));
        std::signal(SIGALRM, endStuckExit);
        itimerval running = {};
        getitimer(ITIMER_REAL, &running);
        if (running.it_value.tv_sec == 0 && running.it_value.tv_usec == 0)
            alarm(5);
    }
    static void disarm() { alarm(0); }
};

} // namespace
#endif

int main(int argc, char *argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 scales the whole window with the screen by itself; Qt 5 only when asked, before the
    // application object exists. Otherwise a 200% screen shows a tiny window with large type.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
    // At 125% and 150% the fixed layout keeps its proportions only when scaled by the exact factor.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
#ifdef Q_OS_UNIX
    // Outlives the application object: disarmed only once its teardown is over.
    const ExitGuard guard;
#endif
    QApplication app(argc, argv);
    // Lets the desktop match the window to its entry and icon (the Wayland app_id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillmark.Quillmark"));
    QWDlgManual dlg;
    dlg.show();
#ifdef Q_OS_UNIX
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Emitted before the toolkit hides the window. Quitting on the last window closed, the loop
    // then returns 0.
    QMetaObject::Connection onHide;
    if (wayland && dlg.windowHandle()) {
        onHide = QObject::connect(dlg.windowHandle(), &QWindow::visibleChanged, [](bool visible) {
            if (visible)
                ExitGuard::disarm();
            else
                ExitGuard::arm(0, false);
        });
    }
#endif
    const int status = app.exec();
#ifdef Q_OS_UNIX
    // Destroying a window still shown emits visibleChanged(false): the status must stay the loop's.
    QObject::disconnect(onHide);
    if (wayland)
        ExitGuard::arm(status, true);
#endif
    return status;
}
