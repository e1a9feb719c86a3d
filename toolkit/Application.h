#pragma once
// The application: the hidden top-level window that owns every form and
// carries the program's taskbar button, the title, the show-main-window flag,
// the message loop and the general error report.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Control.h"

namespace vorenta::toolkit {

class Form;

class Application : public Control {
 public:
  Application();
  ~Application() override;
  // The one application object of the process.
  static Application& Instance();

  // COM for this thread (single-threaded apartment), the common controls,
  // the application window. Call once before any form is created.
  void Initialize();

  std::string Title() const { return title_; }
  void SetTitle(const std::string& title);
  // Whether Run() shows the main form when the loop starts.
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool show) { showMainForm_ = show; }
  // The first form created, once its creation has finished.
  Form* MainForm() const { return mainForm_; }
  void SetIcon(HICON icon);

  // Creates a form owned by the application; the first becomes the main form
  // after its constructor (and so its creation handler) has run.
  template <class T, class... Args>
  T& CreateForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    T& result = *form;
    AddForm(std::move(form));
    return result;
  }
  // Destroys the forms, last created first.
  void DestroyForms();

  // Every form in existence registers itself, owned by the application or not.
  void RegisterForm(Form* form);
  void UnregisterForm(Form* form);
  // Shows the application window while at least one form is visible by its
  // toolkit flag, and hides it when none is. Forms call it on every Show and
  // Hide; a bare ShowWindow on a form does not come here.
  void UpdateVisible();

  // The message loop, until Terminate().
  void Run();
  // Handles the messages already waiting in the queue, then returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The general error report: a modal error box with the error's text,
  // titled with the application title, or onException when the program has
  // set it. The program carries on.
  void HandleException(std::exception_ptr error);
  // The program's own report of an error that no handler caught, in place of
  // the toolkit's (which shows the error's text as it stands).
  std::function<void(std::exception_ptr error)> onException;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void AddForm(std::unique_ptr<Form> form);
  // Tab, arrows and Enter within the active form.
  bool IsDialogMessageOfActiveForm(MSG& msg);
  void Dispatch(MSG& msg);

  std::string title_;
  bool showMainForm_ = true;
  bool terminated_ = false;
  bool comInitialized_ = false;
  Form* mainForm_ = nullptr;
  std::vector<std::unique_ptr<Form>> forms_;
  std::vector<Form*> existingForms_;
};

// The application window, or null when there is no application object or it
// has not made its window yet.
HWND ApplicationWindowHandle();

}  // namespace vorenta::toolkit
