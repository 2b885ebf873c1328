include_guard(GLOBAL)

# Settings of the installer, the launcher and the mini downloader that are
# fixed in the build. Test and demo builds (TAVRO_TEST_BUILD) let the
# environment override each of them under the same name.

set(TAVRO_LAUNCH_TOKEN "Tv2Run" CACHE STRING
    "Launch token: six ASCII characters the mini downloader passes to the launcher")
set(TAVRO_AD_PAGE_URL "http://127.0.0.1:18080/ad/event.html" CACHE STRING
    "Base URL of the launcher's advertising pages (\"?event=<number>\" is appended)")
set(TAVRO_INSTALLER_PAGE_URL "http://127.0.0.1:18080" CACHE STRING
    "Base URL of the installer page host (the page path is appended)")

# pkexec is run by this path, never looked up on the player's PATH. Test builds
# point it at a stand-in (tests/platform) through the environment.
set(TAVRO_PKEXEC_PATH "/usr/bin/pkexec" CACHE STRING
    "Absolute path of pkexec, through which a program restarts itself elevated")
if(NOT TAVRO_PKEXEC_PATH MATCHES "^/")
    message(FATAL_ERROR "TAVRO_PKEXEC_PATH must be an absolute path")
endif()

string(LENGTH "${TAVRO_LAUNCH_TOKEN}" tavro_token_length)
if(NOT tavro_token_length EQUAL 6 OR NOT TAVRO_LAUNCH_TOKEN MATCHES "^[A-Za-z0-9_.@!~+-]+$")
    message(FATAL_ERROR "TAVRO_LAUNCH_TOKEN must be six characters of A-Z, a-z, 0-9 and _.@!~+-")
endif()

# The launch token without Qt: the mini downloader links only this.
add_library(tavro_launch_token INTERFACE)
target_include_directories(tavro_launch_token INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tavro_launch_token INTERFACE
    TAVRO_LAUNCH_TOKEN_VALUE="${TAVRO_LAUNCH_TOKEN}"
    $<$<BOOL:${TAVRO_TEST_BUILD}>:TAVRO_LAUNCH_TOKEN_FROM_ENVIRONMENT=1>)

# The functions that give a program its pictures (tools/imagegen).
include(${PROJECT_SOURCE_DIR}/tools/imagegen/Images.cmake)
