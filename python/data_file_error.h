// tarvex.DataFileError, the OSError of a data file, and the translation of
// the run's DataFileError into it.
#pragma once

#include <pybind11/pybind11.h>

namespace tarvex::python {

// Adds DataFileError (an OSError whose errno is that of the failing system
// call, None for a file whose content is at fault, whose filename is the
// file's name and whose str() is the run's message) and
// DataFileNotFoundError (a DataFileError that is also a FileNotFoundError,
// raised for a missing file) to the module, and raises them for every
// tarvex::DataFileError that reaches Python.
void BindDataFileError(pybind11::module_& m);

} // namespace tarvex::python
