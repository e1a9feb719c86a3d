// libFuzzer target, differential: LikePattern against a plain matcher written
// here from the rules alone (input: pattern NUL text). The reference reads
// the pattern as it goes and tries every split of the text at a '%' (with a
// table of settled states, so that it stays polynomial); LikePattern compiles
// the pattern and backtracks to the last '%' only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "storage/jet/Names.h"
#include "storage/sql/LikePattern.h"

namespace {

using namespace vorenta;

class ReferenceLike {
 public:
  ReferenceLike(std::u16string pattern, std::u16string text)
      : p_(std::move(pattern)),
        t_(std::move(text)),
        settled_((p_.size() + 1) * (t_.size() + 1), kUnknown) {}

  bool Matches() { return Match(0, 0); }

 private:
  static constexpr char kUnknown = 2;

  // Whether the pattern from p matches the text from t exactly.
  bool Match(size_t p, size_t t) {
    char& memo = settled_[p * (t_.size() + 1) + t];
    if (memo == kUnknown) memo = Decide(p, t) ? 1 : 0;
    return memo == 1;
  }

  bool Decide(size_t p, size_t t) {
    if (p == p_.size()) return t == t_.size();
    const char16_t c = p_[p];
    if (c == u'%') return Match(p + 1, t) || (t < t_.size() && Match(p, t + 1));
    if (c == u'[') {
      const size_t close = p_.find(u']', p + 1);
      if (close != std::u16string::npos) return MatchSet(p + 1, close, t);
    }
    if (t == t_.size()) return false;
    const bool one = c == u'_' || c == t_[t];  // '[' without ']' is itself
    return one && Match(p + 1, t + 1);
  }

  // The set between p_[from - 1] == '[' and p_[close] == ']'.
  bool MatchSet(size_t from, size_t close, size_t t) {
    const bool negated = from < close && p_[from] == u'!';
    if (negated) ++from;
    if (from == close && !negated) return Match(close + 1, t);  // "[]" stands for nothing
    if (t == t_.size()) return false;
    bool inSet = false;
    for (size_t k = from; k < close; ++k) {
      char16_t first = p_[k], last = p_[k];
      if (k + 2 < close && p_[k + 1] == u'-') {  // a '-' first or last is itself
        last = p_[k + 2];
        k += 2;
      }
      if (t_[t] >= first && t_[t] <= last) inSet = true;
    }
    return inSet != negated && Match(close + 1, t + 1);
  }

  std::u16string p_, t_;
  std::vector<char> settled_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Quadratic in both lengths, the reference's table too.
  if (size > 4096) return 0;
  const std::vector<std::string> parts = fuzz::SplitAtNul(data, size, 2);
  const sql::LikePattern pattern(parts[0]);
  ReferenceLike reference(jet::FoldedUtf16(parts[0]), jet::FoldedUtf16(parts[1]));
  fuzz::Require(pattern.Matches(parts[1]) == reference.Matches(),
                "LikePattern and the reference matcher agree");
  return 0;
}
