// The help engine: shows one topic of a help file. The program carries no
// help file, so what a user normally meets is the engine's own report of the
// missing file.
#pragma once

#include <string>

class QWidget;

namespace tarvex {

enum class HelpOutcome {
    Started,     // a viewer was started on the file
    FileMissing, // no such file; the engine reports it itself (ReportHelpOutcome)
    NotStarted,  // the file is there but no viewer could be started
};

// Looks for the help file and starts a viewer on it for the topic.
HelpOutcome StartHelpEngine(const std::string& helpFile, unsigned command, unsigned long data);

// The engine's report of a missing file, naming the file and the topic, in a
// box of its own owned by owner.
void ReportMissingHelpFile(QWidget* owner, const std::string& helpFile, unsigned long data);

} // namespace tarvex
