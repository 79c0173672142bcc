# Strict warnings, as errors, for the project's own targets (C and C++; the
# options that only mean something to C++ are given to C++ sources alone).
function(vireo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wcast-align -Wconversion -Wsign-conversion -Wnull-dereference -Wimplicit-fallthrough
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>
    # GCC 12 at -O3 reports impossible overlaps inside std::string's own
    # copies (GCC bug 105329); the release build must not fail on them.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict>)
endfunction()
