// main of the GUI suites: a QApplication on the offscreen platform (unless a
// platform is asked for), the framework initialised for the suite's own
// application object, then the tests.
#include "platform/win_app.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    tarvex::AfxWinInit();
    return RUN_ALL_TESTS();
}
