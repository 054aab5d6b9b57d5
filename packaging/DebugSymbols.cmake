# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.ddeb$")
    execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/dbgsym.sh" "${package}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "could not finish the debug-symbol package ${package}")
    endif()
  endif()
endforeach()
