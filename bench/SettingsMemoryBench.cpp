// The unattended installer's peak memory in each mode against the size of the agent settings
// file: a copy of the built bundle whose settings file has 10 k, 100 k or 1 M lines more, then a
// fresh installation, --check, --check with every added line edited, a reinstallation (another
// agent name, so it runs after its check) and --uninstall, each its own process with the stand-in
// host programs (real java for the imports, a service manager that does nothing). The peak is the
// probe's own VmHWM: the programs it starts are not counted.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <optional>

namespace {

using bench::writeFile;

const double memoryGoalMB = 20;
// How much a mode's peak may grow from the smallest file to the largest: flat.
const double growthGoalMB = 2;

// Appends lines of about 38 bytes each to the file.
bool appendLines(const QString& path, int count) {
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return false;
    QByteArray block;
    for (int i = 0; i < count; ++i) {
        block += QByteArray("key.") + QByteArray::number(i).rightJustified(7, '0') + "=value " +
                 QByteArray::number(i).rightJustified(7, '0') + " of the agent\n";
        if (block.size() > (1 << 20) || i + 1 == count) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString benchDir = QCoreApplication::applicationDirPath();
    // BENCH_PROBE: another build's probe, for a side-by-side run against an earlier version.
    const QString probe =
        qEnvironmentVariable("BENCH_PROBE", benchDir + QStringLiteral("/UnattendedProbe"));
    QTextStream out(stdout);

    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    const QString files = work.filePath(QStringLiteral("files"));
    const QString host = work.filePath(QStringLiteral("host"));
    const QString runtime = work.filePath(QStringLiteral("runtime"));
    for (const QString& path : {home, files, host, runtime})
        QDir().mkpath(path);
    writeFile(runtime + QStringLiteral("/bus"), QByteArray());
    for (const char* name : {"java", "javac", "lsof", "kill", "launchctl", "systemctl"})
        QFile::link(benchDir + QStringLiteral("/ChildClock"),
                    host + QLatin1Char('/') + QLatin1String(name));
    for (const char* name : {"kestrune.jar", "driver1.jar", "driver2.jar", "trust.jks", "key.jks"})
        writeFile(files + QLatin1Char('/') + QLatin1String(name), "binary");
    const QString folder = home + QStringLiteral("/Agent");
    const QString settings = files + QStringLiteral("/agent.conf");
    const quint16 port = bench::freePort();
    const auto writeSettings = [&](const QString& name) {
        writeFile(settings, bench::unattendedSettings(folder, port, files, name));
    };
    const QString bundle = work.filePath(QStringLiteral("AgentInstaller.app"));
    const QString peakFile = work.filePath(QStringLiteral("peak"));
    const std::map<QString, QString> environment{
        {QStringLiteral("HOME"), home},
        {QStringLiteral("XDG_CONFIG_HOME"), QString()},
        {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()},
        {QStringLiteral("DISPLAY"), QString()},
        {QStringLiteral("WAYLAND_DISPLAY"), QString()},
        {QStringLiteral("BENCH_HOST_PROGRAMS"), host},
        {QStringLiteral("BENCH_BUNDLE"), bundle},
        {QStringLiteral("BENCH_PEAK_FILE"), peakFile}};

    struct Mode {
        QString name;
        QStringList arguments;
        QList<int> statuses; // the exit statuses it may end with
        // Every added line of the installed settings file edited before the run: the check's
        // second pass, value by value, at its widest.
        bool editsEveryLine = false;
    };
    const QStringList install{QStringLiteral("--unattended"), QStringLiteral("--accept-license"),
                              QStringLiteral("--settings"), settings};
    const QStringList check{QStringLiteral("--unattended"), QStringLiteral("--check"),
                            QStringLiteral("--settings"), settings};
    // The stand-in manager runs no agent, so the check finds that to change (10).
    const std::vector<Mode> modes{
        {QStringLiteral("fresh installation"), install, {0}},
        {QStringLiteral("--check"), check, {0, 10}},
        {QStringLiteral("--check, every line edited"), check, {10}, true},
        {QStringLiteral("reinstallation"), install, {0}},
        {QStringLiteral("--uninstall"),
         {QStringLiteral("--uninstall"), QStringLiteral("--installation-folder"), folder},
         {0}},
    };
    const std::vector<int> sizes{10000, 100000, 1000000};
    // Peaks by mode, in the order of the sizes; no peak where the run failed.
    struct Peak {
        std::optional<double> mb;
        int failedStatus;
    };
    std::vector<std::vector<Peak>> peaks(modes.size());
    std::vector<double> fileMB;
    for (const int lines : sizes) {
        QDir(bundle).removeRecursively();
        if (bench::run(QStringLiteral("/bin/cp"),
                       {QStringLiteral("-a"), QStringLiteral(BUILT_BUNDLE_DIR), bundle}) != 0) {
            out << "| peak memory by settings file size | failed: the bundle was not copied | | | "
                   "**no** |\n";
            return 1;
        }
        const QString agentSettings =
            bundle + QStringLiteral("/Contents/Resources/Extractor/extractor-agent.properties");
        if (!appendLines(agentSettings, lines)) {
            out << "| peak memory by settings file size | failed: the settings file was not "
                   "written | | | **no** |\n";
            return 1;
        }
        fileMB.push_back(double(QFileInfo(agentSettings).size()) / 1e6);
        QDir(folder).removeRecursively();
        QDir(home + QStringLiteral("/.config")).removeRecursively();
        QDir(home + QStringLiteral("/.local")).removeRecursively();
        for (size_t m = 0; m < modes.size(); ++m) {
            writeSettings(m >= 3 ? QStringLiteral("Bench agent, renamed")
                                 : QStringLiteral("Bench agent"));
            if (modes[m].editsEveryLine)
                bench::run(QStringLiteral("/bin/sed"),
                           {QStringLiteral("-i"), QStringLiteral("s/ of the agent$/ edited/"),
                            folder + QStringLiteral("/extractor-agent.properties")});
            QFile::remove(peakFile);
            const bench::ProcessRun run =
                bench::spawn(probe, modes[m].arguments, environment, "trust-pw\nkey-pw\n");
            // A failed run is a cell of its own: an earlier build (BENCH_PROBE) may refuse a
            // large file, and the other sizes and modes are still worth the table.
            if (!modes[m].statuses.contains(run.status)) {
                QTextStream(stderr) << run.output;
                peaks[m].push_back({std::nullopt, run.status});
                continue;
            }
            peaks[m].push_back({bench::probePeakMB(peakFile), 0});
        }
    }

    QStringList sizeNames;
    for (size_t i = 0; i < sizes.size(); ++i)
        sizeNames.append(
            QStringLiteral("%1 k lines (%2 MB)").arg(sizes[i] / 1000).arg(fileMB[i], 0, 'f', 1));
    for (size_t m = 0; m < modes.size(); ++m) {
        QStringList values;
        bool failed = false;
        double highest = 0;
        for (const Peak& peak : peaks[m]) {
            failed = failed || !peak.mb;
            highest = std::max(highest, peak.mb.value_or(0));
            values.append(peak.mb ? bench::mb(*peak.mb)
                                  : QStringLiteral("failed (exit %1)").arg(peak.failedStatus));
        }
        const QString summary =
            failed ? QStringLiteral("goal < %1 MB, flat").arg(memoryGoalMB, 0, 'f', 0)
                   : QStringLiteral("%1 MB / goal < %2 MB, growth %3 MB / goal ≤ %4 MB")
                         .arg(highest, 0, 'f', 1)
                         .arg(memoryGoalMB, 0, 'f', 0)
                         .arg(*peaks[m].back().mb - *peaks[m].front().mb, 0, 'f', 1)
                         .arg(growthGoalMB, 0, 'f', 0);
        const bool flat = !failed && *peaks[m].back().mb - *peaks[m].front().mb <= growthGoalMB;
        out << QStringLiteral("| peak memory, %1, agent settings file of %2 | %3 | | %4 | %5 |\n")
                   .arg(modes[m].name, sizeNames.join(QStringLiteral(" / ")),
                        values.join(QStringLiteral(" / ")), summary,
                        bench::met(flat && highest < memoryGoalMB));
    }
    return 0;
}
