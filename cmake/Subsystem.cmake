# qn_add_subsystem(<folder> DEPS <targets...>)
# Builds the static library qn_<folder> from every source of the folder but main.cpp. Files named
# *_<platform>.cpp belong to one platform; only the current platform's are compiled.
function(qn_add_subsystem folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(platforms linux mac)
    list(REMOVE_ITEM platforms ${QN_PLATFORM})
    foreach(other IN LISTS platforms)
        list(FILTER sources EXCLUDE REGEX "_${other}\\.cpp$")
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(scope PUBLIC)
    if(sources)
        add_library(qn_${folder} STATIC ${sources})
    else()
        # A subsystem made of headers only.
        add_library(qn_${folder} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(qn_${folder} ${scope} ${PROJECT_SOURCE_DIR}/setup-helper
                                                     ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(qn_${folder} ${scope} ${ARG_DEPS})
endfunction()

# qn_add_test_suite(<name> DEPS <targets...>)
# Builds the GoogleTest executable test_<name> from every source of the folder and
# registers its tests with CTest.
function(qn_add_test_suite name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources})
    set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} qn_test_support GTest::gmock GTest::gtest_main)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "QN_BUILD_DIR=${CMAKE_BINARY_DIR};QN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
