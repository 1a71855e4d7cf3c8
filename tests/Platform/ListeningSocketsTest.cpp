#include "Platform/ListeningSockets.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

Port freePort() {
    return *Port::ofNumber(testing::freePort());
}

enum class Address { Any, Loopback4, Loopback6 };

// A listening socket; -1 when the port could not be taken.
int listenOn(Port port, Address where) {
    const bool six = where == Address::Loopback6;
    const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = -1;
    if (six) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port.number());
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port.number());
        address.sin_addr.s_addr = htonl(where == Address::Any ? INADDR_ANY : INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A child process that listens on the port (through a grandchild when asked, or as another
// user) until it is killed. Its pipe says when it listens.
class Listener {
public:
    Listener(Port port, Address where, bool inGrandchild = false, uid_t asUser = 0) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (asUser != 0 && (::setgid(asUser) != 0 || ::setuid(asUser) != 0))
                ::_exit(2);
            if (inGrandchild && ::fork() != 0) {
                // The grandchild dies with the test's kill of the group below.
                ::pause();
                ::_exit(0);
            }
            const int fd = listenOn(port, where);
            const char answer = fd >= 0 ? '1' : '0';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        ::setpgid(pid_, pid_);
        ::close(ready[1]);
        char answer = '0';
        listening_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~Listener() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    pid_t pid() const { return pid_; }
    bool listening() const { return listening_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

} // namespace

class ListeningSocketsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The socket must be the process's own or its descendants', whoever else answers there.
    void listenerOfTheProcessTree() {
        const Port port = freePort();
        const Listener child(port, Address::Any);
        QVERIFY(child.listening());
        QVERIFY(processTreeListensOn(child.pid(), port));
        // This process is the child's parent.
        QVERIFY(processTreeListensOn(::getpid(), port));
        QVERIFY(!processTreeListensOn(child.pid(), freePort()));

        // A process beside it, not above it, does not own its socket.
        const Port otherPort = freePort();
        const Listener sibling(otherPort, Address::Any);
        QVERIFY(sibling.listening());
        QVERIFY(!processTreeListensOn(sibling.pid(), port));
        QVERIFY(!processTreeListensOn(child.pid(), otherPort));
        QVERIFY(!processTreeListensOn(0, port));
    }

    void listenerOfAGrandchildAndOnIpv6() {
        const Port port = freePort();
        const Listener child(port, Address::Loopback6, true);
        if (!child.listening())
            QSKIP("no IPv6 loopback here");
        QVERIFY(processTreeListensOn(child.pid(), port));
    }

    void portUseByBinding_data() {
        QTest::addColumn<int>("where");
        QTest::newRow("every address") << int(Address::Any);
        QTest::newRow("127.0.0.1 only") << int(Address::Loopback4);
        QTest::newRow("::1 only") << int(Address::Loopback6);
    }

    void portUseByBinding() {
        QFETCH(int, where);
        const Port port = freePort();
        QVERIFY(!portUse(port).held);
        const int fd = listenOn(port, Address(where));
        if (fd < 0 && Address(where) == Address::Loopback6)
            QSKIP("no IPv6 loopback here");
        QVERIFY(fd >= 0);
        const PortUse use = portUse(port);
        QVERIFY(use.held);
        QCOMPARE(use.owner, std::optional<uid_t>(::getuid()));
        ::close(fd);
        QVERIFY(!portUse(port).held);
    }

    // A connection that has just closed leaves TIME_WAIT behind: the agent could still listen.
    void closedConnectionDoesNotHoldThePort() {
        const Port port = freePort();
        const int server = listenOn(port, Address::Any);
        QVERIFY(server >= 0);
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port.number());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const int accepted = ::accept(server, nullptr, nullptr);
        // The server side closes first, so the TIME_WAIT is on the server's port.
        ::close(accepted);
        ::close(client);
        ::close(server);
        QVERIFY(!portUse(port).held);
    }

    // What a plain user's lsof cannot see: a program of another user on the port.
    void portOfAnotherUser() {
        if (::getuid() != 0)
            QSKIP("needs root to run a listener as another user");
        const uid_t nobody = 65534;
        const Port port = freePort();
        const Listener other(port, Address::Any, false, nobody);
        QVERIFY(other.listening());
        const PortUse use = portUse(port);
        QVERIFY(use.held);
        QCOMPARE(use.owner, std::optional<uid_t>(nobody));
        QVERIFY(!userName(nobody).isEmpty());
    }

    void processWatchSeesTheEndAtOnce() {
        const pid_t child = ::fork();
        if (child == 0) {
            ::usleep(100 * 1000);
            ::_exit(0);
        }
        ProcessWatch watch(child);
        QVERIFY(!watch.waitForEnd(10ms));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(watch.waitForEnd(10s));
        // Woken by the end, not by the time.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        ::waitpid(child, nullptr, 0);
        QVERIFY(ProcessWatch(0).waitForEnd(0ms));
    }

    // An exited process its parent has not reaped yet is ended (kill(pid, 0) still reaches it),
    // and a watch signals only a process that has not ended: its number may be reused once it
    // is reaped.
    void processWatchTakesAZombieAsEnded_data() {
        QTest::addColumn<bool>("endedBeforeTheWatch");
        QTest::newRow("ended before the watch was made") << true;
        QTest::newRow("ended by the watch's signal") << false;
    }
    void processWatchTakesAZombieAsEnded() {
        QFETCH(bool, endedBeforeTheWatch);
        const pid_t child = ::fork();
        if (child == 0) {
            if (!endedBeforeTheWatch)
                ::pause();
            ::_exit(0);
        }
        const auto reap = qScopeGuard([child] { ::waitpid(child, nullptr, 0); });
        siginfo_t info{};
        if (endedBeforeTheWatch)
            QCOMPARE(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
        ProcessWatch watch(child);
        if (!endedBeforeTheWatch) {
            QVERIFY(!watch.waitForEnd(0ms));
            // Not SIGTERM: the child has the test library's handler for it.
            QVERIFY(watch.signal(SIGKILL));
            QCOMPARE(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
        }
        QCOMPARE(::kill(child, 0), 0);
        QVERIFY(watch.waitForEnd(endedBeforeTheWatch ? 0ms : 10s));
        QVERIFY(watch.waitForEnd(0ms));
        QVERIFY(!watch.signal(SIGKILL));
    }
};

QTEST_GUILESS_MAIN(ListeningSocketsTest)
#include "ListeningSocketsTest.moc"
