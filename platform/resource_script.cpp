/*
 * Answers lookups by number in the installed resource script. Each search walks a table from the
 * start and takes the first entry with the number; with no script installed the result is the same
 * as for an unknown number. LoadResourceIcon builds on LoadResourceIconImage, which gets its entry
 * from FindIcon.
 */
#include "platform/resource_script.h"

#include <QImage>
#include <QPixmap>

namespace tarvex {

namespace {

// Not owned: the script must outlive its use, since lookups hand out pointers from its tables.
const ResourceScript* g_script = nullptr;

const IconResource* FindIcon(unsigned id)
{
    if (!g_script)
        return nullptr;
    for (const IconResource& icon : g_script->icons)
        if (icon.id == id)
            return &icon;
    return nullptr;
}

} // namespace

void AfxSetResourceScript(const ResourceScript* script) { g_script = script; }

const ResourceScript* AfxGetResourceScript() { return g_script; }

const DialogTemplate* FindDialogTemplate(unsigned id)
{
    if (!g_script)
        return nullptr;
    for (const DialogTemplate* dialog : g_script->dialogs)
        if (dialog->id == id)
            return dialog;
    return nullptr;
}

std::string LoadResourceString(unsigned id)
{
    if (!g_script)
        return {};
    for (const StringResource& entry : g_script->strings)
        if (entry.id == id)
            return entry.text;
    return {};
}

QImage LoadResourceIconImage(unsigned id, int size)
{
    const IconResource* icon = FindIcon(id);
    if (!icon)
        return {};
    // Nothing is scaled: a size of 24 gets the large drawing as it is.
    const char* const* xpm = size <= 16 ? icon->small : icon->large;
    return xpm ? QImage(xpm) : QImage();
}

QIcon LoadResourceIcon(unsigned id)
{
    QIcon result;
    for (int size : {32, 16}) {
        const QImage image = LoadResourceIconImage(id, size);
        // A missing drawing is left out, so an icon with neither stays null.
        if (!image.isNull())
            result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

} // namespace tarvex
