/*
 * Splits an executable's path into a display name and a help file path.
 */
#include "platform/module_names.h"

namespace tarvex {

ModuleNames DeriveModuleNames(const std::string& executablePath)
{
    const std::size_t slash = executablePath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = executablePath.find_last_of('.');
    // For "/opt/app.d/tool" the dot at 8 lies before the name at 11, so the names become "tool"
    // and "/opt/app.d/tool.HLP".
    if (dot == std::string::npos || dot < nameStart)
        dot = executablePath.size();
    ModuleNames names;
    names.displayName = executablePath.substr(nameStart, dot - nameStart);
    names.helpFilePath = executablePath.substr(0, dot) + ".HLP";
    return names;
}

} // namespace tarvex
