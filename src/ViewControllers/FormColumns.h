#pragma once

class QGridLayout;
class QWidget;

// The settings pages share one label column, wide enough for every caption either page can
// show (the driver captions of every vendor included), so that the fields stand in one place
// on every page and do not move when the vendor changes.
namespace form_columns {

int labelColumnWidth(const QWidget* page);
// Gives the grid's first column that width.
void alignLabelColumn(QGridLayout* grid, const QWidget* page);

} // namespace form_columns
