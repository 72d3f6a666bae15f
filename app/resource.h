// Identifiers of Tarvex's resources, controls and commands.
#pragma once

namespace tarvex {

inline constexpr unsigned IDD_ABOUTBOX = 100;
inline constexpr unsigned IDS_ABOUTBOX = 101;
inline constexpr unsigned IDD_EQUATION_DIALOG = 102;
inline constexpr unsigned IDR_MAINFRAME = 128;

// The system-menu command of the About entry; the lowest four bits of a
// system command are the platform's, so it is a multiple of 16.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

inline constexpr int IDC_RUN = 1000;
inline constexpr int IDC_MATRIX_FILE = 1001;
inline constexpr int IDC_COLUMN_FILE = 1002;
inline constexpr int IDC_SOLUTION_FILE = 1003;
inline constexpr int IDC_DISCREPANCY = 1004;
inline constexpr int IDC_DIMENSION = 1005;
inline constexpr int IDC_ABOUT = 1006;

} // namespace tarvex
