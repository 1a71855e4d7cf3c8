#include "InstallationModel/PortHolder.h"

#include "TestSupport.h"

#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A listener on every address of the port in a child process, as the user given (0: as this
// one), until the object goes.
class Holder {
public:
    Holder(quint16 port, uid_t user) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(2);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            const bool listening =
                ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 4) == 0;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], listening ? "1" : "0", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = '0';
        listening_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~Holder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool listening() const { return listening_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

} // namespace

class PortHolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void heldUnseen_data() {
        QTest::addColumn<int>("holder"); // -1 none, else the uid of the listener
        QTest::addColumn<bool>("earlierAgentMayHoldIt");
        QTest::addColumn<QString>("problem"); // %1 is the port
        const int self = int(::getuid());
        QTest::newRow("free") << -1 << false << QString();
        QTest::newRow("free, earlier agent") << -1 << true << QString();
        QTest::newRow("this user's, the earlier agent may be it") << self << true << QString();
        QTest::newRow("this user's, no earlier agent")
            << self << false << QStringLiteral("port %1 is in use by another program of this user");
        if (::getuid() == 0) {
            QTest::newRow("another user's")
                << 65534 << false
                << QStringLiteral("port %1 is in use by a program of the user nobody (uid 65534)");
            // The earlier agent is this user's: another user's listener is never it.
            QTest::newRow("another user's, though an earlier agent runs")
                << 65534 << true
                << QStringLiteral("port %1 is in use by a program of the user nobody (uid 65534)");
        }
    }

    void heldUnseen() {
        QFETCH(int, holder);
        QFETCH(bool, earlierAgentMayHoldIt);
        QFETCH(QString, problem);
        const quint16 port = testing::freePort();
        std::unique_ptr<Holder> listener;
        if (holder >= 0) {
            listener = std::make_unique<Holder>(port, uid_t(holder));
            QVERIFY(listener->listening());
        }
        const std::optional<QString> found =
            portHeldUnseen(*Port::ofNumber(port), earlierAgentMayHoldIt);
        QCOMPARE(found.value_or(QString()), problem.isEmpty() ? QString() : problem.arg(port));
    }
};

QTEST_GUILESS_MAIN(PortHolderTest)
#include "PortHolderTest.moc"
