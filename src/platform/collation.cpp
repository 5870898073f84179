// SPDX-License-Identifier: GPL-2.0-or-later

#include "platform/collation.h"

#include <cstdint>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace tarvelin {

namespace {

constexpr int kCategories = LC_COLLATE_MASK | LC_CTYPE_MASK;

// The characters of UTF-8 `text`; each byte of a malformed sequence (cut
// short, too long a form, a surrogate, past U+10FFFF) becomes U+FFFD.
std::wstring DecodeUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      out += static_cast<wchar_t>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (valid) {
      out += static_cast<wchar_t>(code);
      i += length;
    } else {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
    }
  }
  return out;
}

locale_t MakeLocale(const char* name, bool* own) {
  locale_t made = newlocale(kCategories, name, static_cast<locale_t>(0));
  *own = made != static_cast<locale_t>(0);
  if (!*own) made = newlocale(kCategories, "C.UTF-8", static_cast<locale_t>(0));
  if (made == static_cast<locale_t>(0))
    made = newlocale(kCategories, "C", static_cast<locale_t>(0));
  return made;
}

}  // namespace

LocaleCollator::LocaleCollator() : LocaleCollator("") {}

LocaleCollator::LocaleCollator(const char* name) : own_(false), locale_(MakeLocale(name, &own_)) {}

LocaleCollator::~LocaleCollator() {
  if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
}

std::wstring LocaleCollator::Folded(std::string_view utf8) const {
  std::wstring text = DecodeUtf8(utf8);
  if (locale_ != static_cast<locale_t>(0))
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale_));
  return text;
}

int LocaleCollator::Compare(std::string_view a, std::string_view b) const {
  const std::wstring left = Folded(a);
  const std::wstring right = Folded(b);
  if (locale_ == static_cast<locale_t>(0)) return left.compare(right);
  return wcscoll_l(left.c_str(), right.c_str(), locale_);
}

}  // namespace tarvelin
