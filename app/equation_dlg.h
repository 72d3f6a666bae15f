// CEquationDlg: the main dialog. It holds the order n, the three file names
// and the discrepancy of the last run, moves them to and from its fields with
// validation, runs the computation with "Run" and opens the About box from
// its button and its system menu.
#pragma once

#include "platform/dialog.h"

#include <QIcon>

#include <cstdint>
#include <string>

namespace tarvex {

class CEquationDlg : public CDialog {
public:
    explicit CEquationDlg(CDialog* parent = nullptr);
    ~CEquationDlg() override;

    const MessageMap* GetMessageMap() const override;

    std::string m_matrixFile;
    std::string m_columnFile;
    std::string m_solutionFile;
    int m_dimension;
    float m_discrepancy;
    QIcon m_hIcon;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

    void OnSysCommand(unsigned id, std::intptr_t param);
    void OnPaint();
    QIcon OnQueryDragIcon();
    void OnRun();
    void OnAbout();
};

} // namespace tarvex
