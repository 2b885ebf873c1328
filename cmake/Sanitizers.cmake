if(TAVRO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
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
