#include "InstallationModel.h"

QString InstallationModel::vendorNameForType(qint64 type) {
    switch (type) {
    case 0:
        return QStringLiteral("Oracle");
    case 1:
        return QStringLiteral("Teradata");
    case 2:
        return QStringLiteral("Netezza");
    case 3:
        return QStringLiteral("Greenplum");
    case 4:
        return QStringLiteral("Vertica");
    case 5:
        return QStringLiteral("MS SQL Server");
    default:
        return QString(QLatin1String(""));
    }
}

Text InstallationModel::vendorKeyForName(const Text& name) {
    if (name && *name == vendorNameForType(5))
        return QStringLiteral("SQLSERVER");
    return name;
}
