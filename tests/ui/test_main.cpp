/*
 * Runs the UI tests inside one QApplication, configured before the first test starts.
 */
#include "app/startup.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vovavev::configureApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
