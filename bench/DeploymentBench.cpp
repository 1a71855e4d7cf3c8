// Deployment of the agent's files against `cp -a` of the same folder: a large agent (1 GiB
// across 20 000 files unless told otherwise) and the built bundle's own small one.
#include "BenchSupport.h"
#include "InstallationModel/InstallationModel.h"
#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

namespace {

const double goal = 1.0;

// copyFilesTo of the bundle's agent folder against cp -a of it, side by side; one row.
void compare(const QString& name, const QString& bundlePath, const QString& work, int rounds) {
    platform::Bundle::setMainBundle(platform::Bundle(bundlePath));
    const QString extractor = bundlePath + QStringLiteral("/Contents/Resources/Extractor");
    const QString ours = work + QStringLiteral("/ours");
    const QString floor = work + QStringLiteral("/floor");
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
    bench::row(QStringLiteral("deployment of ") + name, bench::ms(oursMs),
               QStringLiteral("cp -a: ") + bench::ms(floorMs),
               QStringLiteral("%1 / goal ≤ %2").arg(ratio, 0, 'f', 2).arg(goal, 0, 'f', 1),
               bench::met(ratio <= goal));
}

} // namespace

// DeploymentBench [MiB] [rounds] [files]
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 totalBytes = argc > 1 ? QByteArray(argv[1]).toLongLong() << 20 : qint64(1) << 30;
    const int rounds = bench::roundsFrom(argc, argv, 2);
    const int files = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 20000;

    // Beside the build, so that both copies stay on one file system.
    QTemporaryDir work(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    const QString bundlePath = work.filePath(QStringLiteral("Large.app"));
    const QString extractor = bundlePath + QStringLiteral("/Contents/Resources/Extractor");
    QDir().mkpath(extractor);
    std::mt19937_64 random(42);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        QFile file(extractor + QStringLiteral("/part-%1.bin").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        // Sizes vary from an eighth of the mean to almost twice it, adding up to the total.
        qint64 size = totalBytes / files;
        size = i % 3 == 0 ? size / 8 : i % 3 == 1 ? size : size * 2 - size / 8;
        while (size > 0) {
            const qint64 chunk = std::min<qint64>(size, block.size());
            for (qsizetype j = 0; j + 8 <= chunk; j += 8)
                *reinterpret_cast<quint64*>(block.data() + j) = random();
            file.write(block.constData(), chunk);
            size -= chunk;
        }
    }
    QFile::copy(QStringLiteral(BUILT_AGENT_JAR), extractor + QStringLiteral("/agent.jar"));

    compare(QStringLiteral("%1 MiB in %2 files").arg(totalBytes >> 20).arg(files + 1), bundlePath,
            work.path(), rounds);
    const int small = int(QDir(QStringLiteral(BUILT_BUNDLE_DIR "/Contents/Resources/Extractor"))
                              .entryList(QDir::Files | QDir::Hidden)
                              .size());
    compare(QStringLiteral("the built agent (%1 files)").arg(small),
            QStringLiteral(BUILT_BUNDLE_DIR), work.path(), rounds);
    return 0;
}
