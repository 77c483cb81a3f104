# release.cmake: the release's version and date, read from the first entry of debian/changelog, the one place
# where a release is written down. Included by the top-level list before project(), which takes the version;
# the manual pages take the date. Sets:
#   LUMORA_RELEASE_VERSION   e.g. 1.1.0 (a Debian-native version: numbers and dots only)
#   LUMORA_RELEASE_DATE      the entry's date as YYYY-MM-DD, e.g. 2027-01-04
#   LUMORA_RESOURCE_VERSION  the DLL's file and product version, which stays that of the original module (hosts
#                            may compare it) whatever the release; the release is named in its Comments string
set(LUMORA_RESOURCE_VERSION 1.0.0.1)

set(_lumora_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lumora_changelog})
file(STRINGS ${_lumora_changelog} _lumora_first LIMIT_COUNT 1)
if(NOT _lumora_first MATCHES "^lumora \\(([0-9]+\\.[0-9]+\\.[0-9]+(\\.[0-9]+)?)\\) ")
  message(FATAL_ERROR "debian/changelog opens with '${_lumora_first}': the first entry must be "
                      "'lumora (MAJOR.MINOR.PATCH) ...', a Debian-native version of three or four numbers")
endif()
set(LUMORA_RELEASE_VERSION ${CMAKE_MATCH_1})

# The first trailer line (" -- NAME <MAIL>  Day, DD Mon YYYY HH:MM:SS +ZZZZ") is the first entry's.
file(STRINGS ${_lumora_changelog} _lumora_trailers REGEX "^ -- ")
list(GET _lumora_trailers 0 _lumora_trailer)
if(NOT _lumora_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: no date in the first entry's line '${_lumora_trailer}'")
endif()
set(_lumora_day ${CMAKE_MATCH_1})
set(_lumora_year ${CMAKE_MATCH_3})
set(_lumora_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _lumora_months ${CMAKE_MATCH_2} _lumora_month)
if(_lumora_month LESS 0)
  message(FATAL_ERROR "debian/changelog: '${CMAKE_MATCH_2}' in '${_lumora_trailer}' is no month")
endif()
math(EXPR _lumora_month "${_lumora_month} + 1")
if(_lumora_month LESS 10)
  set(_lumora_month 0${_lumora_month})
endif()
if(_lumora_day LESS 10 AND NOT _lumora_day MATCHES "^0")
  set(_lumora_day 0${_lumora_day})
endif()
set(LUMORA_RELEASE_DATE ${_lumora_year}-${_lumora_month}-${_lumora_day})
