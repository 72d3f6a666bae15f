// A small dialog for the platform suites: a "Go" button whose handler throws
// what the test asks for, a count field (1 to 5), a name field (at most 4
// characters) and a default OK button. Template 500; the suite's application
// object installs the resource script.
#pragma once

#include "platform/dialog.h"

#include <functional>
#include <string>

namespace tarvex::test {

inline constexpr unsigned IDD_SAMPLE = 500;
inline constexpr int IDC_GO = 20;
inline constexpr int IDC_COUNT = 10;
inline constexpr int IDC_NAME = 11;

class SampleDlg : public CDialog {
public:
    SampleDlg() : CDialog(IDD_SAMPLE) {}
    const MessageMap* GetMessageMap() const override;

    int m_count = 2;
    std::string m_name = "ab";
    int m_missingControl = 0; // when set, the exchange also names this id
    std::function<void()> onGo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnGo();
};

} // namespace tarvex::test
