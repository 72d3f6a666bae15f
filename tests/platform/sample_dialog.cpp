/*
 * Supplies the dialog that the platform suites open, together with the application object that
 * makes its template available. The global theApp installs the resource script in its constructor,
 * before main runs, so a SampleDlg can find template 500 by its id. Both message maps chain to
 * their base class, and a click on Go arrives in OnGo, which hands over to the test's callback.
 */
#include "sample_dialog.h"

#include "platform/ddx.h"
#include "platform/resource_script.h"
#include "platform/win_app.h"
#include "platform/window_constants.h"

namespace tarvex::test {

namespace {

constexpr unsigned kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The order is the tab order: Go comes first and has the focus when the dialog opens, which the
// tests rely on.
constexpr ControlTemplate kSampleControls[] = {
    {ControlKind::PushButton, IDC_GO, "Go", 5, 5, 40, 14, kTab | BS_PUSHBUTTON, 0},
    {ControlKind::Edit, IDC_COUNT, "", 5, 25, 60, 12, kTab | WS_BORDER | ES_AUTOHSCROLL, 0},
    {ControlKind::Edit, IDC_NAME, "", 5, 45, 60, 12, kTab | WS_BORDER | ES_AUTOHSCROLL, 0},
    {ControlKind::PushButton, IDOK, "OK", 5, 65, 40, 14, kTab | BS_DEFPUSHBUTTON, 0},
};

constexpr DialogTemplate kSampleTemplate{
    IDD_SAMPLE, "Sample", 0, 0, 80, 90, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
    "MS Sans Serif", 8, kSampleControls,
};

constexpr const DialogTemplate* kDialogs[] = {&kSampleTemplate};

constexpr ResourceScript kScript{kDialogs, {}, {}, nullptr};

// The suite's application object, with the sample's resources and the help
// command.
struct SampleApp : CWinApp {
    SampleApp() { AfxSetResourceScript(&kScript); }
    const MessageMap* GetMessageMap() const override
    {
        // Static because the caller receives a pointer to the map, which refers to these entries.
        static const MessageMapEntry entries[] = {CommandEntry(ID_HELP, &SampleApp::OnHelp)};
        static const MessageMap map{CWinApp::GetMessageMap(), entries};
        return &map;
    }
};

SampleApp theApp;

} // namespace

const MessageMap* SampleDlg::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {CommandEntry(IDC_GO, &SampleDlg::OnGo)};
    static const MessageMap map{CDialog::GetMessageMap(), entries};
    return &map;
}

void SampleDlg::DoDataExchange(CDataExchange* pDX)
{
    // Each check directly follows the transfer of its own field, since it tests the value just
    // moved.
    DDX_Text(pDX, IDC_COUNT, m_count);
    DDV_MinMaxInt(pDX, m_count, 1, 5);
    DDX_Text(pDX, IDC_NAME, m_name);
    DDV_MaxChars(pDX, m_name, 4);
    // Comes last, so both real fields have been handled before the missing control is reached.
    if (m_missingControl)
        DDX_Text(pDX, m_missingControl, m_name);
}

void SampleDlg::OnGo()
{
    // Calling an empty std::function would throw, so without a callback Go does nothing.
    if (onGo)
        onGo();
}

} // namespace tarvex::test
