// Deployment of a large agent (1 GiB across a few hundred files) against `cp -a` of the folder.
#include "BenchSupport.h"
#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <random>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 totalBytes = argc > 1 ? QByteArray(argv[1]).toLongLong() << 20 : qint64(1) << 30;
    const int files = 300;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    // Beside the build, so that both copies stay on one file system.
    QTemporaryDir work(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    const QString bundlePath = work.filePath(QStringLiteral("Large.app"));
    const QString extractor = bundlePath + QStringLiteral("/Contents/Resources/Extractor");
    QDir().mkpath(extractor);
    std::mt19937_64 random(42);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        QFile file(extractor + QStringLiteral("/part-%1.bin").arg(i, 3, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        // Sizes vary from a few KiB to several MiB, adding up to the total.
        qint64 size = totalBytes / files;
        size = i % 3 == 0 ? size / 8 : i % 3 == 1 ? size : size * 2 - size / 8;
        while (size > 0) {
            for (qsizetype j = 0; j < block.size(); j += 8)
                *reinterpret_cast<quint64*>(block.data() + j) = random();
            const qint64 chunk = std::min<qint64>(size, block.size());
            file.write(block.constData(), chunk);
            size -= chunk;
        }
    }
    QFile::copy(QStringLiteral(BUILT_AGENT_JAR), extractor + QStringLiteral("/agent.jar"));
    platform::Bundle::setMainBundle(platform::Bundle(bundlePath));

    const QString ours = work.filePath(QStringLiteral("ours"));
    const QString floor = work.filePath(QStringLiteral("floor"));
    auto model = InstallationModel::create();
    model->setInstallationPath(ours);
    const auto [oursMs, floorMs] = bench::sideBySide(
        rounds,
        [&] {
            QDir().mkpath(ours);
            model->copyFilesTo(ours, true);
        },
        [&] {
            bench::run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), extractor, floor});
        },
        [&] {
            QDir(ours).removeRecursively();
            QDir(floor).removeRecursively();
        });
    const double ratio = oursMs / floorMs;
    QTextStream(stdout) << QStringLiteral(
                               "| deployment of %1 MiB in %2 files | %3 | cp -a: %4 | %5 / "
                               "goal ≤ 1.10 | %6 |\n")
                               .arg(totalBytes >> 20)
                               .arg(files + 1)
                               .arg(bench::ms(oursMs), bench::ms(floorMs))
                               .arg(ratio, 0, 'f', 2)
                               .arg(bench::met(ratio <= 1.10));
    return 0;
}
