// Tarvex: solves a dense linear system A x = b from text files, in one dialog.
#include "app/display_check.h"
#include "app/equation_app.h"
#include "run/interrupt_handlers.h"

#include <QGuiApplication>

tarvex::CEquationApp theApp; // the one application object

int main(int argc, char* argv[])
{
    // Stopped by kill or a closed session while a solution is being written,
    // the program removes its temporary file and the previous one stays.
    tarvex::InstallInterruptHandlers();
    // Without a display there is no dialog: say so, and name tarvex-solve.
    if (!tarvex::DisplayNamed())
        return 1;
    tarvex::WatchDisplayStart();
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvex"));
    return tarvex::AfxWinMain(argc, argv);
}
