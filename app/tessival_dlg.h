// The main dialog: the input list in a list box, and the import, export and
// exit buttons. Everything of substance is the batch driver's; the dialog
// hands it the user's selection and a click of export, and shows what it is
// told. The batch runs inside the click, on the dialog's thread, and the
// list box is repainted after every refresh, so the user sees each entry
// get its mark.
#ifndef TESSIVAL_APP_TESSIVAL_DLG_H_
#define TESSIVAL_APP_TESSIVAL_DLG_H_

#include <windows.h>

#include <string>

#include "app/dialog_base.h"
#include "batch/batch_driver.h"
#include "core/dialog_controls.h"
#include "core/front_end.h"

class CTessivalDlg : public CDialogBase, public IFrontEnd, public IDialogControls {
 public:
  CTessivalDlg();

  // What the batch driver tells.
  void RefreshControls(const ControlState& state) override;
  // The system error box: the system's text, task-modal, owned by the
  // dialog.
  void ShowSystemError(const std::string& path, const std::string& text) override;
  // A refusal would otherwise leave a bare row with no reason: the same
  // box, with the reason and what to do about it.
  void ReportProblem(const std::string& path, const std::string& message) override;
  // A name of no input kind: the same box, without the advice on files in
  // the way, which has nothing to do with it.
  void EntryNotAWaveformFile(const std::string& entry, const std::string& message) override;
  // Within an entry, between refreshes: the dialog keeps answering the
  // system.
  void Progress(const std::string& path, uint64_t done, uint64_t total) override;
  void ExtractionProgress(const std::string& path, uint64_t done, uint64_t total) override;

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code) override;
  void OnPaint() override;
  bool OnContextMenu(HWND window, int x, int y) override;
  HCURSOR OnQueryDragIcon() override;

 private:
  void OnImport();
  void OnExport();
  // The preview of the row `row`'s pictures, or the box that says why there
  // is none. Not while a batch runs.
  void OnViewRow(int row);
  void ShowMessage(const std::string& text);
  // Disabling the control with the focus leaves none, and then the dialog
  // manager hears no Escape: the focus goes to the list box.
  void KeepFocus();
  // Tells the system the dialog is alive while the batch holds its thread.
  // Messages sent from other threads are handled meanwhile.
  void KeepAnswering();

  HICON m_hIcon;
  // Holds the input list, the DBT reader and the two channel sample lists,
  // which live as long as the dialog.
  CBatchDriver m_driver;
  CListBoxControl m_listBox;
  // A batch runs (its refreshes say so): the rows' pictures wait.
  bool m_busy = false;
};

#endif  // TESSIVAL_APP_TESSIVAL_DLG_H_
