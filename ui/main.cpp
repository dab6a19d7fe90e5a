// quorvel-pdf: the window, or a conversion of the file named on the command line.
#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <cstdlib>
#include <iostream>

#include "platform/console_messages.h"
#include "platform/interruption.h"
#include "ui/desktop_services.h"
#include "ui/main_window.h"

namespace {

// The command line as one text, the way the window expects it: the
// arguments joined by single blanks (the shell has already taken its quotes).
QString argumenttext(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments.join(u' ');
}

// Without a display a named file is still converted, on Qt's offscreen
// platform; with one, Qt's usual platform is tried first.
void choosescreen() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const bool x11 = qEnvironmentVariableIsSet("DISPLAY");
    if (!wayland && !x11)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : "xcb;offscreen");
#endif
}

// Qt's notes on its own set-up (a display it could not reach before falling
// back, a missing runtime folder) are not the user's concern; anything else
// still reaches standard error.
void qtmessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool setupnote = (context.category && QByteArray(context.category).startsWith("qt.qpa")) ||
                           message.startsWith(u"QStandardPaths:");
    if (setupnote && type != QtFatalMsg) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    handleinterruptions();
    const QString arguments = argumenttext(argc, argv);
    choosescreen();
    qInstallMessageHandler(qtmessages);

    // Qt sees no arguments: every word on the command line belongs to the file name.
    int qtargc = 1;
    QApplication app(qtargc, argv);
    const bool headless = QGuiApplication::platformName() == u"offscreen";

    ui::QtMessageBox boxes;
    ConsoleMessages console;
    SystemClock clock;
    LocalFileAccess files;
    ui::QtFileDialogs dialogs;
    ui::DesktopOpener opener;
    MessageBox& messages = headless ? static_cast<MessageBox&>(console) : boxes;

    ui::formConvertToPDF window({messages, clock, files, dialogs, opener});
    boxes.setowner(&window);
    window.Load(arguments);
    if (window.unloaded()) return window.lastcompleted() ? EXIT_SUCCESS : EXIT_FAILURE;
    if (headless) {
        std::cerr << "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it."
                  << std::endl;
        return EXIT_FAILURE;
    }
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &ui::formConvertToPDF::windowunloaded, &app, &QCoreApplication::quit);
    window.showcentred();
    return app.exec();
}
