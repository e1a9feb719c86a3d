#include <termios.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <iostream>

#include "tools/udbtool/CommandLine.h"
#include "tools/udbtool/Terminal.h"

namespace vorenta::udbtool {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

void UseBinaryStandardOutput() {}

void UseConsoleForStandardError() {}

namespace {

// The terminal's settings while echo is off, for the interrupt to put back:
// a shell left without echo would hide everything typed after us.
struct termios savedTerminal;

void RestoreEchoAndDie(int signal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::optional<std::string> ReadLineBytes() {
  return ReadLineByBytes([](char& c) { return read(STDIN_FILENO, &c, 1) == 1; });
}

}  // namespace

std::optional<std::string> ReadSecretLine() {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return ReadLineBytes();
  struct termios hidden = savedTerminal;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  auto* previousInterrupt = std::signal(SIGINT, RestoreEchoAndDie);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  std::optional<std::string> line = ReadLineBytes();
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  std::signal(SIGINT, previousInterrupt);
  std::cerr << '\n' << std::flush;
  return line;
}

}  // namespace vorenta::udbtool
