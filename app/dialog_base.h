// The little of a dialog framework the Tessival dialog needs, on plain
// Win32: a modal dialog object bound to its window, which hands the
// messages it answers to virtual handlers, and a list box control wrapper.
#ifndef TESSIVAL_APP_DIALOG_BASE_H_
#define TESSIVAL_APP_DIALOG_BASE_H_

#include <windows.h>

#include <string>

class CListBoxControl {
 public:
  void Attach(HWND hWnd) { m_hWnd = hWnd; }
  void ResetContent();
  // Puts `text` (UTF-8) at `index`; the list box's own order plays no part.
  void InsertString(int index, const std::string& text);

  HWND m_hWnd = nullptr;
};

class CDialogBase {
 public:
  explicit CDialogBase(UINT templateId) : m_templateId(templateId) {}
  virtual ~CDialogBase() = default;
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;

  // Runs the dialog modally, without a parent; the value EndDialog gave, or
  // -1 when the dialog could not be made.
  INT_PTR DoModal();
  void DestroyWindow();

  HWND m_hWnd = nullptr;

 protected:
  // Binds the controls to their members; called before OnInitDialog.
  virtual void DoDataExchange() {}
  // TRUE: the dialog manager places the focus.
  virtual BOOL OnInitDialog();
  // A click or other notification from the control `id`; true when
  // handled.
  virtual bool OnCommand(UINT id, UINT code) = 0;
  virtual void OnPaint() { DefaultPaint(); }
  // A right click on `window` (or the menu key: x and y are then -1); true
  // when handled.
  virtual bool OnContextMenu(HWND window, int x, int y) {
    (void)window, (void)x, (void)y;
    return false;
  }
  virtual HCURSOR OnQueryDragIcon() { return nullptr; }
  // The Escape key and the Cancel button.
  virtual void OnCancel() { EndDialog(m_hWnd, IDCANCEL); }

  // What the dialog manager paints when no handler does.
  void DefaultPaint();
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  UINT m_templateId;
};

#endif  // TESSIVAL_APP_DIALOG_BASE_H_
