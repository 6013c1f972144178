# Runs the game program headless until the host window asks to close after a
# set number of frames, and checks that it opened and closed every manager
# and ended with exit code 0 without a fault reported; then checks that a switch without its parameter
# ends the program with a failure code and the "Viewer mode error" text, and that a second game started while
# one runs ends at once, with success, before it opens anything (its window would take the first one's focus).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} -E env VN_HEADLESS=1 VN_QUIT_AFTER_FRAMES=30 VN_TRACE_PROGRESS=1
                        XDG_DATA_HOME=${WORK_DIR}/data XDG_CONFIG_HOME=${WORK_DIR}/config ${PROGRAM}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "headless run ended with ${result}\n${out}\n${err}")
endif()
string(REGEX MATCH "Managers opened: ([0-9]+) of ([0-9]+)" summary "${err}")
if(NOT summary OR NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2 OR CMAKE_MATCH_1 LESS 2)
  message(FATAL_ERROR "not every manager opened:\n${err}")
endif()
set(opened ${CMAKE_MATCH_1})
string(REGEX MATCHALL "Opening Manager: [A-Za-z_]+" openings "${err}")
list(LENGTH openings opening_count)
if(NOT opening_count EQUAL opened)
  message(FATAL_ERROR "opening texts (${opening_count}) and opened managers (${opened}) differ:\n${err}")
endif()
foreach(line IN LISTS openings)
  string(REPLACE "Opening Manager: " "" name "${line}")
  # A name of 23 letters or more fills the padded column and runs into "Version:".
  string(REGEX REPLACE "Version$" "" name "${name}")
  # The thread manager is closed first, on its own, without a text; the game's
  # manager is closed by the main loop's end, before the others, also without one.
  if(NOT name STREQUAL "VnThreadManager" AND NOT name STREQUAL "VnAdventureGameManager"
     AND NOT err MATCHES "Closing Manager: ${name}\\.\\.\\.")
    message(FATAL_ERROR "${name} was opened but not closed:\n${err}")
  endif()
endforeach()
# A normal start-up reports no fault (the pop-ups' elements, for one, are not looked up before their scene is loaded).
if("${out}${err}" MATCHES "DEBUG_ASSERT\\(")
  message(FATAL_ERROR "the start-up reported faults:\n${out}\n${err}")
endif()
foreach(required VnClockManager VnThreadManager)
  if(NOT err MATCHES "Opening Manager: ${required} ")
    message(FATAL_ERROR "${required} did not open:\n${err}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env VN_HEADLESS=1 XDG_DATA_HOME=${WORK_DIR}/data ${PROGRAM} -resx 800 -f
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 60)
if(result EQUAL 0)
  message(FATAL_ERROR "a switch without its parameter was reported as success")
endif()
if(NOT err MATCHES "Viewer mode error: .*switch \"-f\" requires a parameter, but none was given\\.")
  message(FATAL_ERROR "the missing-parameter message was not shown:\n${err}")
endif()

# The first game is stood in for by flock(1), which holds the user's instance lock while the second one runs.
execute_process(COMMAND flock ${WORK_DIR}/data/Corvane/instance.lock ${CMAKE_COMMAND} -E env VN_HEADLESS=1
                        VN_TRACE_PROGRESS=1 XDG_DATA_HOME=${WORK_DIR}/data XDG_CONFIG_HOME=${WORK_DIR}/config ${PROGRAM}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a second game ended with ${result}\n${out}\n${err}")
endif()
if(NOT err MATCHES "Corvane: Lornwick is already running\\.")
  message(FATAL_ERROR "a second game did not say the first is running:\n${out}\n${err}")
endif()
if(err MATCHES "Opening Manager")
  message(FATAL_ERROR "a second game opened managers before it ended:\n${err}")
endif()
