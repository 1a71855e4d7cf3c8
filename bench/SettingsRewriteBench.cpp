// The agent settings file rewrite at 10 k, 100 k and 1 M lines: against a single awk pass that
// drops the matching lines and writes the rest, linear growth, and the peak memory of a process
// that does one rewrite (constant: the rewrite streams).
#include "BenchSupport.h"
#include "InstallationModel/InstallationModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

using bench::writeFile;

const double ratioGoal = 1.2;
// The peak of one rewrite may grow by at most this much from 10 k to 1 M lines.
const double memoryGrowthGoalMB = 2;
// Ten times the lines may cost at most this many times the time.
const double growthGoal = 15;

// Mostly other settings and comments; now and then a line of a key the rewrite replaces,
// commented or not, in any letter case.
QByteArray settingsText(int lines) {
    static const char* const written[] = {"port=8192",     "#vendor=Oracle", "driver.jars=a.jar",
                                          "#Port=1",       "ssl.option=OFF", "certificate.name=x",
                                          "VENDOR=Vertica"};
    QByteArray text;
    text.reserve(qsizetype(lines) * 32);
    for (int i = 0; i < lines; ++i) {
        if (i % 1000 == 7)
            text += written[(i / 1000) % std::size(written)];
        else if (i % 10 == 0)
            text += "# setting " + QByteArray::number(i) + " of the agent";
        else
            text += "agent.setting." + QByteArray::number(i) + "=value " + QByteArray::number(i);
        text += '\n';
    }
    return text;
}

void configure(InstallationModel& model) {
    model.setPortValue(QStringLiteral("8193"));
    model.setVendorValue(QStringLiteral("TERADATA"));
    model.setPath1Value(QStringLiteral("/opt/drivers/terajdbc4.jar"));
    model.setPath2Value(QStringLiteral("/opt/drivers/tdgssconfig.jar"));
    model.setKestruneDriverPathValue(QStringLiteral("/opt/drivers/kestrune.jar"));
    model.setWorkingDirectoryValue(QStringLiteral("/var/tmp/agent"));
    model.setUseSSL(true);
    model.setTrustStorePathValue(QStringLiteral("/opt/stores/trust.jks"));
    model.setKeyStoreValue(QStringLiteral("/opt/stores/key.jks"));
    model.setCertificateNameValue(QStringLiteral("agent-cert"));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // One rewrite in a process of its own, for its peak memory.
    if (argc == 3 && qstrcmp(argv[1], "--rewrite-once") == 0) {
        auto model = InstallationModel::create();
        configure(*model);
        model->prepareArguments(QString::fromLocal8Bit(argv[2]));
        // Its own peak (VmHWM, KiB): what wait4 reports would also count the parent's pages the
        // child held between fork and exec.
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
        return 0;
    }
    const int rounds = bench::roundsFrom(argc, argv);
    QTemporaryDir work;

    auto model = InstallationModel::create();
    configure(*model);
    bool failed = false;
    model->setErrorBlock([&failed](const OptionalError& error) {
        if (error)
            failed = true;
    });

    QTextStream out(stdout);
    const QString ours = work.filePath(QStringLiteral("extractor-agent.properties"));
    const QString floorOutput = work.filePath(QStringLiteral("awk.out"));
    // One pass that drops the lines of the keys, commented or not.
    const QString program = QStringLiteral(
        "!/^#?(driver\\.jars|port|vendor|kestrune\\.driver\\.jars|extractor\\.private\\.folder|"
        "ssl\\.option|ssl\\.require\\.client\\.authentication|ssl\\.truststore\\.path|"
        "ssl\\.keystore\\.path|certificate\\.name)/");
    std::vector<double> perLine;
    std::vector<double> peaks;
    double previous = 0;
    bool linear = true;
    QStringList growth;
    for (const int lines : {10000, 100000, 1000000}) {
        const QByteArray text = settingsText(lines);
        const QString original = work.filePath(QStringLiteral("original-%1").arg(lines));
        writeFile(original, text);
        const auto [oursMs, floorMs] = bench::sideBySide(
            rounds, [&] { model->prepareArguments(ours); },
            [&] {
                // The shell's redirection, without a shell.
                bench::spawn(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"),
                              QStringLiteral("exec awk \"$0\" \"$1\" > \"$2\""), program, original,
                              floorOutput});
            },
            [&] {
                QFile::remove(ours);
                QFile::copy(original, ours);
            });
        if (previous > 0) {
            growth.append(QStringLiteral("%1").arg(oursMs / previous, 0, 'f', 1));
            linear = linear && oursMs / previous <= growthGoal;
        }
        previous = oursMs;
        QFile::remove(ours);
        QFile::copy(original, ours);
        const bench::ProcessRun once = bench::spawn(QCoreApplication::applicationFilePath(),
                                                    {QStringLiteral("--rewrite-once"), ours});
        peaks.push_back(once.status == 0 ? once.output.trimmed().toDouble() * 1024 / 1e6 : -1);
        const double ratio = oursMs / floorMs;
        out << QStringLiteral("| settings rewrite, %1 k lines (%2 MB) | %3 | awk: %4 | %5 / goal "
                              "≤ %6 | %7 |\n")
                   .arg(lines / 1000)
                   .arg(double(text.size()) / 1e6, 0, 'f', 1)
                   .arg(bench::ms(oursMs), bench::ms(floorMs))
                   .arg(ratio, 0, 'f', 2)
                   .arg(ratioGoal)
                   .arg(bench::met(ratio <= ratioGoal));
        out.flush();
    }
    out << QStringLiteral("| settings rewrite growth, 10 k → 100 k → 1 M lines | ×%1 per ×10 | | "
                          "goal ≤ ×%2 per ×10 | %3 |\n")
               .arg(growth.join(QStringLiteral(", ×")))
               .arg(growthGoal)
               .arg(bench::met(linear && !failed));
    const double memoryGrowth = peaks.back() - peaks.front();
    out << QStringLiteral(
               "| settings rewrite peak memory, 10 k / 100 k / 1 M lines | %1 / %2 / %3 | "
               "| +%4 MB / goal ≤ +%5 MB | %6 |\n")
               .arg(bench::mb(peaks[0]), bench::mb(peaks[1]), bench::mb(peaks[2]))
               .arg(memoryGrowth, 0, 'f', 1)
               .arg(memoryGrowthGoalMB)
               .arg(bench::met(peaks.front() > 0 && memoryGrowth <= memoryGrowthGoalMB));
    return 0;
}
