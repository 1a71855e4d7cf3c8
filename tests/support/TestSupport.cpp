/*
 * Swaps the surroundings that tested code depends on, such as HOME, the main bundle, the host
 * programs and the process identity source, for controlled ones. These settings belong to the
 * whole process, so the fixture objects change them in constructors, undo that in destructors, and
 * should be nested rather than interleaved. FakeHost's scripts append each start to a log that
 * invocations() parses back, and its launchctl keeps jobs as files that the C++ side reads and
 * writes as well. The remaining helpers wait for processes and servers, pick or hold ports, and
 * make writes fail on purpose.
 */
#include "TestSupport.h"

#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"
#include "Platform/HostPrograms.h"
#include "Platform/ProcessIdentity.h"
#include "Platform/Task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <plist/plist++.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing {

TemporaryHome::TemporaryHome() {
    // An unset HOME and an empty one both read as empty bytes; the flag lets the destructor tell
    // them apart.
    hadPrevious_ = qEnvironmentVariableIsSet("HOME");
    previous_ = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir_.path()));
}

TemporaryHome::~TemporaryHome() {
    if (hadPrevious_)
        qputenv("HOME", previous_);
    else
        qunsetenv("HOME");
}

FixtureBundle::FixtureBundle(bool withBuiltResources) {
    // The extractor folder lies inside Contents/Resources, so this one call makes both.
    QDir().mkpath(extractorPath());
    QDir().mkpath(bundlePath() + QStringLiteral("/Contents/MacOS"));
    if (withBuiltResources) {
        const QString built = QStringLiteral(BUILT_BUNDLE_DIR);
        QFile::copy(built + QStringLiteral("/Contents/Info.plist"),
                    bundlePath() + QStringLiteral("/Contents/Info.plist"));
        const QDir resources(built + QStringLiteral("/Contents/Resources"));
        // QDir::Files leaves out subfolders, which is why Extractor gets a pass of its own below.
        for (const QFileInfo& entry : resources.entryInfoList(QDir::Files))
            QFile::copy(entry.filePath(), resourcePath() + QLatin1Char('/') + entry.fileName());
        const QDir extractor(built + QStringLiteral("/Contents/Resources/Extractor"));
        for (const QFileInfo& entry : extractor.entryInfoList(QDir::Files))
            QFile::copy(entry.filePath(), extractorPath() + QLatin1Char('/') + entry.fileName());
    }
    platform::Bundle::setMainBundle(platform::Bundle(bundlePath()));
}

FixtureBundle::~FixtureBundle() {
    // No earlier bundle is remembered, so the lives of two fixtures must not overlap.
    platform::Bundle::setMainBundle(std::nullopt);
}

QString FixtureBundle::bundlePath() const {
    return dir_.path() + QStringLiteral("/Fixture.app");
}
QString FixtureBundle::resourcePath() const {
    return bundlePath() + QStringLiteral("/Contents/Resources");
}
QString FixtureBundle::extractorPath() const {
    return resourcePath() + QStringLiteral("/Extractor");
}

// Replaces the whole property list: keys copied from the built bundle that are not in the map are
// gone afterwards. Every value is stored as a string.
void FixtureBundle::setInfo(const std::map<QString, QString>& info) {
    PList::Dictionary dictionary;
    for (const auto& [key, value] : info)
        dictionary.Set(key.toStdString(), PList::String(value.toStdString()));
    const std::string xml = dictionary.ToXml();
    writeFile(bundlePath() + QStringLiteral("/Contents/Info.plist"),
              QByteArray::fromStdString(xml));
    // A new Bundle is made once the list is on disk, so nothing an earlier object may have read
    // from the old one stays in use.
    platform::Bundle::setMainBundle(platform::Bundle(bundlePath()));
}

void FixtureBundle::writeResource(const QString& relativePath, const QByteArray& contents,
                                  bool executable) const {
    const QString path = resourcePath() + QLatin1Char('/') + relativePath;
    // The relative path may name subfolders, and writeFile() makes none.
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, contents);
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

