# cmake -DUNIT=<unit template> -DANALYZE=<systemd-analyze> -DPROGRAM=<its ExecStart program>
#       -DWORK=<scratch folder> -P verify_unit.cmake
# Fails when systemd finds anything to say about an instance of the unit.
file(READ "${UNIT}" text)
string(REPLACE "${PROGRAM}" "/bin/true" text "${text}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/linnet-recorder@front-desk.service" "${text}")
execute_process(COMMAND "${ANALYZE}" verify "${WORK}/linnet-recorder@front-desk.service"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: ${result}\n${output}")
endif()
