#include "app/tessival_dlg.h"

#include <stdlib.h>

#include <new>

#include "app/dialog_texts.h"
#include "app/open_file_dialog.h"
#include "app/picture_preview.h"
#include "app/resource_ids.h"
#include "platform/file_system.h"
#include "platform/win32_text.h"

namespace {

// For the dialog's test (harness/dialog_test.sh): with
// TESSIVAL_TEST_BATCH_END_EVENT naming an event, the end of each export
// sets it, so that the test waits for that rather than asking the dialog
// over and over whether it is done. It resets as a wait takes it, one wait
// per export. The handle is kept for the life of the process, so that the
// event is still there for a test that opens it late.
void SignalBatchEndForTests() {
  const wchar_t* name = _wgetenv(L"TESSIVAL_TEST_BATCH_END_EVENT");
  if (name == nullptr || *name == L'\0') return;
  static const HANDLE s_batchEnd = CreateEventW(nullptr, FALSE, FALSE, name);
  if (s_batchEnd != nullptr) SetEvent(s_batchEnd);
}

}  // namespace

CTessivalDlg::CTessivalDlg()
    : CDialogBase(IDD_TESSIVAL_DIALOG),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_driver(*this, *this) {}

void CTessivalDlg::DoDataExchange() {
  m_listBox.Attach(GetDlgItem(IDC_INPUT_LIST));
}

BOOL CTessivalDlg::OnInitDialog() {
  CDialogBase::OnInitDialog();
  SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  m_driver.RefreshControls(false, false);
  return TRUE;
}

bool CTessivalDlg::OnCommand(UINT id, UINT code) {
  if (id == IDC_INPUT_LIST && code == LBN_DBLCLK) {
    OnViewRow(static_cast<int>(SendMessageW(m_listBox.m_hWnd, LB_GETCARETINDEX, 0, 0)));
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_IMPORT:
      OnImport();
      return true;
    case IDOK:
      OnExport();
      return true;
    default:
      return false;
  }
}

void CTessivalDlg::OnPaint() {
  if (!IsIconic(m_hWnd)) {
    DefaultPaint();
    return;
  }
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int iconWidth = GetSystemMetrics(SM_CXICON);
  const int iconHeight = GetSystemMetrics(SM_CYICON);
  RECT client;
  GetClientRect(m_hWnd, &client);
  const int x = (client.right - client.left - iconWidth + 1) / 2;
  const int y = (client.bottom - client.top - iconHeight + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hWnd, &paint);
}

HCURSOR CTessivalDlg::OnQueryDragIcon() {
  return static_cast<HCURSOR>(m_hIcon);
}

bool CTessivalDlg::OnContextMenu(HWND window, int x, int y) {
  if (window != m_listBox.m_hWnd || m_busy) return false;
  int row = -1;
  POINT at{x, y};
  if (x == -1 && y == -1) {
    // The menu key: the row with the focus, the menu at its corner.
    row = static_cast<int>(SendMessageW(m_listBox.m_hWnd, LB_GETCARETINDEX, 0, 0));
    RECT item{};
    if (SendMessageW(m_listBox.m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) ==
        LB_ERR) {
      return true;
    }
    at = {item.left, item.bottom};
    ClientToScreen(m_listBox.m_hWnd, &at);
  } else {
    POINT inList = at;
    ScreenToClient(m_listBox.m_hWnd, &inList);
    const LRESULT hit = SendMessageW(m_listBox.m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
    if (HIWORD(hit) != 0) return true;  // below the last row
    row = LOWORD(hit);
  }
  if (row < 0 || row >= static_cast<int>(m_driver.Entries().size())) return true;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return true;
  constexpr UINT kView = 1;
  const std::wstring text = platform::WideFromUtf8(dialog_texts::kViewPicture);
  AppendMenuW(menu, MF_STRING, kView, text.c_str());
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, m_hWnd, nullptr));
  DestroyMenu(menu);
  if (chosen == kView) OnViewRow(row);
  return true;
}

void CTessivalDlg::OnViewRow(int row) {
  if (m_busy || row < 0 || row >= static_cast<int>(m_driver.Entries().size())) return;
  try {
    const std::string entry = m_driver.Entries()[static_cast<size_t>(row)];
    const std::vector<std::string> orgFiles = m_driver.ConvertedOrgFiles(static_cast<size_t>(row));
    if (orgFiles.empty()) {
      ShowMessage(std::string(dialog_texts::kRowNotConverted) + "\n\n" + entry);
      return;
    }
    for (const std::string& org : orgFiles) {
      uint64_t size = 0;
      if (!platform::SizeOfNamedFile(org, size)) {
        ShowMessage(std::string(dialog_texts::kOrgFileGone) + "\n\n" + org);
        return;
      }
    }
    std::string problem;
    if (!ShowPicturePreview(m_hWnd, orgFiles, problem)) ShowMessage(problem);
  } catch (const std::bad_alloc&) {
    // Nothing passes into the system, which called this; the dialog stays
    // as it was.
  }
}

