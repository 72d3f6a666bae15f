// The names the application derives from its executable's path.
#pragma once

#include <string>

namespace tarvex {

struct ModuleNames {
    std::string displayName;  // the file name without directory and extension
    std::string helpFilePath; // the full path with the extension replaced by ".HLP"
};

// From the executable's full path; an extension is what follows the last dot
// of the file name (a dot in a directory name does not count). A name
// without extension gets ".HLP" appended.
ModuleNames DeriveModuleNames(const std::string& executablePath);

} // namespace tarvex
