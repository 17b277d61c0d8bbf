#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests never need a display; a developer may still override the platform explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Backups exported by a test would otherwise pile up in the developer's own Downloads folder.
    QTemporaryDir downloads;
    if (qEnvironmentVariableIsEmpty("LUMORA_DOWNLOADS") && downloads.isValid())
        qputenv("LUMORA_DOWNLOADS", downloads.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    return RUN_ALL_TESTS();
}
