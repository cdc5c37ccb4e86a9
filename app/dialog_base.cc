/*
 * Binds a C++ object to a modal Win32 dialog and turns the window's messages into calls of virtual
 * handlers. DoModal gives the object's address to the system, which hands it back with
 * WM_INITDIALOG; DialogProc stores it in the window's DWLP_USER slot and finds it there for later
 * messages. HandleMessage then picks the handler, and a FALSE result leaves the message to the
 * dialog manager. The object must outlive the window, which holds a bare pointer to it.
 */
#include "app/dialog_base.h"

#include <windowsx.h>

#include "platform/win32_text.h"

void CListBoxControl::ResetContent() {
  SendMessageW(m_hWnd, LB_RESETCONTENT, 0, 0);
}

void CListBoxControl::InsertString(int index, const std::string& text) {
  const std::wstring wide = platform::WideFromUtf8(text);
  SendMessageW(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.c_str()));
}

INT_PTR CDialogBase::DoModal() {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), nullptr, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void CDialogBase::DestroyWindow() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

BOOL CDialogBase::OnInitDialog() {
  DoDataExchange();
  return TRUE;
}

void CDialogBase::DefaultPaint() {
  // The dialog manager paints nothing but the background, which
  // WM_ERASEBKGND already did: validating is all there is to do.
  PAINTSTRUCT paint;
  BeginPaint(m_hWnd, &paint);
  EndPaint(m_hWnd, &paint);
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialogBase*>(lParam);
    SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
    dialog->m_hWnd = hWnd;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(hWnd, DWLP_USER));
  // Messages such as WM_SETFONT come before WM_INITDIALOG, while the slot is still zero; the
  // dialog manager handles them.
  if (dialog == nullptr) return FALSE;
  const INT_PTR result = dialog->HandleMessage(message, wParam, lParam);
  if (message == WM_NCDESTROY) dialog->m_hWnd = nullptr;
  return result;
}

INT_PTR CDialogBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      // Escape arrives as IDCANCEL with a zero high word, which equals BN_CLICKED, so key and
      // button share this path.
      if (id == IDCANCEL && code == BN_CLICKED) {
        OnCancel();
        return TRUE;
      }
      return OnCommand(id, code) ? TRUE : FALSE;
    }
    case WM_PAINT:
      OnPaint();
      return TRUE;
    case WM_CONTEXTMENU:
      return OnContextMenu(reinterpret_cast<HWND>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      // One of the few messages whose result a dialog procedure returns
      // itself, not through DWLP_MSGRESULT.
      return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    default:
      return FALSE;
  }
}
