// Numbers of the dialog platform that the dialogs, the templates and the
// message boxes are written in: command and result ids, window and control
// styles, message-box flags, system commands and help commands.
#pragma once

namespace tarvex {

// Results of a dialog or a message box, and the two commands every dialog
// knows.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message-box flags: the buttons, the icon and the modality.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;

// Window styles of a dialog template and its controls.
inline constexpr unsigned WS_POPUP = 0x80000000;
inline constexpr unsigned WS_CHILD = 0x40000000;
inline constexpr unsigned WS_VISIBLE = 0x10000000;
inline constexpr unsigned WS_CAPTION = 0x00C00000;
inline constexpr unsigned WS_BORDER = 0x00800000;
inline constexpr unsigned WS_SYSMENU = 0x00080000;
inline constexpr unsigned WS_GROUP = 0x00020000;
inline constexpr unsigned WS_TABSTOP = 0x00010000;
inline constexpr unsigned DS_MODALFRAME = 0x80;
inline constexpr unsigned DS_SETFONT = 0x40;
inline constexpr unsigned WS_EX_STATICEDGE = 0x00020000;
inline constexpr unsigned WS_EX_APPWINDOW = 0x00040000;
inline constexpr unsigned ES_AUTOHSCROLL = 0x80;
inline constexpr unsigned SS_LEFT = 0x0;
inline constexpr unsigned SS_ICON = 0x3;
inline constexpr unsigned SS_NOPREFIX = 0x80;
inline constexpr unsigned BS_PUSHBUTTON = 0x0;
inline constexpr unsigned BS_DEFPUSHBUTTON = 0x1;
inline constexpr unsigned BS_GROUPBOX = 0x7;

// Menu items.
inline constexpr unsigned MF_STRING = 0x0;
inline constexpr unsigned MF_SEPARATOR = 0x800;

// System commands; the lowest four bits of a system command are the
// platform's own.
inline constexpr unsigned SC_MOVE = 0xF010;
inline constexpr unsigned SC_KEYMENU = 0xF100;
inline constexpr unsigned SC_CLOSE = 0xF060;

// The help command, the base of the help topics of dialog templates, and the
// help engine's command that shows one topic.
inline constexpr unsigned ID_HELP = 0xE146;
inline constexpr unsigned long HID_BASE_RESOURCE = 0x20000;
inline constexpr unsigned HELP_CONTEXT = 0x1;

// Sizes the platform reports, for drawing an icon.
enum SystemMetric { SM_CXICON = 11, SM_CYICON = 12 };
inline constexpr int GetSystemMetrics(SystemMetric metric)
{
    return metric == SM_CXICON || metric == SM_CYICON ? 32 : 0;
}

} // namespace tarvex
