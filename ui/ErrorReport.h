#pragma once
// The program's general error report. The engine, the data layer and the
// settings raise errors of a kind with an English text for the log; here
// each kind is worded in Chinese, naming the book's file and never the
// engine's internals, which go to Vorenta.log beside the program instead.
#include <exception>
#include <string>

namespace vorenta::ui {

struct ErrorText {
  std::string message;  // what the user is shown
  std::string details;  // what the log keeps: the error's family, kind and text
};

ErrorText DescribeError(const std::exception_ptr& error);

// Writes the error's details to the log in the program folder; never throws.
void LogError(const std::exception_ptr& error);

// Logs the error, then shows its message in the general error box.
void ReportError(const std::exception_ptr& error);

}  // namespace vorenta::ui
