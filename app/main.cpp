// Tarvex: solves a dense linear system A x = b from text files, in one dialog.
#include "app/equation_app.h"

#include <QGuiApplication>

tarvex::CEquationApp theApp; // the one application object

int main(int argc, char* argv[])
{
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvex"));
    return tarvex::AfxWinMain(argc, argv);
}
