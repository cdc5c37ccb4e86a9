// Tessival.exe: the dialog program.
#include <windows.h>

#include "app/tessival_app.h"

namespace {

// The one application object, alive for the whole process.
CTessivalApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  theApp.InitInstance();
  return 0;
}
