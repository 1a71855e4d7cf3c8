#pragma once

class QWidget;

// The forms name a text field's formatter in its "formatter" property
// ("TextFieldNumberFormatter" or "TextFieldSpacesFormatter"); this attaches them.
void attachFormatters(QWidget* form);
