# Strict warnings, as errors, for the project's own targets (C and C++; the
# options that only mean something to C++ are given to C++ sources alone).
function(vireo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wcast-align -Wconversion -Wsign-conversion -Wnull-dereference -Wimplicit-fallthrough
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>)
endfunction()
