# SPDX-License-Identifier: GPL-2.0-or-later

cmake_minimum_required(VERSION 3.25)

# Writes OUT, the C++ source of EnglishCatalogue() (platform/message_catalogue.h),
# from the finished translations of the catalogue TS, a file that lupdate
# keeps: programs without Qt speak with the same catalogue as the windows.
#   cmake -DTS=translations/tarvelin_en.ts -DOUT=message_catalogue_table.cpp -P message_catalogue.cmake

# The text of an element of the catalogue as a C++ string literal's body.
function(catalogue_literal xml out_var)
  set(text "${xml}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  # Control characters: <byte value="xd"/>, or written as &#xd; or &#13;.
  while(text MATCHES "<byte value=\"x([0-9a-fA-F]+)\"/>|&#x([0-9a-fA-F]+);|&#([0-9]+);")
    set(whole "${CMAKE_MATCH_0}")
    if(NOT CMAKE_MATCH_1 STREQUAL "")
      math(EXPR code "0x${CMAKE_MATCH_1}")
    elseif(NOT CMAKE_MATCH_2 STREQUAL "")
      math(EXPR code "0x${CMAKE_MATCH_2}")
    else()
      set(code "${CMAKE_MATCH_3}")
    endif()
    if(code GREATER 127)
      message(FATAL_ERROR "${TS}: the character ${whole} is not written as UTF-8")
    endif()
    math(EXPR d1 "${code} / 64")
    math(EXPR d2 "(${code} / 8) % 8")
    math(EXPR d3 "${code} % 8")
    string(REPLACE "${whole}" "\\${d1}${d2}${d3}" text "${text}")
  endwhile()
  if(text MATCHES "<")
    message(FATAL_ERROR "${TS}: unexpected markup in the text '${xml}'")
  endif()
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "&quot;" "\\\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The text between <tag...> and </tag> at or after `from` in `xml`; `found`
# is false when there is none.
function(catalogue_element xml tag from out_text out_end found)
  string(SUBSTRING "${xml}" ${from} -1 rest)
  string(FIND "${rest}" "<${tag}" open)
  if(open EQUAL -1)
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" ">" head_end)
  string(SUBSTRING "${rest}" 0 ${head_end} head)
  set(${out_text} "" PARENT_SCOPE)
  if(head MATCHES "/$")  # <tag/>: empty
    math(EXPR end "${from} + ${open} + ${head_end} + 1")
    set(${out_end} ${end} PARENT_SCOPE)
    set(${found} TRUE PARENT_SCOPE)
    set(catalogue_head "${head}" PARENT_SCOPE)
    return()
  endif()
  math(EXPR body_start "${head_end} + 1")
  string(SUBSTRING "${rest}" ${body_start} -1 body)
  string(FIND "${body}" "</${tag}>" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "${TS}: <${tag}> is not closed")
  endif()
  string(SUBSTRING "${body}" 0 ${close} inner)
  string(LENGTH "</${tag}>" close_length)
  math(EXPR end "${from} + ${open} + ${body_start} + ${close} + ${close_length}")
  set(${out_text} "${inner}" PARENT_SCOPE)
  set(${out_end} ${end} PARENT_SCOPE)
  set(${found} TRUE PARENT_SCOPE)
  set(catalogue_head "${head}" PARENT_SCOPE)
endfunction()

file(READ "${TS}" ts)
if(NOT ts MATCHES "<TS [^>]*sourcelanguage=\"ru\"")
  message(FATAL_ERROR "${TS}: not a catalogue of Russian source texts")
endif()
set(entries "")
set(position 0)
while(TRUE)
  catalogue_element("${ts}" context ${position} context position found)
  if(NOT found)
    break()
  endif()
  catalogue_element("${context}" name 0 name name_end found)
  catalogue_literal("${name}" name)
  set(at ${name_end})
  while(TRUE)
    catalogue_element("${context}" message ${at} message at found)
    if(NOT found)
      break()
    endif()
    if(catalogue_head MATCHES "numerus=\"yes\"")
      message(FATAL_ERROR "${TS}: plural forms are not read here (context ${name})")
    endif()
    catalogue_element("${message}" source 0 source source_end found)
    if(NOT found)
      message(FATAL_ERROR "${TS}: a message of ${name} has no source text")
    endif()
    catalogue_element("${message}" translation 0 translation translation_end found)
    if(NOT found OR catalogue_head MATCHES "type=" OR translation STREQUAL "")
      continue()  # unfinished, vanished or obsolete: the source text is shown
    endif()
    catalogue_literal("${source}" source)
    catalogue_literal("${translation}" translation)
    string(APPEND entries "    {\"${name}\", \"${source}\", \"${translation}\"},\n")
  endwhile()
endwhile()

set(content "// Generated from ${TS} by message_catalogue.cmake; do not edit.
#include \"platform/message_catalogue.h\"

namespace tarvelin {
namespace {

constexpr CatalogueEntry kEntries[] = {
${entries}};

}  // namespace

std::span<const CatalogueEntry> EnglishCatalogue() { return kEntries; }

}  // namespace tarvelin
")
file(WRITE "${OUT}.new" "${content}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
