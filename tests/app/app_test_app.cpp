// The application object of the suite, as the program has it.
#include "app/equation_app.h"

tarvex::CEquationApp theApp;
