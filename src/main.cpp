// SPDX-FileCopyrightText: 2026 Quillmark developers
// SPDX-License-Identifier: MIT

#include "qwdlgmanual.h"

#include <QApplication>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>

namespace {

// Qt's Wayland client can deadlock in its own teardown (~QWaylandDisplay), after the event loop
// has returned: the window is gone and the process stays for good. So once the loop is done, a
// timer ends the process with the loop's status should the teardown not be over in seconds. A
// normal teardown takes milliseconds and disarms it, and everything after it (the sanitizers'
// leak check among them) runs as before.
volatile std::sig_atomic_t exitStatus = 0;

extern "C" void endStuckTeardown(int)
{
    _exit(exitStatus);
}

class TeardownGuard
{
public:
    TeardownGuard() = default;
    TeardownGuard(const TeardownGuard &) = delete;
    TeardownGuard &operator=(const TeardownGuard &) = delete;
    ~TeardownGuard() { alarm(0); }

    static void arm(int status)
    {
        exitStatus = status;
        std::signal(SIGALRM, endStuckTeardown);
        alarm(5);
    }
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
    const TeardownGuard guard;
#endif
    QApplication app(argc, argv);
    // Lets the desktop match the window to its entry and icon (the Wayland app_id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillmark.Quillmark"));
    QWDlgManual dlg;
    dlg.show();
    const int status = app.exec();
#ifdef Q_OS_UNIX
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        TeardownGuard::arm(status);
#endif
    return status;
}
