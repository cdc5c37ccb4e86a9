#include "app/tessival_app.h"

#include <commctrl.h>

#include "app/tessival_dlg.h"

namespace {

// The size the common controls expect of their set-up record.
constexpr DWORD kInitCommonControlsSize = sizeof(INITCOMMONCONTROLSEX);
static_assert(kInitCommonControlsSize == 8);

}  // namespace

CTessivalApp::~CTessivalApp() {
  if (m_pMainDlg != nullptr) {
    m_pMainDlg->DestroyWindow();
    delete m_pMainDlg;
    m_pMainDlg = nullptr;
  }
}

BOOL CTessivalApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = kInitCommonControlsSize;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
  // The dialog hosts no ActiveX controls, and nothing of the program keeps
  // settings, so no control container is enabled and no registry key is
  // named or written.
  m_pMainDlg = new CTessivalDlg();
  // The result is not looked at: a dialog that cannot be made ends the
  // program, as closing it does.
  m_pMainDlg->DoModal();
  return FALSE;
}
