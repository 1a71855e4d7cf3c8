#include "CommandLine.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <pthread.h>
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

// The terminal's state while echo is off, put back also when a signal ends the prompt.
termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

// TCSANOW, never TCSAFLUSH: a flush would drop what was typed ahead (the second password).
void restoreTerminal() {
    if (echoIsOff) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoIsOff = 0;
    }
}

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreTerminalAndEnd(int signalNumber) {
    restoreTerminal();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask); // a macro on macOS
    ::sigaction(signalNumber, &standard, nullptr);
    ::raise(signalNumber);
}

std::optional<QString> askWithoutEcho(const QString& prompt) {
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction previous[std::size(endingSignals)]{};
    if (canHide) {
        struct sigaction restoring {};
        restoring.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&restoring.sa_mask);
        for (size_t i = 0; i < std::size(endingSignals); ++i)
            ::sigaction(endingSignals[i], &restoring, &previous[i]);
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        // Blocked while it changes, so that a signal cannot find it half set.
        sigset_t blocked;
        sigset_t before;
        sigemptyset(&blocked);
        for (const int signalNumber : endingSignals)
            sigaddset(&blocked, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
            echoIsOff = 1;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    {
        const QByteArray bytes = prompt.toUtf8();
        std::lock_guard lock(outputMutex);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    const std::optional<QByteArray> line = readInputLine();
    if (canHide) {
        restoreTerminal();
        for (size_t i = 0; i < std::size(endingSignals); ++i)
            ::sigaction(endingSignals[i], &previous[i], nullptr);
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
