// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <locale.h>
#include <string>
#include <string_view>

namespace tarvelin {

// Orders texts as a person reads them in the user's language, without regard
// to case: the collation of the locale's LC_COLLATE, over the texts folded to
// lower case by its LC_CTYPE. This is the order of the window's connection
// list. Texts are UTF-8; a byte that belongs to no character counts as U+FFFD.
class LocaleCollator {
 public:
  // The locale the environment sets (LC_ALL, LC_COLLATE, LANG); C.UTF-8 when
  // the system does not have that one.
  LocaleCollator();
  // The locale `name` ("ru_RU.UTF-8"); C.UTF-8 when the system lacks it.
  explicit LocaleCollator(const char* name);
  ~LocaleCollator();
  LocaleCollator(const LocaleCollator&) = delete;
  LocaleCollator& operator=(const LocaleCollator&) = delete;

  // Whether the locale asked for was had, not the fallback.
  bool HasLocale() const { return own_; }
  // Less than, equal to or greater than 0 as `a` sorts before, with or after `b`.
  int Compare(std::string_view a, std::string_view b) const;
  bool Less(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }

 private:
  std::wstring Folded(std::string_view utf8) const;

  bool own_;  // before locale_, which sets it
  locale_t locale_;
};

}  // namespace tarvelin
