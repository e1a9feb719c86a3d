// Program entry: one copy at a time, COM for the user-interface thread, the
// two windows created hidden, then the message loop.
#include "settings/Settings.h"
#include "storage/Unit_DB.h"
#include "toolkit/Application.h"
#include "toolkit/Seams.h"
#include "ui/Artwork.h"
#include "ui/ErrorReport.h"
#include "ui/Unit1.h"
#include "ui/Unit_Login.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace vorenta;
  // Held for the whole run and never closed: the system frees it when the
  // process ends, which is what tells a later start that no copy runs.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "Tramelo");
  if (!mutex) return 0;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return 0;
  }
  // What a compaction killed part way left in the temporary folder goes now
  // that no other copy of the program can be making it.
  storage::RemoveAbandonedCompactionDrafts();
  toolkit::Application application;
  application.onException = ui::ReportError;
  try {
    application.Initialize();
    application.SetTitle("Vorenta");
    application.SetIcon(ui::TheArtwork().windowIcon);
    const settings::Settings settings = settings::LoadSettings(toolkit::Seams().programFolder());
    ui::TForm1& form1 = application.CreateForm<ui::TForm1>(settings);
    application.CreateForm<ui::TForm2>(form1);
    application.Run();
  } catch (...) {
    // A window that cannot be built, or settings that cannot be read: say
    // why rather than vanish, with no timer or tray icon of the windows
    // made so far running behind the box.
    const std::exception_ptr error = std::current_exception();
    application.DestroyForms();
    application.HandleException(error);
    return 1;
  }
  application.DestroyForms();
  return 0;
}
