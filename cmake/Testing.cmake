# tavro_add_tests(LIBS <libs...> [QT] [DISPLAY <files...>] [HEAVY <files...>]
#                 [SERIAL <files...>] [ENV <VAR=value...>] [TIMEOUT <seconds>])
# Every *_test.cpp file of the calling folder becomes one test program, named
# after the folder and the file. QT: link the Qt test main (a QCoreApplication
# exists while the tests run) instead of GoogleTest's own main. DISPLAY: files
# whose tests need an X display; they get the label "display" and run under Xvfb,
# with one X client kept connected around them (tests/support).
# HEAVY: files whose tests keep the disk or a core busy for long (gigabytes
# written or packed): they hold one lock, so that CTest never runs two of
# them at once beside the rest of the suite.
# SERIAL: files whose tests stream gigabytes through zlib several times over:
# they run alone, with no other test beside them.
# TIMEOUT: the time CTest gives each test (120 seconds unless given).
#
# Every test finds "python3" in PATH as the interpreter itself: where python3
# is a version manager's launcher script (a pyenv shim runs a shell and some
# forty programs at each start), each start of Python cost seconds under the
# suite's load, and the zip tests start it hundreds of times.
find_program(TAVRO_PYTHON_COMMAND python3)
set(tavro_test_path "")
if(TAVRO_PYTHON_COMMAND)
    execute_process(
        COMMAND ${TAVRO_PYTHON_COMMAND} -c "import sys; print(sys.executable)"
        OUTPUT_VARIABLE tavro_python OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE tavro_python_result)
    if(tavro_python_result EQUAL 0 AND EXISTS "${tavro_python}")
        set(tavro_test_path ${CMAKE_BINARY_DIR}/test-python)
        file(MAKE_DIRECTORY ${tavro_test_path})
        file(CREATE_LINK ${tavro_python} ${tavro_test_path}/python3 SYMBOLIC)
    endif()
endif()

function(tavro_add_tests)
    cmake_parse_arguments(T "QT" "TIMEOUT" "LIBS;DISPLAY;HEAVY;SERIAL;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    get_filename_component(group ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(src ${sources})
        get_filename_component(base ${src} NAME_WE)
        set(name ${group}_${base})
        add_executable(${name} ${src})
        # moc runs only for the files that declare Qt objects: the scan alone
        # costs a couple of seconds per program.
        file(READ ${src} content)
        if(NOT content MATCHES "Q_OBJECT|Q_GADGET")
            set_target_properties(${name} PROPERTIES AUTOMOC OFF)
        endif()
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
        if(T_QT)
            target_link_libraries(${name} PRIVATE tavro_qt_test_main)
        else()
            target_link_libraries(${name} PRIVATE GTest::gtest_main)
        endif()
        get_filename_component(file ${src} NAME)
        set(labels ${group})
        set(fixtures "")
        if(file IN_LIST T_DISPLAY)
            list(APPEND labels display)
            # One X client stays connected around them (tests/support).
            set(fixtures x_display)
            add_dependencies(${name} tavro_display_keeper)
        endif()
        set(locks "")
        if(file IN_LIST T_HEAVY)
            set(locks heavy_tests)
        endif()
        set(serial FALSE)
        if(file IN_LIST T_SERIAL)
            set(serial TRUE)
        endif()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_PREFIX "${group}."
            PROPERTIES TIMEOUT ${T_TIMEOUT})
        # Labels and environment are lists, which do not survive the discovery
        # script's PROPERTIES (each item would become a property name): they
        # are set by a script of their own that CTest reads after discovery.
        set(path_change "")
        if(tavro_test_path)
            set(path_change "PATH=path_list_prepend:${tavro_test_path}")
        endif()
        set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
        file(WRITE ${properties_file}
            "if(${name}_TESTS)\n"
            "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
            "      LABELS [==[${labels}]==] ENVIRONMENT [==[${T_ENV}]==]\n"
            "      ENVIRONMENT_MODIFICATION [==[${path_change}]==]\n"
            "      FIXTURES_REQUIRED [==[${fixtures}]==] RESOURCE_LOCK [==[${locks}]==]\n"
            "      RUN_SERIAL ${serial})\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
    endforeach()
endfunction()