namespace {
const char* const hostPrograms[] = {"java",      "javac",     "lsof",    "kill",
                                    "launchctl", "systemctl", "loginctl"};

// Records "$0" and every argument NUL-separated, one record per start, then runs the body.
QByteArray fakeScript(const QString& log, const QString& name, const QString& body) {
    // One printf, so one write: the records of fakes that run at the same time must not
    // interleave (with two printfs, a record of one could end up inside another's).
    QString script =
        QStringLiteral("#!/bin/sh\nfake_format='%s\\0'\n"
                       "for fake_field in \"$@\"; do fake_format=\"$fake_format%s\\0\"; done\n"
                       "printf \"$fake_format\\036\" '%1' \"$@\" >> '%2'\n%3\n")
            .arg(name, log, body);
    // The three-argument arg() above fills its places in one pass, so a %1 or %2 inside the body
    // reaches the script as written.
    return script.toUtf8();
}
} // namespace

FakeHost::FakeHost() : previous_(platform::HostPrograms::current()) {
    for (const char* name : hostPrograms)
        setScript(QString::fromLatin1(name), QStringLiteral("exit 0"));
    // Takes the place of the plain "exit 0" the loop has just given launchctl.
    setScript(QStringLiteral("launchctl"), launchdScript());
    platform::HostPrograms::setCurrent(platform::HostPrograms().withProgramsIn(dir_.path()));
    // A fake service manager runs nothing: whether the agent answers is for the live tests.
    InstallationModel::setVerifiesInstallationByDefault(false);
    // The lambda holds its own share of the jar string, not a pointer to this object. A later
    // setAgentJar() writes through the same share, so it takes effect without installing the
    // source again.
    platform::setProcessIdentitySource([jar = agentJar_](
                                           pid_t pid) -> std::optional<platform::ProcessIdentity> {
        if (jar->isEmpty())
            return platform::systemProcessIdentity(pid);
        // Once a jar is set, every pid asked about gets this identity, whether or not such a
        // process exists.
        return platform::ProcessIdentity{pid,
                                         ::geteuid(),
                                         QStringLiteral("/usr/bin/java"),
                                         QFileInfo(*jar).absolutePath(),
                                         {QStringLiteral("java"), QStringLiteral("-jar"), *jar}};
    });
}

// Only the host programs return to the value found at the start. The identity source and the
// verification default go to fixed values, so two fake hosts must not overlap.
FakeHost::~FakeHost() {
    platform::setProcessIdentitySource(nullptr);
    platform::HostPrograms::setCurrent(previous_);
    InstallationModel::setVerifiesInstallationByDefault(true);
}

std::optional<QString> FakeHost::useRealProgramsButLaunchctl() const {
    platform::HostPrograms programs = platform::HostPrograms::platformDefaults();
    programs.launchctl = pathOf(QStringLiteral("launchctl"));
    programs.serviceManager = platform::ServiceManagerKind::Launchd;
    platform::HostPrograms::setCurrent(programs);
    // The programs are already current at this point: a returned path reports what is lacking and
    // undoes nothing.
    for (const QString& program : {programs.java, programs.lsof, programs.kill})
        if (!QFileInfo(program).isExecutable())
            return program;
    return std::nullopt;
}

// State lives in the domain folder, so separate runs of the script and loadLaunchdJob() see the
// same jobs. For load, line breaks and tabs are stripped first, because sed and grep match within
// one line and a key and its value usually stand on two. A list labelled com.example.agent with
// RunAtLoad true leaves a file of that name holding 4242, from which "list" prints its PID line;
// an empty file gives no such line. For gui/501/com.example.agent, "print" looks up the part after
// the last slash. arg() applies to the literal alone, so before is not altered.
QString FakeHost::launchdScript(const QString& before) const {
    // One file a loaded job in the domain folder: its process id, empty while it does not run.
    return before + QStringLiteral(R"(
domain='%1'
mkdir -p "$domain"
case "$1" in
load)
    flat=$(tr -d '\n\t' <"$2" 2>/dev/null)
    label=$(printf '%s' "$flat" | sed -n 's:.*<key>Label</key> *<string>\([^<]*\)</string>.*:\1:p')
    if [ -z "$label" ] || [ -e "$domain/$label" ]; then
        echo 'Load failed: 5: Input/output error' >&2
        exit 0
    fi
    pid=
    printf '%s' "$flat" | grep -Eq '<key>(RunAtLoad|KeepAlive)</key> *<true/>' && pid=4242
    printf '%s' "$pid" >"$domain/$label"
    exit 0 ;;
remove)
    [ -e "$domain/$2" ] || { echo 'Could not find specified service' >&2; exit 113; }
    rm -f "$domain/$2"
    exit 0 ;;
