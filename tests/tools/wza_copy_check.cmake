# Copies IN to OUT with the inspector's wza-copy and fails unless both hold
# the same bytes.
file(REMOVE ${OUT})
execute_process(COMMAND ${INSPECT} wza-copy ${IN} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wza-copy failed with ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${IN} ${OUT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${IN}")
endif()
