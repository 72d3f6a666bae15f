#include "app/tarvex_resources.h"

#include "app/resource.h"
#include "platform/window_constants.h"

namespace tarvex {

namespace {

#include "app/icons/tarvex_16.xpm"
#include "app/icons/tarvex_32.xpm"

constexpr unsigned kButton = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP;
constexpr unsigned kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP;
constexpr unsigned kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr unsigned kFrame = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;

// In template order, which is the tab order: Close, Run, the matrix, column,
// solution and discrepancy fields, the dimension field, About.
constexpr ControlTemplate kEquationControls[] = {
    {ControlKind::PushButton, IDCANCEL, "Close", 85, 120, 35, 15, kButton, 0},
    {ControlKind::Label, kStaticControlId, "  Dimension:", 5, 10, 45, 15, kLabel, WS_EX_STATICEDGE},
    {ControlKind::Label, kStaticControlId, "  Colomn FILE:", 5, 50, 45, 15, kLabel, WS_EX_STATICEDGE},
    {ControlKind::Label, kStaticControlId, "  Solution FILE:", 5, 70, 45, 15, kLabel, WS_EX_STATICEDGE},
    {ControlKind::PushButton, IDC_RUN, "Run", 5, 120, 35, 15, kButton, 0},
    {ControlKind::Label, kStaticControlId, "  discrepancy:", 5, 90, 45, 15, kLabel, WS_EX_STATICEDGE},
    {ControlKind::GroupBox, kStaticControlId, "", 0, 0, 125, 110, kFrame, 0},
    {ControlKind::Edit, IDC_MATRIX_FILE, "", 55, 30, 65, 15, kEdit, 0},
    {ControlKind::Edit, IDC_COLUMN_FILE, "", 55, 50, 65, 15, kEdit, 0},
    {ControlKind::Edit, IDC_SOLUTION_FILE, "", 55, 70, 65, 15, kEdit, 0},
    {ControlKind::Edit, IDC_DISCREPANCY, "", 55, 90, 65, 15, kEdit, 0},
    {ControlKind::Label, kStaticControlId, "  Matrix FILE:", 5, 30, 45, 15, kLabel, WS_EX_STATICEDGE},
    {ControlKind::Edit, IDC_DIMENSION, "", 55, 10, 65, 15, kEdit, 0},
    {ControlKind::PushButton, IDC_ABOUT, "About", 45, 120, 35, 15, kButton, 0},
    {ControlKind::GroupBox, kStaticControlId, "", 0, 110, 125, 30, kFrame, 0},
};

constexpr ControlTemplate kAboutControls[] = {
    {ControlKind::Icon, kStaticControlId, "", 30, 10, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0, IDR_MAINFRAME},
    {ControlKind::Label, kStaticControlId, "               Tarvex                           Version 1.0", 7, 29, 65, 18,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0},
    {ControlKind::Label, kStaticControlId, "Copyright (C) 2026 the Tarvex authors", 7, 48, 65, 22,
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0},
    {ControlKind::PushButton, IDOK, "OK", 14, 93, 50, 14,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0},
    {ControlKind::Label, kStaticControlId, "Tarvex developers", 14, 71, 50, 17, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT,
     WS_EX_STATICEDGE},
};

constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About Tarvex..."},
};

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, tarvex_32_xpm, tarvex_16_xpm},
};

constexpr VersionString kVersionStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "Tarvex MFC Application"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Tarvex"},
    {"LegalCopyright", "Copyright (C) 2026 the Tarvex authors"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Tarvex.EXE"},
    {"ProductName", "Tarvex Application"},
    {"ProductVersion", "1, 0, 0, 1"},
};

} // namespace

const DialogTemplate kEquationDialogTemplate{
    IDD_EQUATION_DIALOG, "Tarvex", 0, 0, 125, 140,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_APPWINDOW,
    "MS Sans Serif", 8, kEquationControls,
};

const DialogTemplate kAboutBoxTemplate{
    IDD_ABOUTBOX, "About Tarvex", 0, 0, 79, 114,
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
    "MS Sans Serif", 8, kAboutControls,
};

const VersionInfo kVersionInfo{
    {1, 0, 0, 1}, {1, 0, 0, 1}, 0x3F, 0, VOS__WINDOWS32, VFT_APP, 0x0409, 0x04B0, kVersionStrings,
};

namespace {

constexpr const DialogTemplate* kDialogs[] = {&kAboutBoxTemplate, &kEquationDialogTemplate};

} // namespace

const ResourceScript kTarvexResources{kDialogs, kStrings, kIcons, &kVersionInfo};

} // namespace tarvex
