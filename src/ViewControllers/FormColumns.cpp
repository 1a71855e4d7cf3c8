#include "FormColumns.h"

#include "InstallationModel/InstallationModel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace form_columns {

int labelColumnWidth(const QWidget* page) {
    // The captions as the forms translate them.
    const auto settings = [](const char* text) {
        return QCoreApplication::translate("InstallationViewController", text);
    };
    const auto ssl = [](const char* text) {
        return QCoreApplication::translate("SetupSSLViewController", text);
    };
    QStringList captions = {settings("Installation folder"), settings("Port"),
                            settings("Database vendor"),     settings("Kestrune driver"),
                            settings("Working folder"),      ssl("Trust store"),
                            ssl("Trust store password"),     ssl("Key store"),
                            ssl("Key store password"),       ssl("Certificate name")};
    for (qint64 type = 0; type <= 5; ++type) {
        const QString name = InstallationModel::vendorNameForType(type);
        captions << settings("%1 Driver").arg(name) << settings("%1 Driver 1").arg(name)
                 << settings("%1 Driver 2").arg(name);
    }
    int width = 0;
    QLabel label;
    label.setFont(page->font());
    for (const QString& caption : captions) {
        label.setText(caption);
        width = qMax(width, label.sizeHint().width());
    }
    QCheckBox box(settings("Agent name"));
    box.setFont(page->font());
    return qMax(width, box.sizeHint().width());
}

void alignLabelColumn(QGridLayout* grid, const QWidget* page) {
    grid->setColumnMinimumWidth(0, labelColumnWidth(page));
}

} // namespace form_columns
