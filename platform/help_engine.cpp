/*
 * Opens an existing help file with the desktop's handler, or words the report of a missing one;
 * the topic number appears in that report but does not reach the handler.
 */
#include "platform/help_engine.h"

#include "platform/message_box.h"
#include "platform/window_constants.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <charconv>

namespace tarvex {

HelpOutcome StartHelpEngine(const std::string& helpFile, unsigned, unsigned long)
{
    const QString path = QString::fromStdString(helpFile);
    // A directory of that name counts as missing too.
    if (!QFileInfo(path).isFile())
        return HelpOutcome::FileMissing;
    // No viewer of our own reads the file: hand it to the desktop's.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? HelpOutcome::Started : HelpOutcome::NotStarted;
}

void ReportMissingHelpFile(QWidget* owner, const std::string& helpFile, unsigned long data)
{
    char topic[24];
    // to_chars writes lower-case digits and no terminator, so end bounds both the loop and the
    // string below: 6719 becomes 1a3f, then 1A3F.
    char* const end = std::to_chars(topic, topic + sizeof topic, data, 16).ptr;
    for (char* c = topic; c != end; ++c)
        if (*c >= 'a' && *c <= 'f')
            *c = static_cast<char>(*c - 'a' + 'A');
    const std::string text = "Cannot find the help file\n" + helpFile + "\nHelp topic 0x" +
                             std::string(topic, end) + " cannot be shown.";
    ShowMessageBox(owner, text, "Help", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace tarvex
