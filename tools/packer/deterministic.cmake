# Runs the packer twice on one tree and fails unless both runs wrote the same files.
foreach(run a b)
  execute_process(COMMAND ${PACKER} --root ${ROOT} --prefix assets --out ${OUT}/${run} --name fixture
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "packer failed: ${rc}")
  endif()
endforeach()
foreach(f fixture.blob fixture_catalogue.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/a/${f} ${OUT}/b/${f} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${f} differs between two runs")
  endif()
endforeach()
