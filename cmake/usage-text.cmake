# usage-text.cmake: a tool's usage text (tools/TOOL/usage.txt) is the one list of its options: the program prints
# it for --help, and its manual page's OPTIONS section is written from it.
#   lumora_embed_usage(TARGET FILE)        FILE as a C++ string literal in TARGET-usage.inc, which the target's
#                                          sources include
#   lumora_man_options(FILE OUT_VARIABLE)  the options of FILE as roff (.TP entries) for a manual page
#
# In FILE an option starts a line with two blanks, then the option's names ("-h, --help") and its argument names,
# then two blanks or more and its description; further lines of the description are indented past the option. The first line that
# is not indented ends the options.

function(lumora_embed_usage target file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  string(FIND "${text}" ")lumora_usage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's delimiter")
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/usage)
  file(CONFIGURE OUTPUT ${folder}/${target}-usage.inc
    CONTENT "// Written by cmake/usage-text.cmake from ${file}.\nR\"lumora_usage(@text@)lumora_usage\"\n" @ONLY)
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# roff for a text of the usage: backslashes and hyphens escaped (a hyphen in an option is a minus sign).
function(_lumora_roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(lumora_man_options file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  # Line by line, with the list separator kept out of the way.
  string(REPLACE ";" "@LUMORA_SEMICOLON@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(roff "")
  set(entry "")
  set(in_options FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  (-[^ ]+(,? [^ ]+)*)  +(.*)$")
      set(in_options TRUE)
      set(term "${CMAKE_MATCH_1}")
      set(description "${CMAKE_MATCH_3}")
      if(NOT entry STREQUAL "")
        string(APPEND roff "${entry}\n")
      endif()
      # The option names in bold ("-h, --help"), the argument names in italics.
      string(REGEX MATCHALL "[^ ]+" tokens "${term}")
      set(words "")
      foreach(token IN LISTS tokens)
        if(token MATCHES "^(-[^,]+)(,?)$")
          _lumora_roff_text("${CMAKE_MATCH_1}" name)
          list(APPEND words "\\fB${name}\\fR${CMAKE_MATCH_2}")
        else()
          list(APPEND words "\\fI${token}\\fR")
        endif()
      endforeach()
      list(JOIN words " " term)
      set(entry ".TP\n${term}\n")
      _lumora_roff_text("${description}" description)
      string(APPEND entry "${description}")
    elseif(in_options AND line MATCHES "^     +(.*)$")
      _lumora_roff_text("${CMAKE_MATCH_1}" more)
      string(APPEND entry " ${more}")
    elseif(in_options)
      break()
    endif()
  endforeach()
  if(NOT entry STREQUAL "")
    string(APPEND roff "${entry}\n")
  endif()
  string(REPLACE "@LUMORA_SEMICOLON@" ";" roff "${roff}")
  string(REGEX REPLACE "\n$" "" roff "${roff}")
  if(roff STREQUAL "")
    message(FATAL_ERROR "${file} lists no option")
  endif()
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()
