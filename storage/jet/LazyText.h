#pragma once
// A text for error messages that is made only when one is raised: a fixed
// text, or a function of the caller's that builds it (a name put together
// from a row's place, say), so that the success path builds no string.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorenta::jet {

// Borrows what it is given: a LazyText is a parameter, made for the call it
// is passed to, and not kept.
class LazyText {
 public:
  LazyText(const char* text) : text_(text) {}         // NOLINT: a text is a lazy text
  LazyText(std::string_view text) : text_(text) {}    // NOLINT
  LazyText(const std::string& text) : text_(text) {}  // NOLINT
  template <typename Make>
  requires std::invocable<const Make&> &&(!std::convertible_to<const Make&, std::string_view>)
      LazyText(const Make& make)  // NOLINT: a function that builds the text
      : make_([](const void* f) -> std::string { return (*static_cast<const Make*>(f))(); }),
        context_(&make) {}

  std::string Text() const { return make_ != nullptr ? make_(context_) : std::string(text_); }

 private:
  std::string_view text_;
  std::string (*make_)(const void*) = nullptr;
  const void* context_ = nullptr;
};

}  // namespace vorenta::jet