void CTessivalDlg::OnImport() {
  // While a batch runs, messages sent from elsewhere are answered (see
  // KeepAnswering): a click sent then never changes the list under it.
  if (!IsWindowEnabled(GetDlgItem(IDC_IMPORT))) return;
  try {
    std::vector<std::string> paths;
    // Cancelled, or a dialog error (a selection too large for the name
    // buffer): everything stays as it was.
    if (!AskForWaveformFiles(m_hWnd, paths)) return;
    m_driver.ImportPaths(paths);
  } catch (const std::bad_alloc&) {
    // The list and its rows may each be old, new or part done: an empty
    // list (which needs no memory) is one that the rows, the export button
    // and a later export all agree on. Nothing passes into the system,
    // which called this.
    try {
      m_driver.ImportPaths({});
      ShowMessage(dialog_texts::kImportNoMemory);
    } catch (const std::bad_alloc&) {
    }
  }
}

void CTessivalDlg::OnExport() {
  // Enter reaches the default button even while it shows disabled on some
  // systems; a converted list is never converted twice.
  if (!IsWindowEnabled(GetDlgItem(IDOK))) return;
  try {
    m_driver.ConvertAll();
  } catch (const CBatchFileError& error) {
    // The batch ends at this entry; the buttons stay disabled (only the
    // exit button works), as the driver left them.
    ShowMessage(std::string(dialog_texts::kBatchStopped) + "\n\n" + error.what());
  } catch (const std::bad_alloc&) {
    // Memory ran short outside the conversions, which refuse an entry
    // themselves when it does (the list, a row, a path): the batch ends
    // here as after a file error, and nothing passes into the system,
    // which called this. Memory the batch held is free again; should the
    // box still find none, it is not shown.
    try {
      ShowMessage(dialog_texts::kBatchStoppedNoMemory);
    } catch (const std::bad_alloc&) {
    }
  }
  SignalBatchEndForTests();
}

void CTessivalDlg::RefreshControls(const ControlState& state) {
  m_busy = !state.importEnabled;
  EnableWindow(GetDlgItem(IDC_IMPORT), state.importEnabled ? TRUE : FALSE);
  EnableWindow(GetDlgItem(IDOK), state.exportEnabled ? TRUE : FALSE);
  // No redraw while the rows are rebuilt: a long list would flicker.
  SendMessageW(m_listBox.m_hWnd, WM_SETREDRAW, FALSE, 0);
  m_listBox.ResetContent();
  for (size_t i = 0; i < state.rows.size(); ++i) m_listBox.InsertString(static_cast<int>(i), state.rows[i]);
  SendMessageW(m_listBox.m_hWnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(m_listBox.m_hWnd, nullptr, TRUE);
  KeepFocus();
  // The batch holds the thread: the rows and buttons are painted now, not
  // when it returns to the message loop.
  RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  KeepAnswering();
}

void CTessivalDlg::Progress(const std::string&, uint64_t, uint64_t) { KeepAnswering(); }

void CTessivalDlg::ExtractionProgress(const std::string&, uint64_t, uint64_t) { KeepAnswering(); }

// A window whose thread has not looked at its queue for 5 seconds is taken
// for hung: the system ghosts it as "Not Responding" and offers to end the
// program. Looking is enough; nothing is taken from the queue, so the
// user's clicks and keys wait for the end of the batch as before.
void CTessivalDlg::KeepAnswering() {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

void CTessivalDlg::KeepFocus() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsWindowEnabled(focus)) return;
  if (GetActiveWindow() != m_hWnd) return;
  SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_listBox.m_hWnd), TRUE);
}

void CTessivalDlg::ShowSystemError(const std::string& path, const std::string& text) {
  const std::wstring body = platform::WideFromUtf8(text + "\n\n" + path);
  const std::wstring caption = platform::WideFromUtf8(dialog_texts::kErrorCaption);
  MessageBoxW(m_hWnd, body.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

void CTessivalDlg::ReportProblem(const std::string& path, const std::string& message) {
  ShowMessage(path + "\n\n" + message + "\n\n" + dialog_texts::kRefusalAdvice);
}

void CTessivalDlg::EntryNotAWaveformFile(const std::string& entry, const std::string& message) {
  ShowMessage(entry + "\n\n" + message + "\n\n" + dialog_texts::kNotAWaveformAdvice);
}

void CTessivalDlg::ShowMessage(const std::string& text) {
  const std::wstring body = platform::WideFromUtf8(text);
  const std::wstring caption = platform::WideFromUtf8(dialog_texts::kErrorCaption);
  MessageBoxW(m_hWnd, body.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}
