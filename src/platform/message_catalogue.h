// SPDX-License-Identifier: GPL-2.0-or-later

#pragma once

#include <span>
#include <string_view>

namespace tarvelin {

// One finished translation of the catalogue translations/tarvelin_en.ts.
struct CatalogueEntry {
  std::string_view context;
  std::string_view source;
  std::string_view translation;
};

// Every finished translation of the catalogue, as it was when the program
// was built (generated from the file by message_catalogue.cmake).
std::span<const CatalogueEntry> EnglishCatalogue();

}  // namespace tarvelin
