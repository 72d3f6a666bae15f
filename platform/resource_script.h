// The resources a program carries: dialog templates, the string table, icons
// drawn as 16-colour XPM images, and the version information. The program
// installs its script once; dialogs, icons and strings are then loaded by
// number.
#pragma once

#include "platform/dialog_template.h"
#include "platform/version_info.h"

#include <QIcon>
#include <QImage>

#include <span>
#include <string>

namespace tarvex {

struct StringResource {
    unsigned id;
    const char* text;
};

struct IconResource {
    unsigned id;
    const char* const* large; // 32 x 32
    const char* const* small; // 16 x 16
};

struct ResourceScript {
    std::span<const DialogTemplate* const> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
    const VersionInfo* version;
};

void AfxSetResourceScript(const ResourceScript* script);
const ResourceScript* AfxGetResourceScript();

// Null when the script holds no template of that number.
const DialogTemplate* FindDialogTemplate(unsigned id);
// Empty when the string table holds no such string.
std::string LoadResourceString(unsigned id);
// Both images of the icon in one QIcon; a null icon when there is none.
QIcon LoadResourceIcon(unsigned id);
// One image of the icon (32 or 16 pixels); a null image when there is none.
QImage LoadResourceIconImage(unsigned id, int size);

} // namespace tarvex
