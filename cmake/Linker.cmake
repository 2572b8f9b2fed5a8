# Linking the window's test suites with full debug information takes GNU ld
# tens of seconds each; mold does it in a fraction. It is used where the
# machine has it (CI installs it) and the compiler can drive it; elsewhere the
# toolchain's own linker links the same objects, and so does a cross build
# (Debian's cross compilers look for a linker of their own prefix).
find_program(QUILLANE_MOLD mold)
if(QUILLANE_MOLD AND NOT CMAKE_CROSSCOMPILING AND (CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
        OR (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)))
    add_link_options(-fuse-ld=mold)
endif()
