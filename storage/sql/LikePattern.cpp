#include "storage/sql/LikePattern.h"

#include "storage/jet/Names.h"

namespace vorenta::sql {

LikePattern::LikePattern(std::string_view utf8Pattern) {
  const std::u16string p = jet::FoldedUtf16(utf8Pattern);
  for (size_t i = 0; i < p.size();) {
    const char16_t c = p[i];
    if (c == u'%') {
      if (elements_.empty() || elements_.back().kind != Element::Kind::AnyRun)
        elements_.emplace_back(Element::Kind::AnyRun);
      ++i;
    } else if (c == u'_') {
      elements_.emplace_back(Element::Kind::AnyOne);
      ++i;
    } else if (c != u'[' || !ParseSet(p, i)) {  // a closed set moves i past itself
      elements_.emplace_back(Element::Kind::Literal, c);
      ++i;
    }
  }
}

bool LikePattern::ParseSet(const std::u16string& p, size_t& i) {
  const size_t close = p.find(u']', i + 1);
  if (close == std::u16string::npos) return false;
  size_t k = i + 1;
  i = close + 1;
  Element set(Element::Kind::Set);
  if (k < close && p[k] == u'!') {
    set.negated = true;
    ++k;
  }
  if (k == close && !set.negated) return true;  // "[]"
  for (; k < close; ++k) {
    if (k + 2 < close && p[k + 1] == u'-') {
      set.ranges.push_back({p[k], p[k + 2]});
      k += 2;
    } else {
      set.ranges.push_back({p[k], p[k]});
    }
  }
  elements_.push_back(std::move(set));
  return true;
}

bool LikePattern::MatchesOne(const Element& e, char16_t c) const {
  switch (e.kind) {
    case Element::Kind::Literal:
      return e.literal == c;
    case Element::Kind::AnyOne:
      return true;
    case Element::Kind::Set: {
      bool inSet = false;
      for (const Range& r : e.ranges) inSet = inSet || (c >= r.first && c <= r.last);
      return inSet != e.negated;
    }
    case Element::Kind::AnyRun:
      break;
  }
  return false;
}

std::u16string LikePattern::LiteralPrefix() const {
  std::u16string prefix;
  for (const Element& e : elements_) {
    if (e.kind != Element::Kind::Literal) break;
    prefix += e.literal;
  }
  return prefix;
}

bool LikePattern::Matches(std::string_view utf8Text) const {
  return MatchesFolded(jet::FoldedUtf16(utf8Text));
}

// Every element but '%' consumes exactly one character, so backtracking to
// the most recent '%' alone is enough: quadratic at worst, never exponential.
bool LikePattern::MatchesFolded(std::u16string_view text) const {
  size_t e = 0, t = 0;
  size_t runElement = std::u16string_view::npos, runText = 0;
  while (t < text.size()) {
    if (e < elements_.size() && elements_[e].kind == Element::Kind::AnyRun) {
      runElement = e++;
      runText = t;
    } else if (e < elements_.size() && MatchesOne(elements_[e], text[t])) {
      ++e;
      ++t;
    } else if (runElement != std::u16string_view::npos) {
      e = runElement + 1;
      t = ++runText;
    } else {
      return false;
    }
  }
  while (e < elements_.size() && elements_[e].kind == Element::Kind::AnyRun) ++e;
  return e == elements_.size();
}

}  // namespace vorenta::sql
