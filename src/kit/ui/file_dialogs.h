#pragma once

#include <QFileDialog>

namespace lumora {

// Options for every file chooser the program opens: the desktop's own chooser while the program is
// drawn in the system's scheme, Qt's own (drawn in the program's theme) when the writer picked the
// other scheme, so a dark program never opens a light chooser.
QFileDialog::Options themedFileDialog();

} // namespace lumora
