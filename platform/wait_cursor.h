// CWaitCursor: the wait cursor over every window of the program while the
// object lives, as the user's sign that the program is busy and takes no
// input. Objects may nest; the cursor before the first returns when the
// last is destroyed.
#pragma once

namespace tarvex {

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace tarvex
