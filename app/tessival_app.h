// The application object: starts the user interface, runs the main dialog
// modally, and ends the program when the dialog closes.
#ifndef TESSIVAL_APP_TESSIVAL_APP_H_
#define TESSIVAL_APP_TESSIVAL_APP_H_

#include <windows.h>

class CTessivalDlg;

class CTessivalApp {
 public:
  CTessivalApp() = default;
  ~CTessivalApp();
  CTessivalApp(const CTessivalApp&) = delete;
  CTessivalApp& operator=(const CTessivalApp&) = delete;

  // Runs the whole user interface; FALSE: the program ends, with no
  // message loop of the application's own (the dialog had its own).
  BOOL InitInstance();

  // The main dialog, from InitInstance until the destructor.
  CTessivalDlg* m_pMainDlg = nullptr;
};

#endif  // TESSIVAL_APP_TESSIVAL_APP_H_
