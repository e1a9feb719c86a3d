// Writes the synthetic sample books (see SynthSamples.h) into a folder, or one
// large contact book for the benchmark.
//
//   jet_synth_tool samples DIR        DIR/<name>.mdb for every sample,
//                                     DIR/<name>.password holding its password
//   jet_synth_tool big ROWS FILE      a book with one table "data" of ROWS rows

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/core/jet/SynthSamples.h"

int main(int argc, char** argv) {
  using namespace vorenta::jet::synth;
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "samples" && argc == 3) {
      for (const auto& s : Samples()) {
        WriteFile(std::string(argv[2]) + "/" + s.name + ".mdb", s.bytes);
        std::ofstream(std::string(argv[2]) + "/" + s.name + ".password") << s.password;
      }
      return 0;
    }
    if (mode == "big" && argc == 4) {
      WriteFile(argv[3], BigBook(std::strtoul(argv[2], nullptr, 10)));
      return 0;
    }
    std::cerr << "usage: jet_synth_tool samples DIR | big ROWS FILE\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "jet_synth_tool: " << e.what() << '\n';
    return 1;
  }
}
