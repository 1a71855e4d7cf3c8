/*
 * Gives the line edits found at any depth under a form the validator their property names; each
 * field owns its validator, and other names change nothing.
 */
#include "Formatters.h"

#include "TextFieldNumberFormatter.h"
#include "TextFieldSpacesFormatter.h"

#include <QLineEdit>

void attachFormatters(QWidget* form) {
    for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
        const QString name = field->property("formatter").toString();
        if (name == QLatin1String("TextFieldNumberFormatter"))
            field->setValidator(new TextFieldNumberFormatter(field));
        else if (name == QLatin1String("TextFieldSpacesFormatter"))
            field->setValidator(new TextFieldSpacesFormatter(field));
    }
}
