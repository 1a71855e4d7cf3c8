/*
 * Finds the widest caption of the settings pages by measuring them in the page's font, and applies
 * it as the minimum width of a grid's first column. Pages with the same font thus get the same
 * column without knowing of each other.
 */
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
        // The literals must equal the forms' source texts, ampersands included: translate returns
        // the text itself when it finds no match, and the width would then be measured in the
        // wrong language.
        return QCoreApplication::translate("InstallationViewController", text);
    };
    const auto ssl = [](const char* text) {
        return QCoreApplication::translate("SetupSSLViewController", text);
    };
    QStringList captions = {settings("Installation &Folder"), settings("&Port"),
                            settings("Database &Vendor"),     settings("&Kestrune Driver"),
                            settings("&Working Folder"),      ssl("&Trust Store"),
                            ssl("Trust Store &Password"),     ssl("&Key Store"),
                            ssl("Key Store Pa&ssword"),       ssl("Certificate &Name")};
    // The same types, 0 to 5, as the vendor list of the settings page.
    for (qint64 type = 0; type <= 5; ++type) {
        const QString name = InstallationModel::vendorNameForType(type);
        captions << settings("%1 &Driver").arg(name) << settings("%1 &Driver 1").arg(name)
                 << settings("%1 D&river 2").arg(name);
    }
    int width = 0;
    QLabel label;
    label.setFont(page->font());
    // An access key's ampersand takes no room.
    for (QString caption : captions) {
        label.setText(caption.remove(QLatin1Char('&')));
        width = qMax(width, label.sizeHint().width());
    }
    // Measured as a check box, because its indicator takes room beside the text.
    QCheckBox box(settings("&Agent Name"));
    box.setFont(page->font());
    return qMax(width, box.sizeHint().width());
}

void alignLabelColumn(QGridLayout* grid, const QWidget* page) {
    grid->setColumnMinimumWidth(0, labelColumnWidth(page));
}

} // namespace form_columns
