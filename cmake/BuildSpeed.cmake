# Cheaper builds that make the same programs: lld links, and the sanitizer
# builds carry line tables only. Each can be switched off to compare.

option(TAVRO_LLD "Link with lld where the compiler can use it" ON)
option(TAVRO_LINE_TABLES "Sanitizer builds: debug info of line tables only" ON)

# lld links the hundred test programs, each with the sanitizer runtimes and
# its debug info, in about half the time of the default linker.
if(TAVRO_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld TAVRO_HAS_LLD)
    if(TAVRO_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Sanitizer reports name function, file and line from the line tables; the
# types and local variables of full debug info cost up to a quarter of a
# compile (the GoogleTest, Qt and libtorrent heavy files).
if(TAVRO_LINE_TABLES AND (TAVRO_SANITIZE OR TAVRO_TSAN))
    add_compile_options($<$<CONFIG:Debug>:-g1>)
endif()
