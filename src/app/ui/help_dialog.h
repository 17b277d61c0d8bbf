#pragma once

#include <QDialog>

namespace lumora {

// The Help dialog of the main sidebar's footer: what Lumora is, a rule, and the version.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    // The version defaults to the application's, which the shell sets from its configuration.
    explicit HelpDialog(QWidget* parent = nullptr, const QString& version = {});

    static QString aboutText();
    static QString versionText(const QString& version); // "Version " + version
};

} // namespace lumora
