// The entry of the test programs that run the main window offscreen: one application object
// for the run, the localized texts registered, and the windows' settings kept in a file of the
// run's own instead of the user's.
#include "localization/LocalizationResStrings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("KEST_USER_REGISTRY", settings.filePath(QStringLiteral("user.reg")).toLocal8Bit());
    QApplication app(argc, argv);
    RegisterLocalizationResStrings();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
