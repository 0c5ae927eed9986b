# Adds the benchmark programs to a tree configured with
#   -DCMAKE_PROJECT_quillon_deployer_INCLUDE=<this file>
# once the whole project is defined (they link its libraries), unless the project adds bench/
# itself.
function(qn_attach_bench)
    if(NOT TARGET download-bench)
        include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CMakeLists.txt)
    endif()
endfunction()
cmake_language(DEFER CALL qn_attach_bench)
