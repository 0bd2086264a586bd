# Fails when a window test source drives the application in-process instead of through the
# X server: the test driver (its taps, typing and drags), a headless host's fingers, or the
# window's own entries for touches and typed text.
#   cmake -DDIR=<tests/window> -P NoDriverCalls.cmake
file(GLOB_RECURSE sources ${DIR}/*.cpp ${DIR}/*.h)
set(patterns
  "TestDriver"
  "HeadlessHost"
  "(\\.|->)(tap|doubleTap|drag|swipe|longPress|typeText|typeInto|pressReturn|tapRow|tapAlertButton|tapActionSheetButton|turnPicker|turnPickerWheel)[ \t]*\\("
  "(\\.|->)(sendTouches|sendText|sendDeleteBackward|insertText|deleteBackward|touchDown|touchMove|touchUp|sendActionsForControlEvents)[ \t]*\\(")
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern ${patterns})
      if(line MATCHES "${pattern}")
        string(APPEND found "${source}:${number}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "window tests act only through the X server; these lines drive the application directly:\n${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} window test sources act only through the X server")
