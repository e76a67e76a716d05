# The sanitizer build (its own build folder): every core library, the host tests and
# the fuzz targets compiled with AddressSanitizer and UndefinedBehaviorSanitizer, any
# undefined behaviour fatal. With clang the code also carries libFuzzer's coverage
# instrumentation, so the fuzz targets link against the very same libraries.
set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${sanitizers})
add_link_options(${sanitizers})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  set(QUILLMARK_CAN_FUZZ ON)
else()
  message(WARNING "libFuzzer needs clang: the sanitizer build has no fuzz targets")
  set(QUILLMARK_CAN_FUZZ OFF)
endif()
