# sm4_paths.cmake: lumora-sm4-paths, the SM4 bulk paths timed side by side (bench/sm4_paths.cpp), built with the other benchmarks; without Google
# Benchmark, so that it builds for every Linux target, the arm64 cross build included (run there under qemu-user).
add_executable(lumora-sm4-paths ${CMAKE_CURRENT_LIST_DIR}/sm4_paths.cpp)
target_link_libraries(lumora-sm4-paths PRIVATE crypto)
target_compile_options(lumora-sm4-paths PRIVATE -Wall -Wextra)
set_target_properties(lumora-sm4-paths PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
