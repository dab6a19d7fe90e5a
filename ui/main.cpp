// quorvel-pdf: the window, or a conversion of the file named on the command line.
#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <cstdlib>
#include <iostream>
#include <string>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <quorvel/interruptions.h>

#include <quorvel/version.h>

#include "programs/console_messages.h"
#include "programs/standard_descriptors.h"
#include "choices.h"
#include "desktop_services.h"
#include "main_window.h"

namespace {

// The command line as one text, the way the window expects it: the
// arguments joined by single blanks (the shell has already taken its quotes).
QString argumentText(int argc, char** argv) {
    QStringList arguments;
    // Each name as the bytes it is: one that is not valid UTF-8 still names its file.
    for (int i = 1; i < argc; ++i) arguments << quorvel::ui::fileNameText(argv[i]);
    return arguments.join(u' ');
}

// Platforms that never show anything: with them only a conversion makes sense.
bool headlessPlatform(const QString& name) { return name == u"offscreen" || name == u"minimal"; }

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Whether Qt can start on the platforms QT_QPA_PLATFORM names. A platform that
// cannot start makes Qt abort the program, so the attempt is made in a child
// process that says nothing and leaves no core file.
bool platformStarts(char* programName) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        int argc = 1;
        char* argv[] = {programName, nullptr};
        QGuiApplication probe(argc, argv);
        _exit(QGuiApplication::primaryScreen() ? 0 : 1);
    }
    int status = 0;
    // Two seconds at most: a display that takes a connection and never
    // answers would otherwise hold the program, and its conversion, for good.
    for (int waited = 0; waited < 200; ++waited) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0) return false;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}
#endif

// Picks the platform before Qt starts. Without a display a named file is still
// converted, on Qt's offscreen platform; with one, Qt's usual platform is tried
// first. A platform the user named in QT_QPA_PLATFORM is used when it starts;
// otherwise the run goes on offscreen and the platform's name is returned, so
// a start with nothing to convert can say what failed.
QString chooseScreen([[maybe_unused]] char* programName) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!asked.isEmpty()) {
        if (headlessPlatform(asked) || platformStarts(programName)) return {};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return asked;
    }
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    const bool x11 = qEnvironmentVariableIsSet("DISPLAY");
    // The display is tried in the child first, without the offscreen
    // fallback: one that cannot be reached, or never answers, counts as none.
    const QByteArray usual = wayland ? "wayland;xcb" : "xcb";
    bool reached = false;
    if (wayland || x11) {
        qputenv("QT_QPA_PLATFORM", usual);
        reached = platformStarts(programName);
    }
    qputenv("QT_QPA_PLATFORM", reached ? usual + ";offscreen" : QByteArray("offscreen"));
#endif
    return {};
}

// Qt's notes on its own set-up (a display it could not reach before falling
// back, a missing runtime folder) are not the user's concern; anything else
// still reaches standard error.
void qtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool setupNote = (context.category && QByteArray(context.category).startsWith("qt.qpa")) ||
                           message.startsWith(u"QStandardPaths:");
    if (setupNote && type != QtFatalMsg) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

// --help and --version, alone on the command line, are answered as other
// programs answer them, without Qt; any other command line names a file
// (./--help names one called so).
bool answeredAlone(int argc, char** argv) {
    if (argc != 2) return false;
    const std::string word = argv[1];
    if (word == "--version") {
        std::cout << "quorvel-pdf (Quorvel PDF Converter) " QUORVEL_VERSION << std::endl;
        return true;
    }
    if (word != "--help") return false;
    std::cout << "Usage: quorvel-pdf [FILE]\n"
                 "Converts a plain text file into a PDF document.\n"
                 "\n"
                 "Without FILE, opens the window to choose the file, font, size, rotation, paper\n"
                 "and document information. With FILE (the whole command line, one name), converts\n"
                 "it at once with the window's defaults, without showing the window, into the same\n"
                 "name with .pdf in place of its extension.\n"
                 "\n"
                 "  --help     show this help and exit\n"
                 "  --version  show the version and exit\n"
                 "\n"
                 "Exit status: 0 when the document was completed or the window closed, 1 otherwise.\n"
                 "quorvel-txt2pdf(1) converts with every option, for scripts.\n";
    std::cout.flush();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    // First of all: a closed standard descriptor would be handed to the next file opened.
    holdStandardDescriptors();
    if (answeredAlone(argc, argv)) return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
    handleInterruptions();
    const QString arguments = argumentText(argc, argv);
    const QString failedPlatform = chooseScreen(argv[0]);
    qInstallMessageHandler(qtMessages);

    // Qt sees no arguments: every word on the command line belongs to the file name.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ui::setProgramIcon();
    const bool headless = headlessPlatform(QGuiApplication::platformName());

    ui::QtMessageBox boxes;
    ConsoleMessages console;
    ui::QtFileDialogs dialogs;
    ui::DesktopOpener opener;
    ui::FileConverter converter;
    MessageBox& messages = headless ? static_cast<MessageBox&>(console) : boxes;

    ui::formConvertToPDF window({messages, dialogs, opener, converter});
    boxes.setOwner(&window);
    window.Load(arguments);
    if (window.unloaded()) return window.lastCompleted() ? EXIT_SUCCESS : EXIT_FAILURE;
    if (headless) {
        if (!failedPlatform.isEmpty())
            std::cerr << "quorvel-pdf: the window cannot be shown: platform '" << failedPlatform.toLocal8Bit().constData()
                      << "' (QT_QPA_PLATFORM) could not be started; name a non-empty text file to convert it."
                      << std::endl;
        else
            std::cerr << "quorvel-pdf: no display to show the window on; name a non-empty text file to convert it."
                      << std::endl;
        return EXIT_FAILURE;
    }
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &ui::formConvertToPDF::windowUnloaded, &app, &QCoreApplication::quit);
    window.showCentred();
    return app.exec();
}
