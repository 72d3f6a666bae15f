// tarvex.Report: what a solve or a run found out about its answer (the
// run's RunReport), as a Python object with read-only attributes.
#pragma once

#include "run/run_report.h"

#include <pybind11/pybind11.h>

namespace tarvex::python {

// Adds the class Report to the module.
void BindReport(pybind11::module_& m);

} // namespace tarvex::python
