# layers.cmake: lumora_add_layer(), which makes one folder's static library the same way for every layer.
#
# lumora_add_layer(NAME SOURCES file... [LINKS target...])
# The library's objects go into liblumora.so / Lumora.dll, so they are position-independent and hidden; the
# include root is the source tree ("host/platform.h"). LINKS names the layers below and third-party targets;
# tests/layers/check_layers.sh checks that no file includes a header of a layer above its own.
function(lumora_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;LINKS")
  add_library(${name} STATIC ${layer_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${name} PUBLIC LUMORA_BUILDING)
  target_link_libraries(${name} PUBLIC ${layer_LINKS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()
