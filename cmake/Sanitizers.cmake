if(TAVRO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Float to integer conversions out of range are undefined too, but not
    # part of "undefined" in every compiler.
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-fsanitize=float-cast-overflow TAVRO_HAS_FLOAT_CAST_SANITIZER)
    if(TAVRO_HAS_FLOAT_CAST_SANITIZER)
        add_compile_options(-fsanitize=float-cast-overflow
                            -fno-sanitize-recover=float-cast-overflow)
        add_link_options(-fsanitize=float-cast-overflow)
    endif()
endif()

# ThreadSanitizer: a separate build, e.g. -DTAVRO_SANITIZE=OFF -DTAVRO_TSAN=ON.
option(TAVRO_TSAN "Build with ThreadSanitizer" OFF)
if(TAVRO_TSAN AND TAVRO_SANITIZE)
    message(FATAL_ERROR "TAVRO_TSAN and TAVRO_SANITIZE exclude each other: "
                        "configure with -DTAVRO_SANITIZE=OFF -DTAVRO_TSAN=ON")
endif()
if(TAVRO_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
add_compile_options(-Wall -Wextra)
