// Stands in for the real message boxes while it lives: records every box and
// answers it at once (OK unless told otherwise).
#pragma once

#include "platform/message_box.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvex::test {

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<MessageBoxRequest>& Boxes() const { return m_boxes; }
    // The texts of the boxes shown so far, in order.
    std::vector<std::string> Texts() const;
    void Clear() { m_boxes.clear(); }

    // The answer to every following box.
    void SetAnswer(int answer) { m_answer = answer; }
    // Called for each box before it is answered, e.g. to look at the windows.
    std::function<void(const MessageBoxRequest&)> onBox;

private:
    std::vector<MessageBoxRequest> m_boxes;
    int m_answer;
    MessageBoxHandler m_previous;
};

} // namespace tarvex::test
