#include "CommandLine.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <termios.h>
#include <unistd.h>

namespace unattended {

namespace {

std::mutex outputMutex;

void writeLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(outputMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// One line of standard input without its line end; absent at the end of the input.
std::optional<QByteArray> readInputLine() {
    QByteArray line;
    bool readAny = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        readAny = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (!readAny)
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The terminal's state while echo is off, put back also when the user interrupts the prompt.
termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

void restoreTerminal() {
    if (echoIsOff) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoIsOff = 0;
    }
}

extern "C" void restoreTerminalAndExit(int signalNumber) {
    restoreTerminal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::optional<QString> askWithoutEcho(const QString& prompt) {
    {
        const QByteArray bytes = prompt.toUtf8();
        std::lock_guard lock(outputMutex);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    termios quiet{};
    const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    using Handler = void (*)(int);
    Handler previousInt = SIG_DFL;
    Handler previousTerm = SIG_DFL;
    Handler previousHup = SIG_DFL;
    if (canHide) {
        previousInt = std::signal(SIGINT, restoreTerminalAndExit);
        previousTerm = std::signal(SIGTERM, restoreTerminalAndExit);
        previousHup = std::signal(SIGHUP, restoreTerminalAndExit);
        quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0)
            echoIsOff = 1;
    }
    const std::optional<QByteArray> line = readInputLine();
    if (canHide) {
        restoreTerminal();
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        std::signal(SIGHUP, previousHup);
    }
    if (!line)
        return std::nullopt;
    return QString::fromUtf8(*line);
}

} // namespace

Console Console::standard() {
    Console console;
    console.out = [](const QString& text) { writeLine(stdout, text); };
    console.err = [](const QString& text) { writeLine(stderr, text); };
    console.inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    console.hasDisplay = ::unattended::hasDisplay();
    if (console.inputIsTerminal) {
        console.readPassword = [](const QString& prompt) { return askWithoutEcho(prompt); };
    } else {
        console.readPassword = [](const QString&) -> std::optional<QString> {
            const auto line = readInputLine();
            if (!line)
                return std::nullopt;
            return QString::fromUtf8(*line);
        };
    }
    return console;
}

} // namespace unattended
