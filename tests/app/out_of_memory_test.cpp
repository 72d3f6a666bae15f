#include "dialog_fields.h"
#include "message_box_recorder.h"
#include "modal_script.h"
#include "temp_folder.h"

#include "app/equation_dlg.h"
#include "app/resource.h"
#include "platform/win_app.h"
#include "platform/window_constants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace tarvex;
using namespace tarvex::test;

#if !defined(TARVEX_SANITIZED)
namespace {

// The process's address space in use now, in bytes.
rlim_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// In a child process: with the address space capped well below what order
// 10000 needs (two blocks of 800 MB), "Run" must report the allocation
// failure and leave the dialog as it was and usable.
void RunOutOfMemory()
{
    TempFolder folder;
    TempFolder::Write("m.dat", "1 0 0 0 1 0 0 0 1 ");
    TempFolder::Write("s.dat", "4 5 6 ");
    // Long enough for order 10000 (the holes read as zero bytes after the
    // numbers order 3 needs), so that the run gets as far as allocating.
    if (::truncate("m.dat", 200'000'000) != 0 || ::truncate("s.dat", 20'000) != 0)
        Fail("cannot lengthen the data files");
    MessageBoxRecorder boxes;
    CEquationDlg dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    dialog.m_discrepancy = 5.0f;
    std::string failure;
    RunModal(dialog, [&] {
        const rlimit cap{AddressSpaceInUse() + (rlim_t{256} << 20), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &cap) != 0) {
            failure = "cannot cap the address space";
            return;
        }
        SetField(dialog, IDC_DIMENSION, "10000");
        Click(dialog, IDC_RUN);
        if (boxes.Boxes().size() != 1 || boxes.Boxes()[0].text != "Out of memory." ||
            boxes.Boxes()[0].flags != (MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL)) {
            failure = "expected one system-modal \"Out of memory.\" box, got " + std::to_string(boxes.Boxes().size());
            for (const auto& box : boxes.Boxes())
                failure += " \"" + box.text + "\"";
            return;
        }
        if (FieldText(dialog, IDC_DISCREPANCY) != "5" || dialog.m_discrepancy != 5.0f) {
            failure = "the discrepancy changed: " + FieldText(dialog, IDC_DISCREPANCY);
            return;
        }
        if (!dialog.GetSafeHwnd()->isVisible()) {
            failure = "the dialog closed";
            return;
        }
        SetField(dialog, IDC_DIMENSION, "3");
        Click(dialog, IDC_RUN);
        if (boxes.Boxes().size() != 1 || FieldText(dialog, IDC_DISCREPANCY) != "0")
            failure = "a later run with order 3 did not work";
        if (TempFolder::Read("solution.dat").empty())
            failure = "the later run wrote no solution";
    });
    if (!failure.empty())
        Fail(failure);
    std::exit(0);
}

} // namespace
#endif

TEST(OutOfMemory, RunReportsItOnceAndTheDialogStaysUsable)
{
#if defined(TARVEX_SANITIZED)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunOutOfMemory(), testing::ExitedWithCode(0), "");
#endif
}
