// Tarvex's resource script: the two dialog templates, the string table, the
// icon and the version information.
#pragma once

#include "platform/resource_script.h"

namespace tarvex {

extern const DialogTemplate kEquationDialogTemplate;
extern const DialogTemplate kAboutBoxTemplate;
extern const VersionInfo kVersionInfo;
extern const ResourceScript kTarvexResources;

} // namespace tarvex
