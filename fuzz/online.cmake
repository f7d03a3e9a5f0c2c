# libFuzzer target for the web-edition preview. Include from fuzz/CMakeLists.txt in a clang
# build (the core library should be compiled with -fsanitize=fuzzer-no-link for coverage).
add_executable(online_preview_fuzz ${CMAKE_CURRENT_LIST_DIR}/online_preview_fuzz.cpp)
target_compile_options(online_preview_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(online_preview_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(online_preview_fuzz PRIVATE amberwickfold_core)
