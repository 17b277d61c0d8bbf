/*
 * Asks the theme on every call, so the answer follows a scheme change.
 */
#include "kit/ui/file_dialogs.h"

#include "kit/ui/theme.h"

namespace lumora {

QFileDialog::Options themedFileDialog()
{
    return Theme::instance().systemDialogsMatch() ? QFileDialog::Options() : QFileDialog::DontUseNativeDialog;
}

} // namespace lumora
