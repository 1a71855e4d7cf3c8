#include "Platform/Bundle.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const platform::Bundle bundle = platform::Bundle::mainBundle();
    QTextStream(stdout)
        << bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).value_or(QString())
        << " is built at " << bundle.bundlePath()
        << ". The wizard is not part of this build yet.\n";
    return 0;
}