list)
    if [ $# -lt 2 ]; then printf 'PID\tStatus\tLabel\n'; exit 0; fi
    [ -e "$domain/$2" ] || { echo "Could not find service \"$2\" in domain for port" >&2; exit 113; }
    pid=$(cat "$domain/$2")
    printf '{\n\t"Label" = "%s";\n' "$2"
    [ -n "$pid" ] && printf '\t"PID" = %s;\n' "$pid"
    printf '};\n'
    exit 0 ;;
print)
    case $2 in
    gui/*/*)
        [ -e "$domain/${2##*/}" ] || { echo "Could not find service \"${2##*/}\" in domain for port" >&2; exit 113; }
        printf '%s = {\n}\n' "$2" ;;
    gui/*) printf '%s = {\n\ttype = login\n}\n' "$2" ;;
    *) echo 'Could not find domain for port identifier' >&2; exit 113 ;;
    esac
    exit 0 ;;
esac
exit 0
)")
                        .arg(launchdDomain());
}

void FakeHost::loadLaunchdJob(const QString& label, qint64 pid) const {
    QDir().mkpath(launchdDomain());
    // An existing file is overwritten, so a second call changes the pid of a loaded job. The empty
    // contents for 0 are what the script's "list" takes as not running.
    writeFile(launchdDomain() + QLatin1Char('/') + label,
              pid > 0 ? QByteArray::number(pid) : QByteArray());
}

bool FakeHost::launchdJobLoaded(const QString& label) const {
    return QFileInfo::exists(launchdDomain() + QLatin1Char('/') + label);
}

QString FakeHost::launchdDomain() const {
    return dir_.path() + QStringLiteral("/launchd");
}

QString FakeHost::pathOf(const QString& program) const {
    return dir_.path() + QLatin1Char('/') + program;
}

void FakeHost::setScript(const QString& program, const QString& body) {
    const QString path = pathOf(program);
    // A new file, not rewritten in place, so that a start under way keeps reading the old one.
    QFile::remove(path);
    // All fakes share one log, so its order is the order in which records were written, across
    // programs.
    writeFile(path, fakeScript(dir_.path() + QStringLiteral("/invocations.log"), program, body));
    // writeFile() leaves the file without execute permission, and a script cannot be started
    // directly without it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::vector<Invocation> FakeHost::invocations() const {
    std::vector<Invocation> result;
    const QByteArray log = readFile(dir_.path() + QStringLiteral("/invocations.log"));
    // Octal 036 ends a record and NUL ends each field. "kill -TERM 42" splits into kill, -TERM, 42
    // and an empty piece after the last NUL; just that piece is dropped, so an empty last argument
    // survives. With no log yet, the split gives one empty record, which is skipped.
    for (const QByteArray& record : log.split('\036')) {
        if (record.isEmpty())
            continue;
        QList<QByteArray> fields = record.split('\0');
        if (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast();
        Invocation invocation;
        invocation.program = QString::fromUtf8(fields.takeFirst());
        for (const QByteArray& field : fields)
            invocation.arguments.append(QString::fromUtf8(field));
        result.push_back(invocation);
    }
    return result;
}

std::vector<Invocation> FakeHost::invocationsOf(const QString& program) const {
    std::vector<Invocation> result;
    for (const Invocation& invocation : invocations())
        if (invocation.program == program)
            result.push_back(invocation);
    return result;
}

QStringList launchdSessionQuery() {
    return {QStringLiteral("print"), QStringLiteral("gui/%1").arg(::geteuid())};
}

Recorder::~Recorder() = default;

void Recorder::add(const QString& text) {
    // Notified under the lock: a waiter may destroy the recorder as soon as it sees the text.
    std::lock_guard lock(mutex_);
    texts_.append(text);
    changed_.notify_all();
}

QStringList Recorder::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

bool Recorder::waitFor(const std::function<bool(const QStringList&)>& predicate,
                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first sleep and after each wake, so texts added earlier
    // count. It runs with the mutex held and must not call back into this recorder. On a timeout
    // the result is its final answer.
    return changed_.wait_for(lock, timeout, [&] { return predicate(texts_); });
}

bool Recorder::waitForCount(qsizetype count, std::chrono::milliseconds timeout) const {
    return waitFor([count](const QStringList& texts) { return texts.size() >= count; }, timeout);
}

Running::Running(const QString& program, const QStringList& arguments)
    : task(platform::Task::create(program, arguments)) {
    // Set before launch(), so that a program ending at once is still reported. The handler
    // captures this, which is why the object can't be copied and its destructor waits.
    task->setTerminationHandler([this](const platform::Task& finished) {
        ended.add(QString::number(finished.terminationStatus()));
    });
    task->launch();
}

Running::~Running() {
    // The launched() check keeps kill() from being given the id of a process that never started.
    if (ended.texts().isEmpty() && task->launched())
        ::kill(task->processIdentifier(), SIGKILL);
    task->waitUntilExit();
    // The handler writes to ended through this, so its text is awaited, for up to the default 30
    // s, before the members go.
    ended.waitForCount(1);
}

QByteArray ask(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char buffer[512];
        ssize_t n;
        // Nothing is sent: the server has to speak first, and the loop goes on until it closes the
        // connection or the read fails.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

QByteArray waitForAnswer(quint16 port) {
    // 600 pauses of 50 ms make the 30 s; the time spent inside ask() comes on top.
    for (int i = 0; i < 600; ++i) {
        const QByteArray answer = ask(port);
        if (!answer.isEmpty())
            return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool processRuns(qint64 pid) {
    // Signal 0 only checks that the process can be reached. Zero and negative ids are turned away
    // first, since kill() takes them for process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // ps tells the state on both hosts: Z for a zombie.
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("stat="),
                                    QStringLiteral("-p"), QString::number(pid)});
    // When ps can't be started or doesn't finish, the answer of kill() above stands.
    if (!ps.waitForFinished())
        return true;
    const QByteArray state = ps.readAllStandardOutput().trimmed();
    // The state may carry further letters, as in "Z+", so the first one decides. Empty output
    // means the process went away between kill() and ps.
    return !state.isEmpty() && !state.startsWith('Z');
}

QStringList listeningProcesses(const QString& lsof, quint16 port) {
    // -t prints bare ids, one a line, and the LISTEN filter leaves out processes that merely have
    // a connection on the port. Without a listener the output is empty and so is the list.
    auto lookup = platform::Task::create(
        lsof, {QStringLiteral("-tiTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN")});
    lookup->setCaptureStandardOutput(true);
    lookup->launch();
    lookup->waitUntilExit();
    return QString::fromLatin1(lookup->standardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

bool chattr(const QString& flag, const QString& path) {
    const QString program = QStringLiteral("/usr/bin/chattr");
    if (!QFileInfo(program).isExecutable())
        return false;
    auto task = platform::Task::create(program, {flag, path});
    // Captured so that a refusal, which is an expected outcome here, does not clutter the test
    // output.
    task->setCaptureStandardError(true);
    task->launch();
    task->waitUntilExit();
    return task->launched() && task->terminationStatus() == 0;
}

} // namespace

Immutable::Immutable(QString path) : path_(std::move(path)) {
    // Stays false where chattr is absent or refuses, so a test has to look at active() before it
    // counts on the protection.
    active_ = chattr(QStringLiteral("+i"), path_);
}

// The flag has to be cleared before a temporary folder around the path can be deleted. One this
// object did not manage to set is left alone.
Immutable::~Immutable() {
    if (active_)
        chattr(QStringLiteral("-i"), path_);
}

FileSizeLimit::FileSizeLimit(quint64 bytes) {
    // Ignored, the signal would end the process at the first write beyond the limit.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    previousLimit_ = limit.rlim_cur;
    // Only the soft limit is lowered. The hard one stays, since an ordinary user could not raise
    // it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    // Read afresh so that the hard limit is passed back as it stands now.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previousLimit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Restored after the limit: the other way round, a write in between could still end the
    // process.
    std::signal(SIGXFSZ, previousHandler_);
}

std::map<QString, QString> importedValues(const QString& folder) {
    // Written by Properties.store through a UTF-8 writer: escapes, but no \\u for letters.
    const QByteArray contents = readFile(folder + QStringLiteral("/imported-values.store"));
    std::map<QString, QString> values;
    // Each line becomes one pair, split at the first unescaped = or : sign. The line key.a\:b=c\=d
    // gives the key key.a:b and the value c=d. Spaces around the separator are not stripped, as
    // Properties.store writes none.
    for (const QString& line : QString::fromUtf8(contents).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        QString key;
        QString value;
        QString* target = &key;
        for (qsizetype i = 0; i < line.size(); ++i) {
            QChar c = line[i];
            // Drops the carriage return left over from a CRLF line end.
            if (c == QLatin1Char('\r') && i == line.size() - 1)
                break;
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                c = line[++i];
                if (c == QLatin1Char('u')) {
                    target->append(QChar(line.mid(i + 1, 4).toUShort(nullptr, 16)));
                    i += 4;
                    continue;
                }
                if (c == QLatin1Char('t'))
                    c = QLatin1Char('\t');
                else if (c == QLatin1Char('n'))
                    c = QLatin1Char('\n');
                else if (c == QLatin1Char('r'))
                    c = QLatin1Char('\r');
                target->append(c);
                continue;
            }
            // Only the first separator counts: in a=b=c the target is already the value at the
            // second sign, which is kept as text.
            if (target == &key && (c == QLatin1Char('=') || c == QLatin1Char(':'))) {
                target = &value;
                continue;
            }
            target->append(c);
        }
        // A repeated key keeps its last value; a line without a separator becomes a key with an
        // empty value.
        values[key] = value;
    }
    return values;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void useSystemdUserManager(const QString& runtimeFolder) {
    // Starts from the current programs, so fakes installed by a FakeHost stay in place.
    platform::HostPrograms programs = platform::HostPrograms::current();
    programs.serviceManager = platform::ServiceManagerKind::SystemdUser;
    platform::HostPrograms::setCurrent(programs);
    // An inherited bus address or configuration folder would lead away from the folders the test
    // set up.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_CONFIG_HOME");
    // An empty plain file, not a socket: enough for a look at whether the bus is there, not for a
    // connection. The runtime folder must exist already.
    writeFile(runtimeFolder + QStringLiteral("/bus"), {});
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
}

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

QString resultSchemaProblems(const QString& path) {
    // The system's interpreter has Debian's python3-jsonschema, whatever HOME a test set.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    QProcess process;
    // Merged so that an interpreter's error text is returned along with the validator's own lines.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python, {QStringLiteral(RESULT_VALIDATOR), QStringLiteral(RESULT_SCHEMA), path});
    // Also false when the interpreter can't be started, which then gives this same text.
    if (!process.waitForFinished(60000))
        return QStringLiteral("validate-result did not end");
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    // Empty means valid to the caller, so a failure without output still needs some text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("validate-result failed") : output;
    return QString();
}

HeldPort::HeldPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    // The port in the address is 0, so the kernel picks a free one and getsockname() tells which.
    // If either call fails, port_ stays 0.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

HeldPort::~HeldPort() {
    if (socket_ >= 0)
        ::close(socket_);
}

quint16 freePort() {
    // Below the range the kernel takes the source ports of outgoing connections from: a port
    // in it can be taken by any program's connection before the agent binds it, and the
    // installer then finds it held.
    quint16 ephemeralLow = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        // simplified() turns tabs and line ends into single spaces, so a file holding 32768, a tab
        // and 60999 yields 32768. Without a number there, toUInt() gives 0 and the default stays.
        const uint low = range.readAll().simplified().split(' ').value(0).toUInt();
        // The lower bound keeps the choice wide: a range starting at 21001 still leaves the 1001
        // ports from 20000 to 21000. One starting at 1024 is ignored and 32768 is used.
        if (low > 21000 && low <= 65535)
            ephemeralLow = quint16(low);
    }
    // Seeded separately in each thread, so tests running side by side are unlikely to try the same
    // ports in the same order.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> ports(20000, ephemeralLow - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(quint16(ports(random)));
        // Binding to every local address at once also fails when another program holds the port on
        // just one of them.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound)
            return ntohs(address.sin_port);
    }
    // Reached after 200 ports that could not be bound; 0 tells the caller that none was found.
    return 0;
}

} // namespace testing
