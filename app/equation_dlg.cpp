#include "app/equation_dlg.h"

#include "app/about_dlg.h"
#include "app/resource.h"
#include "app/run_progress_title.h"
#include "app/run_warning_box.h"
#include "platform/background_work.h"
#include "platform/ddx.h"
#include "platform/paint_dc.h"
#include "platform/resource_script.h"
#include "platform/system_menu.h"
#include "platform/wait_cursor.h"
#include "platform/window_constants.h"
#include "run/run_computation.h"

namespace tarvex {

CEquationDlg::CEquationDlg(CDialog* parent)
    : CDialog(IDD_EQUATION_DIALOG, parent),
      m_matrixFile(kDefaultMatrixFile),
      m_columnFile(kDefaultColumnFile),
      m_solutionFile(kDefaultSolutionFile),
      m_dimension(kDefaultDimension),
      m_discrepancy(0.0f),
      m_hIcon(LoadResourceIcon(IDR_MAINFRAME))
{
}

CEquationDlg::~CEquationDlg() = default;

const MessageMap* CEquationDlg::GetMessageMap() const
{
    static const MessageMapEntry entries[] = {
        SysCommandEntry(&CEquationDlg::OnSysCommand),
        PaintEntry(&CEquationDlg::OnPaint),
        QueryDragIconEntry(&CEquationDlg::OnQueryDragIcon),
        CommandEntry(IDC_RUN, &CEquationDlg::OnRun),
        CommandEntry(IDC_ABOUT, &CEquationDlg::OnAbout),
    };
    static const MessageMap map{CDialog::GetMessageMap(), entries};
    return &map;
}

void CEquationDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MATRIX_FILE, m_matrixFile);
    DDV_MaxChars(pDX, m_matrixFile, 255);
    DDX_Text(pDX, IDC_COLUMN_FILE, m_columnFile);
    DDV_MaxChars(pDX, m_columnFile, 255);
    DDX_Text(pDX, IDC_SOLUTION_FILE, m_solutionFile);
    DDV_MaxChars(pDX, m_solutionFile, 255);
    DDX_Text(pDX, IDC_DIMENSION, m_dimension);
    DDV_MinMaxInt(pDX, m_dimension, 0, kMaxDimension);
    DDX_Text(pDX, IDC_DISCREPANCY, m_discrepancy);
    DDV_MinMaxFloat(pDX, m_discrepancy, 0.0f, 1e13f);
}

bool CEquationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(false)) {
        const std::string aboutMenu = LoadResourceString(IDS_ABOUTBOX);
        if (!aboutMenu.empty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu);
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    return true;
}

void CEquationDlg::OnSysCommand(unsigned id, std::intptr_t param)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, param);
    }
}

void CEquationDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        EraseIconBackground(dc);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        const QRect rect = GetClientRect();
        const int x = (rect.width() - cxIcon + 1) / 2;
        const int y = (rect.height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

QIcon CEquationDlg::OnQueryDragIcon() { return m_hIcon; }

void CEquationDlg::OnRun()
{
    if (!UpdateData(true))
        return;
    // The run as the fields give it, with its report: a result that cannot
    // be used is told in a warning once its discrepancy is shown. The run
    // goes on a thread of its own, so that the window keeps painting and
    // answering the window manager; meanwhile it shows the wait cursor and
    // the progress in its caption, and the user's clicks and keys are
    // dropped, so that no other command runs before this one is done.
    RunRequest request = RunRequest::OfFiles(m_matrixFile, m_columnFile, m_solutionFile, RunOrder(m_dimension));
    RunProgressTitle progress;
    request.options.observer = &progress;
    RunResult result;
    {
        const std::string caption = GetWindowText();
        struct CaptionBack {
            CEquationDlg& dialog;
            const std::string& caption;
            ~CaptionBack() { dialog.SetWindowText(caption); }
        } captionBack{*this, caption};
        CWaitCursor wait;
        RunInBackground([&] { result = Run(request); }, [&] { SetWindowText(progress.Title(caption)); });
    }
    m_discrepancy = result.Discrepancy();
    UpdateData(false);
    ShowRunWarnings(result.reports.front());
}

void CEquationDlg::OnAbout()
{
    CAboutDlg about;
    about.DoModal();
}

} // namespace tarvex
