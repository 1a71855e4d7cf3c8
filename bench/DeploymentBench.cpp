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

    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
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
    QTextStream(stdout) << QStringLiteral(
                               "| deployment of %1 MiB in %2 files | %3 ms | cp -a: %4 ms | %5 |\n")
                               .arg(totalBytes >> 20)
                               .arg(files + 1)
                               .arg(oursMs, 0, 'f', 1)
                               .arg(floorMs, 0, 'f', 1)
                               .arg(oursMs / floorMs, 0, 'f', 2);
    return 0;
}
