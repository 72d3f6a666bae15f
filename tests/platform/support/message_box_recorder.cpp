/*
 * Swaps in a message box handler on construction, which logs each request and returns the set
 * answer, and puts the previous handler back on destruction.
 */
#include "message_box_recorder.h"

#include "platform/window_constants.h"

namespace tarvex::test {

MessageBoxRecorder::MessageBoxRecorder() : m_answer(IDOK)
{
    // The handler captures this, so recorders must be destroyed in reverse order of creation.
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (onBox)
            onBox(request);
        return m_answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(m_previous)); }

std::vector<std::string> MessageBoxRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

} // namespace tarvex::test
